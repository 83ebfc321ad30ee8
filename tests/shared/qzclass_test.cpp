/*
 * Tests FQzClass, which reads an archive made of a directory of records (key, NUL, name, NUL, then
 * a 32-bit offset and length) followed by the picture bytes. The loader keeps a table ordered by
 * key and can decode an entry's byte range as a GIF. Each test builds archives with buildQzArchive
 * or writeQzArchive and loads them either from memory with LoadArchiveFrom or from the folder in
 * Dir with LoadArchive. It then checks the table through dump, Find, CopyItemToStream and
 * GetPicture. The QzFiles tests also change the archive file or folder between loads to show what
 * a load holds.
 */
#include "qzclass.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <climits>
#include <filesystem>
#include <functional>

#include "gif_bytes.h"
#include "hostile_pictures.h"
#include "qzwriter.h"
#include "test_support.h"

using namespace kv;
using kvtest::gifBytes;

namespace {

// One line per table entry, in table order: key|name|offset|length, bytes
// of 0x80 and above as \xHH; an entry without item shows "-".
std::string dump(const FQzClass& qz) {
  // Escapes control bytes below 0x20 as well as bytes of 0x80 and above, so the table compares as
  // plain one-line text; four characters plus the NUL fit in buf.
  auto text = [](const std::string& s) {
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
      if (c >= 0x20 && c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else {
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
      }
    }
    return out;
  };
  std::string out;
  // Items() is walked in its own order, so the expected tables below also pin the key ordering.
  for (const auto& [key, item] : qz.Items()) {
    out += text(key) + "|";
    if (item) {
      // Offset and length are printed as signed decimals, so negative and INT_MIN values show as
      // read.
      out += text(item->Name) + "|" + std::to_string(item->Offset) + "|" + std::to_string(item->Length);
    } else {
      out += "-";
    }
    out += "\n";
  }
  return out;
}

std::string rec(std::string_view key, std::string_view name, std::int32_t offset, std::int32_t length) {
  return qzRecord(key, name, offset, length);
}

// The GBK bytes B0 A1 in a key or name.
const std::string kGbk("\xB0\xA1", 2);

}  // namespace

TEST(QzArchive, DirectoryEdgeCases) {
  const std::string r1 = rec("a", "n1", 20, 3);  // 13 bytes
  struct Case {
    const char* what;
    std::string bytes;
    const char* table;
  } cases[] = {
      {"first offset ends the directory after two records",
       rec("a", "n1", 26, 3) + rec("b", "n2", 29, 4) + "GIFxxxx", "a|n1|26|3\nb|n2|29|4\n"},
      {"first offset 0: exactly one record", rec("a", "n1", 0, 5) + rec("b", "n2", 40, 4), "a|n1|0|5\n"},
      {"negative first offset: one record", rec("a", "n1", -1, 5) + rec("b", "n2", 40, 4), "a|n1|-1|5\n"},
      {"first offset at the end of the first record: one record",
       rec("a", "n1", 13, 5) + rec("b", "n2", 40, 4), "a|n1|13|5\n"},
      {"first offset inside the second record: two records", rec("a", "n1", 15, 5) + rec("b", "n2", 40, 4),
       "a|n1|15|5\nb|n2|40|4\n"},
      {"duplicate key: the first record wins",
       rec("k", "first", 50, 1) + rec("k", "second", 60, 2) + rec("z", "", 70, 3), "k|first|50|1\nz||70|3\n"},
      {"empty key and empty name", rec("", "", 30, 1) + rec("b", "n", 0, 0), "||30|1\nb|n|0|0\n"},
      {"keys order as unsigned bytes, prefix first",
       rec("ab", "", 100, 1) + rec(kGbk, kGbk, 0, 0) + rec("a", "", 0, 0) + rec("Z", "", 0, 0),
       "Z||0|0\na||0|0\nab||100|1\n\\xB0\\xA1|\\xB0\\xA1|0|0\n"},
      {"first offset past the directory: the walk ends at the damaged record",
       rec("a", "n1", 100, 3) + rec("b", "n2", 0, 0) + std::string("junk\0no-end", 11),
       "a|n1|100|3\nb|n2|0|0\n"},
      {"first offset past the end of the data: every record, then the end",
       rec("a", "n1", INT_MAX, 3) + rec("b", "n2", 0, 0), "a|n1|2147483647|3\nb|n2|0|0\n"},
      {"second record's integers cut short", r1 + std::string("b\0n\0\x01\x02\x03\x04\x05", 9),
       "a|n1|20|3\n"},
      {"no NUL at all", "abcdefgh", ""},
      {"key without name terminator", std::string("abc\0def", 7), ""},
      {"first record without its integers", std::string("a\0b\0\x10\x00\x00", 7), ""},
      {"integers little-endian and signed", rec("a", "", -2, 0x01020304) + rec("b", "", INT_MIN, -1),
       "a||-2|16909060\n"},
      {"empty archive", "", ""},
  };
  // A fresh FQzClass per case, so no table or remembered miss leaks from one case into the next.
  for (const auto& c : cases) {
    FQzClass qz;
    qz.LoadArchiveFrom(c.bytes);
    EXPECT_EQ(dump(qz), c.table) << c.what;
  }
}

