#pragma once
// Writes the three data files of a dictionary from (title, explanation)
// pairs, as the import lays them out: each text followed by a NUL, one
// 12-byte record per entry.
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kvtest {

struct DictFiles {
  std::string idx, tit, nr;  // file-system paths
};

using Entries = std::vector<std::pair<std::string, std::string>>;

DictFiles writeDictionary(const std::string& dir, const std::string& name, const Entries& entries);

// One raw index record.
std::string indexRecord(int titleOffset, int titleLength, int nrOffset, int nrLength);

// An import journal, in the form the import writes, that cuts the index,
// titles and explanations files (the files the three paths lead to now,
// links followed) to nothing.
std::string zeroJournal(const std::vector<std::string>& files);

}  // namespace kvtest
