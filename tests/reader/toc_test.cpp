/*
 * Tests the table-of-contents reader by building a temporary library of toc.ini and toc.xml
 * tables, links and documents, then running FTocReader::ReadTocDirectory on its root. Each test
 * compares an indented text dump of the resulting TocTree, plus the reader's error, messages,
 * opened start pages and final fields, with the expected values. Library writes the files and
 * read() wires up the callbacks, catches ETocError so a partly built tree is still dumped, and
 * checks the tree's links while dumping. The cases cover escapes out of the library, choice of
 * format, malformed tables, encodings, and the depth and size limits.
 */
#include "toc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "myconfig.h"
#include "paths.h"
#include "readertexts.h"
#include "test_support.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// A library built from (relative path, bytes); a value ending in "/" after
// "->" makes a link to a folder.
using Files = std::map<std::string, std::string>;
// Parent folders are created before each entry, so nested keys such as "notes/b/toc.ini" work
// whatever their order in the map. A key ending in "/" makes an empty folder (for example
// "toc.xml/"), a value starting with "->" makes a link whose target is the rest of the value, and
// anything else becomes a file holding the value's bytes.
struct Library {
  explicit Library(const std::map<std::string, std::string>& files) {
    for (const auto& [rel, bytes] : files) {
      fs::path p = fs::path(dir.path()) / rel;
      fs::create_directories(p.parent_path());
      if (bytes.starts_with("->"))
        fs::create_directory_symlink(bytes.substr(2), p);
      else if (rel.ends_with("/"))
        fs::create_directories(p);
      else
        kvtest::writeBytes(p.string(), bytes);
    }
  }
  // Ends with "/": the dump replaces this prefix with "<lib>/", and LibraryDirectory() must return
  // exactly this text.
  AnsiString root() const { return dir.path() + "/"; }
  kvtest::TempDir dir;
};

struct Outcome {
  std::string dump;  // one line per node: caption | type | path (UTF-8)
  std::string error;
  std::vector<std::string> messages;
  std::vector<std::string> opened;  // start pages opened
  // The reader's fields afterwards.
  AnsiString title, homePage, encodingName;
  std::int32_t encodingCode = 0;
};

// setup runs before OnMessage and OnOpenHome are assigned, so it can only preset fields such as
// Config, Title, EncodingCode or the limits; any callbacks it set would be replaced.
Outcome read(const Library& lib, const std::function<void(FTocReader&)>& setup = nullptr) {
  TocTree tree;
  FTocReader r(tree);
  if (setup) setup(r);
  Outcome out;
  r.OnMessage = [&](const AnsiString& m) { out.messages.push_back(gbk::toUtf8(m)); };
  r.OnOpenHome = [&](FNode* n) { out.opened.push_back(gbk::toUtf8(n->Path)); };
  // An ETocError ends the reading, but the tree built up to that point is still dumped, which is
  // why the error cases expect partial dumps.
  try {
    r.ReadTocDirectory(nullptr, lib.root());
  } catch (const ETocError& e) {
    out.error = gbk::toUtf8(e.what());
  }
  AnsiString rootText = lib.root();
  // Walks depth first, indenting two spaces per level. A path outside the root prefix is printed
  // unchanged, so a node the reader refused shows an empty path.
  std::function<void(const TocTreeNode&, int)> dump = [&](const TocTreeNode& n, int depth) {
    const FNode& d = *n.Data;
    // Every node's data must point back to the tree node that holds it.
    EXPECT_EQ(d.TreeNode, &n);
    AnsiString p = d.Path;
    if (p.starts_with(rootText)) p = "<lib>/" + p.substr(rootText.size());
    out.dump += std::string(static_cast<std::size_t>(depth * 2), ' ') + gbk::toUtf8(n.Text) + " | " +
                std::to_string(d.NodeType) + " | " + gbk::toUtf8(p) + "\n";
    // Documents get imgDocument, plus imgSelectedDocument when selected; every other node type
    // uses imgFolder for both images.
    EXPECT_EQ(n.ImageIndex, d.NodeType == FNode::Document ? imgDocument : imgFolder);
    EXPECT_EQ(n.SelectedIndex, d.NodeType == FNode::Document ? imgSelectedDocument : imgFolder);
    for (const auto& c : n.Children) {
      EXPECT_EQ(c->Parent, &n);
      dump(*c, depth + 1);
    }
  };
  for (const auto& n : tree.Roots()) dump(*n, 0);
  out.title = r.Title;
  out.homePage = r.HomePage;
  out.encodingName = r.EncodingName;
  out.encodingCode = r.EncodingCode;
  // Checked even after an error, so the library directory is set before reading can fail.
  EXPECT_EQ(r.LibraryDirectory(), lib.root());
  return out;
}

