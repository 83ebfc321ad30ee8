#include "zdjournal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include "filedigest.h"
#include "fzd.h"
#include "sysinfo.h"

namespace kv {

namespace {

constexpr std::string_view kJournalMagic = "ZanpelImport";
// The digests cover this much before a size (all of a smaller file): an
// edition copied over the files, whose bytes there differ, is told apart.
constexpr std::int64_t kDigestWindow = 64 * 1024;
// How far past what it has written an import may go before it moves its
// journal on (a sync each time).
constexpr std::int64_t kReachAhead = 4 << 20;
const std::string kNoDigest(64, '-');

std::string tailDigest(int fd, std::int64_t size) {
  return DigestOfRange(fd, std::max<std::int64_t>(0, size - kDigestWindow), size);
}

// What a journal says of one data file.
struct JournalledFile {
  std::int64_t size = 0;  // before the import
  std::uint64_t inode = 0;
  std::string digest;
  // How far the import had surely written, and how far it may have.
  std::int64_t done = 0, reach = 0;
  std::string doneDigest, reachDigest;
};

struct Journal {
  int form = 3;  // 1: sizes only; 2: without the progress
  std::array<JournalledFile, 3> files;
};

bool readNumber(std::string_view& text, auto& value) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(p - text.data()));
  return true;
}

bool eat(std::string_view& text, std::string_view what) {
  if (text.substr(0, what.size()) != what) return false;
  text.remove_prefix(what.size());
  return true;
}

bool readDigest(std::string_view& text, std::string& digest, bool mayBeNone) {
  digest = std::string(text.substr(0, 64));
  if (digest.size() != 64) return false;
  text.remove_prefix(64);
  if (mayBeNone && digest == kNoDigest) return true;
  return digest.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The magic and the form ("", " 2" or " 3"); then a line a file: its size,
// and from form 2 on its inode and digest; form 3 then has a line a file
// of done, its digest, reach and its digest.
std::optional<Journal> parseJournal(std::string_view text) {
  Journal j;
  if (!eat(text, kJournalMagic)) return std::nullopt;
  j.form = eat(text, " 3") ? 3 : eat(text, " 2") ? 2 : 1;
  for (JournalledFile& f : j.files) {
    if (!eat(text, "\r\n") || !readNumber(text, f.size) || f.size < 0) return std::nullopt;
    if (j.form == 1) continue;
    if (!eat(text, " ") || !readNumber(text, f.inode) || !eat(text, " ") || !readDigest(text, f.digest, false))
      return std::nullopt;
  }
  if (j.form == 3) {
    for (JournalledFile& f : j.files) {
      if (!eat(text, "\r\n") || !readNumber(text, f.done) || !eat(text, " ") ||
          !readDigest(text, f.doneDigest, false) || !eat(text, " ") || !readNumber(text, f.reach) ||
          !eat(text, " ") || !readDigest(text, f.reachDigest, true))
        return std::nullopt;
      if (f.done < f.size || f.reach < f.done) return std::nullopt;
    }
  }
  if (!eat(text, "\r\n") || !text.empty()) return std::nullopt;
  return j;
}

// Whether the open data file is still the one the journal describes, as
// its import left it, so that cutting it at the journalled size takes off
// only what the import wrote.
bool describes(const Journal& j, int i, const WriteFile& f) {
  const JournalledFile& jf = j.files[static_cast<std::size_t>(i)];
  const std::int64_t size = f.size();
  if (size < jf.size) return false;
  // The older forms cannot tell another edition from the import's own
  // bytes: applied only where there is nothing to cut.
  if (j.form == 1) return size == jf.size;
  const auto facts = FactsOf(f.fd());
  if (!facts || facts->inode != jf.inode || tailDigest(f.fd(), jf.size) != jf.digest) return false;
  if (size == jf.size) return true;
  if (j.form == 2) return false;
  // Before the import's first write was through, it ends exactly where that
  // write ends, with its bytes; after, anywhere up to where it might have
  // got to, with the import's bytes where it surely got to.
  if (jf.done == jf.size)
    return size == jf.reach && jf.reachDigest != kNoDigest && tailDigest(f.fd(), size) == jf.reachDigest;
  return size >= jf.done && size <= jf.reach && tailDigest(f.fd(), jf.done) == jf.doneDigest;
}

// A journal is the program's own when the user or the data files' owner
// wrote it and nobody else may change it.
bool trusted(const FileFacts& journal, const std::optional<FileFacts>& index) {
  const unsigned me = sysinfo::effectiveUser();
  const bool owner = journal.uid == me || (index && journal.uid == index->uid);
  return owner && (journal.mode & 0022) == 0;
}

// A lock file only those who may write the index can open: its owner one
// of them, and no bits for anyone else.
bool lockFileSafe(const FileFacts& lock, const FileFacts& index) {
  if (!lock.regular || !sysinfo::userMayWrite(lock.uid, index.uid, index.gid, index.mode)) return false;
  if (lock.mode & 0044) return false;
  if ((lock.mode & 0002) && !(index.mode & 0002)) return false;
  if ((lock.mode & 0020) && (!(index.mode & 0020) || lock.gid != index.gid)) return false;
  return (lock.mode & 07111) == 0;
}

AnsiString ownerName(std::uint32_t uid) {
  return uid == sysinfo::effectiveUser() ? AnsiString() : AnsiString(sysinfo::userNameOf(uid));
}

// The older form wrote a journal whole to a temporary file renamed over
// it; a kill between the two left that file behind.
std::vector<std::string> journalTemps(const journal::Held& h) {
  const std::size_t slash = h.journal.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : h.journal.substr(0, slash + 1);
  const std::string prefix = h.journal.substr(folder.size()) + ".tmp";
  std::vector<std::string> temps;
  for (const std::string& name : h.folder->FilesBeside(h.journal)) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (h.IsDataFile(folder + name)) continue;
    temps.push_back(folder + name);
  }
  return temps;
}

