#pragma once
// Properties every text layout must have, whatever the font: the pieces of
// a text item and the blanks the breaks dropped rebuild the text; every piece
// starts and ends on a character; every piece fits in the text width unless
// it is a single character. Header-only; used by the rich-text view's tests.
#include <gtest/gtest.h>

#include <string>

#include "gbk.h"
#include "richdoc.h"

namespace kvtest {

// Checks item ItemNo of a laid-out document.
inline void CheckTextPieces(const kv::TRPDocument& d, std::int32_t ItemNo) {
  const kv::TLineInfo* item = d.Item(ItemNo);
  ASSERT_NE(item, nullptr);
  const std::string& text = item->Text;
  std::string rebuilt;
  for (const kv::TDrawLineInfo& dl : d.DrawLines) {
    if (dl.ItemNo != ItemNo) continue;
    SCOPED_TRACE("piece at offset " + std::to_string(dl.Offset) + ": " + kv::gbk::toUtf8(dl.Text));
    ASSERT_GE(dl.Offset, 1);
    std::size_t start = static_cast<std::size_t>(dl.Offset - 1);
    // What lies between the previous piece and this one is one dropped blank.
    ASSERT_GE(start, rebuilt.size());
    ASSERT_LE(start - rebuilt.size(), 1u);
    if (start > rebuilt.size()) {
      EXPECT_EQ(text[rebuilt.size()], ' ');
      rebuilt += ' ';
    }
    EXPECT_TRUE(kv::gbk::isCharStart(text, start));
    EXPECT_TRUE(kv::gbk::isCharStart(text, start + dl.Text.size()));
    EXPECT_FALSE(dl.Text.empty());
    EXPECT_EQ(text.compare(start, dl.Text.size(), dl.Text), 0);
    bool oneChar = kv::gbk::nextChar(dl.Text, 0) == dl.Text.size();
    if (!oneChar) {
      EXPECT_LE(dl.Left - d.DrawLines.front().Left + dl.Width, d.TextWidth);
    }
    rebuilt += dl.Text;
  }
  EXPECT_EQ(rebuilt, text);
}

}  // namespace kvtest
