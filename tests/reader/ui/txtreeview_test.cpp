#include "txtreeview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <set>

#include "bmpfile.h"
#include "jpeg_bytes.h"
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

  // A picture saved in CMYK, as Adobe's writers store it.
  const unsigned char red[4] = {0, 255, 255, 0};
  kvtest::writeBytes(dir.file("bk.jpg"), kvtest::makeCmykJpeg(30, 40, red, JCS_CMYK, true));
  t.tree.SetBkImage(dir.file("bk.jpg"));
  ASSERT_TRUE(t.tree.BkPicture());
  EXPECT_EQ(t.tree.BkPicture()->size(), QSize(30, 40));
  EXPECT_GE(qRed(t.tree.BkPicture()->pixel(15, 20)), 247);
  EXPECT_LE(qGreen(t.tree.BkPicture()->pixel(15, 20)), 8);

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

namespace {

// A picture whose colour tells its column and row: red = 2 * x, green = 2 * y.
QImage gridPicture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(2 * x, 2 * y, 0));
  return img;
}

// The black pixels (caption and lines; the picture has none there) of a row.
std::set<std::pair<int, int>> ink(const QImage& img, const QRect& row) {
  std::set<std::pair<int, int>> out;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == qRgb(0, 0, 0)) out.emplace(x, y);
  return out;
}

}  // namespace

TEST(TreeViewScrolling, ALongRowScrollsSidewaysOverAFixedBackground) {
  kvtest::TempDir dir;
  kvtest::writeBytes(dir.file("grid.bmp"), EncodeBmp(gridPicture(100, 120)));
  Tree t;
  t.tree.resize(120, 120);
  auto* root = new QTreeWidgetItem(QStringList{"Root"});
  auto* folder = new QTreeWidgetItem(root, QStringList{"Folder"});
  const QString longTitle = "A title far wider than the pane that holds it, read only by scrolling";
  new QTreeWidgetItem(folder, QStringList{longTitle});
  t.tree.addTopLevelItem(root);
  root->setExpanded(true);
  QApplication::processEvents();
  QScrollBar* h = t.tree.horizontalScrollBar();
  EXPECT_FALSE(h->isVisible());  // every row shown fits

  // Expanding shows the long row: the column grows past the pane.
  folder->setExpanded(true);
  QApplication::processEvents();
  const int want = 2 * 19 + 19 + 5 + t.tree.fontMetrics().horizontalAdvance(longTitle) + 2;
  EXPECT_EQ(t.tree.ContentWidth(), want);
  EXPECT_EQ(t.tree.header()->sectionSize(0), want);
  EXPECT_TRUE(h->isVisible());
  EXPECT_EQ(h->maximum(), want - t.tree.viewport()->width());
  // Collapsing hides it again, and so does the column's extra width.
  folder->setExpanded(false);
  QApplication::processEvents();
  EXPECT_FALSE(h->isVisible());
  EXPECT_EQ(t.tree.header()->sectionSize(0), t.tree.viewport()->width());
  // A larger font makes a row that fitted too wide.
  QFont big = t.tree.font();
  big.setPixelSize(40);
  t.tree.setFont(big);
  QApplication::processEvents();
  EXPECT_TRUE(h->isVisible());
  t.tree.setFont(QFont());
  folder->setExpanded(true);
  QApplication::processEvents();
  ASSERT_TRUE(h->isVisible());

  // Sideways the nodes move and the background stays where it was.
  t.tree.BkBmpMode = 3;
  t.tree.SetBkImage(dir.file("grid.bmp"));
  QApplication::processEvents();
  const QImage back = t.tree.BackBuffer();
  QTreeWidgetItem* leaf = folder->child(0);
  const QRect leafRow = t.tree.visualItemRect(leaf);
  auto shot = [&] { return t.tree.viewport()->grab().toImage(); };
  const QImage before = shot();
  const auto inkBefore = ink(before, leafRow);
  ASSERT_GT(inkBefore.size(), 20u);
  h->setValue(30);
  QApplication::processEvents();
  const QImage after = shot();
  const auto inkAfter = ink(after, leafRow);
  for (auto [x, y] : inkBefore) {
    if (x >= 30) {
      EXPECT_TRUE(inkAfter.count({x - 30, y})) << x << "," << y;
    }
  }
  for (auto [x, y] : inkAfter) {
    if (x + 30 < before.width()) {
      EXPECT_TRUE(inkBefore.count({x + 30, y})) << x << "," << y;
    }
  }
  const QRect empty(0, t.tree.visualItemRect(leaf).bottom() + 2, after.width(),
                    after.height() - t.tree.visualItemRect(leaf).bottom() - 2);
  ASSERT_GT(empty.height(), 10);
  for (int y = empty.top(); y <= empty.bottom(); y += 3)
    for (int x = 0; x < after.width(); x += 3)
      ASSERT_EQ(after.pixel(x, y), back.pixel(x, y)) << x << "," << y;
  // Up and down as well.
  for (int i = 0; i < 30; ++i) new QTreeWidgetItem(root, QStringList{QString("Row %1").arg(i)});
  QApplication::processEvents();
  QApplication::processEvents();
  QScrollBar* v = t.tree.verticalScrollBar();
  ASSERT_TRUE(v->isVisible());
  h->setValue(0);
  v->setValue(v->maximum());
  QApplication::processEvents();
  const QImage bottom = shot();
  // Left of the lines of the last root child, under its box, only the
  // picture shows.
  for (int y = 0; y < bottom.height(); y += 3) ASSERT_EQ(bottom.pixel(1, y), back.pixel(1, y)) << y;
  // Selecting a node, by a click or from the program, leaves the view
  // where it was sideways while its caption is in sight.
  v->setValue(0);
  h->setValue(40);
  QApplication::processEvents();
  t.tree.setCurrentItem(leaf);
  EXPECT_EQ(h->value(), 40);
  const QPoint at(20, t.tree.visualItemRect(root).center().y());
  QMouseEvent press(QEvent::MouseButtonPress, at, t.tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(t.tree.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, t.tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, {});
  QApplication::sendEvent(t.tree.viewport(), &release);
  EXPECT_EQ(t.tree.currentItem(), root);
  EXPECT_EQ(h->value(), 40);
  // A node whose caption is out of sight is brought into view.
  h->setValue(h->maximum());
  t.tree.scrollToItem(root);
  EXPECT_LT(h->value(), 24);
}
