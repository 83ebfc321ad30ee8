#pragma once
// The file dialogs of both programs: Qt's own widget dialog, with the rules
// every path of the programs keeps. A path is a GBK text, found on disk the
// way path::toFs finds it (each name as UTF-8, then as raw GBK bytes, then
// ignoring case). Qt knows names on disk only as UTF-8 and leaves out the
// others, so a folder unpacked raw from a Windows archive is out of its
// sight: a path typed in the name box is therefore taken as typed and found
// the program's way, and a path whose characters GBK lacks is refused there
// and then, with a message naming it, so the caller never sees it.
#include <QFileDialog>
#include <optional>

#include "gbk.h"

namespace kv {

class TFileDialog : public QFileDialog {
 public:
  // An open dialog takes only an existing file; a save dialog any name.
  TFileDialog(QWidget* parent, AcceptMode mode, const QString& caption = QString(),
              const QString& filter = QString());

  // Starts in the folder of a GBK path text and proposes its name.
  void SelectPath(const AnsiString& gbkPath);
  // The chosen file as a GBK text, once exec() returned Accepted.
  const AnsiString& FileName() const { return fileName_; }

  void accept() override;

 private:
  AnsiString fileName_;
};

// A path of a dialog (chosen, typed or dropped) as the program's GBK text;
// nothing when GBK lacks one of its characters.
std::optional<AnsiString> DialogPathText(const QString& path);
// The message that refuses such a path: the path with "?" for what GBK
// lacks, and those characters by their code points.
AnsiString PathOutsideGbkText(const QString& path);

}  // namespace kv
