#pragma once
// What a shown page may load: local files inside the folders it belongs to
// (its own, the picture and rare-character folders) and a few named files,
// nothing from elsewhere and nothing over a network.
#include <QUrl>
#include <mutex>
#include <string>
#include <vector>

namespace kv {

class FPageAccess {
 public:
  // Paths are file-system paths; empty ones are ignored.
  void Clear();
  void AllowFolder(const std::string& fsFolder);
  void AllowFile(const std::string& fsPath);
  // Whether a request for the address may go ahead. Besides local files (and
  // folders) only "about:" and "data:" addresses, which read nothing; never a
  // pipe, a socket or a device, even inside an allowed folder.
  bool Allows(const QUrl& url) const;

 private:
  mutable std::mutex mutex_;      // the browser may ask from another thread
  std::vector<QString> folders_;  // canonical, ending with "/"
  std::vector<QString> files_;    // canonical
};

}  // namespace kv