TEST(QzArchive, CutAtEveryByteKeepsTheRecordsBeforeIt) {
  std::vector<QzEntry> entries = {{"a", "first", gifBytes(1, 1, 0)},
                                  {kGbk, kGbk + ".gif", gifBytes(2, 1, 1)},
                                  {"ccc", "", gifBytes(1, 2, 2)}};
  std::string whole = *buildQzArchive(entries);
  std::vector<std::size_t> recordEnds;
  std::size_t end = 0;
  // A record takes key plus name plus 10 bytes (two NULs and two 32-bit integers). The ends here
  // are 16, 34 and 47, and the GIF data begins at 47.
  for (const auto& e : entries) recordEnds.push_back(end += e.key.size() + e.name.size() + 10);
  // Cut 0 is the empty archive and cut whole.size() the full one; a record counts only once its
  // last integer byte is inside the cut.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    FQzClass qz;
    qz.LoadArchiveFrom(std::string_view(whole).substr(0, cut));
    std::size_t complete = 0;
    while (complete < recordEnds.size() && recordEnds[complete] <= cut) ++complete;
    // A cut inside the directory keeps every earlier record and none of the cut one. A cut in the
    // data changes no record, since offsets are not checked against the size at load.
    ASSERT_EQ(qz.Items().size(), complete) << "cut at " << cut;
    if (complete > 0) {
      EXPECT_NE(qz.Find("a"), nullptr) << "cut at " << cut;
    }
  }
}

TEST(QzArchive, FindRemembersMissesUntilTheNextLoad) {
  FQzClass qz;
  qz.LoadArchiveFrom(*buildQzArchive({{"a", "", gifBytes(1, 1, 0)}}));
  // A miss is stored as an entry without item, as the dump's "nope|-" line shows.
  EXPECT_EQ(qz.Find("nope"), nullptr);
  // A single record with key "a" and an empty name is 11 bytes, so the picture starts at offset
  // 11.
  EXPECT_EQ(dump(qz), "a||11|" + std::to_string(gifBytes(1, 1, 0).size()) + "\nnope|-\n");
  EXPECT_EQ(qz.Find("nope"), nullptr);
  // Clear skips the entry without item; a load forgets it.
  qz.LoadArchiveFrom(*buildQzArchive({{"nope", "", gifBytes(1, 1, 0)}}));
  EXPECT_NE(qz.Find("nope"), nullptr);
  EXPECT_EQ(qz.Find("a"), nullptr);
}

