/*
 * Tests TIniFile by writing raw bytes into a fresh temporary folder, opening the file, and
 * checking reads, writes and the exact bytes left on disk. The main path is writeBytes, then a
 * TIniFile, then calls, then readBytes or a second TIniFile on the same path to show what really
 * reached the file. Each test makes its own kvtest::TempDir, so no test depends on another's files
 * or on the order they run in. gbk::lit gives GBK-encoded text and hex gives raw bytes, so lead
 * and trail bytes of double-byte characters can be checked where they look like ASCII.
 */
#include "inifile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "gbk.h"
#include "test_support.h"

using namespace kv;
using kvtest::hex;
using kvtest::readBytes;
using kvtest::writeBytes;

namespace {

// One parametrised read: the file's full contents, the section and key to look up, and the value
// expected.
struct ReadCase {
  const char* name;
  std::string file;
  std::string section;
  std::string key;
  std::optional<std::string> want;  // nullopt: the key is missing
};

// The two GBK cases with a second byte of 0x5D or 0x61 show that bytes inside a double-byte
// character are never read as ASCII. A trail byte of 0x5D must not end a section name. In the
// lookup, key 81 61 must not match 81 41, as it would if 0x61 were folded to 'A'.
std::vector<ReadCase> readCases() {
  std::string gbkFile = gbk::lit("[经文]\r\n名称=大正藏\r\n");
  return {
      {"plain", "[A]\nk=v\n", "A", "k", "v"},
      {"crlf", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"no final line end", "[A]\nk=v", "A", "k", "v"},
      {"section case", "[Main]\nk=v\n", "mAIN", "k", "v"},
      {"key case", "[A]\nFontName=x\n", "A", "FONTNAME", "x"},
      {"first duplicate wins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
      {"first duplicate section wins", "[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "j", std::nullopt},
      {"value trimmed", "[A]\nk=  v w \t\n", "A", "k", "v w"},
      {"key and section trimmed", "  [ A ]  \n  k  = v\n", "A", "k", "v"},
      {"lookup names trimmed", "[A]\nk=v\n", " A ", " k ", "v"},
      {"quotes removed", "[A]\nk=\" v \"\n", "A", "k", " v "},
      {"one pair of quotes only", "[A]\nk=\"\"v\"\"\n", "A", "k", "\"v\""},
      {"lone quote kept", "[A]\nk=\"v\n", "A", "k", "\"v"},
      {"empty value", "[A]\nk=\n", "A", "k", ""},
      {"second equals is value", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"comment is no key", "[A]\n;k=v\n", "A", ";k", std::nullopt},
      {"line without equals", "[A]\nk\n", "A", "k", std::nullopt},
      {"key before any section", "k=v\n[A]\n", "A", "k", std::nullopt},
      {"section text after bracket", "[A] ; note\nk=v\n", "A", "k", "v"},
      {"missing section", "[A]\nk=v\n", "B", "k", std::nullopt},
      {"utf8 mark before first section", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
      {"gbk kept", gbkFile, gbk::lit("经文"), gbk::lit("名称"), gbk::lit("大正藏")},
      // 0x5D as a second byte is no closing bracket; 0x61 as a second byte
      // is no letter to fold.
      {"gbk second byte 5D", "[" + hex("C4 5D") + "]\nk=v\n", hex("C4 5D"), "k", "v"},
      {"gbk second byte is no letter", "[A]\n" + hex("81 61") + "=v\n", "A", hex("81 41"), std::nullopt},
      {"gbk raw bytes in value", "[A]\nk=" + hex("81 40 FE FE") + "\n", "A", "k", hex("81 40 FE FE")},
  };
}

class IniRead : public ::testing::TestWithParam<ReadCase> {};

// The default "<def>" never equals an expected value, so a missing key cannot pass as the "empty
// value" case, which expects "".
TEST_P(IniRead, Reads) {
  const ReadCase& c = GetParam();
  kvtest::TempDir dir;
  writeBytes(dir.file("t.ini"), c.file);
  TIniFile ini(dir.file("t.ini"));
  EXPECT_EQ(ini.ValueExists(c.section, c.key), c.want.has_value());
  EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.want.value_or("<def>"));
}

// gtest accepts only letters, digits and '_' in parameter names, so every other char becomes '_',
// e.g. "no final line end" becomes "no_final_line_end". The unsigned char cast keeps isalnum
// defined for bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(Cases, IniRead, ::testing::ValuesIn(readCases()), [](const auto& info) {
  std::string n;
  for (char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

// Decimal values may carry a sign and blanks; "0x" and "$" mark hex. A hex value is taken as 32
// bits and reinterpreted as signed: $FFFFFFFF gives -1 and $80000005 gives INT32_MIN + 5.
// $100000000 needs 33 bits, so the default is returned.
TEST(IniFile, ReadIntegerForms) {
  struct Case {
    const char* value;
    std::int32_t want;
  };
  // -99 is the default passed at the read, so every -99 here means "not an integer in range".
  // "\"5\"" reads 5 because the quotes are stripped before parsing. The run of leading zeros still
  // gives 12, so length alone is not counted as overflow.
  const Case cases[] = {
      {"12", 12},
      {"-12", -12},
      {"+7", 7},
      {" 42 ", 42},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$FF", 255},
      {"$FFFFFFFF", -1},
      {"$80000005", INT32_MIN + 5},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", -99},
      {"-2147483649", -99},
      {"$100000000", -99},
      {"99999999999999999999999", -99},
      {"", -99},
      {"12a", -99},
      {"abc", -99},
      {"0x", -99},
      {"$", -99},
      {"1.5", -99},
      {"\"5\"", 5},
      {"000000000000000000000000000000000000000000000000000000000000000000012", 12},
  };
  kvtest::TempDir dir;
  std::string file = "[A]\r\n";
  // Keys k0, k1, … line up with the case index, so each failure can print its own value.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    file += "k" + std::to_string(i) + "=" + cases[i].value + "\r\n";
  writeBytes(dir.file("t.ini"), file);
  TIniFile ini(dir.file("t.ini"));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ini.ReadInteger("A", "k" + std::to_string(i), -99), cases[i].want) << cases[i].value;
  EXPECT_EQ(ini.ReadInteger("A", "missing", 5), 5);
  // ReadBool takes any nonzero integer as true (-3 is true). "yes" is no integer, so both defaults
  // are tried to show that the default comes back unchanged.
  writeBytes(dir.file("b.ini"), "[A]\nt=1\nf=0\nn=-3\nx=yes\n");
  TIniFile b(dir.file("b.ini"));
  EXPECT_TRUE(b.ReadBool("A", "t", false));
  EXPECT_FALSE(b.ReadBool("A", "f", true));
  EXPECT_TRUE(b.ReadBool("A", "n", false));
  EXPECT_TRUE(b.ReadBool("A", "x", true));  // no integer: the default
  EXPECT_FALSE(b.ReadBool("A", "x", false));
}

// The rewritten key line "  K = old  " comes out as "K=new": it keeps the key's first spelling but
// loses the blanks. The later duplicate "k=shadowed" stays as it was. "Added" goes after the
// section's last key line, before the blank line ahead of [Next]. A new section follows a blank
// line at the end.
TEST(IniFile, WritesKeepUntouchedLinesAndUseCrLf) {
  kvtest::TempDir dir;
  std::string before =
      "; head comment\n"
      "stray line\n"
      "\n"
      "[Main]\n"
      "; about k\n"
      "  K = old  \n"
      "other = \"quoted\"\n"
      "k=shadowed\n"
      "\n"
      "[Next]\n"
      "x=1\n";
  writeBytes(dir.file("t.ini"), before);
  TIniFile ini(dir.file("t.ini"));
  ASSERT_TRUE(ini.WriteString("main", "k", "new"));              // existing key keeps its spelling
  ASSERT_TRUE(ini.WriteString("Main", "Added", "a"));            // new key after the last line of its section
  ASSERT_TRUE(ini.WriteString("Fresh", "y", gbk::lit("中文")));  // new section at the end
  EXPECT_EQ(readBytes(dir.file("t.ini")),
            "; head comment\r\n"
            "stray line\r\n"
            "\r\n"
            "[Main]\r\n"
            "; about k\r\n"
            "K=new\r\n"
            "other = \"quoted\"\r\n"
            "k=shadowed\r\n"
            "Added=a\r\n"
            "\r\n"
            "[Next]\r\n"
            "x=1\r\n"
            "\r\n"
            "[Fresh]\r\n"
            "y=" +
                gbk::lit("中文") + "\r\n");
  // A fresh instance reads what was written.
  TIniFile again(dir.file("t.ini"));
  EXPECT_EQ(again.ReadString("MAIN", "k", ""), "new");
  EXPECT_EQ(again.ReadString("fresh", "Y", ""), gbk::lit("中文"));
  // ReadSections keeps the file's spelling and order. ReadSection lists "K" once and skips the
  // shadowed "k". ReadSectionValues strips the quotes from "other".
  EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"Main", "Next", "Fresh"}));
  EXPECT_EQ(again.ReadSection("main"), (std::vector<std::string>{"K", "other", "Added"}));
  auto values = again.ReadSectionValues("Main");
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[1], (std::pair<std::string, std::string>{"other", "quoted"}));
}