// The reader works on GBK bytes, so UTF-8 literals are converted before they are written; captions
// are converted back to UTF-8 in the dump.
std::string g(const char* utf8) {
  return gbk::lit(utf8);
}

TEST(Toc, TreeOfALibraryWithBothKindsLinksAndEscapes) {
  Library lib(Files{
      {"toc.ini", "[this]\r\ntitle=" + g("藏经") +
                      "\r\n[toc]\r\nSutra=x\r\nnotes=x\r\nreadme.txt=Readme\r\nreadme.txt=Second\r\n"
                      "missing.txt=Missing\r\n.=Self\r\n../escape=Out\r\nloop=x\r\n=NoName\r\n"
                      "a=b.txt=Eq\r\n"},
      {"readme.txt", "r"},
      {"loop", "->."},
      {"sutra/TOC.XML",
       "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
       "<TOC NAME=\"" +
           g("经藏") +
           "\" HOME=\"sutra/home.htm\" ENCODING=\"utf-8\">\r\n"
           "  <DIR NAME=\"" +
           g("阿含") +
           "\" DIRNAME=\"agama\">\r\n"
           "    <ITEM FILE=\"a1.txt\">" +
           g("长阿含") + "\r\n  " + g("经") +
           "</ITEM>\r\n"
           "    <DIR NAME=\"Deep\" DIRNAME=\"x\\y\"><ITEM FILE=\"d.txt\">D</ITEM></DIR>\r\n"
           "  </DIR>\r\n"
           "  <ITEM FILE=\"../../etc/passwd\">Bad</ITEM>\r\n"
           "  <item FILE=\"x\">skipped</item><Dir NAME=\"n\" DIRNAME=\"d\"><ITEM "
           "FILE=\"y\">y</ITEM></Dir>\r\n"
           "  <!-- a remark -->\r\n"
           "  <ITEM FILE=\"e.txt\"/>\r\n"
           "  <DIR NAME=\"Up\" DIRNAME=\"../..\"><ITEM FILE=\"z.txt\">Z</ITEM></DIR>\r\n"
           "  <DIR NAME=\"Two\" DIRNAME=\"t\\\"><ITEM FILE=\"t.txt\">T &amp; U</ITEM></DIR>\r\n"
           "</TOC>\r\n"},
      {"notes/toc.ini", "[toc]\r\n..=Up\r\nn.txt=" + g("笔记") + "\r\nb=x\r\n"},
      {"notes/b/toc.ini", "[this]\r\ntitle=B\r\n[toc]\r\n../c=x\r\n"},
      {"notes/c/toc.ini", "[this]\r\ntitle=C\r\n[toc]\r\n../b=x\r\n"},
  });
  // The expected dump shows several rules. A repeated key ("readme.txt") gives a second node with
  // the first caption. A missing file keeps its path. ".", "..", "loop", "=NoName" and the cycle
  // between notes/b and notes/c end without further nodes. Escapes keep their node but lose the
  // path. "a=b.txt=Eq" splits at the first "=".
  Outcome o = read(lib);
  EXPECT_EQ(o.error, "");
  // Type 1 rows are folders and type 2 rows are documents. A table without a [this] title gets the
  // caption 无标题.
  EXPECT_EQ(o.dump,
            "藏经 | 1 | <lib>/\n"
            "  经藏 | 1 | <lib>/Sutra/\n"
            "    阿含 | 1 | <lib>/Sutra/agama/\n"
            "      长阿含   经 | 2 | <lib>/Sutra/agama/a1.txt\n"  // CR LF, then the indent
            "      Deep | 1 | <lib>/Sutra/agama/x\\y/\n"
            "        D | 2 | <lib>/Sutra/agama/x\\y/d.txt\n"
            "    Bad | 2 | \n"
            "     | 2 | <lib>/Sutra/e.txt\n"
            "    Up | 1 | \n"
            "      Z | 2 | \n"
            "    Two | 1 | <lib>/Sutra/t\\/\n"
            "      T & U | 2 | <lib>/Sutra/t\\/t.txt\n"
            "  无标题 | 1 | <lib>/notes/\n"
            "    笔记 | 2 | <lib>/notes/n.txt\n"
            "    B | 1 | <lib>/notes/b/\n"
            "      C | 1 | <lib>/notes/b/../c/\n"
            "  Readme | 2 | <lib>/readme.txt\n"
            "  Readme | 2 | <lib>/readme.txt\n"
            "  Missing | 2 | <lib>/missing.txt\n"
            "  Out | 2 | \n"
            "  b.txt=Eq | 2 | <lib>/a\n");
  EXPECT_EQ(o.messages.size(), 0u);
  // Reported once, with the folder of the table whose HOME is set, not with the page itself.
  EXPECT_EQ(o.opened, std::vector<std::string>{lib.dir.path() + "/Sutra/"});
  // The fields hold the sub-table's values, not the library ini's title 藏经.
  EXPECT_EQ(o.title, g("经藏"));
  EXPECT_EQ(o.homePage, "sutra/home.htm");
  EXPECT_EQ(o.encodingName, "UTF-8");
  EXPECT_EQ(o.encodingCode, 2);
}