TEST(QzArchive, AddItemNamesAFileInDir) {
  FQzClass qz;
  qz.Dir = "/lib/qz\\";
  // The stored name is Dir joined to the file name as given, with no separator added or changed. A
  // second AddItem under the same key is refused and keeps the first name.
  EXPECT_TRUE(qz.AddItem("k", "k1.gif"));
  EXPECT_FALSE(qz.AddItem("k", "k2.gif"));
  EXPECT_EQ(dump(qz), "k|/lib/qz\\k1.gif|0|0\n");
  EXPECT_EQ(qz.GetPicture(qz.Find("k")).isNull(), true);  // no archive range
}

class QzFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path() + "/qz";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    qz.Dir = folder + "\\";  // written as on Windows
  }
  std::string archive() const { return folder + "/qz.dat"; }

  kvtest::TempDir dir;
  std::string folder;
  FQzClass qz;
};

TEST_F(QzFiles, MissingArchiveLeavesAnEmptyFileAndTable) {
  // With no qz.dat in the folder, the load creates an empty file there and ends with an empty
  // table.
  qz.LoadArchive();
  EXPECT_TRUE(qz.Items().empty());
  EXPECT_FALSE(qz.HasArchive());
  ASSERT_TRUE(std::filesystem::is_regular_file(archive()));
  EXPECT_EQ(std::filesystem::file_size(archive()), 0u);
  EXPECT_EQ(qz.Find("a"), nullptr);

  // The failed load holds nothing: an archive copied in loads in full.
  ASSERT_TRUE(writeQzArchive(archive(), {{"a", "", gifBytes(1, 1, 0)}, {"b", "", gifBytes(1, 1, 1)}}));
  qz.LoadArchive();
  EXPECT_EQ(qz.Items().size(), 2u);
  EXPECT_NE(qz.Find("a"), nullptr);

  // A folder that does not exist is not made.
  FQzClass other;
  other.Dir = dir.path() + "/none/";
  other.LoadArchive();
  EXPECT_TRUE(other.Items().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/none"));
}

TEST_F(QzFiles, ArchiveThatIsNoRegularFileLoadsNothing) {
  ASSERT_EQ(::mkfifo(archive().c_str(), 0600), 0);
  qz.LoadArchive();  // must not wait for a writer
  EXPECT_TRUE(qz.Items().empty());
  std::filesystem::remove(archive());
  std::filesystem::create_directory(archive());
  qz.LoadArchive();
  EXPECT_TRUE(qz.Items().empty());
}

TEST_F(QzFiles, ReloadGivesTheSameTableAndTheFileMayChangeMeanwhile) {
  std::vector<QzEntry> entries = {{"a", "na", gifBytes(3, 2, 2)}, {"b", "nb", gifBytes(1, 1, 3)}};
  ASSERT_TRUE(writeQzArchive(archive(), entries));
  qz.LoadArchive();
  std::string first = dump(qz);
  EXPECT_EQ(qz.Items().size(), 2u);
  // Loading the same file twice must rebuild the same table, with no doubled entries and no kept
  // misses.
  qz.LoadArchive();
  EXPECT_EQ(dump(qz), first);

  // Another program truncating the file does not reach what we hold.
  ASSERT_EQ(::truncate(archive().c_str(), 0), 0);
  // The picture is decoded from bytes the class already holds, so it survives the file being
  // emptied on disk.
  QImage picture = qz.GetPicture(qz.Find("a"));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(3, 2));
  // Pixel value 2 is red in the test palette.
  EXPECT_EQ(picture.pixelColor(2, 1), QColor(255, 0, 0));
  // The next load sees the empty file.
  qz.LoadArchive();
  EXPECT_TRUE(qz.Items().empty());
  EXPECT_TRUE(qz.GetPicture(nullptr).isNull());
}

