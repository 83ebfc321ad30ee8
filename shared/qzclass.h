#pragma once
// The rare-character table: keys of characters that no font holds, each with
// the place of its picture. The dictionary loads it from the archive
// "qz.dat" (a directory of key, name, offset and length records, then the
// GIF data of every picture); the reader adds items that name picture files
// of their own.
#include <QImage>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "gbk.h"
#include "heldfolder.h"

namespace kv {

// One rare character.
struct FQzItem {
  // Archive: the record's second string (kept, unused); reader: the path of
  // the picture file.
  AnsiString Name;
  // The item's GIF data in "qz.dat"; both 0 for a reader item.
  std::int32_t Offset = 0;
  std::int32_t Length = 0;
};

class FQzClass {
 public:
  // Keys compare as unsigned bytes, a prefix before the longer key. An entry
  // may hold no item: Find remembers the keys it missed.
  using Table = std::map<AnsiString, std::unique_ptr<FQzItem>>;

  // Archives larger than this count as not mappable: the file is held in
  // memory, and real archives are a few megabytes.
  static constexpr std::uint64_t MaxArchiveSize = std::uint64_t(256) << 20;

  FQzClass() = default;
  ~FQzClass() = default;
  FQzClass(const FQzClass&) = delete;
  FQzClass& operator=(const FQzClass&) = delete;

  // The folder of the table's files, ending with a separator: file names
  // are appended without adding one.
  AnsiString Dir;
  AnsiString TempDir;
  // The folder Dir names, held open by the last load: qz.ini and qz.dat are
  // read through it.
  HeldFolderPtr Folder;
  // Folder, opened afresh on Dir (null when Dir names no folder): each load
  // reads the folder that has the name now, not one replaced since.
  const HeldFolderPtr& HoldDir();

  // Frees every item and empties the table; the archive stays loaded.
  void Clear();
  // Loads the directory of Dir + "qz.dat". A missing, empty or unreadable
  // archive leaves the table empty; a damaged directory keeps the records
  // before the damage.
  void LoadArchive();
  // Reads Dir + "qz.dat" through the held folder (created empty when
  // missing); true when the whole, non-empty file is held.
  bool MapArchive();
  // Loads the directory from archive bytes already in memory, as
  // LoadArchive does after reading the file.
  void LoadArchiveFrom(std::string_view bytes);

  // The item of key, or null. A key that is not in the table is entered
  // without an item, so it stays null until the next Clear or load.
  FQzItem* Find(const AnsiString& key);
  // Adds a reader item: Name = Dir + fileName, no archive range. The first
  // item of a key wins; false when the key was present.
  bool AddItem(const AnsiString& key, const AnsiString& fileName);

  // Writes the item's GIF bytes at the start of stream (overwriting, not
  // emptying it first). Nothing is written when no archive is loaded or the
  // item's range does not lie inside it.
  void CopyItemToStream(std::string& stream, const FQzItem* item) const;
  // The picture of the item's GIF image, decoded once per archive range and
  // shared; a null image when the range is bad, the bytes are no GIF or the
  // picture is larger than a rare character may be.
  QImage GetPicture(const FQzItem* item) const;

  const Table& Items() const { return table_; }
  bool HasArchive() const { return mapped_; }

 private:
  void ReleaseArchive();
  bool HoldArchive(std::string_view bytes);
  void ReadDirectory();

  Table table_;
  // The whole of "qz.dat" while loaded, in a buffer of exactly its size so
  // that a checker sees any read past its end.
  std::unique_ptr<char[]> archive_;
  std::size_t archiveSize_ = 0;
  bool mapped_ = false;
  // Decoded pictures by archive range (offset, length).
  mutable std::map<std::pair<std::int32_t, std::int32_t>, QImage> pictures_;
};

}  // namespace kv
