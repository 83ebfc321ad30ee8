#include "zddialogs.h"

#include <QTabWidget>

#include "aboutform.h"
#include "fzd.h"
#include "mngform.h"
#include "sbrow.h"
#include "searchtrd.h"
#include "setupform.h"
#include "transferui.h"
#include "zdbrowse.h"
#include "zdlist.h"

namespace kv {

void DictMngExecute(const ZdMainContext& c) {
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

void ImportFile(const ZdMainContext& c, Fzd& dict, const AnsiString& sourceName) {
  FSearchTrd* thread = c.SearchThread;
  ImportFileAndReport(c.MainWindow, dict, sourceName, [thread] {
    // The dictionary is closed next: no look-up may walk it then.
    if (!thread) return;
    thread->RequestStop();
    thread->WaitParked();
  });
  if (c.DictionaryReopened) c.DictionaryReopened(&dict);
}

void ExportFile(const ZdMainContext& c, const Fzd& dict, const AnsiString& fileName) {
  ExportFileAndReport(c.MainWindow, dict, fileName);
}

}  // namespace kv
