#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPageSize>
#include <QPushButton>
#include <QPrinter>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "../fake_print_target.h"
#include "bmpfile.h"
#include "child_process.h"
#include "modalwatch.h"
#include "gbk.h"
#include "qtprinttarget.h"
#include "richpane.h"
#include "rpprint.h"
#include "rpstyle.h"
#include "showmessage.h"
#include "test_support.h"

using namespace kv;

namespace {

int countOf(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Two pages: a line of text, then rules enough to run over the first page.
void twoPages(TRPDocument& doc) {
  doc.AddFromNewLine(gbk::lit("第一页 first page"), 0);
  for (int i = 0; i < 80; ++i) doc.AddBreak();
  doc.AddFromNewLine(gbk::lit("第二页 second page"), 0);
}

struct QtPrint : ::testing::Test {
  kvtest::TempDir dir;
  TRPStyle style;
  TRPDocument doc;
  QPrinter printer{QPrinter::HighResolution};
  std::unique_ptr<TQtPrintTarget> target;
  TRPPrint print;

  void SetUp() override {
    style.Color = clWhite;
    style.TextStyles().Items(0).Color = clRed;
    style.TextStyles().Items(0).Size = 12;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("out.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setResolution(600);
    target = std::make_unique<TQtPrintTarget>(&printer);
    print.PrintableView->Target = target.get();
  }
};

TEST_F(QtPrint, TwoPagesIntoAPdfFile) {
  EXPECT_EQ(target->PageWidthMM(), 210);
  EXPECT_EQ(target->PpiX(), 600);
  twoPages(doc);
  print.AssignSource(doc, &style);
  ASSERT_EQ(print.FormatPages(0), 2);
  EXPECT_EQ(print.PrintableView->LeftPx, MulDiv(20, target->PageWidth(), 210));
  const int copies = printer.copyCount();
  print.Print(gbk::lit("词典->打印"), 1, false);
  EXPECT_EQ(printer.copyCount(), copies);
  EXPECT_EQ(printer.docName(), QString::fromUtf8("词典->打印"));
  const std::string pdf = kvtest::readBytes(dir.file("out.pdf"));
  ASSERT_GT(pdf.size(), 100u);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_EQ(countOf(pdf, "/Type /Page\n") + countOf(pdf, "/Type /Page\r") + countOf(pdf, "/Type /Page "), 2)
      << "page objects";
  EXPECT_NE(pdf.find("/FontFile"), std::string::npos) << "the text's font is embedded";
}

TEST_F(QtPrint, PagePicturesAreWrittenAsBitmapFiles) {
  twoPages(doc);
  print.AssignSource(doc, &style);
  ASSERT_EQ(print.FormatPages(rpdoImages), 2);
  QImage bmp;
  for (int n = 1; n <= print.GetPagesCount(); ++n) {
    print.MakePreview(n, bmp);
    ASSERT_TRUE(SaveBmpFile(dir.file("abc" + std::to_string(n) + ".bmp"), bmp));
  }
  for (int n = 1; n <= 2; ++n) {
    QImage back;
    ASSERT_TRUE(back.load(QString::fromStdString(dir.file("abc" + std::to_string(n) + ".bmp")), "BMP")) << n;
    EXPECT_EQ(back.size(),
              QSize(MulDiv(target->PageWidth(), 96, 600), MulDiv(target->PageHeight(), 96, 600)));
    // Red text near the top of the text area of both pages, nothing red in
    // the margins.
    int redInText = 0, redInMargin = 0;
    for (int y = 0; y < back.height(); ++y)
      for (int x = 0; x < back.width(); ++x) {
        QColor c = back.pixelColor(x, y);
        if (c.red() > 180 && c.green() < 120 && c.blue() < 120) {
          bool margin = x < 75 || y < 75 || x > back.width() - 75 || y > back.height() - 75;
          (margin ? redInMargin : redInText) += 1;
        }
      }
    EXPECT_GT(redInText, 20) << n;
    EXPECT_EQ(redInMargin, 0) << n;
  }
}

TEST_F(QtPrint, APrinterThatCannotStartFailsTheJobAndKeepsTheCopies) {
  doc.AddFromNewLine("a", 0);
  print.AssignSource(doc, &style);
  ASSERT_EQ(print.FormatPages(0), 1);
  printer.setOutputFileName(QString::fromStdString(dir.file("no/such/folder/out.pdf")));
  const int copies = printer.copyCount();
  EXPECT_THROW(print.Print("t", 3, true), EPrinter);
  EXPECT_EQ(printer.copyCount(), copies);
  EXPECT_FALSE(target->Canvas().isActive());
}

TEST(PrintPreview, ABackgroundPictureTilesTheTextArea) {
  TRPStyle style;
  style.Width = 20;
  style.Height = 20;
  style.Color = clYellow;
  TRichPane source;
  kvtest::FakePrintTarget printer;
  TRPPrint print;
  print.PrintableView->Target = &printer;
  QImage tile(4, 4, QImage::Format_RGB32);
  tile.fill(Qt::green);
  tile.setPixelColor(0, 0, Qt::red);
  source.SetStyle(&style);
  source.BackgroundBitmap = tile;
  source.BackgroundStyle = bsTiledAndScrolled;
  source.AddBreak();
  print.Clear();
  print.AssignSource(&source);
  ASSERT_EQ(print.FormatPages(0), 1);
  QImage bmp;
  print.MakePreview(1, bmp);
  // Tiles do not scroll on paper; the view itself keeps its style.
  EXPECT_EQ(print.PrintableView->BackgroundStyle, bsTiled);
  EXPECT_EQ(source.BackgroundStyle, bsTiledAndScrolled);
  EXPECT_EQ(bmp.pixelColor(76, 600), QColor(Qt::red));
  EXPECT_EQ(bmp.pixelColor(77, 600), QColor(Qt::green));
  EXPECT_EQ(bmp.pixelColor(80, 600), QColor(Qt::red));
}

TEST(PrintPreview, CellsShowTheBackgroundUnderTransparentPictures) {
  TRPStyle style;
  style.Width = 20;
  style.Height = 20;
  TRichPane source;
  source.SetStyle(&style);
  QImage tile(2, 2, QImage::Format_RGB32);
  tile.fill(Qt::red);
  source.BackgroundBitmap = tile;
  source.BackgroundStyle = bsTiled;
  QImage dot(8, 8, QImage::Format_ARGB32);
  dot.fill(Qt::transparent);
  dot.setPixelColor(4, 4, Qt::blue);
  source.AddQz("[Q]", dot);
  kvtest::FakePrintTarget printer;
  TRPPrint print;
  print.PrintableView->Target = &printer;
  print.AssignSource(&source);
  ASSERT_EQ(print.FormatPages(0), 1);
  QImage bmp;
  print.MakePreview(1, bmp);
  // The cell (20 x 20 at screen size) holds the stretched dot on the tiles.
  const TDrawLineInfo& d = print.PrintableView->DrawLines.at(0);
  const int x = MulDiv(d.Left + 472, 96, 600), y = MulDiv(d.Top + 472, 96, 600);
  int blue = 0, red = 0;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) {
      QColor c = bmp.pixelColor(x + i, y + j);
      blue += c == QColor(Qt::blue);
      red += c == QColor(Qt::red);
    }
  EXPECT_GT(blue, 0);
  EXPECT_GT(red, 300);
}

}  // namespace

// A link planted at the chosen name (in a folder another user can write)
// leads to a private file of the user's. Printing to that name, or saving
// the pages as pictures there, replaces the link; the private file keeps
// its bytes, and the printer keeps the name the user chose.
TEST_F(QtPrint, ALinkAtTheChosenNameIsReplacedNotFollowed) {
  kvtest::TempDir other;
  const std::string secret = other.file("secret.key");
  kvtest::writeBytes(secret, "private bytes of the user\n");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  for (const char* name : {"out.pdf", "abc1.bmp", "abc2.bmp"})
    std::filesystem::create_symlink(secret, dir.file(name));
  twoPages(doc);
  print.AssignSource(doc, &style);
  ASSERT_EQ(print.FormatPages(rpdoImages), 2);

  print.Print("t", 1, false);
  EXPECT_EQ(printer.outputFileName(), QString::fromStdString(dir.file("out.pdf")));
  EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
  QImage bmp;
  for (int n = 1; n <= 2; ++n) {
    print.MakePreview(n, bmp);
    ASSERT_TRUE(SaveBmpFile(dir.file("abc" + std::to_string(n) + ".bmp"), bmp));
  }

  EXPECT_EQ(kvtest::readBytes(secret), "private bytes of the user\n");
  EXPECT_EQ(kvtest::modeOf(secret), 0600u);
  for (const char* name : {"out.pdf", "abc1.bmp", "abc2.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file(name))));
  }
  EXPECT_EQ(kvtest::readBytes(dir.file("out.pdf")).substr(0, 5), "%PDF-");
  EXPECT_EQ(kvtest::readBytes(dir.file("abc1.bmp")).substr(0, 2), "BM");
  // A second job to the same name replaces the first file.
  print.Print("t", 1, false);
  EXPECT_EQ(kvtest::readBytes(dir.file("out.pdf")).substr(0, 5), "%PDF-");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

// A job that ends half-way leaves the chosen name as it was, and nothing
// beside it.
TEST_F(QtPrint, AnAbortedJobLeavesTheOldFile) {
  kvtest::writeBytes(dir.file("out.pdf"), "the old print");
  twoPages(doc);
  print.AssignSource(doc, &style);
  ASSERT_EQ(print.FormatPages(0), 2);
  target->BeginDoc();
  print.PrintableView->DrawPage(1, target->Canvas());
  target->Abort();
  EXPECT_EQ(kvtest::readBytes(dir.file("out.pdf")), "the old print");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(printer.outputFileName(), QString::fromStdString(dir.file("out.pdf")));
}

namespace {

// Prints the child's one-page entry to file under a file-size limit (0:
// none); what the child said.
std::string printInChild(const std::string& file, std::int64_t limit) {
  kvtest::Child child(KV_PRINT_CHILD, {QString::fromStdString(file), QString::number(limit)});
  std::string said = child.line();
  EXPECT_EQ(child.finished(), 0) << said;
  return said;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// A file-size limit stands in for a disk that fills while the job is
// written: wherever the file is cut, the print fails saying why, and the
// file printed before keeps its bytes, with nothing left beside it.
TEST(PrintToFile, CutShortByAFileSizeLimitFailsAndKeepsTheOldFile) {
  kvtest::TempDir dir;
  ASSERT_EQ(printInChild(dir.file("whole.pdf"), 0), "printed");
  const std::int64_t whole = static_cast<std::int64_t>(std::filesystem::file_size(dir.file("whole.pdf")));
  const std::string bytes = kvtest::readBytes(dir.file("whole.pdf"));
  ASSERT_GT(whole, 1000);
  // Cuts through the header, every part of the body, the table, the
  // trailer and the last line.
  std::vector<std::int64_t> cuts{10, 4000};
  for (std::int64_t at = 100; at < whole; at += whole / 12) cuts.push_back(at);
  for (const char* mark : {"xref", "trailer", "startxref", "%%EOF"}) {
    const std::size_t p = bytes.rfind(mark);
    ASSERT_NE(p, std::string::npos) << mark;
    cuts.push_back(static_cast<std::int64_t>(p) + 2);
  }
  for (std::int64_t back = 1; back <= 3; ++back) cuts.push_back(whole - back);
  kvtest::writeBytes(dir.file("out.pdf"), "the old print");
  for (std::int64_t limit : cuts) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit) + " of " + std::to_string(whole));
    const std::string said = printInChild(dir.file("out.pdf"), limit);
    EXPECT_EQ(said.rfind("failed: Printing failed: the file could not be written whole (File too large)", 0), 0u)
        << said;
    EXPECT_EQ(kvtest::readBytes(dir.file("out.pdf")), "the old print");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"out.pdf", "whole.pdf"}));
  }
  // With room for every byte the job is put in place.
  EXPECT_EQ(printInChild(dir.file("out.pdf"), whole), "printed");
  EXPECT_EQ(std::filesystem::file_size(dir.file("out.pdf")), static_cast<std::uintmax_t>(whole));
}