// A link counts as inside the library only if its target is inside. in.txt keeps its path, while
// out.txt and far lose theirs, and far becomes a bare document without its outside toc.ini being
// read. "../real.txt" from sub stays inside, so it is kept.
TEST(Toc, LinksAreJudgedByWhereTheyLead) {
  kvtest::TempDir outside;
  kvtest::writeBytes(outside.file("secret.txt"), "s");
  kvtest::writeBytes(outside.file("toc.ini"), "[toc]\r\nsecret.txt=Far\r\n");
  Library lib(Files{
      {"toc.ini", "[this]\r\ntitle=L\r\n[toc]\r\nin.txt=In\r\nout.txt=Out\r\nfar=Folder\r\nsub=Sub\r\n"},
      {"real.txt", "r"},
      {"in.txt", "->real.txt"},
      {"out.txt", "->" + outside.file("secret.txt")},
      {"far", "->" + outside.path()},
      {"sub/toc.ini", "[toc]\r\n../real.txt=Up\r\n"},
  });
  Outcome o = read(lib);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.dump,
            "L | 1 | <lib>/\n"
            "  In | 2 | <lib>/in.txt\n"
            "  Out | 2 | \n"
            "  Folder | 2 | \n"
            "  无标题 | 1 | <lib>/sub/\n"
            "    Up | 2 | <lib>/sub/../real.txt\n");
}