journal::Recovered only(Recovery state) {
  journal::Recovered r;
  r.state = state;
  return r;
}

}  // namespace

std::string ImportJournalPath(const ImportTarget& t) {
  return path::toFs(t.IndexFile) + ".import";
}

std::string ImportLockPath(const ImportTarget& t) {
  return path::toFs(t.IndexFile) + ".lock";
}

namespace journal {

bool Held::IsDataFile(const std::string& name) const {
  for (const std::string& f : files)
    if (folder->SameFile(f, name)) return true;
  return false;
}

// Only once the journal is known to be none of the data files.
bool Held::RemoveJournal() const {
  if (!folder->Remove(journal)) return false;
  folder->SyncBeside(journal);
  return true;
}

AnsiString Held::OwnerOf(const std::string& fsRel) const {
  const auto facts = folder->Facts(fsRel);
  return facts ? ownerName(facts->uid) : AnsiString();
}

std::optional<Held> hold(const ImportTarget& t) {
  Held h;
  h.folder = DictionaryFolder(t.Folder, t.Dir, t.IndexFile);
  if (!h.folder) return std::nullopt;
  auto files = FindDataFiles(*h.folder, t.IndexFile, t.TitleFile, t.NrFile);
  if (!files) return std::nullopt;
  h.files = std::move(*files);
  h.journal = h.files[0] + ".import";
  h.lock = h.files[0] + ".lock";
  return h;
}

Lock::~Lock() {
  if (folder_) folder_->Remove(name_);
  lock_.Release();
}

LockTaken takeLock(const Held& h, Lock& lock) {
  LockTaken r;
  const auto index = h.folder->Facts(h.files[0]);
  if (!index || !index->regular) return r;
  // Nothing for one who may not write the dictionary to take or make.
  if (!h.folder->OpenWrite(h.files[0]).isOpen()) return r;
  const auto safe = [&](const FileFacts& f) { return lockFileSafe(f, *index); };
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<FileFacts> found;
    if (!h.IsDataFile(h.lock)) {
      r.state = h.folder->TakeLockFile(h.lock, *index, safe, lock.lock_, found);
      if (r.state == FileLock::Held) {
        lock.folder_ = h.folder;
        lock.name_ = h.lock;
      }
      if (r.state != FileLock::Failed || !found) return r;
    } else {
      found = h.folder->Facts(h.lock);
    }
    // Someone else's file in its place, which a reader could hold, is moved
    // out of the way where the folder lets us; one this user may not open
    // (another writer's, made for a group this user is not in), and a data
    // file of that name, are named, as they keep the import out.
    if (attempt == 0 && !safe(*found) && !h.IsDataFile(h.lock) && h.folder->SetAside(h.lock, "aside")) continue;
    r.blocker = h.Text(h.lock);
    r.owner = ownerName(found->uid);
    return r;
  }
  return r;
}