// A missing file reads as empty, and the first write creates it; WriteBool stores true as 1. A
// write into a folder that does not exist returns false.
TEST(IniFile, NewFileAndMissingFolder) {
  kvtest::TempDir dir;
  TIniFile ini(dir.file("new.ini"));
  EXPECT_FALSE(ini.SectionExists("A"));
  ASSERT_TRUE(ini.WriteInteger("A", "n", -5));
  ASSERT_TRUE(ini.WriteBool("A", "b", true));
  EXPECT_EQ(readBytes(dir.file("new.ini")), "[A]\r\nn=-5\r\nb=1\r\n");
  TIniFile nowhere(dir.file("no/such/folder.ini"));
  EXPECT_FALSE(nowhere.WriteString("A", "k", "v"));
}

TEST(IniFile, FileThatCannotBeReadIsNeverReplaced) {
  kvtest::TempDir dir;
  // Sparse: far too large to load, yet quick to make.
  std::string file = dir.file("huge.ini");
  writeBytes(file, "[A]\r\nk=v\r\n");
  // 65 MiB is just over the 64 MiB that a load reads, so the load gives no keys and any write must
  // leave the file's size as it was.
  std::filesystem::resize_file(file, std::uintmax_t(65) << 20);
  TIniFile ini(file);
  EXPECT_FALSE(ini.ValueExists("A", "k"));
  EXPECT_FALSE(ini.WriteString("A", "k", "w"));
  EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t(65) << 20);
}

