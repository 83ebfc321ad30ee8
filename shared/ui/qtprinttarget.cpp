#include "qtprinttarget.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>
#include <cerrno>
#include <cstring>

#include "fdio.h"
#include "fileattr.h"
#include "gbk.h"
#include "pdfcheck.h"
#include "replacefile.h"
#include "showmessage.h"

namespace kv {

namespace {
// The message for a chosen file name that is no file to print to.
std::string notAFile(const QString& name, int errnum) {
  return "Printing could not be started: " + gbk::fromQString(name) + ": " +
         (errnum == EINVAL ? std::string("not a regular file") : std::strerror(errnum));
}
}  // namespace

TQtPrintTarget::TQtPrintTarget(QPrinter* printer) {
  if (!printer) {
    own_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    own_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer = own_.get();
  }
  printer_ = printer;
}

TQtPrintTarget::~TQtPrintTarget() {
  if (painter_.isActive()) Abort();
}

void TQtPrintTarget::Validate() {
  if (printer_->outputFormat() == QPrinter::NativeFormat &&
      (!printer_->isValid() || printer_->printerName().isEmpty()))
    throw EPrinter("No printer is selected");
}

int TQtPrintTarget::PpiX() const {
  return printer_->logicalDpiX();
}
int TQtPrintTarget::PpiY() const {
  return printer_->logicalDpiY();
}
int TQtPrintTarget::PageWidth() const {
  return printer_->width();
}
int TQtPrintTarget::PageHeight() const {
  return printer_->height();
}
int TQtPrintTarget::PageWidthMM() const {
  return printer_->widthMM();
}
int TQtPrintTarget::PageHeightMM() const {
  return printer_->heightMM();
}
bool TQtPrintTarget::CanCopy() const {
  return printer_->supportsMultipleCopies();
}
int TQtPrintTarget::Copies() const {
  return printer_->copyCount();
}
void TQtPrintTarget::SetCopies(int Copies) {
  printer_->setCopyCount(Copies);
}
void TQtPrintTarget::SetTitle(const AnsiString& Title) {
  printer_->setDocName(gbk::toQString(Title));
}

void TQtPrintTarget::BeginDoc() {
  if (painter_.isActive()) throw EPrinter("Printing in progress");
  chosen_ = printer_->outputFileName();
  if (!chosen_.isEmpty()) {
    // The printer writes where it is told, through any link: it is told
    // our own new file, which it reaches by our descriptor.
    file_ = std::make_unique<Replacement>();
    if (!file_->open(QFile::encodeName(chosen_).toStdString())) {
      const int e = errno;
      file_.reset();
      // A FIFO, socket or device at the name is left as it is.
      throw EPrinter(notAFile(chosen_, e));
    }
    printer_->setOutputFileName(QStringLiteral("/proc/self/fd/%1").arg(file_->fd()));
  }
  if (!painter_.begin(printer_)) {
    restoreFileName();
    throw EPrinter("Printing could not be started");
  }
}

TPrintDialog::TPrintDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent) {
  // Qt checks the file when its buttons accept; ours goes first.
  auto* buttons = findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  if (!buttons) return;
  disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (refuseFile()) return;
    if (!QMetaObject::invokeMethod(this, "_q_checkFields")) QPrintDialog::accept();
  });
}

bool TPrintDialog::refuseFile() {
  const QLineEdit* file = findChild<QLineEdit*>(QStringLiteral("filename"));
  if (!file || !file->isEnabled() || file->text().isEmpty()) return false;
  if (!isSpecialFile(QFile::encodeName(file->text()).toStdString())) return false;
  ShowMessage(notAFile(file->text(), EINVAL), this);
  return true;
}

void TQtPrintTarget::restoreFileName() {
  if (!file_) return;
  file_.reset();
  const QPrinter::OutputFormat format = printer_->outputFormat();
  printer_->setOutputFileName(chosen_);
  if (printer_->outputFormat() != format) printer_->setOutputFormat(format);
}

void TQtPrintTarget::NewPage() {
  if (!painter_.isActive() || !printer_->newPage()) throw EPrinter("A new page could not be started");
}

void TQtPrintTarget::EndDoc() {
  if (!painter_.isActive()) throw EPrinter("Printing could not be finished");
  const bool ended = painter_.end();
  const bool failed = printer_->printerState() == QPrinter::Error;
  const std::string notPlaced = file_ && ended && !failed ? placeFile() : std::string();
  restoreFileName();
  if (!ended) throw EPrinter("Printing could not be finished");
  if (failed) throw EPrinter("Printing failed");
  if (!notPlaced.empty()) throw EPrinter("Printing failed: " + notPlaced);
}

std::string TQtPrintTarget::placeFile() {
  // The file goes in place only when the whole job is in it. The engine
  // drops a write that fails (a full disk, a file-size limit) unseen, so
  // the file itself must show it ended as it should.
  if (!pdfIsWhole(file_->fd())) {
    const int e = fdio::whyWritesFail(file_->fd());
    file_->discard();
    return std::string("the file could not be written whole") + (e ? std::string(" (") + std::strerror(e) + ")" : "");
  }
  if (!file_->commit()) return std::strerror(errno);
  return {};
}

void TQtPrintTarget::Abort() {
  if (!painter_.isActive()) return;
  printer_->abort();
  painter_.end();
  restoreFileName();  // what was printed goes with it
}

}  // namespace kv
