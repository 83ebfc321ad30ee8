// Commands on the look of the window and on the entry view: fonts and
// colours, always on top, search options, printing, page bitmaps, saving,
// finding, smoothing, copying and help.
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <cerrno>

#include "bmpfile.h"
#include "filedialog.h"
#include "finddialog.h"
#include "fontdialog.h"
#include "mainform.h"
#include "paths.h"
#include "qtprinttarget.h"
#include "richpane.h"
#include "showmessage.h"
#include "uitexts.h"
#include "writefile.h"
#include "zdlookup.h"

namespace kv {

namespace {

void setListLook(QTreeWidget* list, const ZdSettings& s) {
  list->setFont(MakeFont(s.LvFontName, s.LvFontSize, 0));
  QPalette p = list->palette();
  p.setColor(QPalette::Text, ColorToQColor(s.LvFontColor));
  p.setColor(QPalette::Base, ColorToQColor(s.LvBgColor));
  list->setPalette(p);
}

}  // namespace

void TForm1::ApplyFonts() {
  AddDocTextStyle();
  FStyle1.Color = Settings.BgColor;
  setListLook(ListView1, Settings);
  // Each toggle inverts its flag back: the stored value stays and the
  // window, button and menu follow it.
  Settings.AlwaysOnTop = !Settings.AlwaysOnTop;
  SpeedButton1Click();
  Settings.SearchAll = !Settings.SearchAll;
  SpeedButton6Click();
  Settings.DispFw = !Settings.DispFw;
  SpeedButton5Click();
}

void TForm1::UpdateSearchModeMenu() {
  MENU_Normal->setChecked(Settings.SearchType == 0);
  MENU_Exact->setChecked(Settings.SearchType == 1);
  MENU_Include->setChecked(Settings.SearchType == 2);
  for (Fzd* d : Dictionaries.Dictionaries()) d->UpdateMenuItem();
}

void TForm1::BitBtn3Click() {
  TFontDialog dialog(this);
  dialog.Font = TFontData{Settings.FontName, Settings.FontSize, Settings.FontColor,
                          static_cast<TFontCharset>(Settings.FontCharset), 0};
  // The dialog never changes the character set: the stored number stays whole.
  if (dialog.Execute()) {
    Settings.FontName = dialog.Font.Name;
    Settings.FontSize = dialog.Font.Size;
    Settings.FontColor = dialog.Font.Color;
    ApplyTextStyles();
  }
  NrMemo->Format();
  NrMemo->viewport()->update();
}

void TForm1::N_BkColorClick() {
  QColor c = QColorDialog::getColor(ColorToQColor(Settings.BgColor), this);
  if (c.isValid()) {
    Settings.BgColor = QColorToColor(c);
    FStyle1.Color = Settings.BgColor;
  }
  NrMemo->viewport()->update();
}

void TForm1::N8Click() {
  TFontDialog dialog(this);
  dialog.Font = TFontData{Settings.LvFontName, Settings.LvFontSize, Settings.LvFontColor,
                          static_cast<TFontCharset>(Settings.LvFontCharset), 0};
  if (!dialog.Execute()) return;
  Settings.LvFontName = dialog.Font.Name;
  Settings.LvFontSize = dialog.Font.Size;
  Settings.LvFontColor = dialog.Font.Color;
  setListLook(ListView1, Settings);
  // The list takes the style too, for this run: the settings hold none.
  ListView1->setFont(MakeFont(dialog.Font));
}

void TForm1::N9Click() {
  QColor c = QColorDialog::getColor(ColorToQColor(Settings.LvBgColor), this);
  if (!c.isValid()) return;
  Settings.LvBgColor = QColorToColor(c);
  setListLook(ListView1, Settings);
}

void TForm1::SpeedButton1Click() {
  Settings.AlwaysOnTop = !Settings.AlwaysOnTop;
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, Settings.AlwaysOnTop);
  if (visible) show();  // changing the flag hides the window
  SpeedButton1->setChecked(Settings.AlwaysOnTop);
  MENU_AlwaysOnTop->setChecked(Settings.AlwaysOnTop);
}

void TForm1::SpeedButton6Click() {
  Settings.SearchAll = !Settings.SearchAll;
  SpeedButton6->setChecked(Settings.SearchAll);
  MENU_SearchAll->setChecked(Settings.SearchAll);
}

void TForm1::MENU_NormalClick() {
  Settings.SearchType = 0;
  UpdateSearchModeMenu();
}

void TForm1::MENU_ExactClick() {
  Settings.SearchType = 1;
  UpdateSearchModeMenu();
}

void TForm1::MENU_IncludeClick() {
  Settings.SearchType = 2;
  UpdateSearchModeMenu();
}

void TForm1::SpeedButton10Click() {
  ConcatOutput = !ConcatOutput;
  SpeedButton10->setChecked(ConcatOutput);
}