// A table file is read only where the file opened lies: one that is a link
// out of the library (put there by whoever may write a shared library) is
// not read, as if it could not be read; a link that stays inside is.
TEST(Toc, TableFilesAreReadOnlyWhereTheyLie) {
  kvtest::TempDir outside;
  kvtest::writeBytes(outside.file("toc.xml"),
                     "<TOC NAME=\"SECRET\"><ITEM FILE=\"s.txt\">Hidden</ITEM></TOC>");
  kvtest::writeBytes(outside.file("toc.ini"), "[this]\r\ntitle=SECRET\r\n[toc]\r\ns.txt=Hidden\r\n");
  const std::string ini = "[this]\r\ntitle=Lib\r\n[toc]\r\nsub=x\r\nafter.txt=After\r\n";
  struct Case {
    const char* name;
    Files files;
    std::string dump;  // below the ini's root
    // True when ReadTocDirectory must end with an ETocError.
    bool error;
  } cases[] = {
      {"a sub-table's toc.xml leading out", {{"sub/toc.xml", "->" + outside.file("toc.xml")}}, "", true},
      {"a sub-table's toc.ini leading out",
       {{"sub/toc.ini", "->" + outside.file("toc.ini")}},
       "  无标题 | 1 | <lib>/sub/\n  After | 2 | <lib>/after.txt\n",
       false},
      {"a sub-table's toc.xml leading inside",
       {{"sub/toc.xml", "->../real.xml"},
        {"real.xml", "<TOC NAME=\"Real\"><ITEM FILE=\"r.txt\">R</ITEM></TOC>"}},
       "  Real | 1 | <lib>/sub/\n    R | 2 | <lib>/sub/r.txt\n  After | 2 | <lib>/after.txt\n",
       false},
  };
  // Every case adds the same library ini, which lists "sub" and then after.txt. A toc.xml linking
  // out fails the whole reading, so After is missing. A toc.ini linking out reads like an empty
  // table, and After still follows.
  for (auto& c : cases) {
    c.files.emplace("toc.ini", ini);
    Library lib(c.files);
    Outcome o = read(lib);
    EXPECT_EQ(o.dump, "Lib | 1 | <lib>/\n" + c.dump) << c.name;
    EXPECT_EQ(!o.error.empty(), c.error) << c.name << ": " << o.error;
    // Whatever the outcome, nothing from the outside tables may reach the reader's Title.
    EXPECT_EQ(o.title.find("SECRET"), std::string::npos) << c.name;
  }
  // The library's own table leading out.
  for (const char* name : {"toc.xml", "toc.ini"}) {
    // Here the library's own table is the link, so neither the SECRET title nor the Hidden entry
    // may appear anywhere.
    Library lib(Files{{name, "->" + outside.file(name)}});
    Outcome o = read(lib);
    EXPECT_EQ(o.dump.find("SECRET"), std::string::npos) << name << "\n" << o.dump;
    EXPECT_EQ(o.dump.find("Hidden"), std::string::npos) << name << "\n" << o.dump;
    EXPECT_EQ(o.title.find("SECRET"), std::string::npos) << name;
  }
}

// Doubled separators below the library (an empty DIRNAME, a leading "\"
// in DIRNAME, FILE or HOME) name places inside it; ".." behind them still
// leads out.
TEST(Toc, LeadingSeparatorsStayInside) {
  Library lib(Files{
      {"toc.xml",
       "<TOC NAME=\"L\" HOME=\"\\index.htm\">"
       "<DIR NAME=\"Same\" DIRNAME=\"\"><ITEM FILE=\"a.txt\">A</ITEM></DIR>"
       "<DIR NAME=\"Sub\" DIRNAME=\"\\sub\"><ITEM FILE=\"\\b.txt\">B</ITEM></DIR>"
       "<ITEM FILE=\"\\a.txt\">A2</ITEM>"
       "<ITEM FILE=\"\\..\\x.txt\">Out</ITEM>"
       "</TOC>"},
      {"a.txt", "a"},
      {"index.htm", "i"},
      {"sub/b.txt", "b"},
  });
  Outcome o = read(lib);
  EXPECT_EQ(o.error, "");
  // An empty DIRNAME yields "<lib>//", and a leading backslash stays in the path text after the
  // library's "/". "\..\x.txt" still leaves the library, so Out has no path.
  EXPECT_EQ(o.dump,
            "L | 1 | <lib>/\n"
            "  Same | 1 | <lib>//\n"
            "    A | 2 | <lib>//a.txt\n"
            "  Sub | 1 | <lib>/\\sub/\n"
            "    B | 2 | <lib>/\\sub/\\b.txt\n"
            "  A2 | 2 | <lib>/\\a.txt\n"
            "  Out | 2 | \n");
  EXPECT_EQ(o.homePage, "\\index.htm");
  // path::fileExists must accept each of these spellings, so the dump's odd paths still reach the
  // real files.
  for (const char* doc : {"/a.txt", "//a.txt", "/\\sub/\\b.txt", "/\\a.txt", "/\\index.htm"})
    EXPECT_TRUE(path::fileExists(lib.dir.path() + doc)) << doc;
}

