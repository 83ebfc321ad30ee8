// The main window's commands: files, fonts and backgrounds, panes and bars,
// window arrangement, search, help and about, and the look-up hand-off.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "appfont.h"
#include "bkfrm.h"
#include "dockpanels.h"
#include "filedialog.h"
#include "fileops.h"
#include "fontdialog.h"
#include "myconfig.h"
#include "paths.h"
#include "readertexts.h"
#include "rvaboutform.h"
#include "rvmainform.h"
#include "searchfrm.h"
#include "shellopen.h"
#include "showmessage.h"
#include "textline.h"
#include "toctree.h"

namespace kv {

TDocForm* TMainForm::ActiveForm() const {
  // Every command below that acts on a document goes through this lookup and does nothing when it
  // gives null, so each of them is harmless with no tab open.
  return TDocForm::OfTab(PageControl1->ActivePage());
}

// ---------------------------------------------------------------- file

void TMainForm::Action_OpenTocExecute() {
  // Without the contents pane there is no folder to start the dialog in and no tree to reload.
  if (!TocPane) return;
  const AnsiString start = TocPane->Directory + "toc.xml";
  // The filter's caption is text 27 of the reader's table, and it shows only files named toc.xml.
  const QString filter = gbk::toQString(GetText(27)) + " (toc.xml)";
  AnsiString chosen;
  // Tests set ExecOpenDialog to answer in place of a person, and its "" means the same as a
  // cancelled dialog.
  if (ExecOpenDialog) {
    chosen = ExecOpenDialog(start, filter);
  } else {
    // The dialog refuses a path the program cannot hold, so nothing below
    // is closed or stored for it.
    TFileDialog dialog(this, QFileDialog::AcceptOpen, QString(), filter);
    dialog.SelectPath(start);
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.FileName();
  }
  // A cancel leaves the open documents and the library shown untouched.
  if (chosen.empty()) return;
  // The pane keeps only the folder of the chosen file, not the file name.
  TocPane->Directory = path::dirOf(chosen);
  // The old library's documents are closed before the tree is read from the new folder.
  CloseAllDocuments();
  ReloadToc();  // the caption names the library now shown
}

void TMainForm::Action_FindTextExecute() {
  // Triggering the document's own action runs its handler, so a find works the same from this menu
  // and from inside the document.
  if (TDocForm* w = ActiveForm()) w->Action1_FindTxt->trigger();
}

void TMainForm::Action_FindNextExecute() {
  if (TDocForm* w = ActiveForm()) w->Action_FindNext->trigger();
}

void TMainForm::Action_PrintExecute() {
  if (TDocForm* w = ActiveForm()) w->Print();
}

void TMainForm::Action_CloseExecute() {
  close();
}

void TMainForm::CloseAllDocuments() {
  // Closing a window removes its tab; a window that stays open ends the loop.
  while (PageControl1->PageCount() > 0) {
    TTabSheet* first = PageControl1->Pages(0);
    TDocForm* w = TDocForm::OfTab(first);
    // A tab with no document window would never leave the row, so the loop stops there instead of
    // spinning.
    if (!w) break;
    w->Close();
    if (PageControl1->PageCount() > 0 && PageControl1->Pages(0) == first) break;
  }
}

// ---------------------------------------------------------------- fonts, backgrounds

void TMainForm::RunFontCommand(bool toc) {
  // s refers into the configuration, so the dialog's answer is written straight into the settings
  // that Config->Save stores.
  FFontSettings& s = toc ? Config->TocFont : Config->Font;
  TFontDialog dialog(this);
  // The title uses the same texts as the commands' captions: 6 for the contents font, 4 for the
  // document font.
  dialog.setWindowTitle(gbk::toQString(GetText(toc ? 6 : 4)));
  // The four style flags fold into one set; for example, bold and italic give fsBold | fsItalic.
  // The lines after Execute unfold the set again.
  dialog.Font =
      TFontData{s.FontName, s.FontSize, s.FontColor, s.FontCharset,
                TFontStyles((s.FontBold ? fsBold : 0) | (s.FontItalic ? fsItalic : 0) |
                            (s.FontUnderline ? fsUnderline : 0) | (s.FontStrikeOut ? fsStrikeOut : 0))};
  // When the dialog is cancelled, nothing is changed or saved.
  if (!dialog.Execute()) return;
  const TFontData& font = dialog.Font;
  s.FontName = font.Name;
  s.FontSize = font.Size;
  s.FontColor = font.Color;
  s.FontCharset = font.Charset;
  s.FontBold = font.Style & fsBold;
  s.FontItalic = font.Style & fsItalic;
  s.FontUnderline = font.Style & fsUnderline;
  s.FontStrikeOut = font.Style & fsStrikeOut;
  if (toc) {
    Config->Save();
    ApplyFonts();
  } else {
    ApplyFonts();
    Config->Save();
  }
}

void TMainForm::Action_ChangeFontExecute() {
  RunFontCommand(false);
}
void TMainForm::Action_TocFontExecute() {
  RunFontCommand(true);
}

void TMainForm::RunBkCommand(int mode) {
  bool ok = false;
  if (ExecBkDialog) {
    ok = ExecBkDialog(mode);
  } else {
    TBkFrm dialog(this);
    dialog.Config = Config.get();
    dialog.Mode = mode;
    dialog.LoadFromConfig();
    ok = dialog.exec() == QDialog::Accepted;
  }
  // ApplyFonts also carries the backgrounds: it sets the page colour when BkType is 0, and the
  // tree's colours and image. A new background shows only through this call.
  if (ok) ApplyFonts();
}

void TMainForm::Action_BkExecute() {
  RunBkCommand(0);
}
void TMainForm::Action_TocBkExecute() {
  RunBkCommand(1);
}

// ---------------------------------------------------------------- panes, bars

void TMainForm::PaneClose(TDockableForm* Sender, TCloseAction& Action) {
  // The dock panels do the closing; their OnPaneClosing hook, set in BuildForm, clears the pane's
  // tool button.
  DockPanels->PaneClose(Sender, Action);
}

void TMainForm::Action_ShowTocExecute() {
  if (!TocPane) return;
  DockPanels->TogglePane(TocPane);
  // The check mark is read from the pane after the toggle, so it follows what is on screen rather
  // than the click.
  Tb_ShowToc->setChecked(!TocPane->isHidden());
}

void TMainForm::Action_ShowSearchFrmExecute() {
  if (!SearchFrm) return;
  DockPanels->TogglePane(SearchFrm);
  Tb_ShowSearch->setChecked(!SearchFrm->isHidden());
}

void TMainForm::Action_ToolBarExecute() {
  // setVisible(isHidden()) flips the bar, and the menu's check mark then reads the result.
  ToolBar1->setVisible(ToolBar1->isHidden());
  N_ToolBar->setChecked(!ToolBar1->isHidden());
}

void TMainForm::Action_SearchBarExecute() {
  SearchBar->setVisible(SearchBar->isHidden());
  N_SearchBar->setChecked(!SearchBar->isHidden());
}

// ---------------------------------------------------------------- windows

void TMainForm::Action_WindowCascadeExecute() {
  // The work area's own cascade sizes the windows by their contents, past
  // its edges; here each takes the bounds a new document window takes, the
  // active one in front.
  QList<QMdiSubWindow*> windows;
  // The stacking order runs from bottom to top, and hidden windows are left out so they take no
  // place in the cascade.
  for (QMdiSubWindow* w : MdiArea->subWindowList(QMdiArea::StackingOrder))
    if (w->isVisible()) windows.push_back(w);
  if (windows.isEmpty()) return;
  QMdiSubWindow* active = MdiArea->activeSubWindow();
  const QSize area = MdiArea->viewport()->size();
  for (int i = 0; i < static_cast<int>(windows.size()); ++i) {
    QMdiSubWindow* w = windows[i];
    // The window is shown as a normal one first, so a maximised or minimised window takes the
    // bounds set next.
    w->showNormal();
    // The offset step is the style's title-bar height for this window.
    const int step = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
    const FWindowBounds b = CascadeBounds(i, area.width(), area.height(), step);
    w->setGeometry(b.Left, b.Top, b.Width, b.Height);
    w->raise();
  }
  // The loop leaves the topmost window last raised; making the active one active again brings it
  // back to the front.
  if (active) MdiArea->setActiveSubWindow(active);
}
void TMainForm::Action_WindowHorizonExecute() {
  // Qt::Vertical names the direction in which the windows are stacked, so this command gives wide
  // bands, one under the other.
  TileWindows(Qt::Vertical);
}
void TMainForm::Action_WindowVerticallyExecute() {
  TileWindows(Qt::Horizontal);
}

void TMainForm::TileWindows(Qt::Orientation orientation) {
  // Horizontal tiling stacks wide windows one below the other, vertical
  // tiling sets tall ones side by side.
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : MdiArea->subWindowList())
    if (w->isVisible()) windows.push_back(w);
  if (windows.isEmpty()) return;
  const QRect area = MdiArea->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = windows[i];
    w->showNormal();
    if (orientation == Qt::Vertical) {
      // Each band's edges come from integer division, so the bands meet with no gap. For example,
      // a height of 601 with 3 windows gives edges 0, 200, 400 and 601, so the heights are 200,
      // 200 and 201.
      int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
      w->setGeometry(0, top, area.width(), bottom - top);
    } else {
      int left = area.width() * i / n, right = area.width() * (i + 1) / n;
      w->setGeometry(left, 0, right - left, area.height());
    }
  }
}

