// Decodes and tokenizes a 10 MB GBK text in every encoding and prints MB/s
// next to a plain read of the same file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "file.h"
#include "gbk.h"
#include "markup.h"
#include "textdecode.h"

using namespace kv;
using Clock = std::chrono::steady_clock;

namespace {

std::string makeText(std::size_t bytes) {
  // Chinese prose with a rare-character key, a picture and line ends.
  std::string line = gbk::lit("如是我闻一时佛在舍卫国祇树给孤独园与大比丘众千二百五十人俱") + "[A123]" +
                     gbk::lit("皆是大阿罗汉众所知识") + "<PIC>p.gif</PIC>\r\n";
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

void write(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <class F>
double best(F&& f, int runs = 5) {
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
  std::string dir = (std::filesystem::temp_directory_path() / "kv-decode-bench").string();
  std::filesystem::create_directories(dir);
  std::string text = makeText(10 << 20);
  std::u16string wide = gbk::toUtf16(text);
  std::string utf8 = gbk::toUtf8(text);
  std::string le, be;
  for (char16_t u : wide) {
    le.push_back(static_cast<char>(u & 0xFF));
    le.push_back(static_cast<char>(u >> 8));
    be.push_back(static_cast<char>(u >> 8));
    be.push_back(static_cast<char>(u & 0xFF));
  }
  struct Enc {
    const char* name;
    std::int32_t code;
    std::string bytes;
  } encs[] = {{"ANSI", 0, text}, {"UTF-8", 2, utf8}, {"UTF-16", 3, le}, {"UTF-16B", 4, be}};

  std::printf("%-8s %10s %12s %12s %12s %8s\n", "encoding", "file MB", "read MB/s", "decode MB/s", "tokens MB/s",
              "ratio");
  for (auto& e : encs) {
    std::string p = dir + "/" + e.name + ".txt";
    write(p, e.bytes);
    double mb = static_cast<double>(e.bytes.size()) / (1 << 20);
    double tRead = best([&] { (void)readWholeFile(p); });
    std::string decoded;
    double tDecode = best([&] {
      std::int32_t code = e.code;
      std::int64_t t = 0;
      TextDecoder::ReadDocument(p, code, t, decoded);
    });
    std::size_t count = 0;
    double tTokens = best([&] {
      FTagAttr attr;
      std::int32_t pos = 0;
      AnsiString before, content;
      count = 0;
      while (NextToken(decoded, pos, before, content, attr) != ttEnd) ++count;
    });
    std::printf("%-8s %10.1f %12.0f %12.0f %12.0f %7.2fx\n", e.name, mb, mb / tRead, mb / tDecode,
                static_cast<double>(decoded.size()) / (1 << 20) / tTokens, (tDecode + tTokens) / tRead);
    if (decoded != text) std::printf("  decoded text differs from the original!\n");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