// The reader's error cases: an enclosing toc.ini lists "sub" (holding a
// toc.xml) and then a document.
TEST(Toc, ErrorCases) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  struct Case {
    const char* name;
    std::string xml;
    // Reading stops at a thrown error, so After appears only in cases that end without one.
    std::string dump;  // below the ini's root, which is always there
    bool error;
    // Cases with a message skip the sub-table and go on, rather than throwing.
    int messages;
  } cases[] = {
      {"well formed", head + "<TOC NAME=\"T\"><ITEM FILE=\"a\">A</ITEM></TOC>",
       "  T | 1 | <lib>/sub/\n    A | 2 | <lib>/sub/a\n  After | 2 | <lib>/after.txt\n", false, 0},
      {"not well formed", head + "<TOC NAME=\"T\"><ITEM FILE=\"a\">A</TOC>", "", true, 0},
      {"bad attribute quoting", head + "<TOC NAME=T></TOC>", "", true, 0},
      {"root in other case", head + "<toc NAME=\"T\"><ITEM FILE=\"a\">A</ITEM></toc>",
       "  After | 2 | <lib>/after.txt\n", false, 1},
      {"root not TOC", head + "<CONTENTS NAME=\"T\"/>", "  After | 2 | <lib>/after.txt\n", false, 1},
      {"TOC without NAME", head + "<TOC HOME=\"h\"/>", "", true, 0},
      {"DIR without NAME",
       head + "<TOC NAME=\"T\"><ITEM FILE=\"a\">A</ITEM><DIR DIRNAME=\"d\"/><ITEM FILE=\"b\">B</ITEM></TOC>",
       "  T | 1 | <lib>/sub/\n    A | 2 | <lib>/sub/a\n", true, 0},
      {"DIR without DIRNAME", head + "<TOC NAME=\"T\"><DIR NAME=\"d\"/></TOC>", "  T | 1 | <lib>/sub/\n",
       true, 0},
      {"ITEM without FILE", head + "<TOC NAME=\"T\"><DIR NAME=\"D\" DIRNAME=\"d\"><ITEM>x</ITEM></DIR></TOC>",
       "  T | 1 | <lib>/sub/\n    D | 1 | <lib>/sub/d/\n", true, 0},
      {"ITEM holding an element", head + "<TOC NAME=\"T\"><ITEM FILE=\"a\">x<b>y</b></ITEM></TOC>",
       "  T | 1 | <lib>/sub/\n", true, 0},
      {"ITEM holding a remark", head + "<TOC NAME=\"T\"><ITEM FILE=\"a\">x<!--c--></ITEM></TOC>",
       "  T | 1 | <lib>/sub/\n", true, 0},
      {"ITEM holding a section", head + "<TOC NAME=\"T\"><ITEM FILE=\"a\"><![CDATA[x]]></ITEM></TOC>",
       "  T | 1 | <lib>/sub/\n", true, 0},
      {"ITEMs children ignored otherwise", head + "<TOC NAME=\"T\"><ITEM FILE=\"a\">  </ITEM></TOC>",
       "  T | 1 | <lib>/sub/\n     | 2 | <lib>/sub/a\n  After | 2 | <lib>/after.txt\n", false, 0},
      {"nested too deeply",
       head + "<TOC NAME=\"T\">" +
           [] {
             // 5000 nested DIRs must be refused with an error before any node is added, not
             // recursed into.
             std::string s;
             for (int i = 0; i < 5000; ++i) s += "<DIR NAME=\"d\" DIRNAME=\"d\">";
             for (int i = 0; i < 5000; ++i) s += "</DIR>";
             return s;
           }() +
           "</TOC>",
       "", true, 0},
      {"empty file", "", "", true, 0},
      {"a DTD with an entity bomb",
       head + "<!DOCTYPE TOC [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
              "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
              "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
              "<TOC NAME=\"T\"><ITEM FILE=\"a\">&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;</ITEM></TOC>",
       "", true, 0},
  };
  for (const auto& c : cases) {
    Library lib(Files{{"toc.ini", "[this]\r\ntitle=Lib\r\n[toc]\r\nsub=x\r\nafter.txt=After\r\n"},
                      {"sub/toc.xml", c.xml}});
    // Given to the reader together with a preset Title, so the "TOC without NAME" case can show
    // the title is left as "old".
    FMyConfig config;
    Outcome o = read(lib, [&](FTocReader& r) {
      r.Config = &config;
      r.Title = "old";
    });
    EXPECT_EQ(o.dump, "Lib | 1 | <lib>/\n" + c.dump) << c.name;
    EXPECT_EQ(!o.error.empty(), c.error) << c.name << ": " << o.error;
    EXPECT_EQ(static_cast<int>(o.messages.size()), c.messages) << c.name;
    if (c.messages) {
      // The reader's fixed message for a table whose root element is not TOC.
      EXPECT_EQ(o.messages[0], "目录文件不正确");
    }
    if (std::string(c.name) == "TOC without NAME") {
      EXPECT_EQ(o.title, "old");
    }
  }
}

