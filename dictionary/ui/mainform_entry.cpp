// Showing an entry: a row of the result or browse list chosen, its title
// and explanation built into the entry view; jumps and the look-up of the
// selection.
#include <QComboBox>
#include <QFontMetrics>
#include <QTabWidget>
#include <QTreeWidget>

#include "mainform.h"
#include "richpane.h"
#include "showmessage.h"
#include "uitexts.h"

namespace kv {

const QIcon& TForm1::rowIcon(int icon) {
  // Made once and shared by every row: a new icon per row costs tens of
  // kilobytes, and a list holds 50,000 rows.
  if (rowIcons_[0].isNull()) {
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_FileIcon, QStyle::SP_DialogApplyButton,
                                                   QStyle::SP_DirClosedIcon};
    for (int i = 0; i < 3; ++i) rowIcons_[i] = style()->standardIcon(icons[i]);
  }
  return rowIcons_[icon];
}

void TForm1::setRowIcon(QTreeWidgetItem* item, int icon) {
  item->setIcon(0, rowIcon(icon));
  item->setData(0, Qt::UserRole + 1, icon);
}

void TForm1::ListView1SelectItem(QTreeWidget* list, QTreeWidgetItem* item, bool selected) {
  if (list == ListView2 && BrowseListsDictionaries) return;
  if (!item) return;
  if (!selected) {
    setRowIcon(item, 0);
    return;
  }
  setRowIcon(item, 1);
  const auto data = item->data(0, Qt::UserRole).toUInt();
  Fzd* dict = FindDictionary(RowDictIndex(data));
  if (!dict) {
    ShowMessage("Can't Find Zd", this);
    return;
  }
  const int record = RowRecord(data);
  EntryTitle = dict->GetTitle(record);
  EntryText = dict->GetExplanation(record);
  EntryDictName = dict->ZdName;
  EntryDict = dict;
  ShowEntry();
  const int tag = list == ListView1 ? ListView1Tag : ListView2Tag;
  SetStatusText(2, std::to_string(list->indexOfTopLevelItem(item) + 1) + "/" + std::to_string(tag));
}

void TForm1::ShowEntry() {
  Entry.DocTextStyle = DocTextStyle;
  Entry.PictureDir = EntryDict ? EntryDict->Dir + "images/" : AnsiString("images/");
  Entry.PictureFolder = EntryDict ? EntryDict->Folder : nullptr;
  Entry.ShowEntry(EntryTitle, EntryText, EntryDictName, ConcatOutput);
  NrMemo->Format();
  NrMemo->viewport()->update();
  SetStatusText(3, FormatUiText(GetUiText(25), {static_cast<long long>(EntryText.size())}));
}

void TForm1::FreeEntryPictures() {
  Entry.FreeEntryPictures();
}

Fzd* TForm1::FindDictionary(int index) const {
  for (Fzd* d : Dictionaries.Dictionaries())
    if (d->Index == index) return d;
  return nullptr;
}

void TForm1::AddDocTextStyle() {
  DocTextStyle = FStyle1.AddTextStyle();
  ApplyTextStyles();
}

void TForm1::ApplyTextStyles() {
  // The rare-character cell is a character of the entry font.
  QFontMetrics m(MakeFont(Settings.FontName, Settings.FontSize, 0));
  FStyle1.Width = m.maxWidth();
  FStyle1.Height = m.height();  // Qt's height leaves the external leading out
  ApplyEntryStyles(FStyle1, DocTextStyle, Settings);
}

void TForm1::NrMemoJump(int id) {
  AnsiString text = NrMemo->GetJumpString(id);
  if (text.empty()) return;
  Edit1->setEditText(gbk::toQString(text));
  BitBtn1Click();
}

void TForm1::BitBtn2Click() {
  if (!NrMemo->SelectionExists()) {
    ShowMessage(GetUiText(27), this);
    return;
  }
  AnsiString text = NrMemo->GetSelText();
  if (text.size() > kMaxSelectionLookup) {
    ShowMessage(GetUiText(28), this);
    return;
  }
  Edit1->setEditText(gbk::toQString(text));
  BitBtn1Click();
}

}  // namespace kv
