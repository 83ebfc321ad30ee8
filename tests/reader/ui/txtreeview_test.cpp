#include "txtreeview.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "bmpfile.h"
#include "test_support.h"

using namespace kv;

namespace {

// A picture whose colour tells its row: red = 5 * y.
QImage rowsPicture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(5 * y, 0, 0));
  return img;
}

int redAt(const QImage& img, int x, int y) {
  return qRed(img.pixel(x, y));
}

struct Tree {
  Tree() {
    QPalette pal = tree.palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Highlight, QColor(0, 0, 255));
    pal.setColor(QPalette::HighlightedText, QColor(255, 255, 0));
    tree.setPalette(pal);
    tree.setFrameShape(QFrame::NoFrame);
    tree.setIndentation(19);
    tree.resize(90, 100);
    tree.show();
  }
  TxTreeView tree;
};

}  // namespace

TEST(TreeViewPicture, SettingAndClearing) {
  kvtest::TempDir dir;
  kvtest::writeBytes(dir.file("bk.bmp"), EncodeBmp(rowsPicture(30, 40)));
  kvtest::writeBytes(dir.file("bad.bmp"), "BM garbage");
  Tree t;
  EXPECT_EQ(t.tree.BkBmpMode, 1);
  EXPECT_EQ(t.tree.ButtonHalf, 5);
  EXPECT_EQ(t.tree.BkPicture(), nullptr);

  t.tree.SetBkImage(dir.file("bk.bmp"));
  ASSERT_TRUE(t.tree.BkPicture());
  EXPECT_EQ(t.tree.BkPicture()->size(), QSize(30, 40));
  EXPECT_EQ(t.tree.BkImage(), dir.file("bk.bmp"));

  // A missing file changes nothing.
  t.tree.SetBkImage(dir.file("gone.bmp"));
  EXPECT_TRUE(t.tree.BkPicture());
  EXPECT_EQ(t.tree.BkImage(), dir.file("bk.bmp"));

  // One that cannot be decoded leaves no picture but its name.
  t.tree.SetBkImage(dir.file("bad.bmp"));
  EXPECT_EQ(t.tree.BkPicture(), nullptr);
  EXPECT_EQ(t.tree.BkImage(), dir.file("bad.bmp"));

  t.tree.SetBkImage(dir.file("bk.bmp"));
  t.tree.SetBkImage("");
  EXPECT_EQ(t.tree.BkPicture(), nullptr);
  EXPECT_EQ(t.tree.BkImage(), "");
}

TEST(TreeViewPicture, RowsFollowTheSizeAndTheModeWaitsForTheNextBuild) {
  kvtest::TempDir dir;
  kvtest::writeBytes(dir.file("bk.bmp"), EncodeBmp(rowsPicture(30, 40)));
  Tree t;
  t.tree.SetBkImage(dir.file("bk.bmp"));
  const QImage& back = t.tree.BackBuffer();
  ASSERT_EQ(back.size(), QSize(90, 100));
  // Three rows of 40 in 100: the third cut off.
  EXPECT_EQ(redAt(back, 70, 5), 25);
  EXPECT_EQ(redAt(back, 70, 45), 25);
  EXPECT_EQ(redAt(back, 10, 85), 25);
  EXPECT_EQ(redAt(back, 10, 99), 5 * 19);

  t.tree.resize(90, 130);
  QApplication::processEvents();
  ASSERT_EQ(t.tree.BackBuffer().size(), QSize(90, 130));
  EXPECT_EQ(redAt(t.tree.BackBuffer(), 10, 125), 25);

  // A new mode shows only after the next picture or size change.
  t.tree.BkBmpMode = 3;
  EXPECT_EQ(redAt(t.tree.BackBuffer(), 10, 125), 25);
  t.tree.SetBkImage(dir.file("bk.bmp"));
  EXPECT_NEAR(redAt(t.tree.BackBuffer(), 10, 65), 5 * (65 * 40 / 130), 5);

  // Other modes draw nothing.
  t.tree.BkBmpMode = 7;
  t.tree.BuildBackground();
  EXPECT_EQ(t.tree.BackBuffer().pixel(10, 65), QColor(Qt::white).rgb());
}

