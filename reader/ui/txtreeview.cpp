/*
 * Draws the contents tree by hand: a delegate sizes the rows, drawRow paints the selection, tree
 * lines, expand box, node image and caption, and paintEvent first copies the background from
 * BackBuffer_, which BuildBackground composes once per picture or size change. The column width
 * follows ContentWidth. Model changes only schedule a recount through a zero-interval single-shot
 * timer, so a burst of inserts costs one pass, while expand, collapse, resize, a font change and
 * new images recount at once. Key presses become characters for OnKeyPress, which can swallow
 * them.
 */
#include "txtreeview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "paths.h"
#include "picture.h"
#include "treedraw.h"

namespace kv {
namespace {

// Rows as high as the font or the node images, whichever is taller.
class RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(TxTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}
  // The width adds the gap before the image and the image width to the base hint; the height is
  // always RowHeight, so every row is equally tall whatever its content.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return {s.width() + tree_->ButtonHalf + (tree_->Images() ? tree_->Images()->Width : 0),
            tree_->RowHeight()};
  }

 private:
  TxTreeView* tree_;
};

// A line as the canvas draws it: up to, not including, the end point.
void lineTo(QPainter& p, const TLine& l) {
  // Only horizontal or vertical lines lose their end pixel, e.g. (0,5)-(0,10) is drawn from (0,5)
  // to (0,9); a zero-length line draws nothing, a diagonal one is drawn whole.
  int x2 = l.X2, y2 = l.Y2;
  if (l.X1 == x2 && l.Y1 == y2) return;
  if (l.X1 == x2)
    y2 += y2 > l.Y1 ? -1 : 1;
  else if (l.Y1 == y2)
    x2 += x2 > l.X1 ? -1 : 1;
  p.drawLine(l.X1, l.Y1, x2, y2);
}

}  // namespace

TxTreeView::TxTreeView(QWidget* owner) : QTreeWidget(owner) {
  setHeaderHidden(true);
  setColumnCount(1);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Fixed);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setItemDelegate(new RowDelegate(this));
  // Zero interval: the timer fires once control returns to the event loop, so many rowsInserted
  // signals during a load lead to a single UpdateColumnWidth.
  ColumnWidthTimer_.setSingleShot(true);
  ColumnWidthTimer_.setInterval(0);
  connect(&ColumnWidthTimer_, &QTimer::timeout, this, &TxTreeView::UpdateColumnWidth);
  connect(this, &QTreeView::expanded, this, &TxTreeView::UpdateColumnWidth);
  connect(this, &QTreeView::collapsed, this, &TxTreeView::UpdateColumnWidth);
  QAbstractItemModel* m = model();
  connect(m, &QAbstractItemModel::rowsInserted, this, &TxTreeView::ScheduleColumnWidth);
  connect(m, &QAbstractItemModel::rowsRemoved, this, &TxTreeView::ScheduleColumnWidth);
  connect(m, &QAbstractItemModel::modelReset, this, &TxTreeView::ScheduleColumnWidth);
  connect(m, &QAbstractItemModel::layoutChanged, this, &TxTreeView::ScheduleColumnWidth);
  connect(m, &QAbstractItemModel::dataChanged, this, &TxTreeView::ScheduleColumnWidth);
  // At least 1x1, since the widget may have no size yet at construction.
  BackBuffer_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  BackBuffer_.fill(palette().color(QPalette::Base));
}

TxTreeView::~TxTreeView() {
  // The model goes with the base class, announcing its reset to a view
  // that is half gone.
  disconnect(model(), nullptr, this, nullptr);
}

void TxTreeView::SetImages(std::shared_ptr<const TImageList> images) {
  Images_ = std::move(images);
  scheduleDelayedItemsLayout();
  UpdateColumnWidth();
  viewport()->update();
}

// Walks with an explicit stack; a hidden node is skipped with its whole subtree, and a collapsed
// node counts its own row but not its children's.
int TxTreeView::ContentWidth() const {
  const QFontMetrics metrics = fontMetrics();
  const int imageWidth = Images_ ? Images_->Width : 0;
  int widest = 0;
  std::vector<std::pair<const QTreeWidgetItem*, int>> stack;
  for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.emplace_back(topLevelItem(i), 0);
  while (!stack.empty()) {
    auto [n, level] = stack.back();
    stack.pop_back();
    if (n->isHidden()) continue;
    widest = std::max(widest, RowWidth(level, indentation(), ButtonHalf, imageWidth,
                                       metrics.horizontalAdvance(n->text(0))));
    if (n->isExpanded())
      for (int i = n->childCount() - 1; i >= 0; --i) stack.emplace_back(n->child(i), level + 1);
  }
  return widest;
}

void TxTreeView::UpdateColumnWidth() {
  // A recount now covers any pending scheduled one.
  ColumnWidthTimer_.stop();
  // Never narrower than the viewport, e.g. content 150 and viewport 300 gives 300, so rows span
  // the pane.
  const int width = std::max(ContentWidth(), viewport()->width());
  if (header()->sectionSize(0) != width) header()->resizeSection(0, width);
}

void TxTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QScrollBar* sideways = horizontalScrollBar();
  // Kept because the base scrollTo may move the view sideways to the row's start.
  const int x = sideways->value();
  // The tree would bring the start of the row into view, the column being
  // wider than the pane: a click on a long row would throw the view back.
  QTreeWidget::scrollTo(index, hint);
  const QTreeWidgetItem* item = itemFromIndex(index);
  if (!item) return;
  const int left = CaptionLeft(Level(item), indentation(), ButtonHalf, Images_ ? Images_->Width : 0);
  const int right = left + fontMetrics().horizontalAdvance(item->text(0));
  // Restores the old offset unless the caption lies wholly outside the old visible span; then its
  // start is shown one indentation in, e.g. left 400, indentation 20 gives 380, clamped at 0.
  if (right <= x || left >= x + viewport()->width())
    sideways->setValue(std::max(0, left - indentation()));
  else
    sideways->setValue(x);
}

void TxTreeView::ScheduleColumnWidth() {
  // An active timer is not restarted, so a steady stream of changes cannot postpone the recount
  // indefinitely.
  if (!ColumnWidthTimer_.isActive()) ColumnWidthTimer_.start();
}

int TxTreeView::RowHeight() const {
  int h = fontMetrics().height();
  if (Images_) h = std::max(h, Images_->Height);
  // Two pixels of padding, e.g. font 16 and images 18 give 20.
  return h + 2;
}

void TxTreeView::SetBkImage(const AnsiString& value) {
  // An empty value clears both name and picture; rows then fill their own base colour.
  if (value.empty()) {
    BkPicture_.reset();
    BkImage_.clear();
    viewport()->update();
    return;
  }
  // A missing file changes nothing: the old name and picture stay.
  if (!path::fileExists(value)) return;
  BkImage_ = value;
  std::optional<QImage> picture = LoadPictureFile(value);
  // The name is kept but the picture dropped, so rows paint their own base colour again.
  if (!picture || picture->isNull()) {
    BkPicture_.reset();
    return;
  }
  BkPicture_ = std::make_unique<QImage>(std::move(*picture));
  BuildBackground();
}

void TxTreeView::BuildBackground() {
  // The buffer follows the control's size even without a picture.
  if (BackBuffer_.size() != size())
    BackBuffer_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  if (!BkPicture_) return;
  // Base colour under the picture, for any part the tiles leave uncovered.
  BackBuffer_.fill(palette().color(QPalette::Base));
  {
    QPainter p(&BackBuffer_);
    // Stretched pictures are scaled without smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (BkBmpMode == bmTile) {
      // The same tiles in one call: a picture of a few pixels would
      // otherwise take one draw per tile, millions on a large control.
      if (!BkPicture_->isNull())
        p.drawTiledPixmap(QRect(0, 0, width(), height()), QPixmap::fromImage(*BkPicture_));
    } else
      for (const TRect& r :
           BackgroundTiles(BkBmpMode, BkPicture_->width(), BkPicture_->height(), width(), height()))
        p.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), *BkPicture_);
  }
  viewport()->update();
}

void TxTreeView::paintEvent(QPaintEvent* event) {
  if (BkPicture_) {
    QPainter p(viewport());
    // Only the damaged area is copied, at the same coordinates, so the picture stays fixed to the
    // viewport however the rows scroll.
    p.drawImage(event->rect(), BackBuffer_, event->rect());
  }
  QTreeWidget::paintEvent(event);
}

void TxTreeView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  BuildBackground();
  UpdateColumnWidth();
}

void TxTreeView::changeEvent(QEvent* event) {
  QTreeWidget::changeEvent(event);
  // A new font changes caption widths, so the column is recounted.
  if (event->type() == QEvent::FontChange) UpdateColumnWidth();
}

void TxTreeView::scrollContentsBy(int dx, int dy) {
  QTreeWidget::scrollContentsBy(dx, dy);
  // The scroll copied the pixels, background and all; the background does
  // not move with the nodes, sideways or up and down, so all is drawn anew.
  viewport()->update();
}

void TxTreeView::keyPressEvent(QKeyEvent* event) {
  if (OnKeyPress) {
    // Only Enter, Return and single ASCII characters reach the handler; anything else goes
    // straight to the tree.
    char key = 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
      key = 13;
    else if (event->text().size() == 1 && event->text()[0].unicode() < 0x80)
      key = static_cast<char>(event->text()[0].unicode());
    if (key) {
      OnKeyPress(this, key);
      // A handler that zeroed the key consumed it, so the tree's own handling, such as Enter's
      // default action, is skipped.
      if (!key) {
        event->accept();
        return;
      }
    }
  }
  QTreeWidget::keyPressEvent(event);
}

void TxTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handles the double click first, so the tree has already reacted to it when OnDblClick
  // runs.
  QTreeWidget::mouseDoubleClickEvent(event);
  if (OnDblClick) OnDblClick(this);
}

