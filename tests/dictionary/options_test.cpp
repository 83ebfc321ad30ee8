// What the options dialog applies, the favourites it lists, and the texts of
// the management window and the about box.
#include <gtest/gtest.h>

#include <filesystem>

#include "fzd.h"
#include "gbk.h"
#include "inifile.h"
#include "registry.h"
#include "test_support.h"
#include "uitexts.h"
#include "zd_fixture.h"
#include "zdabout.h"
#include "zddiscovery.h"
#include "zdhistory.h"
#include "zdlist.h"
#include "zdmanage.h"
#include "zdsettings.h"
#include "zdsetup.h"

using namespace kv;
using kvtest::readBytes;
using kvtest::writeBytes;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder holding a registry root under "reg" and three one-entry
// dictionaries A, B and C, each with a description file that sets SELECTED=1. Selections and the
// search mode therefore start the same in every test.
class Options : public ::testing::Test {
 protected:
  kvtest::TempDir prog;
  // The root path comes from prog, and settings comes from root, so these declarations must keep
  // this order, since members are built in the order they are declared.
  std::string root = prog.file("reg");
  ZdSettings settings{root};
  FDictionaryList list;

  void SetUp() override {
    list.SelectionFile = prog.file("Selected.txt");
    settings.LoadSettings("/opt/Zanpel");
    for (const char* name : {"A", "B", "C"}) {
      const std::string dir = prog.path() + "/" + name;
      fs::create_directories(dir);
      kvtest::writeDictionary(dir, name, {{"t", "e"}});
      writeBytes(dir + "/" + name + ".ini", std::string("[Zanpel]\r\nNAME=") + name +
                                                "\r\nINDEXFILE=" + name + ".idx\r\nTITLEFILE=" + name +
                                                ".tit\r\nNRFILE=" + name + ".nr\r\nSELECTED=1\r\n");
    }
    // The load must return 0 and find all three dictionaries; otherwise At(0..2) in the tests
    // below would point at the wrong list.
    ASSERT_EQ(list.LoadDictionaries({prog.path() + "/"}), 0);
    ASSERT_EQ(list.Count(), 3);
  }
  // This opens a new TRegistry on the same root, so it reads what reached the registry files
  // rather than the settings object; -1 stands for a missing value.
  std::int32_t storedInt(const char* name) {
    TRegistry r(root);
    EXPECT_TRUE(r.OpenKey(kZanpelKey, false));
    return r.ReadInteger(name).value_or(-1);
  }
};

}  // namespace

