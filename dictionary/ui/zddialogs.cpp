#include "zddialogs.h"

#include <QTabWidget>

#include "aboutform.h"
#include "fzd.h"
#include "mngform.h"
#include "sbrow.h"
#include "setupform.h"
#include "transferui.h"
#include "zdbrowse.h"
#include "zdlist.h"

namespace kv {

void DictMngExecute(const ZdMainContext& c) {
  // An import hands events over between entries and until its report is
  // closed: a management window opened from there (F3 with M) could never
  // close, since it refuses while the transfer runs, and the transfer waits
  // for it. One window at a time, and none during a transfer.
  static bool open = false;
  if (open || TransferRunning()) return;
  open = true;
  struct Reset {
    ~Reset() { open = false; }
  } reset;
  TMngForm form(c.MainWindow, c);
  if (form.exec() == QDialog::Accepted) BrowseDictionary(c, form.ChosenDictionary);
}

void BrowseDictionary(const ZdMainContext& c, Fzd* dict) {
  if (!dict || !c.Results) return;
  const int count = BrowseRecordCount(*dict);
  BrowseRange range{0, count};
  if (BrowseNeedsRange(count)) {
    TSBrow form(c.MainWindow);
    form.FillRanges(count);
    if (form.exec() != QDialog::Accepted) return;
    range = form.GetRange();
  }
  // A look-up still running would add its hits to the records.
  if (c.StopLookUp) c.StopLookUp();
  ShowBrowseRange(*dict, range, *c.Results);
}

void ShowSetupForm(const ZdMainContext& c, SetupPage page) {
  TSetupForm form(c.MainWindow, c);
  form.PageControl1->setCurrentIndex(static_cast<int>(page));
  form.exec();
}

void ShowAboutForm(QWidget* owner, const AnsiString& versionText) {
  TAboutForm form(owner, versionText);
  form.exec();
}

Fzd* CreateDictionary(const ZdMainContext& c, const AnsiString& name) {
  if (!c.Dictionaries) return nullptr;
  Fzd* made = CreateDictionaryAndReport(c.MainWindow, *c.Dictionaries, NewDictionaryBaseDir(c.ProgramDir),
                                        name, DictionarySearchDirs(c.ProgramDir));
  if (made && c.DictionaryRegistered) c.DictionaryRegistered(made);
  return made;
}

ImportResult ImportFile(const ZdMainContext& c, Fzd& dict, const AnsiString& sourceName) {
  // The dictionary is closed next: no look-up may walk it then.
  const ImportResult r = ImportFileAndReport(c.MainWindow, dict, sourceName, c.StopLookUp);
  if (c.DictionaryReopened) c.DictionaryReopened(&dict);
  return r;
}

void ExportFile(const ZdMainContext& c, const Fzd& dict, const AnsiString& fileName) {
  ExportFileAndReport(c.MainWindow, dict, fileName);
}

}  // namespace kv
