#pragma once
// A printer that records what a job does: the title, copy counts, page
// starts and ends, and aborts, in one log. Pages are painted into pictures
// of the page's size when keepPages is set (small pages only), else into a
// scratch picture of one pixel.
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "rpprint.h"

namespace kvtest {

struct FakePrintTarget : kv::TRPPrintTarget {
  // A4 at 600 pixels per inch.
  int ppi = 600;
  int pw = 4961, ph = 7016;
  int mmW = 210, mmH = 297;
  bool canCopy = false;
  int copies = 1;
  bool valid = true;
  bool keepPages = false;
  // Throw at the n-th NewPage (1-based); 0: never.
  int failAtNewPage = 0;

  std::vector<std::string> log;
  std::vector<QImage> pages;

  void Validate() override {
    if (!valid) throw kv::EPrinter("no printer");
  }
  int PpiX() const override { return ppi; }
  int PpiY() const override { return ppi; }
  int PageWidth() const override { return pw; }
  int PageHeight() const override { return ph; }
  int PageWidthMM() const override { return mmW; }
  int PageHeightMM() const override { return mmH; }
  bool CanCopy() const override { return canCopy; }
  int Copies() const override { return copies; }
  void SetCopies(int c) override {
    copies = c;
    log.push_back("copies " + std::to_string(c));
  }
  void SetTitle(const kv::AnsiString& t) override { log.push_back("title " + t); }
  void BeginDoc() override {
    log.push_back("begin");
    startPage();
  }
  void NewPage() override {
    log.push_back("new");
    endPage();
    if (failAtNewPage && ++newPages_ == failAtNewPage) throw kv::EPrinter("paper jam");
    startPage();
  }
  void EndDoc() override {
    log.push_back("end");
    endPage();
  }
  void Abort() override {
    log.push_back("abort");
    if (painter_.isActive()) painter_.end();
  }
  QPainter& Canvas() override { return painter_; }

 private:
  void startPage() {
    page_ = keepPages ? QImage(pw, ph, QImage::Format_RGB32) : QImage(1, 1, QImage::Format_RGB32);
    page_.fill(Qt::white);
    painter_.begin(&page_);
  }
  void endPage() {
    if (painter_.isActive()) painter_.end();
    if (keepPages) pages.push_back(page_);
  }
  QImage page_;
  QPainter painter_;
  int newPages_ = 0;
};

}  // namespace kvtest
