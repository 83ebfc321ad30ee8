/*
 * Tests TRPStyle and its TFontInfos list: the six default text styles, adding and deleting styles
 * without going below six, index checks that throw EListError, how SetItem and SetTextStyles copy
 * values, and the INI round trip through SaveINI and LoadINI. The INI tests write files into a
 * temporary folder. They check the raw bytes that were saved (CRLF line ends, Yes/No flags,
 * FontsCount) and the values read back. They also show how missing or damaged keys fall back to
 * the read defaults of a new style, and how the loaded style count is kept between six and
 * kMaxStyles.
 */
#include "rpstyle.h"

#include <gtest/gtest.h>

#include "errors.h"
#include "inifile.h"
#include "test_support.h"

using namespace kv;

namespace {

// Compares the five stored font fields one by one and streams n only into failure messages; Index
// and Collection are not compared, so styles held by different lists can still match.
void expectSame(const TFontInfo& a, const TFontInfo& b, int n) {
  EXPECT_EQ(a.FontName, b.FontName) << "style " << n;
  EXPECT_EQ(a.Size, b.Size) << "style " << n;
  EXPECT_EQ(a.Color, b.Color) << "style " << n;
  EXPECT_EQ(a.Style, b.Style) << "style " << n;
  EXPECT_EQ(a.CharSet, b.CharSet) << "style " << n;
}

}  // namespace

TEST(RPStyle, DefaultStyles) {
  TRPStyle s;
  // Expected colour and style of default style n, in index order; font name, size and charset are
  // the same for all six and are checked directly in the loop.
  struct Row {
    TColor color;
    TFontStyles style;
  } rows[] = {
      {clWindowText, 0}, {clBlue, fsBold},       {clNavy, fsBold},
      {clMaroon, 0},     {clGreen, fsUnderline}, {clGreen, fsUnderline},
  };
  // ASSERT rather than EXPECT, so a shorter list ends the test before the loop indexes past its
  // end.
  ASSERT_EQ(s.TextStyles().Count(), 6);
  for (int n = 0; n < 6; ++n) {
    const TFontInfo& f = s.GetTextStyle(n);
    EXPECT_EQ(f.FontName, "Arial") << n;
    EXPECT_EQ(f.Size, 10) << n;
    EXPECT_EQ(f.CharSet, 1) << n;
    EXPECT_EQ(f.Color, rows[n].color) << n;
    EXPECT_EQ(f.Style, rows[n].style) << n;
    EXPECT_EQ(f.Index(), n);
  }
  // Together with the loop's check for n = 0, this pins clWindowText to the raw value 0x80000008
  // as stored in a TColor.
  EXPECT_EQ(static_cast<std::uint32_t>(s.GetTextStyle(0).Color), 0x80000008u);
  EXPECT_EQ(static_cast<std::uint32_t>(s.Color), 0x80000005u);
  EXPECT_EQ(s.HoverColor, 0x1FFFFFFF);
  EXPECT_EQ(static_cast<std::uint32_t>(s.SelColor), 0x8000000Du);
  EXPECT_EQ(static_cast<std::uint32_t>(s.SelTextColor), 0x8000000Eu);
  EXPECT_EQ(s.JumpCursor, 101);
  EXPECT_FALSE(s.FullRedraw);
  EXPECT_EQ(s.Width, 0);
  EXPECT_EQ(s.Height, 0);
}

TEST(RPStyle, AddAndDeleteKeepTheFirstSix) {
  TRPStyle s;
  // AddTextStyle returns the new style's index: the six defaults fill 0..5, so the seventh gets 6.
  EXPECT_EQ(s.AddTextStyle(), 6);
  // None of these calls changes the list or throws: 5 and 0 lie in the protected first six, and
  // -1, 7 and 100 are outside a list of seven.
  for (int n : {5, 0, -1, 7, 100}) s.DeleteTextStyle(n);
  EXPECT_EQ(s.TextStyles().Count(), 7);
  // Index 6 is above the floor of six, so this delete does remove a style.
  s.DeleteTextStyle(6);
  EXPECT_EQ(s.TextStyles().Count(), 6);

  TFontInfos& list = s.TextStyles();
  // AddFont has no charset argument, and its style gets charset 1 like the defaults; AddFontEx
  // stores GB2312_CHARSET, which reads back as 134.
  list.AddFont("Any", 12, clRed, fsItalic);
  list.AddFontEx("Other", 9, clBlue, fsBold | fsStrikeOut, GB2312_CHARSET);
  EXPECT_EQ(list.Items(6).FontName, "Any");
  EXPECT_EQ(list.Items(6).Size, 12);
  EXPECT_EQ(list.Items(6).Color, clRed);
  EXPECT_EQ(list.Items(6).Style, fsItalic);
  EXPECT_EQ(list.Items(6).CharSet, 1);
  EXPECT_EQ(list.Items(7).CharSet, 134);
  // Deleting a middle style renumbers the rest.
  list.Delete(6);
  EXPECT_EQ(list.Items(6).FontName, "Other");
  EXPECT_EQ(list.Items(6).Index(), 6);
}

