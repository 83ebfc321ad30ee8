#include "mainstart.h"

#include <stdexcept>

#include "file.h"
#include "filecreate.h"
#include "myconfig.h"
#include "paths.h"
#include "pathtext.h"

namespace kv {

FRvFileVersion ReaderFileVersion() {
  return FRvFileVersion{KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_RELEASE, KV_VERSION_BUILD};
}

AnsiString ReaderVersionText(const FRvFileVersion& v) {
  return " V" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) +
         "(build:" + std::to_string(v.build) + ")";
}

AnsiString ExeBaseName(const AnsiString& exePath) {
  AnsiString name = path::nameOf(exePath);
  // Only the last extension goes; a leading dot starts a name, not one.
  const std::size_t dot = name.rfind('.');
  if (dot != AnsiString::npos && dot > 0) name.resize(dot);
  return name;
}

bool CopyFileOrCreate(const AnsiString& source, const AnsiString& dest) {
  const std::string to = path::toFs(dest);
  if (path::fileExists(dest)) return true;
  if (path::fileExists(source)) {
    // A settings file is small; anything near this size is not one.
    FileData d = readWholeFile(path::toFs(source), std::uint64_t(16) << 20);
    if (d.ok) return writeFileAtomic(to, d.bytes);
  }
  return createFileIfMissing(to);
}

AnsiString GetUserIniPath(const AnsiString& configDir, const AnsiString& exeIni, AnsiString& userDir) {
  if (configDir.empty()) throw std::runtime_error("No folder for the user's settings");
  userDir = withTrailingSep(configDir) + "Kirvan" + PathSep;
  // A folder that cannot be made is not reported: the settings then work on
  // a file that cannot be written.
  makeDirs(path::toFs(userDir));
  AnsiString result = userDir + path::nameOf(exeIni);
  if (!path::fileExists(result)) CopyFileOrCreate(exeIni, result);
  return result;
}

AnsiString ChooseTocDir(const AnsiString& programDir, const AnsiString& arg, const FMyConfig& config,
                        const AnsiString& currentDir) {
  if (path::fileExists(programDir + arg + "toc.xml")) return programDir + arg;
  if (path::fileExists(programDir + "toc.xml")) return programDir;
  AnsiString dir = programDir;
  if (!config.BaseDir.empty()) {
    dir = config.BaseDir;
    const bool absolute = dir[0] == '/' || dir[0] == '\\';
    if (!absolute) dir = withTrailingSep(currentDir) + dir;
  }
  if (!config.LastToc.empty() && path::fileExists(config.LastToc + "toc.xml")) dir = config.LastToc;
  return dir;
}

}  // namespace kv
