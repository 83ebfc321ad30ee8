#pragma once
// The print target of the programs: a QPrinter, a system printer or a PDF
// file. Its page is the printable area (page margins 0, so the printer's
// own limits are all that is left), as the printing code expects. A job
// printed to a file is written into a file of our own and put in place of
// the chosen name when it ends, as every file is (replacefile.h): a link
// at that name is replaced, never followed.
#include <QPainter>
#include <QPrintDialog>
#include <QString>
#include <memory>
#include <string>

#include "rpprint.h"

class QPrinter;

namespace kv {

class Replacement;

class TQtPrintTarget : public TRPPrintTarget {
 public:
  // Prints on printer (not owned), or on a QPrinter of its own when null.
  explicit TQtPrintTarget(QPrinter* printer = nullptr);
  ~TQtPrintTarget() override;

  QPrinter& printer() { return *printer_; }

  void Validate() override;
  int PpiX() const override;
  int PpiY() const override;
  int PageWidth() const override;
  int PageHeight() const override;
  int PageWidthMM() const override;
  int PageHeightMM() const override;
  bool CanCopy() const override;
  int Copies() const override;
  void SetCopies(int Copies) override;
  void SetTitle(const AnsiString& Title) override;
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;
  QPainter& Canvas() override { return painter_; }

 private:
  // Gives the printer back the file name the user chose.
  void restoreFileName();
  // Puts a whole job's file in place of the chosen name; else drops it and
  // says why.
  std::string placeFile();

  std::unique_ptr<QPrinter> own_;
  QPrinter* printer_;
  QPainter painter_;
  std::unique_ptr<Replacement> file_;  // while a job prints to a file
  QString chosen_;
};

// The print dialog. Qt's tries the file it is to print to by opening it for
// writing, which waits for ever on a FIFO without a reader: a name that is
// no file or folder is refused first, the dialog staying open.
class TPrintDialog : public QPrintDialog {
 public:
  TPrintDialog(QPrinter* printer, QWidget* parent);

 private:
  // Says so when the file name typed names no file to print to.
  bool refuseFile();
};

}  // namespace kv