TEST(RPStyle, IndexErrorsAndItemIdentity) {
  TRPStyle s;
  TFontInfos& list = s.TextStyles();
  // With six styles, -1 and 6 are the nearest invalid indices on each side, and GetItem, Items,
  // GetTextStyle and SetItem all reject them.
  EXPECT_THROW(list.GetItem(-1), EListError);
  EXPECT_THROW(list.Items(6), EListError);
  EXPECT_THROW(s.GetTextStyle(6), EListError);
  EXPECT_THROW(list.SetItem(6, TFontInfo()), EListError);
  // Find is the non-throwing lookup: an index out of range yields nullptr instead of EListError.
  EXPECT_EQ(list.Find(6), nullptr);
  EXPECT_EQ(list.Find(-1), nullptr);

  // SetItem changes the values of the item that is there.
  TFontInfo* before = &list.Items(2);
  // A free-standing TFontInfo carries the defaults of a new style, so only FontName and Size
  // differ from them here.
  TFontInfo value;
  value.FontName = "Courier";
  value.Size = 14;
  list.SetItem(2, value);
  // The address is unchanged, so SetItem copies field values into the object already in the list,
  // and references taken into the list stay valid.
  EXPECT_EQ(&list.Items(2), before);
  EXPECT_EQ(before->FontName, "Courier");
  EXPECT_EQ(before->Color, clWindowText);  // the value's default colour
  // Only field values are copied, not the owner: the list item still belongs to list, and the
  // source value belongs to none.
  EXPECT_EQ(before->Collection(), &list);
  EXPECT_EQ(value.Collection(), nullptr);
}

TEST(RPStyle, AssigningAListCopiesIt) {
  TRPStyle s;
  // Three entries, fewer than six, to show that assignment does not raise the count to the floor.
  TFontInfos three;
  three.AddFont("A", 8, clRed, fsBold);
  three.AddFont("B", 9, clBlue, 0);
  three.AddFontEx("C", 11, clGreen, fsItalic, 136);
  // Kept to show that SetTextStyles copies into the list s already owns rather than putting
  // another list object in its place.
  TFontInfos* owned = &s.TextStyles();
  s.SetTextStyles(three);
  EXPECT_EQ(&s.TextStyles(), owned);
  ASSERT_EQ(s.TextStyles().Count(), 3);  // the floor of six is only for Delete and LoadINI
  for (int n = 0; n < 3; ++n) expectSame(s.GetTextStyle(n), three.Items(n), n);
  // Changing the source after assignment must not reach the copy held by s.
  three.Items(0).FontName = "changed";  // a copy, not shared
  EXPECT_EQ(s.GetTextStyle(0).FontName, "A");

  // Assigning the list to itself keeps it.
  s.SetTextStyles(s.TextStyles());
  // After self-assignment all three entries remain, including charset 136 set through AddFontEx.
  ASSERT_EQ(s.TextStyles().Count(), 3);
  EXPECT_EQ(s.GetTextStyle(2).FontName, "C");
  EXPECT_EQ(s.GetTextStyle(2).CharSet, 136);
}

