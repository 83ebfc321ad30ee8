// Builds the page of a 5 MB GBK text and prints the time next to decoding
// alone (reading the same file into a text) and to writing the page.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "buff.h"
#include "gbk.h"
#include "myconfig.h"
#include "pagebuilder.h"
#include "textdecode.h"

using namespace kv;
using Clock = std::chrono::steady_clock;

namespace {

std::string makeText(std::size_t bytes) {
  // Chinese prose with a known and an unknown rare-character key, a picture,
  // a character that needs escaping and line ends.
  std::string line = gbk::lit("如是我闻一时佛在舍卫国祇树给孤独园与大比丘众千二百五十人俱") + "[A1]" +
                     gbk::lit("皆是大阿罗汉众所知识") + "[ZZ]<PIC>p.gif</PIC>a&b\r\n";
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

template <class F>
double best(F&& f, int runs = 7) {
  double bestS = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s < bestS) bestS = s;
  }
  return bestS;
}

}  // namespace

int main() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv-page-bench";
  std::filesystem::create_directories(dir);
  std::string file = (dir / "text.txt").string();
  std::string text = makeText(5 << 20);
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
  double decode = best([&] {
    std::int32_t enc = 0;
    std::int64_t t = 0;
    AnsiString s;
    TextDecoder::ReadDocument(file, enc, t, s);
  });
  double build = best([&] {
    FBuff b;
    builder.TextToHtml(text, b);
    pageBytes = b.Length();
  });
  FPageFile page((dir / "pages").string());
  std::filesystem::create_directories(dir / "pages");
  double render = best([&] {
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