// A small file system of its own (where this process may mount one), full
// or with less room than the job needs.
TEST_F(QtPrint, OntoAFullFileSystemFailsAndKeepsTheOldFile) {
  const std::string small = dir.file("small");
  std::filesystem::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    std::printf("[  SKIPPED ] no small file system can be mounted here: %s\n", std::strerror(errno));
    return;
  }
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  const std::string out = small + "/out.pdf", filler = small + "/filler";
  kvtest::writeBytes(out, "the old print");
  {
    // Filled to the last block.
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  doc.AddFromNewLine(gbk::lit("般若"), 0);
  doc.AddFromNewLine(gbk::lit("智慧。到彼岸。"), 0);
  print.AssignSource(doc, &style);
  ASSERT_EQ(print.FormatPages(0), 1);
  printer.setOutputFileName(QString::fromStdString(out));
  for (std::uintmax_t room : {0, 4096}) {
    SCOPED_TRACE(std::to_string(room) + " bytes free");
    const std::uintmax_t full = std::filesystem::file_size(filler);
    std::filesystem::resize_file(filler, full - room);
    try {
      print.Print("t", 1, false);
      ADD_FAILURE() << "printed";
    } catch (const EPrinter& e) {
      EXPECT_STREQ(e.what(), "Printing failed: the file could not be written whole (No space left on device)");
    }
    EXPECT_EQ(kvtest::readBytes(out), "the old print");
    EXPECT_EQ(namesIn(small), (std::vector<std::string>{"filler", "out.pdf"}));
    EXPECT_EQ(printer.outputFileName(), QString::fromStdString(out));
  }
}

