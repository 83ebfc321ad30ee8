#pragma once
// Starting another program: the program and an argument list, no shell and
// no command line to quote, so an argument with blanks or quotes arrives
// whole as one element of the new program's argv.
#include <string>
#include <vector>

#include "gbk.h"

namespace kv {

class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // program: a GBK path text; arguments: GBK texts, handed on as UTF-8 (the
  // locale's encoding). False when the program could not be started.
  virtual bool StartDetached(const AnsiString& program, const std::vector<AnsiString>& arguments) = 0;
};

// Starts the program detached: it outlives us and we never wait for it.
class DetachedProcessStarter : public ProcessStarter {
 public:
  bool StartDetached(const AnsiString& program, const std::vector<AnsiString>& arguments) override;
};

}  // namespace kv
