/*
 * Covers the checks made on a new dictionary's name and the files a creation makes. A name is
 * taken when it is empty, blank, a dot name, or matches (ignoring case) a registered name or an
 * existing entry in either base folder. It is invalid for separators, control bytes, bytes that
 * are not GBK text, a leading dot or a length that would push a file name past 255 bytes. An
 * accepted creation writes empty .idx, .tit and .nr files and a .ini description; a repeat is
 * refused, and a creation that fails part way removes its folder.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "gbk.h"
#include "inifile.h"
#include "paths.h"
#include "test_support.h"
#include "zdcreate.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// The label names the case in traces; want is the outcome expected once surrounding blanks are
// trimmed.
struct NameCase {
  const char* label;
  std::string name;
  NameCheck want;
};

std::vector<NameCase> nameCases() {
  return {
      {"empty", "", NameCheck::Taken},
      {"blanks only", "  \t", NameCheck::Taken},
      {"dot", ".", NameCheck::Taken},
      {"dot dot", "..", NameCheck::Taken},
      {"rare-character folder", "qz", NameCheck::Taken},
      {"rare-character folder, other case", "Qz", NameCheck::Taken},
      {"registered name, other case", "ABC", NameCheck::Taken},
      {"existing folder, other case", "FOLDER", NameCheck::Taken},
      {"existing file", "file.txt", NameCheck::Taken},
      {"folder of the second base", "Other", NameCheck::Taken},
      {"slash", "a/b", NameCheck::Invalid},
      {"backslash", "a\\b", NameCheck::Invalid},
      {"star", "a*b", NameCheck::Invalid},
      {"question mark", "a?b", NameCheck::Invalid},
      {"colon", "a:b", NameCheck::Invalid},
      {"less", "a<b", NameCheck::Invalid},
      {"greater", "a>b", NameCheck::Invalid},
      {"bar", "a|b", NameCheck::Invalid},
      {"quote", "a\"b", NameCheck::Invalid},
      {"tab inside", "a\tb", NameCheck::Invalid},
      {"control",
       "a\x01"
       "b",
       NameCheck::Invalid},
      {"delete",
       "a\x7f"
       "b",
       NameCheck::Invalid},
      {"leading dot", ".hid", NameCheck::Invalid},
      {"no GBK text", "a" + kvtest::hex("81"), NameCheck::Invalid},
      {"256 bytes", std::string(256, 'n'), NameCheck::Invalid},
      // The description file's temporary name adds 14 bytes.
      {"file names over 255 bytes", std::string(242, 'n'), NameCheck::Invalid},
      {"file names of 255 bytes", std::string(241, 'n'), NameCheck::Ok},
      {"second bytes 5C and 7C are no separators", kvtest::hex("95 5C 95 7C"), NameCheck::Ok},
      {"chinese", gbk::lit("自定义辞典"), NameCheck::Ok},
      {"inner blank", "a b", NameCheck::Ok},
      {"trailing dot", "a.", NameCheck::Ok},
      {"qz prefix", "qz2", NameCheck::Ok},
  };
}

}  // namespace

TEST(CreateDictionary, NameChecks) {
  kvtest::TempDir prog, data;
  fs::create_directories(prog.path() + "/folder");
  kvtest::writeBytes(prog.file("file.txt"), "");
  fs::create_directories(data.path() + "/other");
  std::vector<AnsiString> bases = {prog.path() + "/", data.path() + "/"};
  for (const NameCase& c : nameCases()) {
    SCOPED_TRACE(c.label);
    // The check gets the trimmed name while creation gets the raw one and trims it itself, so both
    // paths are held to the same outcome.
    EXPECT_EQ(CheckDictionaryName(TrimDictionaryName(c.name), {"abc"}, bases), c.want);
    NewDictionaryResult r = CreateDictionaryFiles(prog.path() + "/", c.name, {"abc"}, bases);
    EXPECT_EQ(r.ok, c.want == NameCheck::Ok);
    if (c.want == NameCheck::Taken) {
      // Taken names report UI text 106, and invalid names report the fixed create-directory error.
      EXPECT_EQ(r.UiText, 106);
    } else if (c.want == NameCheck::Invalid) {
      EXPECT_EQ(r.FixedText, kCreateDirectoryError);
    }
  }
  // Refused names made nothing: the program folder holds the two fixtures and
  // the dictionaries that were accepted.
  int entries = 0;
  for (auto& e : fs::directory_iterator(prog.path())) entries += 1, (void)e;
  // The folder and file.txt fixtures plus the six names expected to be accepted.
  EXPECT_EQ(entries, 2 + 6);
}

TEST(CreateDictionary, CreatesOnceThenRefuses) {
  kvtest::TempDir prog;
  AnsiString name = gbk::lit("自定义辞典");
  // The surrounding blanks are trimmed, so the folder and files carry the bare name, stored as
  // UTF-8 on disk while the result holds GBK.
  NewDictionaryResult r = CreateDictionaryFiles(prog.path() + "/", " " + name + " ", {}, {prog.path() + "/"});
  ASSERT_TRUE(r.ok);
  std::string dir = prog.path() + "/" + gbk::toUtf8(name);
  for (const char* ext : {".idx", ".tit", ".nr"}) {
    std::string f = dir + "/" + gbk::toUtf8(name) + ext;
    ASSERT_TRUE(fs::is_regular_file(f)) << f;
    EXPECT_EQ(fs::file_size(f), 0u);
  }
  EXPECT_EQ(r.Dict.Dir, prog.path() + "/" + name + "/");
  EXPECT_EQ(r.Dict.IndexFile, r.Dict.Dir + name + ".idx");
  EXPECT_FALSE(r.Dict.Selected);
  std::string ini = kvtest::readBytes(dir + "/" + gbk::toUtf8(name) + ".ini");
  // The description is written with CRLF line ends and starts unselected.
  EXPECT_EQ(ini, "[Zanpel]\r\nNAME=" + name + "\r\nINDEXFILE=" + name + ".idx\r\nTITLEFILE=" + name +
                     ".tit\r\nNRFILE=" + name + ".nr\r\nSELECTED=0\r\n");

  NewDictionaryResult again = CreateDictionaryFiles(prog.path() + "/", name, {}, {prog.path() + "/"});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.UiText, 106);
  // The refused second attempt leaves the first description byte for byte.
  EXPECT_EQ(kvtest::readBytes(dir + "/" + gbk::toUtf8(name) + ".ini"), ini);
}

// A creation that cannot make its files (here: no file descriptor left)
// removes the folder it made.
TEST(CreateDictionary, HalfWayFailureRemovesWhatItMade) {
  kvtest::TempDir prog;
  // Forked so that the descriptor limit binds only the child.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int lowest = dup(0);
    if (lowest < 0) _exit(10);
    close(lowest);
    // dup returns the lowest free descriptor, so every lower number is in use; limiting to that
    // number (3 when 0..2 are open) makes every new open fail.
    rlimit lim{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(11);
    NewDictionaryResult r = CreateDictionaryFiles(prog.path() + "/", "Half", {}, {});
    // Exit 10 or 11 means the setup failed, 12 a wrong result, and 0 a refusal with UI text 31
    // that names a file.
    _exit(!r.ok && r.UiText == 31 && !r.FileName.empty() ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(prog.path() + "/Half"));
}
