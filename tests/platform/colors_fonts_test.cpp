/*
 * Checks the colour and font helpers. Colour numbers keep red in the low byte, system colours
 * resolve through a palette or fall back to classic values, and marker colours paint as nothing.
 * Font sizes in points become pixel heights through a rounding MulDiv.
 */
#include <gtest/gtest.h>

#include "colors.h"
#include "fonts.h"
#include "gbk.h"

using namespace kv;

TEST(Colors, PlainColoursAreBlueGreenRed) {
  EXPECT_EQ(ColorToRGB(clBlue), 0xFF0000u);
  EXPECT_EQ(ColorToQColor(clBlue), QColor(0, 0, 255));
  EXPECT_EQ(ColorToQColor(clMaroon), QColor(128, 0, 0));
  // 0x00123456 splits as red 0x56, green 0x34, blue 0x12.
  EXPECT_EQ(ColorToQColor(0x00123456), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(QColorToColor(QColor(0x56, 0x34, 0x12)), 0x00123456);
  EXPECT_EQ(QColorToColor(QColor(Qt::red)), clRed);
}

TEST(Colors, SystemColoursComeFromThePalette) {
  QPalette pal;
  pal.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
  pal.setColor(QPalette::Active, QPalette::Text, QColor(4, 5, 6));
  pal.setColor(QPalette::Active, QPalette::Highlight, QColor(7, 8, 9));
  pal.setColor(QPalette::Active, QPalette::HighlightedText, QColor(10, 11, 12));
  pal.setColor(QPalette::Active, QPalette::Button, QColor(13, 14, 15));
  // Grey text is read from the Disabled group; the other roles come from Active.
  pal.setColor(QPalette::Disabled, QPalette::Text, QColor(16, 17, 18));
  struct Case {
    TColor color;
    std::uint32_t rgb;
  } cases[] = {
      {clWindow, 0x030201},        {clWindowText, 0x060504}, {clHighlight, 0x090807},
      {clHighlightText, 0x0C0B0A}, {clBtnFace, 0x0F0E0D},    {clGrayText, 0x121110},
      {SysColor(25), 0},           {SysColor(0xFF), 0},  // no such system colour
      {clBackground, 0xA56E3A},                          // no palette role: the classic value
  };
  // Unknown system indexes (25 and 0xFF) give 0, and clBackground, which has no palette role,
  // keeps 0xA56E3A.
  for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.color, pal), c.rgb) << std::hex << c.color;
  EXPECT_EQ(ColorToQColor(clWindow, pal), QColor(1, 2, 3));
}

TEST(Colors, WithoutAGuiTheClassicSchemeAndMarkers) {
  // These tests run with a plain core application: no palette to ask.
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
  // 0x6A240A is red 10, green 36, blue 106.
  EXPECT_EQ(ColorToRGB(clHighlight), 0x6A240Au);
  EXPECT_EQ(ColorToRGB(clWindowText), 0u);
  // The markers keep their numbers and paint as nothing.
  EXPECT_EQ(ColorToRGB(clNone), 0x1FFFFFFFu);
  EXPECT_EQ(ColorToQColor(clNone).alpha(), 0);
  EXPECT_EQ(ColorToQColor(clDefault).alpha(), 0);
  EXPECT_TRUE(IsSystemColor(clWindow));
  EXPECT_FALSE(IsSystemColor(clNone));
}

TEST(Fonts, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    int a, b, c, want;
  } cases[] = {
      {10, 96, 72, 13}, {11, 96, 72, 15},      {-10, 96, 72, -13},
      {1, 1, 2, 1},     {-1, 1, 2, -1},        {3, 1, -2, -2},
      {5, 5, 0, -1},    {INT32_MAX, 2, 1, -1}, {INT32_MAX, 2, 2, INT32_MAX},
  };
  // Computes a*b/c rounded half away from zero: 11*96/72 is 14.67, giving 15, and 3/-2 is -1.5,
  // giving -2. A zero divisor, or a quotient that does not fit an int, gives -1. INT32_MAX*2/2
  // comes back whole, so the product itself does not overflow.
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Fonts, SizesBecomePixelHeights) {
  struct Case {
    int size, ppi, px;
  } cases[] = {
      {10, 96, 13}, {12, 96, 16},       {0, 96, 13},         {-12, 96, 16},         {10, 600, 83},
      {1, 96, 1},   {100000, 96, 2184}, {-100000, 96, 2184}, {INT32_MIN, 96, 2184}, {10, 0, 13},
  };
  // Computes points times ppi over 72: 10 at 600 is 83.3, giving 83. Size 0 and ppi 0 act as 10
  // and 96, negative sizes use their magnitude, and huge magnitudes stop at 2184.
  for (const Case& c : cases) EXPECT_EQ(FontPixelSize(c.size, c.ppi), c.px) << c.size << " at " << c.ppi;
}

TEST(Fonts, MakeFontCarriesNameAndStyles) {
  QFont f = MakeFont(gbk::lit("宋体"), 12, fsBold | fsUnderline);
  EXPECT_EQ(f.family(), QString::fromUtf8("宋体"));
  // 12 points at 96 ppi is 16 pixels, and FontSize converts that back to 12.
  EXPECT_EQ(f.pixelSize(), 16);
  EXPECT_TRUE(f.bold());
  EXPECT_FALSE(f.italic());
  EXPECT_TRUE(f.underline());
  EXPECT_FALSE(f.strikeOut());
  EXPECT_EQ(FontStyles(f), fsBold | fsUnderline);
  EXPECT_EQ(FontSize(f), 12);
  EXPECT_EQ(FontStyles(MakeFont("Arial", 9, fsItalic | fsStrikeOut)), fsItalic | fsStrikeOut);
}