// Counts parents: a top-level item is level 0.
int TxTreeView::Level(const QTreeWidgetItem* item) {
  int level = 0;
  for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++level;
  return level;
}

// Unlike ContentWidth, this visits hidden and collapsed nodes too.
void TxTreeView::ForEachItem(const std::function<void(QTreeWidgetItem*)>& f) const {
  std::vector<QTreeWidgetItem*> stack;
  for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.push_back(topLevelItem(i));
  while (!stack.empty()) {
    QTreeWidgetItem* n = stack.back();
    stack.pop_back();
    f(n);
    for (int i = n->childCount() - 1; i >= 0; --i) stack.push_back(n->child(i));
  }
}

namespace {
// A top-level item is checked against the tree's list; an item in no tree has no next sibling.
bool hasNextSibling(const QTreeWidgetItem* item) {
  const QTreeWidgetItem* parent = item->parent();
  if (parent) return parent->indexOfChild(const_cast<QTreeWidgetItem*>(item)) < parent->childCount() - 1;
  QTreeWidget* tree = item->treeWidget();
  return tree &&
         tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) < tree->topLevelItemCount() - 1;
}
}  // namespace

void TxTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  const QTreeWidgetItem* item = itemFromIndex(index);
  if (!item) return;
  QPainter& p = *painter;
  p.save();
  p.setFont(font());
  const QPalette& pal = palette();
  // With a picture nothing is filled, so the background already copied by paintEvent shows
  // through.
  if (!BkPicture_) p.fillRect(option.rect, pal.color(QPalette::Base));
  // The row as the column places it: moved left as the view scrolls sideways.
  QRect row(header()->sectionViewportPosition(0), option.rect.top(), header()->sectionSize(0),
            option.rect.height());

  const int level = Level(item);
  const int indent = indentation();
  const int imageWidth = Images_ ? Images_->Width : 0;
  const QString caption = item->text(0);
  const int textLeft = row.left() + CaptionLeft(level, indent, ButtonHalf, imageWidth);
  const bool selected = selectionModel() && selectionModel()->isSelected(index);
  QColor textColor = pal.color(QPalette::Text);
  if (selected) {
    // The highlight covers the caption plus two pixels, not the whole row.
    QRect textRect(textLeft, row.top(), fontMetrics().horizontalAdvance(caption) + 2, row.height());
    p.fillRect(textRect, pal.color(QPalette::Highlight));
    textColor = pal.color(QPalette::HighlightedText);
  }
  // E.g. level 2, indentation 20, ButtonHalf 5 and 16-pixel images: lines from 40, the image at
  // 65, the caption at 81.
  int left = row.left() + level * indent;
  DrawTreeLines(p, left, row, item);
  left += indent + ButtonHalf;
  if (Images_) {
    DrawNodeImage(p, left, row, ItemImage(item));
    left += imageWidth;
  }
  p.setPen(textColor);
  // Clamped at zero so a row narrower than its indent gets an empty rectangle rather than a
  // negative width.
  p.drawText(QRect(left, row.top(), std::max(0, row.right() - left + 1), row.height()),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
  p.restore();
}

void TxTreeView::DrawTreeLines(QPainter& p, int left, const QRect& row, const QTreeWidgetItem* item) const {
  TTreeLineNode node;
  node.Level = Level(item);
  node.HasChildren = item->childCount() > 0;
  node.Expanded = item->isExpanded();
  const QTreeWidgetItem* below = itemBelow(item);
  // The line also continues down when the next visible row is at the same level.
  node.LineBelow = hasNextSibling(item) || (below && Level(below) == node.Level);
  for (const QTreeWidgetItem* a = item->parent(); a; a = a->parent())
    node.AncestorHasNextSibling.push_back(hasNextSibling(a));
  // Right and bottom are exclusive, hence the added pixel.
  TRect r{left, row.top(), row.right() + 1, row.bottom() + 1};
  TTreeLines lines = TreeLines(r, node, indentation(), ButtonHalf);

  p.setPen(QPen(palette().color(QPalette::Text), 0));
  p.setBrush(Qt::NoBrush);
  for (const TLine& l : lines.Lines) lineTo(p, l);
  if (lines.HasBox) {
    QRect box(lines.Box.Left, lines.Box.Top, lines.Box.Width(), lines.Box.Height());
    // Lines drawn under the box are hidden only without a picture; with one, the box stays
    // transparent.
    if (!BkPicture_) p.fillRect(box, palette().color(QPalette::Base));
    p.drawRect(box.adjusted(0, 0, -1, -1));
  }
  // The plus or minus sign goes on top of the box.
  for (const TLine& l : lines.Signs) lineTo(p, l);
}

void TxTreeView::DrawNodeImage(QPainter& p, int left, const QRect& row, int index) const {
  QImage img = Images_->Image(index);
  if (img.isNull()) return;
  // Centred vertically, e.g. row height 20 and images 16 put the image 2 pixels below the row top.
  int y = row.top() + row.height() / 2 - Images_->Height / 2;
  p.drawImage(QPoint(left, y), img);
}

}  // namespace kv