TEST(TreeViewPicture, TilesRepeatThePictureUnscaled) {
  kvtest::TempDir dir;
  QImage tiny(3, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) tiny.setPixel(x, y, qRgb(40 * x, 100 * y, 7));
  kvtest::writeBytes(dir.file("tiny.bmp"), EncodeBmp(tiny));
  Tree t;
  t.tree.BkBmpMode = 0;
  t.tree.resize(1600, 1200);
  t.tree.SetBkImage(dir.file("tiny.bmp"));
  const QImage& back = t.tree.BackBuffer();
  ASSERT_EQ(back.size(), QSize(1600, 1200));
  for (QPoint at : {QPoint(0, 0), QPoint(4, 1), QPoint(800, 599), QPoint(1599, 1199), QPoint(1598, 0)})
    EXPECT_EQ(back.pixel(at), tiny.pixel(at.x() % 3, at.y() % 2)) << at.x() << "," << at.y();
}

TEST(TreeViewDrawing, BoxesSignsAndSelection) {
  kvtest::TempDir dir;
  kvtest::writeBytes(dir.file("bk.bmp"), EncodeBmp(rowsPicture(30, 40)));
  Tree t;
  t.tree.resize(200, 120);
  auto* root = new QTreeWidgetItem(QStringList{"Root"});
  auto* folder = new QTreeWidgetItem(root, QStringList{"Folder"});
  new QTreeWidgetItem(folder, QStringList{"Leaf"});
  auto* leaf2 = new QTreeWidgetItem(root, QStringList{"Other"});
  t.tree.addTopLevelItem(root);
  root->setExpanded(true);
  QApplication::processEvents();

  auto boxCentre = [&](QTreeWidgetItem* item) {
    QRect r = t.tree.visualItemRect(item);
    int level = TxTreeView::Level(item);
    return QPoint(level * 19 + 19 / 2, r.top() + r.height() / 2);
  };
  auto shot = [&] { return t.tree.viewport()->grab().toImage(); };

  QImage img = shot();
  QPoint c = boxCentre(folder);  // collapsed: a plus
  EXPECT_EQ(img.pixel(c.x() - 2, c.y()), QColor(Qt::black).rgb());
  EXPECT_EQ(img.pixel(c.x(), c.y() - 2), QColor(Qt::black).rgb());
  c = boxCentre(root);  // expanded: a minus
  EXPECT_EQ(img.pixel(c.x() - 2, c.y()), QColor(Qt::black).rgb());
  EXPECT_EQ(img.pixel(c.x(), c.y() - 2), QColor(Qt::white).rgb());
  c = boxCentre(leaf2);  // a leaf: no box, the line passes through
  EXPECT_EQ(img.pixel(c.x(), c.y() - 2), QColor(Qt::black).rgb());
  EXPECT_EQ(img.pixel(c.x() - 2, c.y()), QColor(Qt::white).rgb());

  // The selected caption sits on the highlight colour, with and without a picture.
  for (bool picture : {false, true}) {
    if (picture) t.tree.SetBkImage(dir.file("bk.bmp"));
    t.tree.setCurrentItem(leaf2);
    QApplication::processEvents();
    img = shot();
    QRect r = t.tree.visualItemRect(leaf2);
    int textLeft = 1 * 19 + 19 + 5;
    int textRight = textLeft + t.tree.fontMetrics().horizontalAdvance("Other");
    EXPECT_EQ(img.pixel(textRight + 1, r.top() + 1), QColor(0, 0, 255).rgb()) << picture;
    bool sawHighlightText = false;
    for (int x = textLeft; x < textRight; ++x)
      for (int y = r.top(); y <= r.bottom(); ++y)
        sawHighlightText |= img.pixel(x, y) == QColor(255, 255, 0).rgb();
    EXPECT_TRUE(sawHighlightText) << picture;
    // Beyond the caption the row shows the background.
    QRgb beyond = img.pixel(textRight + 20, r.top() + 1);
    if (picture)
      EXPECT_EQ(qGreen(beyond), 0);
    else
      EXPECT_EQ(beyond, QColor(Qt::white).rgb());
  }
}
