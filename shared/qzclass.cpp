#include "qzclass.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "picture.h"

namespace kv {

namespace {

std::int32_t readInt32(std::string_view data, std::size_t pos) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(data[pos + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

struct Record {
  std::string_view key;
  std::string_view name;
  std::int32_t offset = 0;
  std::int32_t length = 0;
  std::size_t next = 0;  // the read position behind the record
};

// One directory record at pos; false when any of its parts would run past
// the end of the data.
bool readRecord(std::string_view data, std::size_t pos, Record& r) {
  if (pos >= data.size()) return false;
  std::size_t keyEnd = data.find('\0', pos);
  if (keyEnd == std::string_view::npos) return false;
  std::size_t nameEnd = data.find('\0', keyEnd + 1);
  if (nameEnd == std::string_view::npos) return false;
  if (data.size() - (nameEnd + 1) < 8) return false;
  r.key = data.substr(pos, keyEnd - pos);
  r.name = data.substr(keyEnd + 1, nameEnd - keyEnd - 1);
  r.offset = readInt32(data, nameEnd + 1);
  r.length = readInt32(data, nameEnd + 5);
  r.next = nameEnd + 9;
  return true;
}

}  // namespace

void FQzClass::Clear() {
  table_.clear();
}

void FQzClass::ReleaseArchive() {
  pictures_.clear();
  archive_.reset();
  archiveSize_ = 0;
  mapped_ = false;
}

bool FQzClass::HoldArchive(std::string_view bytes) {
  ReleaseArchive();
  if (bytes.empty() || bytes.size() > MaxArchiveSize) return false;
  archive_ = std::make_unique_for_overwrite<char[]>(bytes.size());
  std::memcpy(archive_.get(), bytes.data(), bytes.size());
  archiveSize_ = bytes.size();
  mapped_ = true;
  return true;
}

const HeldFolderPtr& FQzClass::HoldDir() {
  Folder = HeldFolder::Open(Dir);
  return Folder;
}

bool FQzClass::MapArchive() {
  ReleaseArchive();
  const HeldFolderPtr& folder = HoldDir();
  ReadFile file = folder ? folder->OpenOrCreateFile("qz.dat") : ReadFile();
  if (!file.isOpen()) return false;
  FileData data = readWhole(file, MaxArchiveSize);
  return data.ok && HoldArchive(data.bytes);
}

void FQzClass::LoadArchive() {
  if (!MapArchive()) {
    Clear();
    return;
  }
  ReadDirectory();
}

void FQzClass::LoadArchiveFrom(std::string_view bytes) {
  if (!HoldArchive(bytes)) {
    Clear();
    return;
  }
  ReadDirectory();
}

void FQzClass::ReadDirectory() {
  Clear();
  std::string_view data(archive_.get(), archiveSize_);
  Record r;
  if (!readRecord(data, 0, r)) return;
  // The first record's picture offset marks the end of the directory.
  const std::int64_t end = r.offset;
  while (true) {
    auto item = std::make_unique<FQzItem>();
    item->Name.assign(r.name);
    item->Offset = r.offset;
    item->Length = r.length;
    table_.try_emplace(AnsiString(r.key), std::move(item));  // the first record of a key wins
    if (static_cast<std::int64_t>(r.next) >= end) break;
    if (!readRecord(data, r.next, r)) break;
  }
}

FQzItem* FQzClass::Find(const AnsiString& key) {
  return table_.try_emplace(key).first->second.get();
}

bool FQzClass::AddItem(const AnsiString& key, const AnsiString& fileName) {
  if (table_.count(key)) return false;
  auto item = std::make_unique<FQzItem>();
  item->Name = Dir + fileName;
  table_.emplace(key, std::move(item));
  return true;
}

void FQzClass::CopyItemToStream(std::string& stream, const FQzItem* item) const {
  if (!mapped_ || !item) return;
  const std::int64_t offset = item->Offset;
  const std::int64_t length = item->Length;
  if (offset < 0 || length < 0 || offset + length > static_cast<std::int64_t>(archiveSize_)) return;
  const auto n = static_cast<std::size_t>(length);
  stream.replace(0, std::min(n, stream.size()), archive_.get() + offset, n);
}

QImage FQzClass::GetPicture(const FQzItem* item) const {
  if (!mapped_ || !item) return {};
  // Decoded once per archive range: an entry may name a character many
  // times, and a damaged range is not tried again either.
  const auto key = std::make_pair(item->Offset, item->Length);
  if (auto it = pictures_.find(key); it != pictures_.end()) return it->second;
  std::string bytes;
  CopyItemToStream(bytes, item);
  // The data is a GIF and nothing else: no guessing from its content. It
  // is drawn into one character's cell, so a bigger one is refused unread.
  std::optional<QImage> image;
  if (!bytes.empty()) image = DecodePicture(bytes, "gif", kRareCharacterLimit);
  return pictures_.emplace(key, image ? *image : QImage()).first->second;
}

}  // namespace kv
