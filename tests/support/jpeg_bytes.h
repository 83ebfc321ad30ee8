#pragma once
// JPEG files made with libjpeg, for tests and benchmarks.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// clang-format off
#include <cstdio>  // libjpeg's header needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

namespace kvtest {

namespace detail {

// h rows of the same pixels, compressed on libjpeg's defaults for the input
// after set changed what it needs.
template <typename Set>
std::string compress(int w, int h, std::vector<unsigned char> row, int components, J_COLOR_SPACE input,
                     Set set) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = input;
  jpeg_set_defaults(&c);
  set(c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

}  // namespace detail

// A grey picture of w x h; progressive in libjpeg's usual scans, or in the
// scans of the given script.
inline std::string makeJpeg(int w, int h, bool progressive = false,
                            const std::vector<jpeg_scan_info>& script = {}) {
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3, 128);
  return detail::compress(w, h, std::move(row), 3, JCS_RGB, [&](jpeg_compress_struct& c) {
    if (progressive) jpeg_simple_progression(&c);
    if (!script.empty()) {
      c.scan_info = script.data();
      c.num_scans = static_cast<int>(script.size());
    }
  });
}

// A four-component picture of w x h in one colour of ink, given as the
// amounts of cyan, magenta, yellow and black (0 none, 255 full). Stored as
// CMYK or as YCCK; with the Adobe marker the values are stored inverted,
// as the writers that set it store them (YCCK needs the marker to be read
// as such).
inline std::string makeCmykJpeg(int w, int h, const unsigned char (&ink)[4], J_COLOR_SPACE stored,
                                bool adobeMarker) {
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 4);
  for (std::size_t i = 0; i < row.size(); ++i)
    row[i] = adobeMarker ? static_cast<unsigned char>(255 - ink[i % 4]) : ink[i % 4];
  return detail::compress(w, h, std::move(row), 4, JCS_CMYK, [&](jpeg_compress_struct& c) {
    jpeg_set_colorspace(&c, stored);
    c.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&c, 100, TRUE);
  });
}

// A valid progressive script of 379 scans: the DC of every component, then
// each AC coefficient of each component on its own, in two steps.
inline std::vector<jpeg_scan_info> manyScans() {
  std::vector<jpeg_scan_info> script{{3, {0, 1, 2, 0}, 0, 0, 0, 0}};
  for (int c = 0; c < 3; ++c)
    for (int k = 1; k < 64; ++k) {
      script.push_back({1, {c, 0, 0, 0}, k, k, 0, 1});
      script.push_back({1, {c, 0, 0, 0}, k, k, 1, 0});
    }
  return script;
}

}  // namespace kvtest
