// Builds the page of a 5 MB GBK text and prints the time next to decoding
// alone (reading the same file into a text) and to writing the page.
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
#include "pagebuilder.h"
#include "textdecode.h"

using namespace kv;
using Clock = std::chrono::steady_clock;


int main() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv-page-bench";
  std::filesystem::create_directories(dir);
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
    TextDecoder::ReadDocument(file, enc, t, s);
  });
  double build = kvbench::bestOf(7, [&] {
    FBuff b;
    builder.TextToHtml(text, b);
    pageBytes = b.Length();
  });
  FPageFile page((dir / "pages").string());
  std::filesystem::create_directories(dir / "pages");
  double render = kvbench::bestOf(7, [&] {
    std::int32_t enc = 0;
    std::int64_t t = 0;
    Render(builder, file, enc, t, page);
  });
  std::printf("text %.1f MB, page %.1f MB\n", mb, static_cast<double>(pageBytes) / (1 << 20));
  std::printf("decode alone        %8.1f ms  %8.1f MB/s\n", decode * 1e3, mb / decode);
  std::printf("build page (memory) %8.1f ms  %8.1f MB/s\n", build * 1e3, mb / build);
  std::printf("render (read+build+write) %8.1f ms  %8.1f MB/s\n", render * 1e3, mb / render);
  page.Delete();
  std::filesystem::remove_all(dir);
  return 0;
}
