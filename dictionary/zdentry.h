#pragma once
// The entry on show: a title and an explanation turned into items of the
// rich-text view. Explanations carry a small markup: the element SEEALSO
// (a cross-reference shown as a jump), "<PIC>" name "</PIC>" (a picture of
// the dictionary's "images" folder) and "[" code "]" (a rare-character
// picture). Every occurrence of the last looked-up word is highlighted.
// Builds items only; the caller lays the view out and repaints it.
#include <QImage>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "colors.h"
#include "gbk.h"
#include "picture.h"
#include "sealedfolder.h"
#include "zduserfile.h"

namespace kv {

class FQzClass;
struct FQzItem;
class TRPDocument;
class TRPStyle;
class ZdSettings;

// Text styles of an entry besides the entry text (DocTextStyle).
inline constexpr int kRuleStyle = 1;  // the two empty closing lines
inline constexpr int kFromStyle = 2;  // the "FROM:" line
inline constexpr int kKeyStyle = 3;   // occurrences of the looked-up word
inline constexpr int kJumpStyle = 4;  // cross-references
// The pixels of the pictures the entry view holds at once, all entries of
// append mode together: an explanation can name thousands of files.
inline constexpr std::int64_t kEntryViewPixels = kMaxPicturePixels;
// The longest selection that is looked up.
inline constexpr std::size_t kMaxSelectionLookup = 250;

// The first occurrence of key in text at or after from (a character
// start), starting on a character; single-byte letters compare without case, a double-byte
// character only whole. npos when there is none or either is empty.
std::size_t FindKeyText(std::string_view text, std::string_view key, std::size_t from = 0);

// Finds the first "<" tag ">" and, after it, the first "</" tag ">". Found:
// before := the text before the pair, content := the text between, text :=
// the rest; true. Otherwise before := the whole text, text := ""; false.
bool SplitTag(AnsiString& text, AnsiString& before, std::string_view tag, AnsiString& content);

// The next bracketed code of text from position (kept by the caller, from
// 0): before gets the text up to its "[", code the text inside ("]]" inside
// gives one "]"). False at the end, with the rest in before (an unclosed
// "[" shown as text). The second byte of a double-byte character never
// opens or closes a code.
bool NextQzCode(std::string_view text, AnsiString& before, std::size_t& position, AnsiString& code);

// The text without the characters * / : < > ? \ | (single-byte only:
// double-byte characters are kept whole).
AnsiString SafeFileName(std::string_view text);

// A key or jump colour equal to the entry's text or background colour is
// moved by one, so that it still shows.
TColor NudgeColor(TColor c, TColor fontColor, TColor bgColor);

// Styles of an entry from the settings: DocTextStyle, the key and jump
// styles, the character set of the "FROM:" line. The rare-character cell is
// the caller's (it measures the font).
void ApplyEntryStyles(TRPStyle& style, int docTextStyle, const ZdSettings& s);

class TEntryBuilder {
 public:
  TEntryBuilder(TRPDocument& view, FQzClass* qzTable) : view_(view), qz_(qzTable) {}

  int DocTextStyle = 6;
  AnsiString LastKey;
  // The folder of the entry's pictures: the dictionary's folder + "images/".
  AnsiString PictureDir;
  // The dictionary's folder, held open: pictures are opened below it as its
  // other files are, no link followed. Without it, by PictureDir's path.
  SealedFolderPtr PictureFolder;
  // The pictures the view shows (it shares their pixels).
  std::vector<QImage> EntryPictures;
  // "Open Picture Error:" and the like; one missing picture per ShowEntry
  // is reported.
  std::function<void(const AnsiString&)> OnMessage;
  // Loads a picture file within the limit; nothing when it cannot be
  // loaded. Default: the platform's picture loader.
  std::function<std::optional<QImage>(const AnsiString&, PictureLimit)> LoadPicture;

  // The entry's items: header, explanation, the "FROM:" line, two empty
  // lines. Without append the view and the pictures are cleared first.
  void ShowEntry(const AnsiString& title, const AnsiString& text, const AnsiString& dictName, bool append);
  // Forgets the pictures shown: with the view cleared, its budget is whole.
  void FreeEntryPictures() {
    EntryPictures.clear();
    pictures_.clear();
    pixelsHeld_ = 0;
  }

  void AddSeeAlsoText(AnsiString text);
  void AddPicText(AnsiString text);
  void AddQzText(std::string_view text);
  void AddKeyText(std::string_view text);
  void AddPicFile(const AnsiString& name);
  void AddQzPicture(const AnsiString& code, const FQzItem* item);

 private:
  // AddText, or AddTextFromNewLine after a piece that ended a line.
  void addText(std::string_view text, int style);
  TRPDocument& view_;
  FQzClass* qz_;
  // Until the view is cleared: the pictures of its entries by file name
  // (nothing: not loaded), and the pixels they hold. While ShowEntry
  // builds: whether a missing one was reported.
  bool inEntry_ = false;
  std::map<AnsiString, std::optional<QImage>> pictures_;
  std::int64_t pixelsHeld_ = 0;
  bool pictureMessageShown_ = false;
  bool newLine_ = false;  // the last piece ended with a line break
};

}  // namespace kv

namespace kv {

struct TDrawLineInfo;

// The next draw line after lastFound (-1: from the first) whose text holds
// key (bytes, case kept), wrapping round to the lines before; -1 when none.
// pos gets the 1-based offset of the hit in the line.
int FindLineWithKey(const std::vector<TDrawLineInfo>& lines, std::string_view key, int lastFound, int& pos);

// A step through the history (newest first): +1 to the next older word, -1
// to the next newer; false when the position stays or the list is empty.
bool StepHistory(int& historyPos, int count, int step);

// Appends title and CR LF to the favourites file (to the user's copy when
// the shared one cannot take it); false (errno set) when neither could be
// written, or the file would grow past what LoadFavourites reads (EFBIG;
// the file is then left as it was).
bool AddFavouriteTo(const ZdUserFile& file, const AnsiString& title);

}  // namespace kv
