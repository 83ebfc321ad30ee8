#pragma once
// The decisions of the reader's start-up that need no window: the version
// text, the per-user settings file and the choice of the library folder.
#include <string>

#include "gbk.h"

namespace kv {

class FMyConfig;

struct FRvFileVersion {
  int major = 0, minor = 0, release = 0, build = 0;
};

// The version compiled into the reader.
FRvFileVersion ReaderFileVersion();
// " V" major "." minor "." release "(build:" build ")"; a blank leads.
AnsiString ReaderVersionText(const FRvFileVersion& v = ReaderFileVersion());

// The executable's name without its extension, as the settings file and
// the help file beside it are named: "/opt/kv/Kirvan" gives "Kirvan",
// "kirvan.bin" gives "kirvan". Empty when exePath names no file.
AnsiString ExeBaseName(const AnsiString& exePath);

// Makes dest a copy of source, or an empty file when source is missing. A
// dest that exists already is never replaced. False when dest could not be
// made.
bool CopyFileOrCreate(const AnsiString& source, const AnsiString& dest);

// The per-user settings file: configDir + "Kirvan/" + the name of exeIni,
// made from exeIni on a user's first start. userDir gets the folder (with its
// separator). Throws std::runtime_error when there is no configuration
// folder to build on.
AnsiString GetUserIniPath(const AnsiString& configDir, const AnsiString& exeIni, AnsiString& userDir);

// The library folder of this start (first match): programDir + arg when it
// holds "toc.xml", programDir when it does, else [LAST] TOC when it holds
// one, else [THIS] BASEDIR (made absolute against currentDir), else
// programDir. arg is joined unchanged, so it names a sub-folder ending with
// a separator.
AnsiString ChooseTocDir(const AnsiString& programDir, const AnsiString& arg, const FMyConfig& config,
                        const AnsiString& currentDir);

}  // namespace kv
