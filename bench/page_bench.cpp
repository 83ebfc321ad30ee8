// Builds the page of a 5 MB GBK text and prints the time next to decoding
// alone (reading the same file into a text) and to writing the page; then a
// text naming 20,000 different missing pictures, with 2,000 files in the
// picture folder, next to the same text with an empty picture folder and to
// the same text with no picture elements.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench_util.h"
#include "buff.h"
#include "gbk.h"
#include "myconfig.h"
#include "heldfolder.h"
#include "pageaccess.h"
#include "pagebuilder.h"
#include "textdecode.h"

using namespace kv;
using Clock = std::chrono::steady_clock;

namespace {

void bigPage(const std::filesystem::path& dir) {
  std::string file = (dir / "text.txt").string();
  // Known and unknown rare-character keys, a picture and a character that
  // needs escaping on every line.
  std::string text = kvbench::scriptureText(5 << 20, "[A1]|[ZZ]<PIC>p.gif</PIC>a&b");
  std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  double mb = static_cast<double>(text.size()) / (1 << 20);

  FMyConfig config;
  FPageBuilder builder;
  builder.Config = &config;
  builder.PicDir = (dir / "images/").string();
  builder.Qz = [](const AnsiString& key) -> std::optional<AnsiString> {
    if (key == "A1") return AnsiString("/qz/a1.gif");
    return std::nullopt;
  };

  std::size_t pageBytes = 0;
  double decode = kvbench::bestOf(7, [&] {
    std::int32_t enc = 0;
    std::int64_t t = 0;
    AnsiString s;
    ReadFile f(file);
    TextDecoder::ReadDocument(f, enc, t, s);
  });
  double build = kvbench::bestOf(7, [&] {
    FBuff b;
    builder.TextToHtml(text, b);
    pageBytes = b.Length();
  });
  FPageFile page((dir / "pages").string());
  std::filesystem::create_directories(dir / "pages");
  FPageAccess access;
  access.AllowLibrary(HeldFolder::Open(dir.string()));
  double render = kvbench::bestOf(7, [&] {
    std::int32_t enc = 0;
    std::int64_t t = 0;
    ReadFile f(file);
    Render(builder, file, f, enc, t, page, access);
  });
  std::printf("text %.1f MB, page %.1f MB\n", mb, static_cast<double>(pageBytes) / (1 << 20));
  std::printf("decode alone        %8.1f ms  %8.1f MB/s\n", decode * 1e3, mb / decode);
  std::printf("build page (memory) %8.1f ms  %8.1f MB/s  (%.1fx the decode)\n", build * 1e3, mb / build,
              build / decode);
  std::printf("render (read+build+write) %8.1f ms  %8.1f MB/s\n", render * 1e3, mb / render);
  page.Delete();
}

void missingPictures(const std::filesystem::path& dir) {
  constexpr int kNames = 20000, kFiles = 2000;
  std::filesystem::path full = dir / "full", empty = dir / "empty";
  std::filesystem::create_directories(full / "images");
  std::filesystem::create_directories(empty / "images");
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.gif", i);
    std::ofstream(full / "images" / name).put('x');
  }
  std::string text, plain;
  for (int i = 0; i < kNames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m%05d.gif", i);
    text += std::string("<PIC>") + name + "</PIC>\r\n";
    plain += std::string("=====") + name + "======\r\n";  // as long, no element
  }
  FMyConfig config;
  FPageBuilder builder;
  builder.Config = &config;
  auto time = [&](const std::filesystem::path& folder, const std::string& t) {
    builder.PicDir = (folder / "images/").string();
    return kvbench::bestOf(3, [&] {
      FBuff b;
      builder.TextToHtml(t, b);
    });
  };
  double withFiles = time(full, text);
  double noFiles = time(empty, text);
  double noElements = time(full, plain);
  std::printf("\n%.0f KB text naming %d missing pictures:\n", text.size() / 1024.0, kNames);
  std::printf("  %d files in the folder  %8.1f ms\n", kFiles, withFiles * 1e3);
  std::printf("  empty folder            %8.1f ms  (ratio %.2fx)\n", noFiles * 1e3, withFiles / noFiles);
  std::printf("  text without pictures   %8.1f ms  (ratio %.2fx)\n", noElements * 1e3,
              withFiles / noElements);
}

}  // namespace

int main() {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv-page-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  bigPage(dir);
  missingPictures(dir);
  std::filesystem::remove_all(dir);
  return 0;
}