void TMainForm::PageControl1Change() {
  if (TDocForm* w = ActiveForm()) w->Activate();
}

void TMainForm::PageControl1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers shift) {
  // Only a mouse release with Ctrl held closes the active document; which button was used is not
  // looked at.
  if (!(shift & Qt::ControlModifier)) return;
  if (TDocForm* w = ActiveForm()) w->Close();
}

// ---------------------------------------------------------------- scrolling, smoothing

void TMainForm::Action_AutoScrollExecute() {
  TDocForm* w = ActiveForm();
  if (!w) return;
  // The answer of AutoScroll(0) sets the button. The step then sent is 51 minus the slider value,
  // so a slider at 45 gives 6.
  Tb_AutoScroll->setChecked(w->AutoScroll(0));
  w->AutoScroll(51 - Tb_AutoScrollStep->value());
}

void TMainForm::Tb_AutoScrollStepChange(int position) {
  // A move of the slider reaches the document only while scrolling is on.
  if (!Tb_AutoScroll->isChecked()) return;
  if (TDocForm* w = ActiveForm()) w->AutoScroll(51 - position);
}

void TMainForm::Action_SmoothExecute() {
  ApplySmoothing(SetFontSmoothing(0));
  // The state is read back after the switch, and SaveFontSmoothing stores it at once.
  Config->FontSmoothing = GetFontSmoothing();
  Config->SaveFontSmoothing();
  // The active document is repainted so it shows the change.
  if (TDocForm* w = ActiveForm()) w->update();
}

