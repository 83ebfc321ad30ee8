/*
 * Holds the reader's fixed interface texts, numbered from 0 to ReaderTextCount - 1, and hands them
 * out as GBK strings. The literals sit in a constant array. On the first call of GetText, a
 * function-local static converts each one through gbk::lit into a second array, which later calls
 * only read. Callers need no setup and no order of calls, and an index out of range gets an empty
 * text.
 */
#include "readertexts.h"

#include <array>

namespace kv {
namespace {

// The trailing numbers are the indices GetText takes. A list with more entries than
// ReaderTextCount does not compile.
constexpr std::array<const char*, ReaderTextCount> kTexts = {
    "文件(&File)",                       // 0
    "视图(&View)",                       // 1
    "窗口(&Window)",                     // 2
    "帮助(&Help)",                       // 3
    "字体",                              // 4
    "背景",                              // 5
    "目录字体",                          // 6
    "目录背景",                          // 7
    "退出",                              // 8
    "关于(&About)",                      // 9
    "层叠(&Cascade)",                    // 10
    "水平(Tile &Horizontal)",            // 11
    "垂直(Tile &Vertical)",              // 12
    "搜索",                              // 13
    "工具栏",                            // 14
    "搜索栏",                            // 15
    "目录窗",                            // 16
    "搜索窗",                            // 17
    "自动滚动",                          // 18
    "打开",                              // 19
    "打印",                              // 20
    "平滑显示",                          // 21
    "查找",                              // 22
    "查找下一个",                        // 23
    "滚动速度",                          // 24
    "Sarnoth",                           // 25
    "目录",                              // 26
    "目录文件",                          // 27
    "目录文件不正确",                    // 28
    "无标题",                            // 29
    "太长了",                            // 30
    "宋体",                              // 31
    "设置背景",                          // 32
    "背景设置",                          // 33
    "颜色",                              // 34
    "图片",                              // 35
    "确定",                              // 36
    "取消",                              // 37
    "作者信箱: kirvan-dev@example.org",  // 38
    "Belvaro",                           // 39
    "计算机:",                           // 40
    "用  户:",                           // 41
    "未知",                              // 42
    "搜索结果",                          // 43
    "正在查找......",                    // 44
    "停止查找",                          // 45
    "文件",                              // 46
    "工作区",                            // 47
    "全文检索",                          // 48
    "复制",                              // 49
    "全选",                              // 50
    "查辞典",                            // 51
    "没有找到",                          // 52
    "书签",                              // 53
    "加入书签",                          // 54
    "目录(&Content)",                    // 55
};

// Converted once, on first use; never changes afterwards.
const std::array<AnsiString, ReaderTextCount>& table() {
  // A function-local static is initialised once, even when threads call at the same time, so the
  // conversion runs a single time.
  static const std::array<AnsiString, ReaderTextCount> t = [] {
    std::array<AnsiString, ReaderTextCount> out;
    // Entry i of the literal array becomes entry i here, so every index means the same text in
    // both arrays.
    for (int i = 0; i < ReaderTextCount; ++i) out[i] = gbk::lit(kTexts[i]);
    return out;
  }();
  return t;
}

}  // namespace

AnsiString GetText(int index) {
  // Negative or too-large indices give an empty text instead of reading past the array;
  // GetText(-1) and GetText(ReaderTextCount) both return {}.
  if (index < 0 || index >= ReaderTextCount) return {};
  // Returned by value, so a caller may keep or change its copy without touching the shared table.
  return table()[static_cast<std::size_t>(index)];
}

}  // namespace kv
