#include "qtprinttarget.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>

namespace kv {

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
  if (!painter_.begin(printer_)) throw EPrinter("Printing could not be started");
}

void TQtPrintTarget::NewPage() {
  if (!painter_.isActive() || !printer_->newPage()) throw EPrinter("A new page could not be started");
}

void TQtPrintTarget::EndDoc() {
  if (!painter_.isActive() || !painter_.end()) throw EPrinter("Printing could not be finished");
  if (printer_->printerState() == QPrinter::Error) throw EPrinter("Printing failed");
}

void TQtPrintTarget::Abort() {
  if (!painter_.isActive()) return;
  printer_->abort();
  painter_.end();
}

}  // namespace kv
