// Pictures of a dictionary entry: one 8000 x 8000 JPEG named once and 100
// times by an explanation, a rare character whose GIF of a few dozen
// bytes declares 7000 x 4600, named 20 times, 24 distinct JPEGs of a few
// dozen bytes each declaring 8000 x 8000 (bare, and behind a comment that
// gives them bytes enough for that size), and 8 distinct real 8000 x 8000
// JPEGs. Prints the time of each entry build and the resident memory it
// added (now and at its peak), next to one decode. Then the look-ups below
// the dictionary's held folder: 1,000 missing pictures beside 100 and
// 20,000 files, and 4,000 names written in another case than the 4,000
// files they name.
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "file.h"
#include "gifwriter.h"
#include "hostile_pictures.h"
#include "jpeg_bytes.h"
#include "qzclass.h"
#include "qzwriter.h"
#include "richdoc.h"
#include "sealedfolder.h"
#include "zdentry.h"

namespace {

using kvbench::peakMb;
using kvbench::residentMb;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string repeated(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::string root =
      (fs::temp_directory_path() / ("kv-pictures-bench-" + std::to_string(::getpid()))).string();
  fs::create_directories(root + "/images");
  const std::string jpeg = kvtest::makeJpeg(8000, 8000);
  kv::writeFileAtomic(root + "/images/big.jpg", jpeg);

  kv::FQzClass qz;
  const std::string hostile = kvtest::hostileGif(7000, 4600);
  qz.LoadArchiveFrom(*kv::buildQzArchive({{"big", "n", hostile}}));

  kv::TRPDocument doc;
  kv::TEntryBuilder builder(doc, &qz);
  builder.PictureDir = root + "/images/";
  int messages = 0;
  builder.OnMessage = [&](const kv::AnsiString&) { ++messages; };

  std::printf("JPEG 8000 x 8000, %zu KB; one decode is %.0f MB of pixels\n", jpeg.size() / 1024,
              8000.0 * 8000 * 3 / (1024 * 1024));
  double oneAdded = 0;
  for (int refs : {1, 100}) {
    builder.FreeEntryPictures();
    doc.Clear();
    const double before = residentMb(), peakBefore = peakMb();
    const auto t0 = Clock::now();
    builder.ShowEntry("t", repeated("<PIC>big.jpg</PIC>", refs), "d", false);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const double added = residentMb() - before;
    if (refs == 1) oneAdded = added;
    std::printf(
        "entry naming it %3d times: %7.1f ms, +%.0f MB resident (%.2fx one reference), peak +%.0f MB, %zu "
        "pictures shown\n",
        refs, ms, added, oneAdded > 0 ? added / oneAdded : 0.0, peakMb() - peakBefore,
        builder.EntryPictures.size());
  }
  builder.FreeEntryPictures();
  doc.Clear();
  {
    const double before = residentMb();
    const auto t0 = Clock::now();
    builder.ShowEntry("t", repeated("[big]", 20), "d", false);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf(
        "rare character declaring 7000 x 4600 in %zu bytes, named 20 times: %.2f ms, +%.1f MB resident, %zu "
        "pictures (refused: shown as text)\n",
        hostile.size(), ms, residentMb() - before, builder.EntryPictures.size());
  }
  // Distinct files: what the view holds at once, not one file shared.
  auto distinct = [&](const char* what, const std::string& bytes, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      const std::string name = std::string(what) + std::to_string(i) + ".jpg";
      kv::writeFileAtomic(root + "/images/" + name, bytes);
      text += "<PIC>" + name + "</PIC>";
    }
    builder.FreeEntryPictures();
    doc.Clear();
    messages = 0;
    const double before = residentMb(), peakBefore = peakMb();
    const auto t0 = Clock::now();
    builder.ShowEntry("t", text, "d", false);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf(
        "%2d distinct %s JPEGs (%zu bytes each): %8.1f ms, +%.0f MB resident, peak +%.0f MB, %zu pictures "
        "shown, %d message(s)\n",
        count, what, bytes.size(), ms, residentMb() - before, peakMb() - peakBefore,
        builder.EntryPictures.size(), messages);
  };
  distinct("lying", kvtest::hostileJpeg(8000, 8000), 24);
  // The same behind a comment of 16 KB: bytes enough for the declared size,
  // none of them picture data.
  std::string padded = kvtest::hostileJpeg(8000, 8000);
  padded.insert(2, std::string("\xFF\xFE", 2) + kvtest::be16(2 + 16384) + std::string(16384, 'c'));
  distinct("padded lying", padded, 24);
  distinct("real", jpeg, 8);
  fs::remove_all(root);

  // Names looked up below the dictionary's folder, as the window shows an
  // entry: each folder listed for a name that is not there as written.
  enum Names { Missing, OtherCase, AsWritten };
  auto lookups = [&](const char* what, int files, int named, Names names) {
    const std::string dict = root + "-" + std::to_string(files) + "-" + std::to_string(names);
    fs::create_directories(dict + "/images");
    const std::string gif = kv::MakeGif(2, 2, {0, 0xFFFFFF}, {0, 1, 1, 0});
    for (int i = 0; i < files; ++i) kv::writeFileAtomic(dict + "/images/p" + std::to_string(i) + ".gif", gif);
    const std::string stem = names == Missing ? "q" : names == OtherCase ? "P" : "p";
    const std::string ext = names == OtherCase ? ".GIF" : ".gif";
    std::string text;
    for (int i = 0; i < named; ++i) text += "<PIC>" + stem + std::to_string(i) + ext + "</PIC>";
    kv::TRPDocument view;
    kv::TEntryBuilder b(view, nullptr);
    b.PictureDir = dict + "/images/";
    b.PictureFolder = kv::SealedFolder::Open(dict);
    for (int round = 0; round < 2; ++round) {
      const auto t0 = Clock::now();
      b.ShowEntry("t", text, "d", false);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      std::printf("%5d %s, %5d files in images: %8.1f ms (%s), %zu pictures shown\n", named, what, files, ms,
                  round == 0 ? "first" : "again", b.EntryPictures.size());
    }
    fs::remove_all(dict);
  };
  lookups("missing pictures", 100, 1000, Missing);
  lookups("missing pictures", 20000, 1000, Missing);
  lookups("names in another case", 4000, 4000, OtherCase);
  // The same pictures named as written: what loading and showing them costs.
  lookups("names as written", 4000, 4000, AsWritten);
  return messages >= 0 ? 0 : 1;
}
