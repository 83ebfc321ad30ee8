#pragma once
// The contents tree: a tree widget that draws its own nodes, lines, expand
// boxes, images and captions, so that a background picture can show behind
// them. The picture stays fixed to the control while the nodes scroll.
#include <QImage>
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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

 private:
  void DrawTreeLines(QPainter& p, int left, const QRect& row, const QTreeWidgetItem* item) const;
  void DrawNodeImage(QPainter& p, int left, const QRect& row, int index) const;

  AnsiString BkImage_;
  std::unique_ptr<QImage> BkPicture_;
  QImage BackBuffer_;
  std::shared_ptr<const TImageList> Images_;
};

}  // namespace kv
