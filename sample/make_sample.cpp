// Builds the bundled sample from the texts in this folder: the reader's
// library (texts in GBK, UTF-8 and UTF-16, as real libraries hold them), the
// rare-character pictures ("qz.ini" and picture files for the reader,
// "qz.dat" for the dictionary) and a small dictionary imported from a tagged
// text. Usage: make_sample SOURCE_DIR READER_DIR DICTIONARY_DIR
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "file.h"
#include "gbk.h"
#include "gifwriter.h"
#include "inifile.h"
#include "paths.h"
#include "qzwriter.h"
#include "zdcreate.h"
#include "zdimport.h"

using namespace kv;

namespace {

// Prints the reason to stderr and returns false, so callers in main can write "return fail(...),
// 1": the comma operator drops the false and main exits with 1.
bool fail(const std::string& what) {
  std::fprintf(stderr, "make_sample: %s\n", what.c_str());
  return false;
}

// Puts a carriage return before every line feed, e.g. "a\nb" becomes "a\r\nb".
std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

enum class Enc { Gbk, Utf8Bom, Utf16LeBom };

// UTF-8 input; the GBK case goes through gbk::fromUtf8, the other two prepend their byte-order
// mark to the text.
std::string encode(const std::string& utf8, Enc enc) {
  switch (enc) {
    case Enc::Gbk:
      return gbk::fromUtf8(utf8);
    case Enc::Utf8Bom:
      return "\xEF\xBB\xBF" + utf8;
    // Each UTF-16 unit is written low byte first, e.g. U+4E00 gives 00 4E; a character outside the
    // BMP arrives as two surrogate units and is written as two pairs.
    case Enc::Utf16LeBom: {
      QString q = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
      std::string out = "\xFF\xFE";
      for (QChar c : q) {
        out.push_back(static_cast<char>(c.unicode() & 0xFF));
        out.push_back(static_cast<char>(c.unicode() >> 8));
      }
      return out;
    }
  }
  // Reached only if enc holds a value outside the three enumerators; the text then passes through
  // unchanged.
  return utf8;
}

// Line ends are converted before encoding, so the CR bytes are encoded too (two bytes each in
// UTF-16).
bool copyText(const std::string& src, const std::string& dst, Enc enc) {
  FileData d = readWholeFile(src);
  if (!d.ok) return fail("cannot read " + src);
  makeDirs(path::dirOf(dst));
  if (!writeFileAtomic(dst, encode(withCrLf(d.bytes), enc))) return fail("cannot write " + dst);
  return true;
}

// A 16 x 16 picture from rows of '#' (ink) and '.' (paper).
std::string glyph(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> px;
  for (const auto& r : rows)
    for (char c : r) px.push_back(c == '#' ? 0 : 1);
  // '#' picks palette entry 0 (black), any other character entry 1 (white); rows must hold 256
  // characters in all for the 16 x 16 size.
  return MakeGif(16, 16, {0x000000, 0xFFFFFF}, px);
}

// A small lotus: three petals in red over a blue pond, on white.
std::string lotus() {
  const int w = 48, h = 32;
  std::vector<std::uint8_t> px(w * h, 1);
  auto inEllipse = [](double x, double y, double cx, double cy, double rx, double ry) {
    return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Outside rows 3..21 halfWidth is -1, so no middle petal there; at y = 12 the sine peaks and
      // halfWidth is 6, so with the centre at 23.5 columns 18..29 are set.
      double halfWidth = y >= 3 && y <= 21 ? 6.0 * std::sin(3.14159 * (y - 3) / 18.0) : -1;
      bool middle = halfWidth > 0 && std::abs(x - w / 2.0 + 0.5) <= halfWidth;
      bool sides = inEllipse(x, y, 14, 16, 9, 5) || inEllipse(x, y, 33, 16, 9, 5);
      if (middle || sides) px[y * w + x] = 2;
      // Set after the petals, so the pond (index 3, blue) overwrites any petal pixel in rows
      // 23..25.
      if (y >= 23 && y <= 25) px[y * w + x] = 3;
    }
  return MakeGif(w, h, {0x000000, 0xFFFFFF, 0xD04060, 0x3060C0}, px);
}

// Sixteen rows of sixteen characters each, as glyph expects.
const std::vector<std::string> kA001 = {
    "................", "..######........", "..#....#..####..", "..#....#..#..#..",
    "..######..#..#..", "..#....#..####..", "..#....#........", "..######.######.",
    "...........#....", ".#########.#....", ".....#.....####.", ".....#.....#....",
    "....#.#....#....", "...#...#...#....", "..#.....#..#....", "................",
};
const std::vector<std::string> kA002 = {
    "................", ".......#........", ".#############..", ".......#........",
    "...#########....", "...#...#...#....", "...#########....", ".......#........",
    ".#############..", ".......#........", "...##..#..##....", "..#....#....#...",
    ".#.....#.....#..", ".......#........", "......##........", "................",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_sample SOURCE_DIR READER_DIR DICTIONARY_DIR\n");
    // Exit code 2 for a wrong argument count, 1 for any failure below.
    return 2;
  }
  // The trailing slash lets every later path be built by plain concatenation.
  const std::string src = std::string(argv[1]) + "/";
  const std::string reader = std::string(argv[2]) + "/";
  const std::string dict = std::string(argv[3]) + "/";