Recovered recoverHeld(const Held& h) {
  for (const std::string& temp : journalTemps(h)) h.folder->Remove(temp);
  // A data file at the journal's name is the dictionary's, not a journal.
  if (h.IsDataFile(h.journal)) return {};
  const auto facts = h.folder->Facts(h.journal);
  if (!facts) return errno == ENOENT ? Recovered{} : only(Recovery::Refused);
  // A link, FIFO or folder is none of ours: left alone, and an import
  // refuses to take its name.
  if (!facts->regular) return {};
  if (!trusted(*facts, h.folder->Facts(h.files[0]))) {
    // Never applied, whatever it says; moved out of the import's way where
    // the folder lets us, and told either way.
    Recovered r = only(Recovery::Foreign);
    r.owner = ownerName(facts->uid);
    const auto aside = h.folder->SetAside(h.journal, "aside");
    r.at = aside ? *aside : h.journal;
    return r;
  }
  FileData data = h.folder->ReadWhole(h.journal, 4096);
  // One far too large for a journal is none of ours; one that cannot be
  // read must not be passed over.
  if (!data.ok && data.errnum == EFBIG) return {};
  if (!data.ok) {
    Recovered r = only(Recovery::Refused);
    r.unreadable = true;
    return r;
  }
  // Killed as it was being made: no data file was written yet.
  if (data.bytes.empty()) return h.RemoveJournal() ? Recovered{} : only(Recovery::Refused);
  // A file this program did not write names no sizes to go back to.
  const auto journal = parseJournal(data.bytes);
  if (!journal) return {};
  WriteFile files[3];
  bool described = true;
  for (int i = 0; i < 3; ++i) {
    files[i] = h.folder->OpenWrite(h.files[i]);
    if (!files[i].isOpen()) {
      if (errno != ENOENT) return only(Recovery::Refused);  // a link swapped in, or no access
      described = false;
      continue;
    }
    described = describes(*journal, i, files[i]) && described;
  }
  if (!described) {
    // Another edition copied in, a file replaced: what is there now is the
    // user's. The journal is kept for whoever wants to look, out of the
    // import's way and told once.
    const auto aside = h.folder->SetAside(h.journal, "aside");
    if (!aside) return only(Recovery::Refused);
    Recovered r = only(Recovery::SetAside);
    r.at = *aside;
    return r;
  }
  for (int i = 0; i < 3; ++i) {
    const std::int64_t size = journal->files[static_cast<std::size_t>(i)].size;
    if (files[i].size() > size && (!files[i].truncate(size) || !files[i].sync()))
      return only(Recovery::Refused);
  }
  if (!h.RemoveJournal()) return only(Recovery::Refused);
  return only(Recovery::Undone);
}

namespace {

std::string padded(std::int64_t n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%019lld", static_cast<long long>(n));
  return buf;
}

}  // namespace

bool Writer::Begin(const Held& h, const WriteFile (&files)[3], const std::int64_t (&base)[3]) {
  for (int i = 0; i < 3; ++i) {
    Progress& p = p_[static_cast<std::size_t>(i)];
    const auto facts = FactsOf(files[i].fd());
    const std::string digest = tailDigest(files[i].fd(), base[i]);
    if (!facts || digest.empty()) return false;
    p.base = p.done = p.reach = base[i];
    p.baseLine = std::to_string(base[i]) + " " + std::to_string(facts->inode) + " " + digest;
    p.doneDigest = digest;
    p.reachDigest = kNoDigest;
  }
  // Only its writer may change it, and readers may see the sizes. Root's
  // is given to the files' owner, who may then undo it.
  const auto index = h.folder->Facts(h.files[0]);
  if (!index) return false;
  file_ = h.folder->CreateWith(h.journal, 0644, *index);
  if (!file_.isOpen()) return false;
  const auto facts = FactsOf(file_.fd());
  if (!facts || !Write() || !h.folder->SyncBeside(h.journal)) {
    file_.close();
    h.RemoveJournal();
    return false;
  }
  facts_ = *facts;
  return true;
}

