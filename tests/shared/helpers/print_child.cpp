// A second process for the print tests: prints an entry of a few lines to
// a PDF file through the programs' print target, under a file-size limit.
//   print_child FILE LIMIT   LIMIT: the largest file this process may write
//                            (0: none); SIGXFSZ is ignored, so a write past
//                            it fails as on a full disk
// Prints "printed" or "failed: <what the printer said>".
#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPageSize>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gbk.h"
#include "qtprinttarget.h"
#include "richdoc.h"
#include "rpprint.h"
#include "rpstyle.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  using namespace kv;
  TRPStyle style;
  TRPDocument doc;
  doc.AddFromNewLine(gbk::lit("般若"), 0);
  doc.AddFromNewLine(gbk::lit("智慧。到彼岸。 prajna, wisdom"), 0);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromLocal8Bit(argv[1]));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  TQtPrintTarget target(&printer);
  TRPPrint print;
  print.PrintableView->Target = &target;
  print.AssignSource(doc, &style);
  if (print.FormatPages(0) != 1) return 3;
  if (const long long limit = std::atoll(argv[2]); limit > 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 4;
  }
  try {
    print.Print(gbk::lit("打印"), 1, false);
    std::printf("printed\n");
  } catch (const EPrinter& e) {
    std::printf("failed: %s\n", e.what());
  }
  return 0;
}