TEST(Toc, ChoiceOfFormatAndEmptyTables) {
  {
    Library lib(Files{{"toc.xml", "<TOC NAME=\"X\"/>"}, {"toc.ini", "[this]\r\ntitle=I\r\n"}});
    EXPECT_EQ(read(lib).dump, "X | 1 | <lib>/\n");  // the xml only
  }
  {
    Library lib(Files{{"toc.xml/", ""}, {"toc.ini", "[this]\r\ntitle=I\r\n[toc]\r\n"}});
    EXPECT_EQ(read(lib).dump, "I | 1 | <lib>/\n");  // a folder named toc.xml does not count
  }
  {
    // A folder with no table yields an empty tree and no error.
    Library lib(Files{{"other.txt", "x"}});
    Outcome o = read(lib);
    EXPECT_EQ(o.dump, "");
    EXPECT_EQ(o.error, "");
  }
  {
    // A table whose start page leaves the library has none.
    Library lib(Files{{"toc.xml", "<TOC NAME=\"X\" HOME=\"../../etc/passwd\"/>"}});
    // The start page is cleared, and no open is reported.
    Outcome o = read(lib);
    EXPECT_EQ(o.homePage, "");
    EXPECT_TRUE(o.opened.empty());
  }
}

TEST(Toc, EncodingAttribute) {
  FMyConfig config;
  // Used only when ENCODING is absent; the name then becomes the number as text, "4".
  config.DefaultEncode = 4;
  struct Case {
    std::string attr;
    std::int32_t code;
    std::string name;
  } cases[] = {
      {"ENCODING=\"utf-8\"", 2, "UTF-8"},
      {"ENCODING=\"UTF-16B\"", 4, "UTF-16B"},
      {"ENCODING=\"DEFAULT\"", 0, "DEFAULT"},
      {"ENCODING=\"Utf-7\"", 1, "UTF-7"},
      {"ENCODING=\"UTF8\"", 3, "UTF8"},  // unknown: the code stays
      {"", 4, "4"},                      // missing: the settings' default
  };
  for (const auto& c : cases) {
    Library lib(Files{{"toc.xml", "<TOC NAME=\"X\" " + c.attr + "/>"}});
    Outcome o = read(lib, [&](FTocReader& r) {
      r.Config = &config;
      // Preset to 3 so the unknown "UTF8" case shows the code is left as it was while the name is
      // still taken.
      r.EncodingCode = 3;
    });
    EXPECT_EQ(o.encodingCode, c.code) << c.attr;
    EXPECT_EQ(o.encodingName, c.name) << c.attr;
  }
}

TEST(Toc, XmlInUtf8AndGbkLabels) {
  // Each of these declared labels is decoded as GBK, so the captions and file names come out the
  // same.
  for (const char* label : {"GB2312", "gbk", "GB18030"}) {
    Library lib(Files{{"toc.xml", std::string("<?xml version=\"1.0\" encoding=\"") + label +
                                      "\"?><TOC NAME=\"" + g("中") + "\"><ITEM FILE=\"" + g("文") +
                                      ".txt\">" + g("经") + "</ITEM></TOC>"}});
    EXPECT_EQ(read(lib).dump, "中 | 1 | <lib>/\n  经 | 2 | <lib>/文.txt\n") << label;
  }
  // Without a declaration the xml is read as UTF-8; the emoji has no GBK form and becomes one "?".
  Library lib(Files{{"toc.xml", "<TOC NAME=\"中\"><ITEM FILE=\"a.txt\">😀</ITEM></TOC>"}});
  EXPECT_EQ(read(lib).dump, "中 | 1 | <lib>/\n  ? | 2 | <lib>/a.txt\n");  // GBK lacks it
}