// The folder replaced under its name between two loads: the next load
// reads the folder that has the name now, with no restart.
TEST_F(QzFiles, EachLoadReadsTheFolderThatHasTheNameNow) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const std::string&)> replace;
  } shapes[] = {
      {"moved aside and a new one made",
       [](const std::string& f) {
         // Clears any leftover ".old" first, so the rename of a directory onto that name can
         // succeed.
         fs::remove_all(f + ".old");
         fs::rename(f, f + ".old");
         fs::create_directory(f);
       }},
      {"deleted and made again",
       [](const std::string& f) {
         fs::remove_all(f);
         fs::create_directory(f);
       }},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // Starts each shape from a fresh folder, so the second shape does not see the first one's
    // files.
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_TRUE(writeQzArchive(archive(), {{"old", "", gifBytes(1, 1, 0)}}));
    qz.LoadArchive();
    ASSERT_NE(qz.Find("old"), nullptr);
    shape.replace(folder);
    // The new archive has different keys and a different count, so a load that reused the old
    // folder or table would fail the checks below.
    ASSERT_TRUE(writeQzArchive(archive(), {{"new1", "", gifBytes(2, 2, 1)}, {"new2", "", gifBytes(1, 1, 2)}}));
    qz.LoadArchive();
    EXPECT_EQ(qz.Items().size(), 2u) << dump(qz);
    EXPECT_EQ(qz.Find("old"), nullptr);
    ASSERT_NE(qz.Find("new1"), nullptr);
    EXPECT_EQ(qz.GetPicture(qz.Find("new1")).size(), QSize(2, 2));
  }
}

TEST(QzPicture, RangesAndData) {
  const std::string gif = gifBytes(2, 3, 3);
  // A picture that Qt reads but that is no GIF: the format is forced.
  QByteArray bmp;
  {
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(&buffer, "BMP"));
  }
  // The GIF comes last, so its range ends exactly at the end of the file.
  const std::string bytes = *buildQzArchive({{"text", "", "this is not a picture at all"},
                                             {"bmp", "", std::string(bmp.constData(), bmp.size())},
                                             {"gif", "", gif}});
  FQzClass qz;
  qz.LoadArchiveFrom(bytes);
  ASSERT_EQ(qz.Items().size(), 3u);
  const FQzItem text = *qz.Find("text");
  const FQzItem bmpItem = *qz.Find("bmp");
  const std::int32_t at = qz.Find("gif")->Offset;
  const auto len = static_cast<std::int32_t>(gif.size());
  const auto size = static_cast<std::int32_t>(bytes.size());
  // Proves the GIF is the last range, so the "exact fit" and "one byte too long" cases sit right
  // on the end of the data.
  ASSERT_EQ(at + len, size);

  struct Case {
    const char* what;
    std::int32_t offset;
    std::int32_t length;
    bool copied;   // the range lies inside the file
    bool picture;  // and holds a GIF
  } cases[] = {
      {"exact fit at the end of the file", at, len, true, true},
      {"one byte too long", at, len + 1, false, false},
      {"starts at the end", size, 1, false, false},
      {"negative offset", -1, 10, false, false},
      {"negative length", at, -1, false, false},
      {"sum overflows 32 bits", INT_MAX, INT_MAX, false, false},
      {"offset near the limit", INT_MAX - 2, 4, false, false},
      {"empty range", at, 0, true, false},
      {"bytes that are no picture", text.Offset, text.Length, true, false},
      {"a BMP is not read as GIF", bmpItem.Offset, bmpItem.Length, true, false},
      {"a GIF cut inside its header", at, 10, true, false},
  };
  for (const auto& c : cases) {
    FQzItem item;
    item.Offset = c.offset;
    item.Length = c.length;
    std::string stream;
    // The item is a local copy with chosen offset and length, not an entry of the table; only its
    // range matters to the copy and the decode.
    qz.CopyItemToStream(stream, &item);
    // When the range is refused the stream stays empty rather than holding a partial copy.
    EXPECT_EQ(stream, c.copied ? bytes.substr(c.offset, c.length) : "") << c.what;
    QImage picture = qz.GetPicture(&item);
    EXPECT_EQ(!picture.isNull(), c.picture) << c.what;
    if (c.picture) {
      EXPECT_EQ(picture.size(), QSize(2, 3)) << c.what;
      // Pixel value 3 is blue in the test palette; the GIF was made 2 by 3 in that colour.
      EXPECT_EQ(picture.pixelColor(1, 2), QColor(0, 0, 255)) << c.what;
    }
  }

  // The stream is written from its start, not emptied first.
  std::string stream(gif.size() + 3, 'x');
  qz.CopyItemToStream(stream, qz.Find("gif"));
  EXPECT_EQ(stream, gif + "xxx");

  // No archive: nothing is copied.
  FQzClass empty;
  FQzItem item = *qz.Find("gif");
  std::string none;
  // The item's range is valid in qz, but an FQzClass that has loaded nothing has no bytes to copy
  // from.
  empty.CopyItemToStream(none, &item);
  EXPECT_EQ(none, "");
  EXPECT_TRUE(empty.GetPicture(&item).isNull());
}

