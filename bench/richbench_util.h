#pragma once
// The mixed rich-text document the layout and paint benchmarks work on.
#include <QImage>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>

#include "gbk.h"
#include "richdoc.h"
#include "rpstyle.h"

namespace kvbench {

// How a mixed document is made: every fifth item a rare-character cell, a
// picture every pictureEvery items, a break every breakEvery (0: none), and
// text runs of at least textBytes bytes between.
struct MixedDocShape {
  unsigned seed;
  int pictureEvery;
  int breakEvery;
  std::size_t textBytes;
};

inline void buildMixedDoc(kv::TRPDocument& d, int items, const MixedDocShape& shape, const QImage& cell,
                          const QImage& picture) {
  using kv::gbk::lit;
  std::mt19937 rng(shape.seed);
  const std::string words[] = {lit("如是我闻"),
                               lit("一时佛在舍卫国"),
                               lit("祇树给孤独园，"),
                               lit("与大比丘众千二百五十人俱。"),
                               "Sukhavati",
                               "(Skt.)",
                               " ",
                               " ",
                               lit("谓"),
                               "1234"};
  for (int i = 0; i < items; ++i) {
    if (i % 5 == 4) {
      d.AddQz("[A" + std::to_string(i) + "]", cell);
    } else if (i % shape.pictureEvery == shape.pictureEvery - 1) {
      d.AddPicture(picture);
    } else if (shape.breakEvery > 0 && i % shape.breakEvery == shape.breakEvery - 1) {
      d.AddBreak();
    } else {
      std::string text;
      while (text.size() < shape.textBytes) text += words[rng() % std::size(words)];
      int style = i % 10 == 3 ? 4 : (i % 3 == 0 ? 6 : 0);
      if (i % 7 == 0)
        d.AddFromNewLine(text, style);
      else
        d.Add(text, style);
    }
  }
}

// The benchmarks' text styles: style 6 in a real Chinese font.
inline void addBenchTextStyles(kv::TRPStyle& style) {
  style.AddTextStyle();
  style.TextStyles().Items(6).FontName = kv::gbk::lit("WenQuanYi Micro Hei");
  style.TextStyles().Items(6).Size = 12;
}

}  // namespace kvbench