TEST(RPStyleIni, SaveThenLoadRestoresEverything) {
  kvtest::TempDir dir;
  std::string file = dir.file("styles.ini");
  TRPStyle a;
  // Every saved value differs from its default: a negative size, names passed through gbk::lit,
  // all four style flags, and charsets of 134 and 255. A load that only produced defaults
  // therefore could not pass.
  a.Color = 0x00C0FFEE;
  a.HoverColor = clRed;
  a.SelColor = clBtnFace;
  a.SelTextColor = clNone;
  a.JumpCursor = -21;
  a.TextStyles().Items(0).FontName = gbk::lit("宋体");
  a.TextStyles().Items(1).Size = -16;
  a.TextStyles().AddFontEx(gbk::lit("微软雅黑 Light"), 18, clInfoBk,
                           fsBold | fsItalic | fsUnderline | fsStrikeOut, GB2312_CHARSET);
  a.TextStyles().AddFontEx("Courier New", 7, 0x00123456, fsStrikeOut, 255);
  ASSERT_TRUE(a.SaveINI(file, "Styles"));

  // The raw bytes show the written format: CRLF line ends, the style index appended to each
  // per-style key, and one Yes/No key for each flag.
  std::string text = kvtest::readBytes(file);
  EXPECT_NE(text.find("JumpCursor=-21\r\n"), std::string::npos);
  EXPECT_NE(text.find("FontName0=" + gbk::lit("宋体") + "\r\n"), std::string::npos);
  // Six default styles plus the two added with AddFontEx.
  EXPECT_NE(text.find("FontsCount=8\r\n"), std::string::npos);
  // Style 1 is bold by default (clBlue, fsBold), and the four flag keys follow in the order Bold,
  // Underline, StrikeOut, Italic.
  EXPECT_NE(text.find("FontBold1=Yes\r\nFontUnderline1=No\r\nFontStrikeOut1=No\r\nFontItalic1=No"),
            std::string::npos);

  // Width, Height and FullRedraw are set away from their defaults so the load can be seen to leave
  // them untouched.
  TRPStyle b;
  b.Width = 17;
  b.Height = 19;
  b.FullRedraw = true;
  b.LoadINI(file, "styles");  // section names ignore case
  EXPECT_EQ(b.Color, a.Color);
  EXPECT_EQ(b.HoverColor, a.HoverColor);
  EXPECT_EQ(b.SelColor, a.SelColor);
  EXPECT_EQ(b.SelTextColor, a.SelTextColor);
  EXPECT_EQ(b.JumpCursor, -21);
  ASSERT_EQ(b.TextStyles().Count(), 8);
  for (int n = 0; n < 8; ++n) expectSame(b.GetTextStyle(n), a.GetTextStyle(n), n);
  // Not part of the saved set.
  EXPECT_EQ(b.Width, 17);
  EXPECT_EQ(b.Height, 19);
  EXPECT_TRUE(b.FullRedraw);
}

TEST(RPStyleIni, SaveReplacesTheSectionOnly) {
  kvtest::TempDir dir;
  std::string file = dir.file("a.ini");
  // The file already holds another section, plus a Styles section with keys for ten styles. Saving
  // six styles must drop the stale FontName9 and rewrite FontsCount, while [Other] stays.
  kvtest::writeBytes(file, "[Other]\r\nx=1\r\n[Styles]\r\nFontName9=Stale\r\nFontsCount=10\r\n");
  TRPStyle s;
  ASSERT_TRUE(s.SaveINI(file, "Styles"));
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Other", "x", ""), "1");
  EXPECT_FALSE(ini.ValueExists("Styles", "FontName9"));
  EXPECT_EQ(ini.ReadInteger("Styles", "FontsCount", 0), 6);

  // Failures are reported, not thrown.
  EXPECT_FALSE(s.SaveINI(dir.file("missing/dir/a.ini"), "Styles"));
  // SaveINI returns false for a section name containing ']', as it does for a path whose folder
  // does not exist.
  EXPECT_FALSE(s.SaveINI(file, "Bad]Name"));
}

TEST(RPStyleIni, LoadRules) {
  kvtest::TempDir dir;
  std::string file = dir.file("a.ini");

  // Fewer than six stored styles still give six.
  kvtest::writeBytes(file, "[S]\r\nFontsCount=3\r\nFontName1=One\r\nFontBold0=yes\r\nFontItalic0=Yes\r\n");
  TRPStyle s;
  // A count of 3 is raised to six. Styles 3 to 5 have no keys, yet they still get the read
  // defaults of a new style, so style 4 loses its default fsUnderline.
  s.LoadINI(file, "S");
  ASSERT_EQ(s.TextStyles().Count(), 6);
  EXPECT_EQ(s.GetTextStyle(1).FontName, "One");
  EXPECT_EQ(s.GetTextStyle(0).Style, fsItalic);  // "yes" is not "Yes"
  // The read defaults are those of a new style, not the six default styles.
  EXPECT_EQ(s.GetTextStyle(1).Color, clWindowText);
  EXPECT_EQ(s.GetTextStyle(1).Style, 0);
  EXPECT_EQ(s.GetTextStyle(4).Style, 0);

  // Eight stored over ten present: the last two go, 6 and 7 are loaded.
  kvtest::writeBytes(file, "[S]\r\nFontsCount=8\r\nFontName6=Six\r\nFontSize7=20\r\n");
  TRPStyle t;
  // t starts with ten styles, and style 7 is renamed first, to show that a missing key is replaced
  // by the read default rather than keeping the old value.
  for (int i = 0; i < 4; ++i) t.AddTextStyle();
  t.TextStyles().Items(7).FontName = "old";
  t.LoadINI(file, "S");
  ASSERT_EQ(t.TextStyles().Count(), 8);
  EXPECT_EQ(t.GetTextStyle(6).FontName, "Six");
  // FontName7 is absent, so the name falls back to Arial, while FontSize7 from the file is
  // applied.
  EXPECT_EQ(t.GetTextStyle(7).FontName, "Arial");
  EXPECT_EQ(t.GetTextStyle(7).Size, 20);

  // A file that does not exist sets every value to its read default.
  TRPStyle u;
  // u differs from the defaults in Color, JumpCursor, count (nine) and one style name, and loading
  // a file that does not exist resets every one of them.
  u.Color = clRed;
  u.JumpCursor = 5;
  for (int i = 0; i < 3; ++i) u.AddTextStyle();
  u.TextStyles().Items(2).FontName = "x";
  u.LoadINI(dir.file("none.ini"), "S");
  EXPECT_EQ(u.Color, clWindow);
  EXPECT_EQ(u.HoverColor, clNone);
  EXPECT_EQ(u.JumpCursor, 101);
  ASSERT_EQ(u.TextStyles().Count(), 6);
  // A default-constructed TFontInfo holds the read default of every field that expectSame
  // compares.
  TFontInfo plain;
  for (int n = 0; n < 6; ++n) expectSame(u.GetTextStyle(n), plain, n);
}