// A write that would make the file larger than a load reads (64 MiB) is
// refused and the file kept: the next load would read none of its keys and
// refuse every write.
TEST(IniFile, AWriteNeverGrowsTheFilePastWhatALoadReads) {
  kvtest::TempDir dir;
  const std::string file = dir.file("big.ini");
  // The file is built to be exactly limit - 10 bytes. 100-byte "p=" lines are added while two more
  // still fit, then one "q=" line fills the rest: 4 bytes of "q=" and CR LF plus the padding.
  const std::size_t limit = std::size_t(64) << 20;
  std::string bytes = "[A]\r\nk=v\r\n[Pad]\r\n";
  const std::string line = "p=" + std::string(96, 'x') + "\r\n";
  while (bytes.size() + 2 * line.size() <= limit - 10) bytes += line;
  bytes += "q=" + std::string(limit - 10 - bytes.size() - 4, 'x') + "\r\n";
  ASSERT_EQ(bytes.size(), limit - 10);
  writeBytes(file, bytes);

  TIniFile ini(file);
  // "k=v" becomes "k=0123456789a", 10 bytes longer, so the file reaches the limit exactly. One
  // more char would be limit + 1, which gives EFBIG.
  ASSERT_TRUE(ini.WriteString("A", "k", "0123456789a"));  // exactly the limit
  EXPECT_EQ(std::filesystem::file_size(file), limit);
  EXPECT_FALSE(ini.WriteString("A", "k", "0123456789ab"));
  EXPECT_EQ(ini.WriteError(), EFBIG);
  EXPECT_EQ(std::filesystem::file_size(file), limit);
  TIniFile again(file);
  EXPECT_EQ(again.ReadString("A", "k", ""), "0123456789a");
  // Once the value is back to "v", the file is under the limit again, so a fresh instance may
  // write.
  EXPECT_TRUE(again.WriteString("A", "k", "v"));
}

