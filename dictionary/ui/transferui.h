#pragma once
// What the main window does around creating, importing and exporting: the
// progress window, the GUI kept alive during an import, and the messages.
// One import or export runs at a time; the GUI stays usable during an
// import, so a second request meanwhile is refused with a message.
#include <QWidget>
#include <functional>

#include "gbk.h"
#include "zdexport.h"
#include "zdimport.h"

namespace kv {

class FDictionaryList;
class Fzd;

// Creates and registers a dictionary, writes every description file and
// reports a failure in a message box. The new dictionary, or null.
// Writes the description files that changed; the ones that could not be
// written are shown in one message.
void SaveDictionaryInisAndReport(QWidget* owner, FDictionaryList& list);
Fzd* CreateDictionaryAndReport(QWidget* mainWindow, FDictionaryList& list, const AnsiString& baseDir,
                               const AnsiString& name, const std::vector<AnsiString>& searchDirs);

// The import with its progress window (text 110) and final message.
// beforeClose parks the look-up thread before the dictionary is closed.
ImportResult ImportFileAndReport(QWidget* mainWindow, Fzd& dict, const AnsiString& sourceName,
                                 const std::function<void()>& beforeClose);

// The export with its progress window (text 39, only when there are
// records); a failure is reported, success is not.
ExportResult ExportFileAndReport(QWidget* mainWindow, const Fzd& dict, const AnsiString& fileName);

// Whether an import or export is running (a closing window must wait).
bool TransferRunning();
// While one runs: says so in a message box and returns true. Asked before a
// second transfer and before a window the transfer needs closes.
bool RefuseWhileTransferRuns(QWidget* owner);
// The message of a refused second transfer or close.
AnsiString TransferBusyText();
// Asks a running import or export to stop; an import is undone and
// reported as cancelled, an export leaves no file.
void CancelTransfer();
// The same for the end of the program: true until the stopped import or
// export (with its rollback) has returned; its report may still be open.
bool StopTransfer();

}  // namespace kv
