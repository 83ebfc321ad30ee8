// Decodes and tokenizes a 10 MB GBK text in every encoding and prints MB/s
// next to a plain read of the same file, and next to a read in the blocks
// the decoder asks for (each block a read of its own, as the decoder's).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "file.h"
#include "gbk.h"
#include "markup.h"
#include "textdecode.h"

using namespace kv;
using Clock = std::chrono::steady_clock;

namespace {

void write(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "kv-decode-bench").string();
  std::filesystem::create_directories(dir);
  // A rare-character key and a picture on every line.
  std::string text = kvbench::scriptureText(10 << 20, "[A123]|<PIC>p.gif</PIC>");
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

  std::printf("%-8s %10s %12s %12s %12s %12s %8s\n", "encoding", "file MB", "read MB/s", "blocks MB/s",
              "decode MB/s", "tokens MB/s", "ratio");
  for (auto& e : encs) {
    std::string p = dir + "/" + e.name + ".txt";
    write(p, e.bytes);
    double mb = static_cast<double>(e.bytes.size()) / (1 << 20);
    double tRead = kvbench::bestOf(5, [&] { (void)readWholeFile(p); });
    std::vector<char> block(TextDecoder::BlockSize);
    double tBlocks = kvbench::bestOf(5, [&] {
      ReadFile f(p);
      while (f.read(block.data(), block.size()) > 0) {
      }
    });
    std::string decoded;
    double tDecode = kvbench::bestOf(5, [&] {
      std::int32_t code = e.code;
      std::int64_t t = 0;
      ReadFile f(p);
      TextDecoder::ReadDocument(f, code, t, decoded);
    });
    std::size_t count = 0;
    double tTokens = kvbench::bestOf(5, [&] {
      FTagAttr attr;
      std::int32_t pos = 0;
      AnsiString before, content;
      count = 0;
      while (NextToken(decoded, pos, before, content, attr) != ttEnd) ++count;
    });
    std::printf("%-8s %10.1f %12.0f %12.0f %12.0f %12.0f %7.2fx\n", e.name, mb, mb / tRead, mb / tBlocks,
                mb / tDecode, static_cast<double>(decoded.size()) / (1 << 20) / tTokens,
                (tDecode + tTokens) / tRead);
    if (decoded != text) std::printf("  decoded text differs from the original!\n");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