TEST(Toc, FolderDepthIsCapped) {
  std::map<std::string, std::string> files;
  std::string rel;
  // 40 nested tables, each listing "d". Reading stops at MaxFolderDepth folders, and the dump has
  // one line per node.
  for (int i = 0; i < 40; ++i) {
    files[rel + "toc.ini"] = "[this]\r\ntitle=" + std::to_string(i) + "\r\n[toc]\r\nd=x\r\n";
    rel += "d/";
  }
  Library lib(files);
  Outcome o = read(lib);
  EXPECT_EQ(std::count(o.dump.begin(), o.dump.end(), '\n'), FTocReader::MaxFolderDepth);
}

// Folders named again and again (without a loop) would multiply the tree;
// one reading stops at its limits with an error, keeping what it read.
TEST(Toc, ReadingStopsAtItsLimits) {
  std::map<std::string, std::string> files;
  // Four names of one folder on each of eight levels: 4^8 tables below.
  std::string rel, dirs = "[toc]\r\nd=x\r\nD=x\r\nd/.=x\r\n./d=x\r\n";
  for (int i = 0; i < 8; ++i) {
    files[rel + "toc.ini"] = dirs;
    rel += "d/";
  }
  // Eight levels down, each of the many readings of this file adds a message, testing that
  // messages stay bounded too.
  files[rel + "toc.xml"] = "<X/>";  // not a table: a message each time it is read
  // The ini holds over 4000 bytes, so a MaxTocBytes of 1000 is exceeded on its first read.
  files["big/toc.ini"] = "[toc]\r\n" + std::string(4000, ';') + "\r\n";
  struct Case {
    const char* name;
    std::string dir;
    std::function<void(FTocReader&)> limit;
  } cases[] = {
      {"nodes", "", [](FTocReader& r) { r.MaxNodes = 500; }},
      {"files", "", [](FTocReader& r) { r.MaxTocFiles = 300; }},
      {"bytes", "big/", [](FTocReader& r) { r.MaxTocBytes = 1000; }},
  };
  for (const auto& c : cases) {
    Library lib(files);
    TocTree tree;
    FTocReader r(tree);
    c.limit(r);
    int messages = 0;
    r.OnMessage = [&](const AnsiString&) { ++messages; };
    // Every limit ends the reading with ETocError; the nodes added before that remain in the tree.
    EXPECT_THROW(r.ReadTocDirectory(nullptr, lib.root() + c.dir), ETocError) << c.name;
    std::size_t nodes = 0;
    tree.ForEach([&](TocTreeNode&) { ++nodes; });
    // The tree may not grow past the lower of the two counts, whichever limit stopped it.
    EXPECT_LE(nodes, std::min(r.MaxNodes, r.MaxTocFiles)) << c.name;
    EXPECT_LE(static_cast<std::size_t>(messages), r.MaxTocFiles) << c.name;
  }
}

TEST(Toc, TreeOrderWalk) {
  TocTree t;
  // Add returns the new node, so it can be the parent of later Adds; nodes may carry no data
  // (nullptr).
  auto* a = t.Add(nullptr, "a", 0, 0, std::make_unique<FNode>());
  t.Add(a, "a1", 0, 0, nullptr);
  t.Add(t.Add(a, "a2", 0, 0, nullptr), "a21", 0, 0, nullptr);
  t.Add(nullptr, "b", 0, 0, nullptr);
  std::string order;
  t.ForEach([&](TocTreeNode& n) { order += n.Text + " "; });
  // ForEach visits each node before its children and the children in insertion order: a, a1, a2,
  // a21, then the next root b.
  EXPECT_EQ(order, "a a1 a2 a21 b ");
  // Add sets the data's TreeNode back to the node that now owns it.
  EXPECT_EQ(a->Data->TreeNode, a);
}

}  // namespace