// What is at the chosen name and is no file is refused before anything is
// printed, the refusal naming it; it stays as it was, and a FIFO never
// holds the print up.
TEST_F(QtPrint, AFifoSocketOrDeviceAtTheChosenNameIsRefused) {
  doc.AddFromNewLine("a", 0);
  print.AssignSource(doc, &style);
  ASSERT_EQ(print.FormatPages(0), 1);
  const struct {
    const char* name;
    std::function<bool(const std::string&)> make;
    const char* why;
  } shapes[] = {
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "not a regular file"},
      {"a socket",
       [](const std::string& p) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
         const bool ok = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
         if (s >= 0) ::close(s);
         return ok;
       },
       "not a regular file"},
      {"a device (made where this process may)",
       [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       "not a regular file"},
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, "Is a directory"},
  };
  int n = 0;
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string at = dir.file("node" + std::to_string(++n));
    if (!shape.make(at)) {
      std::printf("[  SKIPPED ] %s cannot be made here: %s\n", shape.name, std::strerror(errno));
      continue;
    }
    const kvtest::PathSnapshot before(at);
    kvtest::FifoWatch watch(at);
    const std::vector<std::string> names = namesIn(dir.path());
    printer.setOutputFileName(QString::fromStdString(at));
    try {
      print.Print("t", 1, false);
      ADD_FAILURE() << "printed";
    } catch (const EPrinter& e) {
      EXPECT_EQ(std::string(e.what()), "Printing could not be started: " + at + ": " + shape.why);
    }
    EXPECT_FALSE(watch.stop());
    before.expectSame();
    EXPECT_EQ(namesIn(dir.path()), names);
    EXPECT_FALSE(target->Canvas().isActive());
  }
}

// The print dialog with a FIFO typed as its file: it says so and stays
// open, never waiting on the FIFO; a file name then prints as usual.
TEST_F(QtPrint, ThePrintDialogRefusesAFifoAsItsFile) {
  const std::string fifo = dir.file("fifo.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  kvtest::FifoWatch watch(fifo);
  std::vector<AnsiString> told;
  const MessageHandler before = SetMessageHandler([&](const AnsiString& text) { told.push_back(text); });
  int shown = 0;
  kvtest::OnModal<QPrintDialog> answer([&](QPrintDialog* d) {
    ++shown;
    auto* file = d->findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* buttons = d->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(file && buttons);
    file->setText(QString::fromStdString(fifo));
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(d->isVisible());
    file->setText(QString::fromStdString(dir.file("out.pdf")));
    buttons->button(QDialogButtonBox::Ok)->click();
  });
  TPrintDialog dialog(&printer, nullptr);
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  SetMessageHandler(before);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(watch.stop()) << "the dialog waited on the FIFO";
  EXPECT_EQ(told, (std::vector<AnsiString>{"Printing could not be started: " + fifo + ": not a regular file"}));
  EXPECT_EQ(printer.outputFileName(), QString::fromStdString(dir.file("out.pdf")));
}