void TMainForm::ApplySmoothing(bool on) {
  // Smoothing is this program's own switch: its widgets take it at once.
  // (Pages keep the desktop's smoothing: the browser has no switch for it.)
  Tb_Smooth->setChecked(on);
  ApplyFontSmoothing(on);
}

// ---------------------------------------------------------------- search

void TMainForm::EdSearchKeyPress(char key) {
  // 13 is the carriage return sent by the line edit's returnPressed hook. Clicking SbSearch runs
  // Action_Search through its default action.
  if (key == 13) SbSearch->click();
}

void TMainForm::Action_SearchExecute() {
  StatusBar1->clearMessage();
  // A hidden search pane is opened through its own command, so its tool button's check mark
  // follows.
  if (SearchFrm && SearchFrm->isHidden()) Action_ShowSearchFrmExecute();
  // A character GBK lacks would turn into "?" and find every "?".
  if (!gbk::encodes(EdSearch->currentText())) {
    ShowMessage(gbk::lit("搜索词中有GBK字符集以外的字符，无法搜索。"), this);
    return;
  }
  const AnsiString typed = gbk::fromQString(EdSearch->currentText());
  const AnsiString word(trimBlanks(typed));
  // A blank word, a missing pane or a search still running ends here, before the history is
  // touched.
  if (word.empty() || !SearchFrm || SearchFrm->IsBusy()) return;
  AddHistory();
  SearchFrm->TocPane = TocPane;
  SearchWord = word;
  SearchFrm->SearchText = SearchWord;
  // Old results are cleared before the mode is chosen and the search starts.
  SearchFrm->ClearResults();
  SearchFrm->SearchMode = SbFullText->isChecked() ? smFullText : smTitle;
  SearchFrm->StartSearch();
}

// ---------------------------------------------------------------- help, about

AnsiString TMainForm::HelpFile() const {
  // The help file sits beside the program, named after ExeName; with the default start settings it
  // is Kirvan.chm.
  return ProgramDir + ExeName + ".chm";
}

void TMainForm::Action_HelpContentExecute() {
  // Only when the help file is there; the opener's answer is not looked at.
  if (path::fileExists(HelpFile())) ShellOpen(fileUrl(HelpFile()));
}

void TMainForm::Action_AboutExecute() {
  TAboutForm about(this);
  // The version is set before exec, because the box fills in its captions when it is shown.
  about.VersionText = VersionText;
  about.exec();
}

// ---------------------------------------------------------------- look-up

void TMainForm::QryDict(QObject* Sender, const AnsiString& word) {
  // The contents pane reaches this call through its OnQryDict hook.
  Dict.QryDict(Sender, word);
}

}  // namespace kv
