// A big text in the real main window and page engine: shown at once in
// parts the engine can hold, every part reachable from the page.
#include <gtest/gtest.h>

#include <QVariant>
#include <QWebEnginePage>
#include <optional>

#include "mainform_support.h"
#include "pagebuilder.h"
#include "rvui_support.h"
#include "webbrowser.h"

using namespace kv;
using rvtest::Library;
using rvtest::waitFor;

namespace {

// What a script in the page gives, once it has run.
std::optional<QVariant> pageValue(TFrmRv* w, const QString& script) {
  std::optional<QVariant> got;
  bool done = false;
  w->WebBrowser->page()->runJavaScript(script, [&](const QVariant& v) {
    got = v;
    done = true;
  });
  if (!waitFor([&] { return done; })) return std::nullopt;
  return got;
}

bool pageHas(TFrmRv* w, const std::string& gbkText) {
  const QString text = gbk::toQString(gbkText);
  return waitFor([&] {
    std::optional<QVariant> v = pageValue(w, QStringLiteral("document.body ? document.body.innerText : ''"));
    return v && v->toString().contains(text);
  });
}

}  // namespace

// A 50 MB text (as a whole page the engine took minutes and gigabytes for
// it) opens showing its first part with what the reader can do; the bar's
// links lead to its last line.
TEST(BigText, A50MbTextIsShownInPartsThatReachItsEnd) {
  Library s;
  const std::string first = gbk::lit("第一行：如是我闻。");
  const std::string last = gbk::lit("末行：信受奉行。");
  std::string text = first + "\r\n";
  const std::string line = gbk::lit("一时佛在舍卫国祇树给孤独园，与大比丘众千二百五十人俱。") + "\r\n";
  while (text.size() < (std::size_t(50) << 20)) text += line;
  text += last;
  kvtest::writeBytes(s.lib + "big.txt", text);
  text.clear();
  text.shrink_to_fit();

  TMainForm f{s.start()};
  f.resize(1000, 700);
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
  const int tabs = f.PageControl1->PageCount();
  ASSERT_NE(f.OpenPath(path::fromFs(s.lib + "big.txt")), nullptr);
  TDocForm* w = f.ActiveForm();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitFor([&] { return w->PageLoaded; })) << "the page did not load";
  ASSERT_TRUE(pageHas(w, first));
  EXPECT_TRUE(pageHas(w, gbk::lit("这是第 1 部分")));
  EXPECT_TRUE(pageHas(w, gbk::lit("全文可用搜索窗格查找")));
  // What the engine holds is one part, not the text.
  std::optional<QVariant> held = pageValue(w, QStringLiteral("document.documentElement.outerHTML.length"));
  ASSERT_TRUE(held);
  EXPECT_LT(held->toLongLong(), static_cast<qlonglong>(PagePartBytes)) << "characters in the page";
  // The temporary page is the whole text's.
  EXPECT_GT(kvtest::readBytes(path::toFs(w->TempPage())).size(), std::size_t(50) << 20);

  // The bar's last number is the last part.
  std::optional<QVariant> count = pageValue(w, QStringLiteral(R"JS(
    (function () {
      var links = document.getElementsByTagName("a"), n = 0;
      for (var i = 0; i < links.length; i++) n = Math.max(n, parseInt(links[i].textContent) || 0);
      for (var i = 0; i < links.length; i++)
        if (parseInt(links[i].textContent) === n) { links[i].click(); break; }
      return n;
    })())JS"));
  ASSERT_TRUE(count);
  ASSERT_GE(count->toInt(), 13);
  const std::string tail = "-" + std::to_string(count->toInt()) + ".html";
  ASSERT_TRUE(waitFor([&] { return w->WebBrowser->url().toString().endsWith(QString::fromStdString(tail)); }))
      << w->WebBrowser->url().toString().toStdString();
  EXPECT_TRUE(pageHas(w, last));
  EXPECT_TRUE(pageHas(w, gbk::lit("上一部分")));
  // Still the same document: its window and tab stay.
  EXPECT_EQ(f.ActiveForm(), w);
  EXPECT_EQ(f.PageControl1->PageCount(), tabs + 1);
}
