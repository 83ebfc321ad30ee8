#pragma once
// The contents tree: a tree widget that draws its own nodes, lines, expand
// boxes, images and captions, so that a background picture can show behind
// them. The picture stays fixed to the control while the nodes scroll, up and
// down as sideways: the one column is as wide as the widest row among the
// expanded nodes, so a long caption is never cut and the view scrolls
// sideways to show it.
#include <QImage>
#include <QTimer>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "events.h"
#include "gbk.h"
#include "imagelist.h"

namespace kv {

class TxTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  // The item data role that holds a node's image index.
  static constexpr int ImageRole = Qt::UserRole + 1;

  explicit TxTreeView(QWidget* owner = nullptr);
  ~TxTreeView() override;

  const AnsiString& BkImage() const { return BkImage_; }
  void SetBkImage(const AnsiString& value);
  // How the picture fills the background (tiled, rows, columns, stretched);
  // takes effect at the next SetBkImage or size change.
  std::int32_t BkBmpMode = 1;
  // The loaded picture, null when there is none.
  const QImage* BkPicture() const { return BkPicture_.get(); }
  // The composed background, as large as the control.
  const QImage& BackBuffer() const { return BackBuffer_; }
  // Half the side of the expand box, and the gap before the node image.
  std::int32_t ButtonHalf = 5;

  void BuildBackground();

  // The node images; the caller keeps a share.
  void SetImages(std::shared_ptr<const TImageList> images);
  const TImageList* Images() const { return Images_.get(); }
  static void SetItemImage(QTreeWidgetItem* item, int index) { item->setData(0, ImageRole, index); }
  static int ItemImage(const QTreeWidgetItem* item) { return item->data(0, ImageRole).toInt(); }

  // Key presses as characters (Enter is 13); a handler that sets the key to 0
  // takes it.
  std::function<void(QObject* Sender, char& Key)> OnKeyPress;
  TNotifyEvent OnDblClick;

  // Every node in tree order (parents before children, siblings in order).
  void ForEachItem(const std::function<void(QTreeWidgetItem*)>& f) const;
  static int Level(const QTreeWidgetItem* item);
  int RowHeight() const;
  // The widest row among the nodes shown (those whose ancestors are all
  // expanded), in pixels.
  int ContentWidth() const;
  // Makes the column as wide as ContentWidth, or the pane when that is
  // wider; the view scrolls sideways when the column is wider than the pane.
  void UpdateColumnWidth();
  // Up and down as the tree does; sideways the view stays where the user
  // put it while some of the node's caption is in sight.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

 private:
  void DrawTreeLines(QPainter& p, int left, const QRect& row, const QTreeWidgetItem* item) const;
  void DrawNodeImage(QPainter& p, int left, const QRect& row, int index) const;
  // Nodes added or removed, captions changed: one recount once they settle.
  void ScheduleColumnWidth();

  AnsiString BkImage_;
  std::unique_ptr<QImage> BkPicture_;
  QImage BackBuffer_;
  std::shared_ptr<const TImageList> Images_;
  QTimer ColumnWidthTimer_;
};

}  // namespace kv
