/*
 * Holds the program's interface texts, indexed by number, as built-in strings with optional
 * per-language overrides read from an ini file. A function-local static Table keeps two arrays.
 * builtIn never changes after construction. texts is what GetUiText returns; LoadLanguageFile
 * overwrites it and ResetUiTexts restores it. An override is taken only when its %d/%s sequence is
 * a prefix of the built-in text's, which UiPlaceholders works out. FormatUiText fills those
 * placeholders in order. Both walk the text by gbk::nextChar, so a byte inside a double-byte
 * character is never read as '%'.
 */
#include "uitexts.h"

#include <array>
#include <string>

#include "inifile.h"
#include "paths.h"

namespace kv {

namespace {

// The built-in texts, simplified Chinese; GBK once the table is built.
constexpr const char* kBuiltIn[UiTextCount] = {
    "",                                                                       // 0
    "文件(&File)",                                                            // 1
    "另存为(Save &As)",                                                       // 2
    "打印(&Print)",                                                           // 3
    "字体(&Font)",                                                            // 4
    "退出(E&xit)",                                                            // 5
    "总在前面(Al&ways On Top)",                                               // 6
    "全文检索(Search &All)",                                                  // 7
    "正常(&Normal)",                                                          // 8
    "精确(Exa&ct)",                                                           // 9
    "包含(&Include)",                                                         // 10
    "帮助(&Help)",                                                            // 11
    "目录(&Content)",                                                         // 12
    "关于(&About)",                                                           // 13
    "选项(&Option)",                                                          // 14
    "Miranthe",                                                               // 15
    "%d本辞典可用/选择了%d本辞典",                                            // 16
    "请输入查询词条!",                                                        // 17
    "请选择一本辞典",                                                         // 18
    "停止",                                                                   // 19
    "检索完成。共找到%d条",                                                   // 20
    "查找",                                                                   // 21
    "词条[%d]",                                                               // 22
    "【",                                                                     // 23
    "】",                                                                     // 24
    "长度:%d bytes",                                                          // 25
    "Dovrana",                                                                // 26
    "请选择词条",                                                             // 27
    "太长了",                                                                 // 28
    "一",                                                                     // 29
    "Miranthe->打印",                                                         // 30
    "创建文件:%s失败",                                                        // 31
    "增加失败",                                                               // 32
    "打开源文件失败",                                                         // 33
    "导入失败",                                                               // 34
    "文件导入完成",                                                           // 35
    "梵文字体未安装，要安装吗？",                                             // 36
    "安装字体失败",                                                           // 37
    "辞典未打开，不能导出",                                                   // 38
    "导出进度",                                                               // 39
    "词条",                                                                   // 40
    "辞典",                                                                   // 41
    "查选",                                                                   // 42
    "字体",                                                                   // 43
    "梵文",                                                                   // 44
    "打印",                                                                   // 45
    "另存",                                                                   // 46
    "帮助",                                                                   // 47
    "全文检索",                                                               // 48
    "总在前面",                                                               // 49
    "选项",                                                                   // 50
    "辞典管理",                                                               // 51
    "常用词条",                                                               // 52
    "版本:",                                                                  // 53
    "计算机:",                                                                // 54
    "用  户:",                                                                // 55
    "未知",                                                                   // 56
    "Belvaro",                                                                // 57
    "确定(&O)",                                                               // 58
    "关于Miranthe",                                                           // 59
    "新建辞典",                                                               // 60
    "请输入辞典名称",                                                         // 61
    "自定义辞典",                                                             // 62
    "取消(&C)",                                                               // 63
    "导入词条",                                                               // 64
    "源文件",                                                                 // 65
    "选择源文件",                                                             // 66
    "导入",                                                                   // 67
    "导入词条:",                                                              // 68
    "    是从文本文件中导入词条,文本文件必须事先按一定的格式编辑好.",         // 69
    "格式:",                                                                  // 70
    "<#BLOCK>词条一<#NR>解释<#BLOCK>词条二<#NR>解释<#BLOCK><#NR>",            // 71
    "注意:<#BLOCK>,<#NR>必须为大写,在最后必须有一空的词条,即:<#BLOCK><#NR>",  // 72
    "如果是英汉对照,按此格式:",                                               // 73
    "<#BLOCK>item<#HZ>词条<#NR><#BLOCK><#NR>",                                // 74
    "辞典管理",                                                               // 75
    "新增辞典",                                                               // 76
    "导出文件",                                                               // 77
    "导入词条",                                                               // 78
    "浏览辞典",                                                               // 79
    "关闭(&C)",                                                               // 80
    "不能再增加了",                                                           // 81
    "确实要将%s导入%s中吗？",                                                 // 82
    "词条范围",                                                               // 83
    "从第",                                                                   // 84
    "到第",                                                                   // 85
    "条",                                                                     // 86
    "选项设置",                                                               // 87
    "查询选项",                                                               // 88
    "历史记录",                                                               // 89
    "常用词条",                                                               // 90
    "正常",                                                                   // 91
    "精确",                                                                   // 92
    "包含",                                                                   // 93
    "应用",                                                                   // 94
    "保存最近的",                                                             // 95
    "条查询词条",                                                             // 96
    "修改",                                                                   // 97
    "增加",                                                                   // 98
    "删除",                                                                   // 99
    "选择",                                                                   // 100
    "加入常用词条(&A)",                                                       // 101
    "修改本词条",                                                             // 102
    "背景色",                                                                 // 103
    "列表背景色",                                                             // 104
    "查找方式",                                                               // 105
    "以本辞典名命名的文件已存在,请重新命名.",                                 // 106
    "参见:",                                                                  // 107
    "复制",                                                                   // 108
    "全选",                                                                   // 109
    "导入进度",                                                               // 110
    "email:zanpel@example.org",                                               // 111
    "上一个",                                                                 // 112
    "下一个",                                                                 // 113
    "列表字体",                                                               // 114
    "外观(&View)",                                                            // 115
    "平滑",                                                                   // 116
    "平滑显示",                                                               // 117
    "串接输出",                                                               // 118
};

// A profile string holds at most this many bytes.
constexpr std::size_t kMaxProfileValue = 2047;

// builtIn is the fixed reference used to check translations; texts starts as a copy of it.
struct Table {
  std::array<AnsiString, UiTextCount> builtIn;
  std::array<AnsiString, UiTextCount> texts;
  Table() {
    // Each literal is converted through gbk::lit once, when the table is first built.
    for (int i = 0; i < UiTextCount; ++i) builtIn[static_cast<std::size_t>(i)] = gbk::lit(kBuiltIn[i]);
    texts = builtIn;
  }
};

// Built on the first call from any of the functions below, so no text is converted before it is
// needed.
Table& table() {
  static Table t;
  return t;
}

// Returned by reference for an index out of range, so callers always receive a valid reference.
const AnsiString kEmpty;

}  // namespace

// The reference points into texts, so a later LoadLanguageFile or ResetUiTexts changes what it
// reads.
const AnsiString& GetUiText(int index) {
  if (index < 0 || index >= UiTextCount) return kEmpty;
  return table().texts[static_cast<std::size_t>(index)];
}

const AnsiString& BuiltInUiText(int index) {
  if (index < 0 || index >= UiTextCount) return kEmpty;
  return table().builtIn[static_cast<std::size_t>(index)];
}

// Needed before loading another language, since LoadLanguageFile only replaces the keys its file
// has and keeps every other text as it stands.
void ResetUiTexts() {
  table().texts = table().builtIn;
}

// The file sits in a subdirectory of programDir named by langId in decimal, under the name
// lang.ini.
AnsiString LanguageFileName(std::string_view programDir, std::uint16_t langId) {
  return path::join(path::join(programDir, std::to_string(langId)), "lang.ini");
}

void LoadLanguageFile(std::string_view programDir, std::uint16_t langId) {
  const AnsiString fileName = LanguageFileName(programDir, langId);
  // Without the file, texts stays exactly as it was.
  if (!path::fileExists(fileName)) return;
  TIniFile ini(fileName);
  Table& t = table();
  for (int i = 0; i < UiTextCount; ++i) {
    const std::string key = std::to_string(i);
    // Keys are the decimal indexes in section "Zanpel"; an absent key keeps the current text for
    // that index.
    if (!ini.ValueExists("Zanpel", key)) continue;
    // The value is cut to kMaxProfileValue bytes before it is checked.
    AnsiString value(gbk::truncate(ini.ReadString("Zanpel", key, ""), kMaxProfileValue));
    // A translation may leave out trailing numbers or names (the message
    // then lacks them), but one that asks for a value of another kind, or
    // for more values than the text is given, is not taken.
    const std::string wanted = UiPlaceholders(value);
    // Take built-in text 16, whose kinds are "dd". A translation with one %d gives "d", a prefix,
    // so it is taken. One with "%s %d" gives "sd" and is skipped. One with three %d gives "ddd";
    // compare(0, 3, ...) clamps to "dd", which differs, so it is skipped. A translation with no
    // placeholders gives "" and is always taken.
    if (UiPlaceholders(t.builtIn[static_cast<std::size_t>(i)]).compare(0, wanted.size(), wanted) != 0)
      continue;
    t.texts[static_cast<std::size_t>(i)] = std::move(value);
  }
}

// Lists the placeholder kinds in order, one 'd' or 's' each. A '%' at the end, or followed by any
// other character, adds nothing. For example, "100%% of %s" gives "s".
std::string UiPlaceholders(std::string_view text) {
  std::string kinds;
  for (std::size_t i = 0; i < text.size(); i = gbk::nextChar(text, i)) {
    if (text[i] != '%' || i + 1 >= text.size()) continue;
    const char c = text[i + 1];
    if (c == 'd' || c == 's') kinds.push_back(c);
    // Skipping the second character of "%%" keeps "%%d" from being counted as a %d; for any other
    // following character only the '%' is passed.
    if (c == 'd' || c == 's' || c == '%') ++i;
  }
  return kinds;
}

// Arguments are used in order, whatever the placeholder letter is: a number given for %s is still
// printed as a number. A placeholder left without an argument prints nothing, and extra arguments
// are ignored. For example, text 22 "词条[%d]" with {5} gives "词条[5]".
AnsiString FormatUiText(std::string_view text, std::initializer_list<UiArg> args) {
  AnsiString out;
  out.reserve(text.size() + 16);
  auto next = args.begin();
  for (std::size_t i = 0; i < text.size();) {
    // Worked out before the '%' test, so any character that is not a placeholder is copied whole,
    // with all its bytes.
    const std::size_t n = gbk::nextChar(text, i);
    if (text[i] == '%' && i + 1 < text.size()) {
      const char c = text[i + 1];
      if (c == '%') {
        out.push_back('%');
        i += 2;
        continue;
      }
      if (c == 'd' || c == 's') {
        if (next != args.end()) {
          // isNumber decides between to_string of number and the text as given.
          out += next->isNumber ? std::to_string(next->number) : next->text;
          ++next;
        }
        i += 2;
        continue;
      }
    }
    // Also copies a '%' followed by any other character, or standing last, just as it is.
    out.append(text.substr(i, n - i));
    i = n;
  }
  return out;
}

}  // namespace kv