void TForm1::BitBtn5Click() {
  if (NrMemo->GetLineCount() == 0) return;
  std::optional<int> copies;
  if (AskPrint) {
    copies = AskPrint();
  } else {
    if (!Printer()) SetPrinter(std::make_unique<TQtPrintTarget>());
    auto* target = dynamic_cast<TQtPrintTarget*>(Printer());
    TPrintDialog dialog(target ? &target->printer() : nullptr, this);
    if (dialog.exec() == QDialog::Accepted) copies = target ? target->printer().copyCount() : 1;
  }
  if (!copies) return;
  try {
    RPPrint1.Clear();
    RPPrint1.AssignSource(NrMemo);
    RPPrint1.FormatPages(0);  // pictures of the entry are left out of print
    RPPrint1.Print(GetUiText(30), *copies, false);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), this);
  }
}

void TForm1::PrintToBmpExecute() {
  const AnsiString base = SafeFileName(EntryTitle);
  try {
    if (!Printer()) SetPrinter(std::make_unique<TQtPrintTarget>());
    RPPrint1.Clear();
    RPPrint1.AssignSource(NrMemo);
    RPPrint1.FormatPages(rpdoImages);
    QImage page;
    const AnsiString dir =
        PageBitmapDir.empty() ? path::fromFs(QDir::currentPath().toStdString()) + "/" : PageBitmapDir;
    for (int n = 1; n <= RPPrint1.GetPagesCount(); ++n) {
      page = QImage();
      RPPrint1.MakePreview(n, page);
      const AnsiString name = dir + base + std::to_string(n) + ".bmp";
      if (!SaveBmpFile(name, page)) {
        // The pages before stay written.
        ShowMessage("Cannot create file " + name, this);
        return;
      }
    }
  } catch (const std::exception& e) {
    ShowMessage(e.what(), this);
  }
}

void TForm1::BitBtn6Click() {
  if (NrMemo->GetLineCount() == 0) return;
  const AnsiString proposed = SafeFileName(EntryTitle);
  std::optional<AnsiString> chosen;
  if (AskSaveFile) {
    chosen = AskSaveFile(proposed);
  } else {
    // File names are case-sensitive here: the pattern names both cases, and
    // the list shows only the description.
    TFileDialog dialog(this, QFileDialog::AcceptSave, gbk::toQString(gbk::lit("保存文件")),
                       QStringLiteral("Text files (*.txt) (*.txt *.TXT)"));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    dialog.selectFile(gbk::toQString(proposed));
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.FileName();
  }
  if (!chosen || NrMemo->SaveText(*chosen, 100)) return;
  // Said: the user would otherwise believe the entry saved. The file stays
  // as it was.
  const int error = errno;
  ShowMessage(FormatUiText(GetUiText(31), {*chosen}) + "\r\n" + WriteErrorText(error), this);
}

void TForm1::Action_FindTxtExecute() {
  if (!Entry.LastKey.empty()) FindDialog1->SetFindText(Entry.LastKey);
  FindDialog1->Execute();
}

void TForm1::FindDialog1Find() {
  // Trimmed of blanks and control characters at both ends.
  const AnsiString text = TrimLookupText(FindDialog1->FindText());
  if (text.empty()) return;
  if (text != Entry.LastKey) {
    Entry.LastKey = text;
    ShowEntry();
  }
  FindDialog1->hide();
  FindNextInEntry();
}

void TForm1::FindNextInEntry() {
  int pos = 0;
  const int line = FindLineWithKey(NrMemo->DrawLines, Entry.LastKey, LastFoundLine, pos);
  if (line < 0) {
    ShowMessage("Not Find!", this);
    return;
  }
  NrMemo->ScrollTo(NrMemo->DrawLines[static_cast<std::size_t>(line)].Top);
  NrMemo->SetSelText(line, line, pos, pos + static_cast<int>(Entry.LastKey.size()));
  NrMemo->viewport()->update();
  LastFoundLine = line;
}

void TForm1::Action_SmoothExecute() {
  NrMemo->Smooth = !NrMemo->Smooth;
  Action_Smooth->setChecked(NrMemo->Smooth);
  NrMemo->repaint();
}

void TForm1::PopMenu_CopyClick() {
  NrMemo->CopyText();
}

void TForm1::PopMenu_SelectAllClick() {
  NrMemo->SelectAll();
  NrMemo->viewport()->update();
}

void TForm1::PopupMenu1Popup() {
  PopMenu_Copy->setEnabled(NrMemo->SelectionExists());
}

AnsiString TForm1::HelpFile() const {
  return ProgramDir + "Zanpel.chm";  // named like the program
}

void TForm1::BitBtn4Click() {
  // Opened only when present.
  const AnsiString help = HelpFile();
  if (path::fileExists(help))
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path::toFs(help))));
}

void TForm1::ReLoadQzExecute() {
  QMetaObject::invokeMethod(
      this, [this] { LoadQzTable(); }, Qt::QueuedConnection);
}

}  // namespace kv