  // The reader's library.
  const std::string lib = reader + "library/";
  struct Text {
    const char* name;
    Enc enc;
  } texts[] = {{"readme.txt", Enc::Gbk},
               {"bore/xinjing.txt", Enc::Gbk},
               {"bore/jingang.txt", Enc::Utf8Bom},
               {"jingtu/amituo.txt", Enc::Utf16LeBom}};
  for (const auto& t : texts)
    if (!copyText(src + "library/" + t.name, lib + t.name, t.enc)) return 1;
  FileData toc = readWholeFile(src + "library/toc.xml");
  // Copied byte for byte: unlike the texts, no line-end conversion or re-encoding.
  if (!toc.ok || !writeFileAtomic(lib + "toc.xml", toc.bytes)) return fail("toc.xml"), 1;
  makeDirs(lib + "images");
  if (!writeFileAtomic(lib + "images/lotus.gif", lotus())) return fail("lotus.gif"), 1;

  // Rare characters: picture files and "qz.ini" for the reader, "qz.dat"
  // for the dictionary.
  std::vector<QzEntry> entries = {{"A001", "A001.gif", glyph(kA001)}, {"A002", "A002.gif", glyph(kA002)}};
  makeDirs(reader + "qz");
  std::string ini;
  for (const auto& e : entries) {
    // One "key=name" line per entry with CRLF endings; the same entries also go into qz.dat below.
    ini += e.key + "=" + e.name + "\r\n";
    if (!writeFileAtomic(reader + "qz/" + e.name, e.gif)) return fail(e.name), 1;
  }
  if (!writeFileAtomic(reader + "qz/qz.ini", ini)) return fail("qz.ini"), 1;
  makeDirs(dict + "qz");
  if (!writeQzArchive(dict + "qz/qz.dat", entries)) return fail("qz.dat"), 1;

  // The dictionary, made anew from the tagged text.
  const AnsiString name = gbk::lit("佛学小辞典");
  const std::string folder = dict + gbk::toUtf8(name);
  std::error_code ec;
  // Clears any earlier dictionary so it is made anew; the error code keeps a missing folder from
  // throwing.
  std::filesystem::remove_all(folder, ec);
  NewDictionaryResult made = CreateDictionaryFiles(path::fromFs(dict), name, {}, {path::fromFs(dict)});
  if (!made.ok) return fail("cannot create the dictionary"), 1;
  const std::string source = folder + "/sample-source.txt";
  FileData tagged = readWholeFile(src + "dict/sample.txt");
  // The tagged text is written into the dictionary folder in GBK with CRLF line ends as the
  // import's source file.
  if (!tagged.ok || !writeFileAtomic(source, gbk::fromUtf8(withCrLf(tagged.bytes)))) return fail("sample.txt"), 1;
  ImportTarget target{made.Dict.IndexFile, made.Dict.TitleFile, made.Dict.NrFile, made.Dict.Dir};
  ImportResult r = ImportEntries(target, path::fromFs(source), {});
  // The temporary source is removed whether or not the import succeeded.
  std::filesystem::remove(source, ec);
  // An import that kept nothing or produced zero entries counts as a failure.
  if (!r.Kept || r.Entries == 0) return fail("the import of the sample dictionary failed"), 1;
  // The dictionary's own pictures.
  makeDirs(folder + "/images");
  if (!writeFileAtomic(folder + "/images/lotus.gif", lotus())) return fail("the dictionary's lotus.gif"), 1;
  // Selected, so that a look-up finds its words from the first start.
  {
    TIniFile ini(made.Dict.IniFile);
    // The ini object lives only inside these braces, so it is gone before the report is printed.
    ini.WriteBool("Zanpel", "SELECTED", true);
  }
  std::printf("sample: library in %s, dictionary of %d entries in %s\n", lib.c_str(), r.Entries, folder.c_str());
  return 0;
}
