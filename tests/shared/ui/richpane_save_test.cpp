/*
 * Checks that saving the rich-text view to a file goes through the view's own hooks: a control's
 * output comes from OnSaveComponentToFile with the view as sender, a jump's link from OnURLNeeded
 * with its id offset by FirstJumpNo, and picture file names from the overridable GetNextFileName.
 * It also checks the HTML settings and image count left on the view, and that HTML saving fails
 * without a style.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "richpane.h"
#include "rpstyle.h"
#include "test_support.h"

using namespace kv;

namespace {

// A view that names its picture files itself.
struct NamingPane : TRichPane {
  // Records each path it is asked for, drops the last four characters of the default name and
  // appends "x.bmp", so the test can tell its names apart from the default ones.
  std::vector<AnsiString> asked;
  AnsiString GetNextFileName(const AnsiString& Path) override {
    asked.push_back(Path);
    AnsiString name = TRichPane::GetNextFileName(Path);
    return name.substr(0, name.size() - 4) + "x.bmp";
  }
};

TEST(RichPaneSave, TextWithAControlReportsTheViewAsSender) {
  TRPStyle style;
  TRichPane pane;
  pane.SetStyle(&style);
  auto* button = new QPushButton("b");
  pane.AddFromNewLine("a", 0);
  pane.AddControl(button, false);
  pane.Add("c", 0);
  TRichPane* sender = nullptr;
  pane.OnSaveComponentToFile = [&](TRichPane* s, const AnsiString&, QObject* me, TRPSaveFormat f,
                                   AnsiString& out) {
    sender = s;
    EXPECT_EQ(me, button);
    out = f == rpsfText ? "[button]" : "<INPUT type=button>";
  };
  kvtest::TempDir dir;
  ASSERT_TRUE(pane.SaveText(dir.file("t.txt"), 10));
  // The first new line writes a leading CRLF, and the control contributes whatever the handler put
  // in out.
  EXPECT_EQ(kvtest::readBytes(dir.file("t.txt")), "\r\na\r\n[button]c");
  EXPECT_EQ(sender, &pane);
}

TEST(RichPaneSave, HtmlKeepsItsRunStateInTheViewAndNamesFilesThroughIt) {
  TRPStyle style;
  NamingPane pane;
  pane.SetStyle(&style);
  pane.FirstJumpNo = 3;
  pane.AddFromNewLine("go", 4);
  pane.AddPicture(QImage(2, 2, QImage::Format_RGB32));
  std::vector<int> ids;
  pane.OnURLNeeded = [&](TRichPane* s, int id, AnsiString& url) {
    EXPECT_EQ(s, &pane);
    ids.push_back(id);
    url = "u.htm";
  };
  kvtest::TempDir dir;
  ASSERT_TRUE(pane.SaveHTML(dir.file("p.htm"), "t", "pic", rpsoOverrideImages));
  // The single jump has index 0, so it is reported as 3.
  EXPECT_EQ(ids, std::vector<int>{3});
  EXPECT_EQ(pane.ImagesPrefix, "pic");
  EXPECT_EQ(pane.SaveOptions, rpsoOverrideImages);
  // The prefix and options stay on the view after saving, and ImageCounter counts the one picture
  // written.
  EXPECT_EQ(pane.ImageCounter, 1);
  ASSERT_EQ(pane.asked.size(), 1u);
  // The name is asked for once, with the HTML file's folder and a trailing slash.
  EXPECT_EQ(pane.asked[0], dir.path() + "/");
  const std::string html = kvtest::readBytes(dir.file("p.htm"));
  EXPECT_NE(html.find("<A href=\"u.htm\">"), std::string::npos);
  EXPECT_NE(html.find("<IMG src=\"pic1x.bmp\">"), std::string::npos);
  EXPECT_EQ(kvtest::readBytes(dir.file("pic1x.bmp")).substr(0, 2), "BM");
}

TEST(RichPaneSave, HtmlNeedsAStyle) {
  TRichPane pane;
  pane.AddFromNewLine("a", 0);
  kvtest::TempDir dir;
  // Without a style, SaveHTML returns false.
  EXPECT_FALSE(pane.SaveHTML(dir.file("p.htm"), "t", "pic", 0));
}

}  // namespace
