// Pictures of the pane for a look by eye: written when KV_SHOT_DIR is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "dockpanels.h"
#include "gbk.h"
#include "showmessage.h"
#include "test_support.h"
#include "toctree.h"

using namespace kv;

// Builds a folder inside a folder and grabs the pane twice, plain and over a background picture;
// the pictures are saved only when KV_SHOT_DIR is set.
TEST(TocPaneLook, GrabWithATree) {
  kvtest::TempDir dir;
  auto write = [&](const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(dir.path()) / rel;
    std::filesystem::create_directories(p.parent_path());
    kvtest::writeBytes(p.string(), bytes);
  };
  write("toc.xml",
        gbk::lit("<?xml version=\"1.0\" encoding=\"GBK\"?><TOC NAME=\"小藏经\"><DIR NAME=\"经部\" "
                 "DIRNAME=\"j\"><ITEM FILE=\"a\">金刚经</ITEM>"
                 "<ITEM FILE=\"b\">心经</ITEM><DIR NAME=\"论\" DIRNAME=\"l\"><ITEM FILE=\"c\">中论</ITEM>"
                 "</DIR></DIR><ITEM FILE=\"d\">坛经</ITEM><ITEM FILE=\"e\">无量寿经</ITEM></TOC>"));
  // Any message the pane would show fails the test, so a bad table or picture cannot pass unseen;
  // the old handler comes back after the grabs.
  MessageHandler old = SetMessageHandler([](const AnsiString& t) { ADD_FAILURE() << gbk::toUtf8(t); });
  QWidget owner;
  FTocTree pane(&owner);
  pane.SetCaption(gbk::lit("目录"));
  pane.Directory = dir.path() + "/";
  auto images = std::make_shared<TImageList>();
  // Four 16x16 icons, each a 12x12 coloured square inside a transparent two-pixel border.
  for (QRgb c : {qRgb(220, 170, 0), qRgb(60, 90, 200), qRgb(0, 160, 0), qRgb(200, 0, 0)}) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 2; y < 14; ++y)
      for (int x = 2; x < 14; ++x) img.setPixel(x, y, c);
    images->Images.push_back(img);
  }
  pane.TreeView->SetImages(images);
  pane.Reload();
  pane.TreeView->expandAll();
  // Here child(0) of the root is 经部, and its child(2) is the folder 论, which comes after its two
  // items; 论 is collapsed so that the picture shows both states, and child(1), 心经, is made
  // current.
  pane.TreeView->topLevelItem(0)->child(0)->child(2)->setExpanded(false);
  pane.resize(260, 240);
  pane.show();
  pane.TreeView->setCurrentItem(pane.TreeView->topLevelItem(0)->child(0)->child(1));

  QImage plain = pane.grab().toImage();
  // A background picture in rows behind the nodes.
  QImage bk(30, 40, QImage::Format_RGB32);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x) bk.setPixel(x, y, qRgb(255 - y * 2, 235, 200 + y));
  kvtest::writeBytes(dir.file("bk.bmp"), "");
  bk.save(QString::fromStdString(dir.file("bk.bmp")), "BMP");
  pane.TreeView->SetBkImage(dir.file("bk.bmp"));
  QImage withPicture = pane.grab().toImage();
  EXPECT_FALSE(plain.isNull());
  SetMessageHandler(old);
  if (const char* out = std::getenv("KV_SHOT_DIR")) {
    plain.save(QString::fromUtf8(out) + "/toctree.png");
    withPicture.save(QString::fromUtf8(out) + "/toctree_bk.png");
  }
}

// Docks three panes, one on the left and two at the bottom, and expects the panels to take extents
// of 160 and 105.
TEST(TocPaneLook, GrabOfTheDockPanels) {
  QWidget main;
  main.resize(640, 420);
  auto* panels = new TDockPanels(&main);
  panels->resize(640, 420);
  auto* client = new QWidget;
  client->setAutoFillBackground(true);
  QPalette pal = client->palette();
  pal.setColor(QPalette::Window, QColor(250, 250, 240));
  client->setPalette(pal);
  panels->SetClient(client);
  main.show();
  TDockableForm a(&main), b(&main), c(&main);
  a.SetCaption(gbk::lit("目录"));
  b.SetCaption(gbk::lit("搜索"));
  c.SetCaption(gbk::lit("其他"));
  for (TDockableForm* f : {&a, &b, &c}) f->show();  // panes arrive visible
  a.ManualDock(panels->LeftDockPanel);
  b.ManualDock(panels->BottomDockPanel);
  c.ManualDock(panels->BottomDockPanel);
  // Lets the docking and layout settle before the extents are read and the window is grabbed.
  QApplication::processEvents();
  EXPECT_EQ(panels->LeftDockPanel->Extent(), 160);
  EXPECT_EQ(panels->BottomDockPanel->Extent(), 105);
  QImage shot = main.grab().toImage();
  if (const char* out = std::getenv("KV_SHOT_DIR")) shot.save(QString::fromUtf8(out) + "/dockpanels.png");
}
