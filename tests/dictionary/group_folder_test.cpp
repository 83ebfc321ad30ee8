// A dictionary made in a folder that a group shares (setgid, writable by the
// group), then imported into by a colleague of that group: the new folder
// has what the maker's mask allows, so the group may write it when the mask
// lets it, and an import that cannot write names the file and says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "gbk.h"
#include "paths.h"
#include "test_support.h"
#include "writefile.h"
#include "zdcreate.h"
#include "zdimport.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kColleague = 65534;
constexpr gid_t kColleagueOwnGroup = 65534;
constexpr gid_t kTeam = 47110;  // the group that shares the folder

struct MaskCase {
  const char* label;
  mode_t mask;
  mode_t folder, files;
  bool colleagueImports;
};

const MaskCase kMasks[] = {
    {"GroupWrites", 002, 02775, 0664, true},
    {"OnlyOwnerWrites", 022, 02755, 0644, false},
};

class GroupFolder : public ::testing::TestWithParam<MaskCase> {};

TEST_P(GroupFolder, NewDictionaryHasWhatTheMaskAllowsAndAColleaguesImportSaysWhyNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be a colleague of the group";
  const MaskCase& c = GetParam();
  kvtest::TempDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  const std::string shared = tmp.file("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(::chown(shared.c_str(), 0, kTeam), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  const std::string source = tmp.file("source.txt");
  kvtest::writeBytes(source, gbk::lit("<#BLOCK>般若<#NR>智慧<#BLOCK><#NR>"));
  ASSERT_EQ(::chmod(source.c_str(), 0644), 0);

  NewDictionaryResult made;
  {
    const kvtest::ScopedUmask mask(c.mask);
    made = CreateDictionaryFiles(shared + "/", "team", {}, {shared + "/"});
  }
  ASSERT_TRUE(made.ok);
  const std::string dir = shared + "/team";
  EXPECT_EQ(kvtest::modeOf(dir), c.folder) << std::oct << kvtest::modeOf(dir);
  for (const AnsiString* f : {&made.Dict.IndexFile, &made.Dict.TitleFile, &made.Dict.NrFile}) {
    EXPECT_EQ(kvtest::modeOf(path::toFs(*f)), c.files) << *f;
    struct stat st;
    ASSERT_EQ(::stat(path::toFs(*f).c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kTeam) << *f;  // from the setgid folder
  }

  const ImportTarget target{made.Dict.IndexFile, made.Dict.TitleFile, made.Dict.NrFile, made.Dict.Dir};
  const std::string said = kvtest::runAs(kColleague, kColleagueOwnGroup, {kTeam}, [&] {
    ::umask(002);
    const ImportResult r = ImportEntries(target, source, ImportOptions());
    return std::string(r.Entries == 1 && r.UiText == 35 ? "imported\n" : "refused\n") + ImportMessage(r);
  });
  ASSERT_EQ(said.rfind("not run", 0), std::string::npos) << said;
  const std::string idx = kvtest::readBytes(path::toFs(made.Dict.IndexFile));
  if (c.colleagueImports) {
    EXPECT_EQ(said.rfind("imported\n", 0), 0u) << gbk::toUtf8(said);
    EXPECT_EQ(idx.size(), 12u);
  } else {
    EXPECT_EQ(said.rfind("refused\n", 0), 0u) << gbk::toUtf8(said);
    EXPECT_NE(said.find(made.Dict.IndexFile), std::string::npos) << gbk::toUtf8(said);
    EXPECT_NE(said.find(WriteErrorText(EACCES)), std::string::npos) << gbk::toUtf8(said);
    EXPECT_EQ(idx.size(), 0u);
  }
  // Nothing but the dictionary's own files is left in its folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"team.idx", "team.ini", "team.nr", "team.tit"}));
}

INSTANTIATE_TEST_SUITE_P(Masks, GroupFolder, ::testing::ValuesIn(kMasks),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
