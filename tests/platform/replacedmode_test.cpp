// The mode of a file we write over another: the old file's read and write
// bits, as a write in place keeps them, whichever writer replaces it; the
// user's mask for a new file only. The old file may be another user's
// program, marked to run as whoever owns it: no bit to run it is kept. A
// file marked read-only is not replaced. Its access ACL goes with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>

#include <filesystem>
#include <functional>
#include <optional>

#include "file.h"
#include "inifile.h"
#include "sealedfolder.h"
#include "test_support.h"
#include "writefile.h"

using namespace kv;

using kvtest::modeOf;
using kvtest::ScopedUmask;

namespace {

const std::string kOld = "#!/bin/sh\nid -u >&2\n[Zanpel]\r\nNAME=Old\r\n";

struct Writer {
  const char* name;
  std::function<bool(const kvtest::TempDir& dir, const std::string& leaf)> write;
};

const Writer kWriters[] = {
    {"writeFileAtomic",
     [](const kvtest::TempDir& dir, const std::string& leaf) {
       return writeFileAtomic(dir.file(leaf), "[Zanpel]\r\nNAME=New\r\n");
     }},
    {"AtomicFileWriter",
     [](const kvtest::TempDir& dir, const std::string& leaf) {
       AtomicFileWriter w;
       return w.open(dir.file(leaf)) && w.write("[Zanpel]\r\nNAME=New\r\n") && w.commit();
     }},
    {"SealedFolder::WriteWhole",
     [](const kvtest::TempDir& dir, const std::string& leaf) {
       SealedFolderPtr folder = SealedFolder::Open(dir.path());
       return folder && folder->WriteWhole(leaf, "[Zanpel]\r\nNAME=New\r\n");
     }},
    {"TIniFile",
     [](const kvtest::TempDir& dir, const std::string& leaf) {
       return TIniFile(dir.file(leaf)).WriteString("Zanpel", "NAME", "New");
     }},
};

struct ModeCase {
  const char* what;
  std::optional<mode_t> old;  // nullopt: no file there
  mode_t mask;
  std::optional<mode_t> want;  // nullopt: left as it was
};

// 06755: setuid and setgid, run as its owner by anyone.
const ModeCase kCases[] = {
    {"setuid program", 06755, 022, 0644},       {"world-writable", 0666, 022, 0666},
    {"group-writable", 0664, 022, 0664},        {"private", 0600, 022, 0600},
    {"read-only", 0444, 022, std::nullopt},     {"read-only for its owner", 0466, 022, std::nullopt},
    {"sticky, private mask", 01777, 077, 0666}, {"setuid program, narrow mask", 04750, 027, 0640},
    {"new file", std::nullopt, 027, 0640},
};

}  // namespace

TEST(ReplacedFileMode, EveryWriterKeepsTheReadAndWriteBits) {
  for (const Writer& w : kWriters)
    for (const ModeCase& c : kCases) {
      SCOPED_TRACE(std::string(w.name) + ": " + c.what);
      kvtest::TempDir dir;
      if (c.old) {
        kvtest::writeBytes(dir.file("d.ini"), kOld);
        ASSERT_EQ(::chmod(dir.file("d.ini").c_str(), *c.old), 0);
      }
      bool written;
      {
        ScopedUmask mask(c.mask);
        written = w.write(dir, "d.ini");
      }
      EXPECT_EQ(written, c.want.has_value());
      EXPECT_EQ(kvtest::readBytes(dir.file("d.ini")).find("NAME=New") != std::string::npos,
                c.want.has_value());
      EXPECT_EQ(modeOf(dir.file("d.ini")), c.want.value_or(c.old.value_or(0)))
          << std::oct << modeOf(dir.file("d.ini"));
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// A link in the file's place is replaced, not followed: the mode of what it
// leads to is not taken.
TEST(ReplacedFileMode, ALinkInThePlaceLendsNoMode) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    kvtest::TempDir dir, other;
    kvtest::writeBytes(other.file("prog"), kOld);
    ASSERT_EQ(::chmod(other.file("prog").c_str(), 06755), 0);
    std::filesystem::create_symlink(other.file("prog"), dir.file("d.ini"));
    bool written;
    {
      ScopedUmask mask(022);
      written = w.write(dir, "d.ini");
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(dir.file("d.ini")), 0644u) << std::oct << modeOf(dir.file("d.ini"));
    EXPECT_EQ(modeOf(other.file("prog")), 06755u);
  }
}

namespace {

// The raw access ACL of path (not followed); empty when it has none.
std::string accessAcl(const std::string& path) {
  std::string value(4096, '\0');
  const ssize_t n = ::lgetxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size());
  value.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return value;
}

bool setfacl(const std::string& args, const std::string& path) {
  return std::system(("setfacl " + args + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

struct AclCase {
  const char* what;
  const char* fileAcl;        // setfacl -m on the old file, or none
  const char* folderDefault;  // setfacl -d -m on its folder, or none
};

const AclCase kAclCases[] = {
    {"a colleague may read", "u:65534:r", nullptr},
    {"a colleague may read, the folder would give more", "u:65534:r,g:65534:rw", "u:65534:rw"},
    {"none, the folder would give one", nullptr, "u:65534:rw"},
};

}  // namespace

// Who may read a file does not change when it is rewritten: its access ACL
// is kept, not taken from the folder's default ACL.
TEST(ReplacedFileMode, EveryWriterKeepsTheAccessAcl) {
  {
    kvtest::TempDir probe;
    kvtest::writeBytes(probe.file("f"), "x");
    if (!setfacl("-m u:65534:r", probe.file("f")) || accessAcl(probe.file("f")).empty())
      GTEST_SKIP() << "no setfacl here, or the temporary folder's file system keeps no ACLs";
  }
  for (const Writer& w : kWriters)
    for (const AclCase& c : kAclCases) {
      SCOPED_TRACE(std::string(w.name) + ": " + c.what);
      kvtest::TempDir dir;
      kvtest::writeBytes(dir.file("d.ini"), kOld);
      ASSERT_EQ(::chmod(dir.file("d.ini").c_str(), 0640), 0);
      if (c.folderDefault) ASSERT_TRUE(setfacl(std::string("-d -m ") + c.folderDefault, dir.path()));
      if (c.fileAcl) ASSERT_TRUE(setfacl(std::string("-m ") + c.fileAcl, dir.file("d.ini")));
      const std::string before = accessAcl(dir.file("d.ini"));
      const mode_t mode = modeOf(dir.file("d.ini"));
      ASSERT_EQ(before.empty(), c.fileAcl == nullptr);
      bool written;
      {
        ScopedUmask mask(022);
        written = w.write(dir, "d.ini");
      }
      ASSERT_TRUE(written);
      EXPECT_NE(kvtest::readBytes(dir.file("d.ini")).find("NAME=New"), std::string::npos);
      EXPECT_EQ(accessAcl(dir.file("d.ini")), before) << kvtest::toHex(accessAcl(dir.file("d.ini")));
      EXPECT_EQ(modeOf(dir.file("d.ini")), mode) << std::oct << modeOf(dir.file("d.ini"));
    }
}