// Contents read from a file opened and checked elsewhere: read as a file
// is, while the name they were read from is never read nor written.
TEST(IniFile, ContentsReadElsewhereAreNeverWrittenBack) {
  kvtest::TempDir dir;
  const std::string p = dir.file("toc.ini");
  writeBytes(p, "[this]\r\ntitle=Disk\r\n");
  // The second argument gives the contents to read, so "Given" is read rather than the "Disk" text
  // at p. Reload keeps those contents, and every write, batched or not, returns false.
  TIniFile ini(p, "[this]\r\ntitle=Given\r\n[toc]\r\na.txt=A\r\n");
  EXPECT_EQ(ini.ReadString("this", "title", ""), "Given");
  EXPECT_EQ(ini.ReadSectionKeys("toc"), std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(ini.WriteString("this", "title", "New"));
  ini.Reload();
  EXPECT_EQ(ini.ReadString("this", "title", ""), "Given");
  ini.BeginUpdate();
  EXPECT_FALSE(ini.WriteString("this", "x", "y"));
  EXPECT_FALSE(ini.DeleteKey("this", "title"));
  EXPECT_FALSE(ini.EraseSection("toc"));
  ini.EndUpdate();
  EXPECT_EQ(ini.ReadString("this", "title", ""), "Given");
  EXPECT_EQ(ini.ReadString("this", "x", "none"), "none");
  EXPECT_EQ(ini.ReadSectionKeys("toc"), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(readBytes(p), "[this]\r\ntitle=Disk\r\n");
}

// A key is refused if it holds '=', CR or LF, is empty, or starts with ';' or '['. A section is
// refused if it holds ']' or a line break, or is empty. The byte check afterwards shows that no
// refused write touched the file.
TEST(IniFile, RefusesNamesThatWouldChangeTheFile) {
  kvtest::TempDir dir;
  writeBytes(dir.file("t.ini"), "[A]\r\nk=v\r\n");
  TIniFile ini(dir.file("t.ini"));
  EXPECT_FALSE(ini.WriteString("A", "a=b", "v"));
  EXPECT_FALSE(ini.WriteString("A", "a\nb", "v"));
  EXPECT_FALSE(ini.WriteString("A", "a\rb", "v"));
  EXPECT_FALSE(ini.WriteString("A", "", "v"));
  EXPECT_FALSE(ini.WriteString("A", ";c", "v"));
  EXPECT_FALSE(ini.WriteString("A", "[B]", "v"));
  EXPECT_FALSE(ini.WriteString("A]", "k", "v"));
  EXPECT_FALSE(ini.WriteString("A\nB", "k", "v"));
  EXPECT_FALSE(ini.WriteString("", "k", "v"));
  EXPECT_EQ(readBytes(dir.file("t.ini")), "[A]\r\nk=v\r\n");
  // A section may hold 0x5D as the second byte of a character.
  EXPECT_TRUE(ini.WriteString(hex("C4 5D"), "k", "v"));
  // Line breaks in a value become blanks: it cannot add lines.
  ASSERT_TRUE(ini.WriteString("A", "k", "one\r\n[B]\nx=1"));
  // CR and LF each become one blank, so "\r\n" leaves two blanks.
  EXPECT_EQ(ini.ReadString("A", "k", ""), "one  [B] x=1");
  TIniFile again(dir.file("t.ini"));
  EXPECT_FALSE(again.SectionExists("B"));
  EXPECT_EQ(again.ReadString("A", "k", ""), "one  [B] x=1");
}

// The section and key match without regard to case. DeleteKey removes k=1 and the duplicate K=3
// from [A], and EraseSection removes both [A] and [a]. Deleting from a missing section or key
// still returns true.
TEST(IniFile, DeleteKeyAndEraseSection) {
  kvtest::TempDir dir;
  writeBytes(dir.file("t.ini"), "[A]\r\nk=1\r\nj=2\r\nK=3\r\n[B]\r\nx=1\r\n[a]\r\nz=9\r\n");
  TIniFile ini(dir.file("t.ini"));
  ASSERT_TRUE(ini.DeleteKey("a", "K"));
  EXPECT_FALSE(ini.ValueExists("A", "k"));  // no duplicate shows through
  EXPECT_EQ(ini.ReadString("A", "j", ""), "2");
  EXPECT_TRUE(ini.DeleteKey("A", "missing"));
  EXPECT_TRUE(ini.DeleteKey("Missing", "k"));
  ASSERT_TRUE(ini.EraseSection("A"));
  EXPECT_FALSE(ini.SectionExists("a"));
  EXPECT_EQ(readBytes(dir.file("t.ini")), "[B]\r\nx=1\r\n");
  EXPECT_TRUE(ini.EraseSection("Missing"));
}

// Lines appended to a section whose keys compare exactly never merge, and
// read back in file order, duplicates included.
TEST(IniFile, AppendedLinesKeepEveryKey) {
  kvtest::TempDir dir;
  writeBytes(dir.file("t.ini"), "[F]\r\n/a=1\r\n\r\n[G]\r\nx=1\r\n");
  TIniFile ini(dir.file("t.ini"));
  ASSERT_TRUE(ini.AppendString("F", "/A", "2"));
  ASSERT_TRUE(ini.AppendString("f", "/a", "3"));
  ASSERT_TRUE(ini.AppendString("H", "k", "4"));
  EXPECT_EQ(readBytes(dir.file("t.ini")),
            "[F]\r\n/a=1\r\n/A=2\r\n/a=3\r\n\r\n[G]\r\nx=1\r\n\r\n[H]\r\nk=4\r\n");
  using Lines = std::vector<std::pair<std::string, std::string>>;
  // ReadSectionLines returns every line, duplicates included. ReadSectionValues keeps only the
  // first of each key that matches without case, so "/A" and the second "/a" are dropped.
  EXPECT_EQ(ini.ReadSectionLines("F"), (Lines{{"/a", "1"}, {"/A", "2"}, {"/a", "3"}}));
  EXPECT_EQ(ini.ReadSectionValues("F"), (Lines{{"/a", "1"}}));
  EXPECT_TRUE(ini.ReadSectionLines("none").empty());
  EXPECT_FALSE(ini.AppendString("F", "a=b", "1"));
}

// Sorted, so the comparison does not depend on the order the folder lists its entries.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(IniFile, ReplacesAtomicallyLeavingNoTemporaryFile) {
  kvtest::TempDir dir;
  writeBytes(dir.file("t.ini"), "[A]\r\nk=v\r\n");
  auto modeOf = [](const std::string& p) { return std::filesystem::status(p).permissions(); };
  std::filesystem::permissions(dir.file("t.ini"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  TIniFile ini(dir.file("t.ini"));
  // Only t.ini may remain after the write, and its 0600 mode must survive the replacement.
  ASSERT_TRUE(ini.WriteString("A", "k", "w"));
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"t.ini"});
  // The replacement keeps the file's mode.
  EXPECT_EQ(modeOf(dir.file("t.ini")),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(IniFile, BeginUpdateBatchesWrites) {
  kvtest::TempDir dir;
  std::string file = dir.file("t.ini");
  {
    TIniFile ini(file);
    // Begin calls nest and are counted. Nothing reaches disk until the outermost EndUpdate, yet
    // reads already see the pending values (k99).
    ini.BeginUpdate();
    ini.BeginUpdate();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(ini.WriteInteger("A", "k" + std::to_string(i), i));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_FALSE(std::filesystem::exists(file));  // nested: still open
    EXPECT_EQ(ini.ReadInteger("A", "k99", -1), 99);
    EXPECT_TRUE(ini.EndUpdate());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(TIniFile(file).ReadInteger("A", "k42", -1), 42);
    EXPECT_TRUE(ini.EndUpdate());  // unmatched: nothing to do
    // A batch left open is written when the object goes.
    ini.BeginUpdate();
    ini.WriteString("A", "last", "x");
  }
  EXPECT_EQ(TIniFile(file).ReadString("A", "last", ""), "x");
}

TEST(IniFile, ReloadSeesOtherWriters) {
  kvtest::TempDir dir;
  std::string file = dir.file("t.ini");
  // Each instance reads from memory, so a sees b's write only after Reload.
  TIniFile a(file);
  TIniFile b(file);
  ASSERT_TRUE(b.WriteString("S", "k", "v"));
  EXPECT_FALSE(a.ValueExists("S", "k"));
  a.Reload();
  EXPECT_EQ(a.ReadString("S", "k", ""), "v");
}

// Two writers of one file (two windows, two programs): each write keeps
// what the other wrote since this one read the file.
TEST(IniFile, WriteKeepsOtherWritersKeys) {
  // Even a DeleteKey or EraseSection that changes nothing must not write back b's stale copy and
  // drop a's "three".
  kvtest::TempDir dir;
  std::string file = dir.file("t.ini");
  TIniFile a(file);
  TIniFile b(file);
  ASSERT_TRUE(a.WriteString("S", "one", "1"));
  ASSERT_TRUE(b.WriteString("S", "two", "2"));
  ASSERT_TRUE(a.WriteString("T", "three", "3"));
  ASSERT_TRUE(b.DeleteKey("S", "none"));
  ASSERT_TRUE(b.EraseSection("U"));
  TIniFile c(file);
  EXPECT_EQ(c.ReadString("S", "one", ""), "1");
  EXPECT_EQ(c.ReadString("S", "two", ""), "2");
  EXPECT_EQ(c.ReadString("T", "three", ""), "3");
}

// A section is read from the file's bytes until it changes; then it holds
// lines of its own. Either way the untouched lines come out as they were
// read, each ending in CR LF.
TEST(IniFile, LinesKeepTheirBytesWhetherTheirSectionChangedOrNot) {
  struct Case {
    const char* name;
    std::string file;
    std::string section;  // the section written to: "A" holds the odd lines, "B" does not
    std::string want;
  };
  const std::string tail = "[B]\nb=1";
  // Lines that were read keep their own bytes: CR CR LF and a CR inside a line survive, and only
  // the line end becomes CR LF. "n" goes after the last key line, before trailing blank lines. A
  // final lone CR comes out as an empty line, and "[x=1" is no header, so it stays in A.
  const std::vector<Case> cases = {
      {"bare line feeds, untouched", "[A]\nx=1\n" + tail, "B", "[A]\r\nx=1\r\n[B]\r\nb=1\r\nn=v\r\n"},
      {"bare line feeds, changed", "[A]\nx=1\n" + tail, "A", "[A]\r\nx=1\r\nn=v\r\n[B]\r\nb=1\r\n"},
      {"CR CR LF, untouched", "[A]\r\nx=1\r\r\n" + tail, "B", "[A]\r\nx=1\r\r\n[B]\r\nb=1\r\nn=v\r\n"},
      {"CR CR LF, changed", "[A]\r\nx=1\r\r\n" + tail, "A", "[A]\r\nx=1\r\r\nn=v\r\n[B]\r\nb=1\r\n"},
      {"CR inside a line, untouched", "[A]\nx=1\r2\n" + tail, "B", "[A]\r\nx=1\r2\r\n[B]\r\nb=1\r\nn=v\r\n"},
      {"CR inside a line, changed", "[A]\nx=1\r2\n" + tail, "A", "[A]\r\nx=1\r2\r\nn=v\r\n[B]\r\nb=1\r\n"},
      {"comments and blanks, changed", "[A]\n; c\n\n  x = 1 \n\n\n" + tail, "A",
       "[A]\r\n; c\r\n\r\n  x = 1 \r\nn=v\r\n\r\n\r\n[B]\r\nb=1\r\n"},
      {"header with text after it, changed", "[ A ] ; note\nx=1\n" + tail, "a",
       "[ A ] ; note\r\nx=1\r\nn=v\r\n[B]\r\nb=1\r\n"},
      {"last line without line end, changed", "[A]\nx=1", "A", "[A]\r\nx=1\r\nn=v\r\n"},
      {"last line a lone CR, changed", "[A]\nx=1\n\r", "A", "[A]\r\nx=1\r\nn=v\r\n\r\n"},
      {"header is the last line, changed", "[A]", "A", "[A]\r\nn=v\r\n"},
      {"utf8 mark, changed", "\xEF\xBB\xBF[A]\nx=1\n" + tail, "A",
       "\xEF\xBB\xBF[A]\r\nx=1\r\nn=v\r\n[B]\r\nb=1\r\n"},
      {"utf8 mark, untouched", "\xEF\xBB\xBF[A]\nx=1\n" + tail, "B",
       "\xEF\xBB\xBF[A]\r\nx=1\r\n[B]\r\nb=1\r\nn=v\r\n"},
      {"lines before the first section", "; top\nstray=1\n[A]\nx=1\n", "A",
       "; top\r\nstray=1\r\n[A]\r\nx=1\r\nn=v\r\n"},
      {"a bracket line that is no header", "[A]\n[x=1\n" + tail, "A", "[A]\r\n[x=1\r\nn=v\r\n[B]\r\nb=1\r\n"},
  };
  for (const Case& c : cases) {
    kvtest::TempDir dir;
    writeBytes(dir.file("t.ini"), c.file);
    TIniFile ini(dir.file("t.ini"));
    ASSERT_TRUE(ini.WriteString(c.section, "n", "v")) << c.name;
    // Hex dumps make stray CR and LF bytes visible when a case fails.
    EXPECT_EQ(kvtest::toHex(readBytes(dir.file("t.ini"))), kvtest::toHex(c.want)) << c.name;
    // What was read before the write reads the same after it, from memory
    // and from the file.
    TIniFile again(dir.file("t.ini"));
    // The instance that wrote and a fresh reader must agree, so the in-memory state matches the
    // file.
    for (const TIniFile* f : {&ini, &again}) {
      EXPECT_EQ(f->ReadString(c.section, "n", ""), "v") << c.name;
      EXPECT_EQ(f->ReadSections(), again.ReadSections()) << c.name;
      EXPECT_EQ(f->ReadSectionLines("A"), again.ReadSectionLines("A")) << c.name;
    }
  }
}

// Small sections are searched line by line, large ones through an index of
// their keys, both before and after a change: every form answers alike.
TEST(IniFile, SectionsOfEverySizeAnswerAlike) {
  const std::string odd = hex("81 61");  // a second byte 0x61, no letter
  // The counts run from tiny to 5000 so both the line search and the index form of a section are
  // used. The three rounds repeat every check after each change.
  for (int keys : {1, 3, 8, 9, 40, 5000}) {
    SCOPED_TRACE("keys " + std::to_string(keys));
    std::string file = "[Pad]\r\nx=1\r\n[S]\r\n; comment=no key\r\n";
    for (int k = 0; k < keys; ++k)
      file += "Key" + std::to_string(k) + " = \" v" + std::to_string(k) + " \"\r\n";
    // A shadowed KEY0, a GBK key, a second "[s]" section whose key must stay hidden, and a later
    // [T] surround the keys.
    file += "KEY0=shadowed\r\n" + odd + "=gbk\r\n\r\n[s]\r\nlater=hidden\r\n[T]\r\nt=1\r\n";
    kvtest::TempDir dir;
    writeBytes(dir.file("t.ini"), file);
    TIniFile ini(dir.file("t.ini"));
    const std::string last = "key" + std::to_string(keys - 1);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      EXPECT_EQ(ini.ReadString("s", "KEY0", ""), " v0 ");
      EXPECT_EQ(ini.ReadString(" S ", last, ""), " v" + std::to_string(keys - 1) + " ");
      EXPECT_EQ(ini.ReadString("S", odd, ""), "gbk");
      EXPECT_FALSE(ini.ValueExists("S", hex("81 41")));
      EXPECT_FALSE(ini.ValueExists("S", "; comment"));
      EXPECT_FALSE(ini.ValueExists("S", "later"));  // in the second section of that name
      EXPECT_FALSE(ini.ValueExists("S", "missing"));
      // Values holds the keys plus the GBK key, one line per key; Keys also counts the shadowed
      // KEY0. Each round adds one "new" key, so both counts grow by one.
      EXPECT_EQ(ini.ReadSectionValues("S").size(), static_cast<std::size_t>(keys + 1 + round));
      EXPECT_EQ(ini.ReadSectionKeys("S").size(), static_cast<std::size_t>(keys + 2 + round));
      EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Pad", "S", "T"}));
      // Round 0 changes the section read from the file, the others the
      // section holding lines of its own.
      ASSERT_TRUE(ini.WriteString("S", "key0", "\" v0 \""));
      ASSERT_TRUE(ini.WriteString("S", "new" + std::to_string(round), "n"));
      EXPECT_EQ(ini.ReadString("S", "NEW" + std::to_string(round), ""), "n");
    }
    TIniFile again(dir.file("t.ini"));
    EXPECT_EQ(again.ReadSectionValues("S"), ini.ReadSectionValues("S"));
    EXPECT_EQ(again.ReadSectionLines("S"), ini.ReadSectionLines("S"));
    ASSERT_TRUE(ini.DeleteKey("S", "KEY0"));
    EXPECT_FALSE(ini.ValueExists("S", "key0"));  // the shadowed duplicate went too
    // With one key, "last" is key0, which DeleteKey just removed, so the default comes back.
    EXPECT_EQ(ini.ReadString("S", last, "<def>"),
              keys == 1 ? "<def>" : " v" + std::to_string(keys - 1) + " ");
  }
}

TEST(IniFile, SectionsErasedAndAddedAgain) {
  kvtest::TempDir dir;
  writeBytes(dir.file("t.ini"), "[A]\r\na=1\r\n[B]\r\nb=1\r\n[b]\r\nb=2\r\n[C]\r\nc=1\r\n");
  TIniFile ini(dir.file("t.ini"));
  // "b" erases both [B] and [b], and [A] must not take in any of their lines. A later write to "B"
  // adds a new section at the end.
  ASSERT_TRUE(ini.EraseSection("b"));
  // The section before the erased ones ends where it did.
  EXPECT_EQ(ini.ReadSectionLines("A"), (std::vector<std::pair<std::string, std::string>>{{"a", "1"}}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "C"}));
  ASSERT_TRUE(ini.WriteString("B", "b", "3"));
  ASSERT_TRUE(ini.WriteString("A", "a2", "2"));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(readBytes(dir.file("t.ini")), "[A]\r\na=1\r\na2=2\r\n[C]\r\nc=1\r\n\r\n[B]\r\nb=3\r\n");
  ASSERT_TRUE(ini.EraseSection("C"));
  ASSERT_TRUE(ini.EraseSection("B"));
  ASSERT_TRUE(ini.EraseSection("A"));
  EXPECT_TRUE(ini.ReadSections().empty());
  // With every section erased, the file is left with zero bytes.
  EXPECT_EQ(readBytes(dir.file("t.ini")), "");
}

// One key written again and again keeps one line, with the last value.
TEST(IniFile, OneKeyRewrittenManyTimes) {
  kvtest::TempDir dir;
  writeBytes(dir.file("t.ini"), "[A]\r\nk=0\r\nz=1\r\n");
  TIniFile ini(dir.file("t.ini"));
  ini.BeginUpdate();
  // 20000 rewrites in one batch must leave a single k line with the last value, and z as it was.
  for (int i = 0; i < 20000; ++i)
    ASSERT_TRUE(ini.WriteString("A", "k", std::to_string(i) + std::string(40, 'x')));
  ASSERT_TRUE(ini.EndUpdate());
  EXPECT_EQ(readBytes(dir.file("t.ini")), "[A]\r\nk=19999" + std::string(40, 'x') + "\r\nz=1\r\n");
  EXPECT_EQ(ini.ReadString("A", "z", ""), "1");
}

TEST(IniFile, LargeFileWithManyWrites) {
  kvtest::TempDir dir;
  std::string file;
  for (int s = 0; s < 50; ++s) {
    file += "[S" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 100; ++k)
      file += "key" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\r\n";
    file += "\r\n";
  }
  writeBytes(dir.file("big.ini"), file);
  TIniFile ini(dir.file("big.ini"));
  EXPECT_EQ(ini.ReadInteger("s49", "KEY99", -1), 49099);
  ini.BeginUpdate();
  for (int k = 0; k < 2000; ++k) ini.WriteInteger("S10", "new" + std::to_string(k), k);
  ASSERT_TRUE(ini.EndUpdate());
  TIniFile again(dir.file("big.ini"));
  EXPECT_EQ(again.ReadInteger("S10", "new1999", -1), 1999);
  EXPECT_EQ(again.ReadInteger("S10", "key5", -1), 10005);
  // 100 old keys plus 2000 new ones; the write must not drop any of S10's keys.
  EXPECT_EQ(again.ReadSection("S10").size(), 2100u);
}

}  // namespace