// Mode 1 goes into both settings and the registry. Each pair sets one dictionary's SELECTED flag
// in its description file, which is checked by loading a second list from the same folders.
TEST_F(Options, SearchPageSetsModeAndSelectionsThatPersist) {
  const SearchOptionsResult r =
      ApplySearchOptions(settings, list, 1, {{list.At(0), false}, {list.At(1), true}, {list.At(2), false}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(settings.SearchType, 1);
  EXPECT_EQ(storedInt("SearchType"), 1);

  // As after a restart: the description files hold the new flags.
  FDictionaryList again;
  again.LoadDictionaries({prog.path() + "/"});
  ASSERT_EQ(again.Count(), 3);
  EXPECT_FALSE(again.At(0)->Selected);
  EXPECT_TRUE(again.At(1)->Selected);
  EXPECT_FALSE(again.At(2)->Selected);

  // No mode button checked: the mode stays.
  EXPECT_TRUE(ApplySearchOptions(settings, list, -1, {}).ok);
  EXPECT_EQ(settings.SearchType, 1);
  EXPECT_TRUE(ApplySearchOptions(settings, list, 2, {}).ok);
  EXPECT_EQ(storedInt("SearchType"), 2);
}

// Pointing B's description path at a folder makes that write fail. The result names only that
// path, while A's file still receives SELECTED=0.
TEST_F(Options, SearchPageNamesADescriptionFileThatCannotBeWritten) {
  list.At(1)->IniFileName = prog.path() + "/B";  // a folder in its place
  const SearchOptionsResult r = ApplySearchOptions(settings, list, 0, {{list.At(0), false}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.FailedFiles, std::vector<AnsiString>{prog.path() + "/B"});
  EXPECT_EQ(storedInt("SearchType"), 0);  // the registry value is written all the same
  EXPECT_EQ(TIniFile(prog.path() + "/A/A.ini").ReadString("Zanpel", "SELECTED", ""), "0");
}

// Each row is written followed by CRLF, and line breaks inside a row are dropped, so "a\r\nb"
// becomes "ab". An empty row list empties both the items and the file.
TEST_F(Options, HistoryPageWritesEveryRowAndTheLength) {
  ZdHistory history(prog.file("history.txt"));
  history.Items = {"old"};
  EXPECT_TRUE(ApplyHistoryOptions(settings, history, 2, {"w1", "w2", "a\r\nb", "New Item"}));
  EXPECT_EQ(settings.HisNum, 2);
  EXPECT_EQ(storedInt("HisNum"), 2);
  // Every row is kept; the list shrinks on the next look-up.
  EXPECT_EQ(history.Items, (std::vector<AnsiString>{"w1", "w2", "ab", "New Item"}));
  EXPECT_EQ(readBytes(prog.file("history.txt")), "w1\r\nw2\r\nab\r\nNew Item\r\n");

  EXPECT_TRUE(ApplyHistoryOptions(settings, history, 200, {}));
  EXPECT_TRUE(history.Items.empty());
  EXPECT_EQ(readBytes(prog.file("history.txt")), "");

  // When the history file is really a folder, the apply returns false, yet HisNum 7 is still
  // stored.
  ZdHistory unwritable(prog.path() + "/A");  // a folder
  EXPECT_FALSE(ApplyHistoryOptions(settings, unwritable, 7, {"x"}));
  EXPECT_EQ(storedInt("HisNum"), 7);
}

// A row may be added only while the count is strictly below the length, so a length of 0 never
// allows one.
TEST(OptionsHistory, AddOnlyBelowTheLength) {
  EXPECT_TRUE(CanAddHistoryItem(9, 10));
  EXPECT_FALSE(CanAddHistoryItem(10, 10));
  EXPECT_FALSE(CanAddHistoryItem(11, 10));
  EXPECT_FALSE(CanAddHistoryItem(0, 0));
}

// The name asked for is ReUse.txt, but a file written as reuse.txt is still found. Lines split at
// CRLF, a lone LF or a lone CR, an empty line between two breaks is kept, and the last line needs
// no break.
TEST(Favourites, LinesOfTheFileFoundWhateverItsCase) {
  kvtest::TempDir prog;
  const AnsiString name = FavouritesFile(prog.path() + "/").Shared;
  EXPECT_EQ(name, prog.path() + "/ReUse.txt");
  EXPECT_TRUE(LoadFavourites(name).empty());  // missing

  writeBytes(prog.file("reuse.txt"), "abc\r\n" + gbk::lit("佛陀") + "\nx\ry\r\n\r\nlast");
  EXPECT_EQ(LoadFavourites(name), (std::vector<AnsiString>{"abc", gbk::lit("佛陀"), "x", "y", "", "last"}));
  writeBytes(prog.file("reuse.txt"), std::string("a\r\nb\0c\r\nd", 9));  // a NUL ends the text
  EXPECT_EQ(LoadFavourites(name), (std::vector<AnsiString>{"a", "b"}));
}

// A 6 MiB file with no line break comes back as a single line that is shorter than the file.
TEST(Favourites, AHugeFileIsReadOnlySoFar) {
  kvtest::TempDir prog;
  writeBytes(prog.file("ReUse.txt"), std::string(6u << 20, 'x'));
  const auto lines = LoadFavourites(prog.file("ReUse.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].size(), 6u << 20);
}

// The source path comes first in the question and the dictionary name second.
TEST(ManageTexts, ImportQuestionNamesSourceThenDictionary) {
  EXPECT_EQ(ImportConfirmText("/tmp/src.txt", gbk::lit("佛学辞典")),
            gbk::lit("确实要将/tmp/src.txt导入佛学辞典中吗？"));
  // Names are filled in, never read as formats.
  EXPECT_EQ(ImportConfirmText("%s%d", "%n"), gbk::lit("确实要将%s%d导入%n中吗？"));
}

// Slashes and backslashes are removed and ".txt" is appended, so "../a/b\\c" gives "..abc.txt".
TEST(ManageTexts, ExportProposesTheNameWithoutSeparators) {
  EXPECT_EQ(ExportProposedName(gbk::lit("自定义辞典")), gbk::lit("自定义辞典.txt"));
  EXPECT_EQ(ExportProposedName("../a/b\\c"), "..abc.txt");
  // A double-byte character whose second byte is "\" stays whole.
  EXPECT_EQ(ExportProposedName("x\x81\x5Cy"), "x\x81\x5Cy.txt");
}

// An empty name falls back to UI text 56. A contact line gives a link only when it is a bare
// address, an address after an email label, or an http(s) URL, after leading and trailing spaces
// and CRLF are trimmed. Any extra words, other schemes, paths or an incomplete address give an
// empty string.
TEST(AboutTexts, NamesAndTheContactAddress) {
  EXPECT_EQ(NameOrUnknown("host"), "host");
  EXPECT_EQ(NameOrUnknown(""), GetUiText(56));
  const struct {
    const char* line;
    const char* address;
  } cases[] = {
      {"email:zanpel@example.org", "mailto:zanpel@example.org"},
      {"EMAIL:a@b.org", "mailto:a@b.org"},
      {"a@b.org", "mailto:a@b.org"},
      {"  mailto:a@b.org \r\n", "mailto:a@b.org"},
      {"https://example.org/zanpel", "https://example.org/zanpel"},
      {"http://example.org", "http://example.org"},
      {"", ""},
      {"/usr/bin/xterm", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"xterm -e sh", ""},
      {"email:a@b.org x", ""},
      {"email:@b.org", ""},
      {"email:a@", ""},
      {"a@b.org/../x", ""},
      // A label of the reader's kind, and a full-width colon.
      {"\xD7\xF7\xD5\xDF\xD0\xC5\xCF\xE4: kirvan-dev@example.org", "mailto:kirvan-dev@example.org"},
      {"\xD0\xC5\xCF\xE4\xA3\xBA a@b.org", "mailto:a@b.org"},
      {"\xD0\xC5\xCF\xE4: a@b.org x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ContactAddress(c.line), c.address) << c.line;
}
