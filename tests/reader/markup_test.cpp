/*
 * Checks the markup tokenizer and the tag parser. A helper drives NextToken from position 0 until
 * it reports ttEnd. It renders each token as its kind number and the text before it, adding the
 * content for keys and elements, so whole token streams compare as vectors of strings. The table
 * covers line breaks, bracketed keys, elements, unclosed markup, NUL ends, and two-byte characters
 * whose second byte equals a markup byte. Separate tests check the name and attributes NextToken
 * leaves in FTagAttr and how SetTagText splits a tag.
 */
#include "markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace kv;
using kvtest::hex;

namespace {

// A token as "kind:before|content".
std::vector<std::string> tokens(const std::string& text) {
  std::vector<std::string> out;
  FTagAttr attr;
  std::int32_t pos = 0;
  // The guard caps the loop at 100 tokens, so a tokenizer that never reports ttEnd fails the
  // comparison instead of hanging.
  for (int guard = 0; guard < 100; ++guard) {
    AnsiString before, content;
    // pos carries over from call to call and is where the next call resumes scanning.
    std::int32_t kind = NextToken(text, pos, before, content, attr);
    std::string t = std::to_string(kind) + ":" + before;
    if (kind == ttKey || kind == ttElement) t += "|" + content;
    out.push_back(t);
    if (kind == ttEnd) break;
  }
  return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(NextToken, Table) {
  // These pairs show that markup is matched only at the start of a character. In the table, a "]",
  // "[" or "<" that is the second byte of a pair neither closes a key nor opens a key or an
  // element.
  const std::string ch = hex("D6 D0");  // an ordinary two-byte character
  const std::string rb = hex("D5 5D");  // second byte is "]"
  const std::string lb = hex("B0 5B");  // second byte is "["
  const std::string lt = hex("81 3C");  // second byte is "<"
  // Kinds as numbered in the expectations: 0 ends the stream, 1 is a key, 2 is an element and 4 is
  // a line break. "ab\r\n" ends in a break, but a lone trailing "\n" stays text, and CR CR gives
  // two breaks where LF LF gives one.
  struct Case {
    std::string text;
    V expected;
  } cases[] = {
      {"", {"0:"}},
      {"ab\r\ncd", {"4:ab", "0:cd"}},
      {"ab\n\ncd", {"4:ab", "0:cd"}},
      {"ab\r\rcd", {"4:ab", "4:", "0:cd"}},
      {"ab\n\rcd", {"4:ab", "4:", "0:cd"}},
      {"ab\n" + ch + "c", {"4:ab", "0:" + ch + "c"}},
      {"ab\r\n", {"4:ab", "0:"}},
      {"ab\n", {"0:ab\n"}},
      {"x[key]y", {"1:x|key", "0:y"}},
      {"[a[b]", {"1:[a|b", "0:"}},
      {"[a<PIC>p.gif</PIC>", {"2:[a|p.gif", "0:"}},
      {"[k" + rb + "]z", {"1:|k" + rb, "0:z"}},
      {"x" + lb + "y]", {"0:x" + lb + "y]"}},
      {"a" + lt + "b>c", {"0:a" + lt + "b>c"}},
      {"<PIC>p.gif</PIC>", {"2:|p.gif", "0:"}},
      {"<PIC src=1>p.gif</PIC>", {"2:|p.gif", "0:"}},
      {"<pic>p.gif</pic> rest\r\nmore", {"0:<pic>p.gif</pic> rest\r\nmore"}},
      {"<LINK to=x>see</LINK>z", {"2:|see", "0:z"}},
      {"<A>1<B>2</B>3</A>", {"2:|1<B>2</B>3", "0:"}},
      {"<PIC>a" + lt + "/PIC>b</PIC>", {"2:|a" + lt + "/PIC>b", "0:"}},
      {"[unclosed", {"0:[unclosed"}},
      {"<unclosed tag", {"0:<unclosed tag"}},
      {"[k\ney]", {"1:|k\ney", "0:"}},
      {"<<PIC>x</PIC>", {"2:<|x", "0:"}},
      {"ab" + hex("D6"), {"0:ab" + hex("D6")}},
      {"[" + hex("D6"), {"0:[" + hex("D6")}},
      {std::string("ab\0cd", 5), {"0:ab"}},
      {"a" + hex("D6") + std::string("\0[k]", 4), {"0:a" + hex("D6")}},  // a NUL is never a second byte
      // Long runs, so that the fast scan meets markup bytes as second bytes.
      {ch + ch + ch + ch + ch + ch + ch + ch + lb + "0123456789abcdef[k]" + ch + lt + ch + ch + ch + ch + ch +
           ch + ch + ch + ch + "\n" + "z",
       {"1:" + ch + ch + ch + ch + ch + ch + ch + ch + lb + "0123456789abcdef|k",
        "4:" + ch + lt + ch + ch + ch + ch + ch + ch + ch + ch + ch, "0:z"}},
      {"0123456789abcdef0123456789" + rb + "]" + ch + ch + ch + ch + ch + ch + ch + ch + ch + "\r\n",
       {"4:0123456789abcdef0123456789" + rb + "]" + ch + ch + ch + ch + ch + ch + ch + ch + ch, "0:"}},
  };
  // On a mismatch the input is printed as hex so the two-byte pairs stay readable.
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << kvtest::toHex(c.text);
}

TEST(NextToken, ElementNameAndAttributes) {
  FTagAttr attr;
  std::int32_t pos = 0;
  AnsiString before, content;
  std::string text = "<PIC src=1>p.gif</PIC>[k]";
  EXPECT_EQ(NextToken(text, pos, before, content, attr), ttElement);
  EXPECT_EQ(attr.Name, "PIC");
  ASSERT_EQ(attr.AttrCount, 1);
  EXPECT_EQ(attr.AttrName[0], "src");
  EXPECT_EQ(attr.AttrValue[0], "1");
  // The second call scans on from where the element ended and finds the key.
  EXPECT_EQ(NextToken(text, pos, before, content, attr), ttKey);
  EXPECT_EQ(attr.Name, "");  // cleared by every call
}

// The name is the first word. A value ends at the first blank after "=", so "a = b" leaves a's
// value empty and "b c" becomes the next name. Quotes get no special handling, so the value "\"q"
// stops at its blank. Only ten attributes are kept, here k0 to k9 of twelve.
TEST(FTagAttr, Parse) {
  FTagAttr a;
  a.SetTagText("  pic  ");
  EXPECT_EQ(a.Name, "PIC");
  a.SetTagText("pic x=1");
  EXPECT_EQ(a.Name, "pic");
  a.SetTagText("T a = b c=\"q r\"");
  EXPECT_EQ(a.Name, "T");
  ASSERT_EQ(a.AttrCount, 2);
  EXPECT_EQ(a.AttrName[0], "a");
  EXPECT_EQ(a.AttrValue[0], "");
  EXPECT_EQ(a.AttrName[1], "b c");
  EXPECT_EQ(a.AttrValue[1], "\"q");
  std::string many = "X";
  for (int i = 0; i < 12; ++i) many += " k" + std::to_string(i) + "=" + std::to_string(i);
  a.SetTagText(many);
  EXPECT_EQ(a.AttrCount, 10);
  EXPECT_EQ(a.AttrName[9], "k9");
  EXPECT_EQ(a.AttrValue[9], "9");
}