bool Writer::Write() {
  std::string text = std::string(kJournalMagic) + " 3\r\n";
  for (const Progress& p : p_) text += p.baseLine + "\r\n";
  for (const Progress& p : p_)
    text += padded(p.done) + " " + p.doneDigest + " " + padded(p.reach) + " " + p.reachDigest + "\r\n";
  // The same length every time: written over itself in place.
  if (!file_.writeAt(text, 0) || !file_.sync()) return false;
  text_ = std::move(text);
  return true;
}

bool Writer::Allow(const WriteFile (&files)[3], const std::int64_t (&written)[3],
                   const std::string (&pending)[3]) {
  bool within = true;
  for (int i = 0; i < 3; ++i) {
    const Progress& p = p_[static_cast<std::size_t>(i)];
    within = within && written[i] + std::int64_t(pending[i].size()) <= p.reach;
  }
  if (within) return true;
  for (int i = 0; i < 3; ++i) {
    Progress& p = p_[static_cast<std::size_t>(i)];
    const std::int64_t end = written[i] + static_cast<std::int64_t>(pending[i].size());
    if (!stepped_) {
      // The first write is told exactly, bytes and all: until it is
      // through, only a file ending just there is the import's.
      const std::int64_t from = std::max<std::int64_t>(0, end - kDigestWindow);
      p.reachDigest = from >= written[i]
                          ? DigestOfRange(files[i].fd(), 0, 0, std::string_view(pending[i]).substr(
                                                                  static_cast<std::size_t>(from - written[i])))
                          : DigestOfRange(files[i].fd(), from, written[i], pending[i]);
      p.reach = end;
    } else {
      p.done = written[i];
      p.doneDigest = tailDigest(files[i].fd(), written[i]);
      p.reach = end + kReachAhead;
      p.reachDigest = kNoDigest;
    }
    if (p.reachDigest.empty() || p.doneDigest.empty()) return false;
  }
  stepped_ = true;
  return Write();
}

bool Writer::IsOurs(const Held& h) const {
  const auto facts = h.folder->Facts(h.journal);
  if (!facts || !facts->regular || !facts->SameFile(facts_)) return false;
  const FileData now = h.folder->ReadWhole(h.journal, 4096);
  return now.ok && now.bytes == text_;
}

}  // namespace journal

RecoveryResult RecoverInterruptedImport(const ImportTarget& t) {
  RecoveryResult r;
  const auto h = journal::hold(t);
  if (!h) {
    r.State = Recovery::Refused;
    return r;
  }
  // Nothing left by an import: no lock is needed (and a user who may only
  // read the dictionary opens it as well).
  if (!h->folder->Exists(h->journal) && journalTemps(*h).empty()) return r;
  journal::Lock lock;
  const journal::LockTaken taken = journal::takeLock(*h, lock);
  if (taken.state != FileLock::Held) {
    // An import runs, or this user may not act for one: what is there is
    // left alone. The files are seen as they were before the import, where
    // a journal of the program's own says so; not at all while an import
    // runs whose journal cannot tell.
    const auto facts = h->folder->Facts(h->journal);
    if (!facts || !facts->regular || h->IsDataFile(h->journal)) return r;
    r.Journal = h->JournalText();
    r.Owner = ownerName(facts->uid);
    const bool ours = trusted(*facts, h->folder->Facts(h->files[0]));
    r.State = ours || taken.state == FileLock::Busy ? Recovery::Running : Recovery::Foreign;
    const FileData data = ours ? h->folder->ReadWhole(h->journal, 4096) : FileData();
    const auto j = data.ok ? parseJournal(data.bytes) : std::nullopt;
    if (j) r.Sizes = std::array<std::int64_t, 3>{j->files[0].size, j->files[1].size, j->files[2].size};
    return r;
  }
  const journal::Recovered done = journal::recoverHeld(*h);
  r.State = done.state;
  r.Owner = done.owner;
  r.Moved = !done.at.empty() && done.at != h->journal;
  if (!done.at.empty()) r.Journal = h->Text(done.at);
  return r;
}

}  // namespace kv