TEST(RPStyleIni, DamagedFileLoadsBoundedWithDefaults) {
  kvtest::TempDir dir;
  std::string file = dir.file("bad.ini");
  // Each value here is no number, out of the accepted range, or in a form that may not parse; the
  // checks below show which ones fall back to their defaults.
  kvtest::writeBytes(file,
                     "[S]\r\nFontsCount=2147483647\r\nJumpCursor=70000\r\nColor=red\r\n"
                     "FontSize0=abc\r\nFontSize1=99999\r\nFontSize2=-2000000\r\nFontSize3=-12\r\n"
                     "FontCharSet0=300\r\nFontCharSet1=-1\r\nFontCharSet2=134\r\n"
                     "FontColor0=0x\r\nFontColor1=$80000008\r\nFontName0=\r\n");
  TRPStyle s;
  s.LoadINI(file, "S");
  // A count of 2147483647 is capped at kMaxStyles.
  EXPECT_EQ(s.TextStyles().Count(), TRPStyle::kMaxStyles);
  // JumpCursor=70000 and Color=red are both rejected, leaving the read defaults 101 and clWindow.
  EXPECT_EQ(s.JumpCursor, 101);
  EXPECT_EQ(s.Color, clWindow);
  // abc is no number and 99999 and -2000000 are rejected, so all three give 10; -12 is kept, so
  // negative sizes as such are allowed.
  EXPECT_EQ(s.GetTextStyle(0).Size, 10);
  EXPECT_EQ(s.GetTextStyle(1).Size, 10);
  EXPECT_EQ(s.GetTextStyle(2).Size, 10);
  EXPECT_EQ(s.GetTextStyle(3).Size, -12);
  // Charsets 300 and -1 are rejected and give 1, while 134 is kept, as 255 was in the round trip.
  EXPECT_EQ(s.GetTextStyle(0).CharSet, 1);
  EXPECT_EQ(s.GetTextStyle(1).CharSet, 1);
  EXPECT_EQ(s.GetTextStyle(2).CharSet, 134);
  // For style 1 the result is clWindowText whether $80000008 is parsed or rejected, because that
  // is clWindowText's raw value.
  EXPECT_EQ(s.GetTextStyle(0).Color, clWindowText);
  EXPECT_EQ(s.GetTextStyle(1).Color, clWindowText);
  EXPECT_EQ(s.GetTextStyle(0).FontName, "");  // an empty name is a value, not a missing key
  // The last style has no keys at all in the file, so it gets the default name.
  EXPECT_EQ(s.GetTextStyle(TRPStyle::kMaxStyles - 1).FontName, "Arial");

  // A count that is no number, or negative, is the default six.
  for (const char* count : {"lots", "-5", "0x"}) {
    kvtest::writeBytes(file, std::string("[S]\r\nFontsCount=") + count + "\r\n");
    TRPStyle t;
    // t starts with seven styles, so a count that fell back to the current size would show up as 7
    // rather than 6.
    t.AddTextStyle();
    t.LoadINI(file, "S");
    EXPECT_EQ(t.TextStyles().Count(), 6) << count;
  }
}
