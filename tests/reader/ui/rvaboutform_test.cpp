// The reader's about box: captions from the text table, the machine's names,
// and the contact line handed to the opener when clicked.
#include "rvaboutform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "gbk.h"
#include "readertexts.h"
#include "shellopen.h"

using namespace kv;

TEST(ReaderAbout, CaptionsComeFromTheTableWhenShown) {
  TAboutForm about(nullptr);
  about.VersionText = " V1.1.12(build:104)";
  about.FormShow();
  EXPECT_EQ(gbk::fromQString(about.windowTitle()), gbk::lit("关于"));
  EXPECT_EQ(gbk::fromQString(about.Label7->text()), GetText(25));
  EXPECT_EQ(gbk::fromQString(about.Label1->text()), GetText(25) + "  V1.1.12(build:104)");
  EXPECT_EQ(gbk::fromQString(about.Label3->text()), GetText(39));
  EXPECT_EQ(gbk::fromQString(about.Button1->text()), GetText(36));
  EXPECT_EQ(gbk::fromQString(about.Label4->text()), GetText(40) + about.GetComputerNameText());
  EXPECT_EQ(gbk::fromQString(about.Label5->text()).substr(0, GetText(41).size()), gbk::lit("用  户:"));
  EXPECT_FALSE(about.GetUserNameText().empty());
  EXPECT_TRUE(about.Label8->text().isEmpty());

  // An empty version leaves the title and one blank.
  about.VersionText.clear();
  about.FormShow();
  EXPECT_EQ(gbk::fromQString(about.Label1->text()), GetText(25) + " ");
}

// A click on the contact line opens its e-mail address as a mail link.
TEST(ReaderAbout, ContactLineOpensAsAMailLink) {
  std::string opened;
  ShellOpenHandler old = SetShellOpenHandler([&](const std::string& url) {
    opened = url;
    return false;  // an opener that refuses: nothing shows
  });
  TAboutForm about(nullptr);
  about.FormShow();
  const QPointF at(2, 2);
  QMouseEvent up(QEvent::MouseButtonRelease, at, about.Label2->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QCoreApplication::sendEvent(about.Label2, &up);
  SetShellOpenHandler(old);
  EXPECT_EQ(opened, "mailto:kirvan-dev@example.org");
}