// A rare character is drawn into one character's cell: a GIF declaring a
// larger picture is refused from its header, and every code is decoded
// once however often an entry names it.
TEST(QzPicture, LargerThanACellIsRefusedAndEachCodeDecodedOnce) {
  const std::string big = kvtest::hostileGif(7000, 4600);  // 53 bytes
  FQzClass qz;
  // The 16 by 16 entry shows that a picture of cell size still decodes next to the refused one.
  qz.LoadArchiveFrom(*buildQzArchive({{"big", "", big}, {"ok", "", gifBytes(16, 16, 1)}}));
  EXPECT_TRUE(qz.GetPicture(qz.Find("big")).isNull());
  const QImage a = qz.GetPicture(qz.Find("ok"));
  const QImage b = qz.GetPicture(qz.Find("ok"));
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.size(), QSize(16, 16));
  // Equal cache keys mean both calls returned the same decoded QImage, not two decodes of the same
  // bytes.
  EXPECT_EQ(a.cacheKey(), b.cacheKey()) << "one decode shared";
  // A new archive is decoded afresh.
  qz.LoadArchiveFrom(*buildQzArchive({{"ok", "", gifBytes(4, 4, 2)}}));
  // Same key, new bytes: a cached 16 by 16 picture here would mean the cache outlived the load.
  EXPECT_EQ(qz.GetPicture(qz.Find("ok")).size(), QSize(4, 4));
}

TEST(QzWriter, RoundTripAndRefusals) {
  std::vector<QzEntry> entries;
  for (int i = 0; i < 20; ++i) {
    entries.push_back(
        {"k" + std::to_string(i), kGbk + std::to_string(i), gifBytes(1 + i % 4, 1 + i % 3, i % 4)});
  }
  FQzClass qz;
  qz.LoadArchiveFrom(*buildQzArchive(entries));
  ASSERT_EQ(qz.Items().size(), entries.size());
  for (const auto& e : entries) {
    FQzItem* item = qz.Find(e.key);
    ASSERT_NE(item, nullptr) << e.key;
    EXPECT_EQ(item->Name, e.name);
    std::string stream;
    qz.CopyItemToStream(stream, item);
    // The copied bytes must equal the input GIF exactly, which checks each offset and length the
    // writer computed.
    EXPECT_EQ(stream, e.gif) << e.key;
    EXPECT_FALSE(qz.GetPicture(item).isNull()) << e.key;
  }
  // The writer refuses an empty entry list and any NUL inside a key or a name, since a NUL ends
  // those fields in the directory.
  EXPECT_FALSE(buildQzArchive({}));
  EXPECT_FALSE(buildQzArchive({{std::string("a\0b", 3), "", "x"}}));
  EXPECT_FALSE(buildQzArchive({{"a", std::string("\0", 1), "x"}}));
}
