/*
 * Wraps each import and export in a lazily created progress window, a one-at-a-time rule and a
 * final message box. Three file-level flags carry the state. Scoped guards set running for the
 * whole call, report included, and working only around the ImportFile or ExportFile call itself.
 * The progress callbacks return false once a cancel or a quit request is seen, which stops the
 * transfer. An import pumps events in its callback so the GUI stays usable, while an export only
 * repaints the bar.
 */
#include "transferui.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <memory>

#include "processform.h"
#include "quitsignals.h"
#include "showmessage.h"
#include "uitexts.h"
#include "zdlist.h"

namespace kv {

namespace {

// Stays true until the final message box has closed; TransferRunning and RefuseWhileTransferRuns
// read it.
bool running = false;
bool working = false;  // the transfer itself, before its report
bool cancelRequested = false;

// Clears cancelRequested both on entry and on exit, so a stop asked for one transfer never carries
// over into the next one.
class RunningGuard {
 public:
  RunningGuard() {
    running = true;
    cancelRequested = false;
  }
  ~RunningGuard() {
    running = false;
    cancelRequested = false;
  }
};

class WorkingGuard {
 public:
  WorkingGuard() { working = true; }
  ~WorkingGuard() { working = false; }
};

// A quit request stops a transfer as its own stop does; an export handles
// no events, so it is looked for here.
bool stopAsked() {
  // A quit request is turned into a sticky cancel, so once seen it keeps stopping this transfer
  // even if the quit state changes later.
  if (QuitRequested()) cancelRequested = true;
  return cancelRequested;
}

// Called only from the first progress callback, so a transfer that never reports progress shows no
// window; SetProgress(0, 0) starts the bar empty.
std::unique_ptr<TProcessForm> makeProgress(QWidget* owner, int titleText) {
  auto form = std::make_unique<TProcessForm>(owner);
  form->SetTitle(GetUiText(titleText));
  form->SetProgress(0, 0);
  form->show();
  return form;
}

}  // namespace

bool TransferRunning() {
  return running;
}

AnsiString TransferBusyText() {
  return gbk::lit("正在导入或导出，请等它完成。");
}

bool RefuseWhileTransferRuns(QWidget* owner) {
  if (!running) return false;
  ShowMessage(TransferBusyText(), owner);
  return true;
}

void CancelTransfer() {
  if (running) cancelRequested = true;
}

// Returns working rather than running, so it turns false as soon as the transfer call has
// returned, even while its report is still on screen.
bool StopTransfer() {
  CancelTransfer();
  return working;
}

void SaveDictionaryInisAndReport(QWidget* owner, FDictionaryList& list) {
  std::vector<AnsiString> failed;
  list.SaveDictionaryInis(&failed);
  if (!failed.empty()) ShowMessage(SaveFailureMessage(failed), owner);
}

Fzd* CreateDictionaryAndReport(QWidget* mainWindow, FDictionaryList& list, const AnsiString& baseDir,
                               const AnsiString& name, const std::vector<AnsiString>& searchDirs) {
  NewDictionaryResult r = list.CreateDictionary(baseDir, name, searchDirs);
  if (!r.ok) {
    ShowMessage(CreateMessage(r), mainWindow);
    return nullptr;
  }
  SaveDictionaryInisAndReport(mainWindow, list);
  return list.Last();
}

ImportResult ImportFileAndReport(QWidget* mainWindow, Fzd& dict, const AnsiString& sourceName,
                                 const std::function<void()>& beforeClose) {
  if (RefuseWhileTransferRuns(mainWindow)) {
    ImportResult refused;
    refused.Stop = ImportStop::Cancelled;
    return refused;
  }
  // Declared after the refusal check, so a refused second call leaves the running transfer's flags
  // untouched.
  RunningGuard guard;
  std::unique_ptr<TProcessForm> progress;
  ImportOptions options;
  options.OnProgress = [&](std::int64_t pos, std::int64_t size) {
    if (!progress) progress = makeProgress(mainWindow, 110);
    progress->SetProgress(pos, size);
    // Lets the GUI run between entries; a stop asked from there is seen by stopAsked in the same
    // callback.
    QCoreApplication::processEvents();
    return !stopAsked();
  };
  ImportResult r;
  {
    WorkingGuard work;
    r = ImportFile(dict, sourceName, options, beforeClose);
  }
  // The progress window is destroyed before the message box opens, so the report is not shown
  // under it.
  progress.reset();
  ShowMessage(ImportMessage(r), mainWindow);
  return r;
}

ExportResult ExportFileAndReport(QWidget* mainWindow, const Fzd& dict, const AnsiString& fileName) {
  if (RefuseWhileTransferRuns(mainWindow)) return ExportResult{};
  RunningGuard guard;
  std::unique_ptr<TProcessForm> progress;
  std::int64_t shownPercent = -1;
  ExportOptions options;
  options.OnProgress = [&](int pos, int max) {
    if (!progress) progress = makeProgress(mainWindow, 39);
    progress->SetProgress(pos, max);
    // No events are handled during an export: the bar is painted directly,
    // once a percent.
    const std::int64_t percent = max > 0 ? std::int64_t{pos} * 100 / max : 0;
    if (percent != shownPercent) {
      shownPercent = percent;
      progress->ProgressBar1->repaint();
    }
    return !stopAsked();
  };
  ExportResult r;
  {
    WorkingGuard work;
    r = ExportFile(dict, fileName, options);
  }
  progress.reset();
  // A stopped export leaves nothing to tell.
  if (!r.ok && !r.Cancelled) ShowMessage(ExportMessage(r, fileName), mainWindow);
  return r;
}

}  // namespace kv
