#pragma once
// The language machinery that needs no window: the program-folder settings
// file's language choice, the language list, the reader of language files
// with its lookup, the legacy 8-bit character sets, and the table of the
// interface texts a language file sets.
//
// A language file is read as lines. A section begins at the first line that
// contains its bracketed header anywhere and runs to the next blank line (a
// following header does not end it); an entry is found by containment of
// "Key=", case-sensitively, the first matching line winning. Existing
// language files rely on every one of these rules, so they stay as they are.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/ShortStrUtils.h"

namespace vellangfile {

inline constexpr const char* LanguagesSection = "LANGUAGES";
inline constexpr const char* LanguageKey = "LANGUAGE";
inline constexpr const char* DefaultLanguage = "Russian";
// The entry used when the language list cannot be read, and the one item the
// language window shows with it.
inline constexpr const char* FallbackEntry = "Russian;RUSSIAN_CHARSET";
inline constexpr const char* DesignItem = "Русский";

// ---------------------------------------------------------------------------
// Character sets. Language files and lists written for the 8-bit Windows code
// pages are still about; their bytes are no UTF-8 and are converted by the
// character-set name of the list entry. Text that is valid UTF-8 is always
// taken as it is, whatever the name says.

enum class TCodePage { Utf8, Cp1250, Cp1251, Cp1252 };

// The code page a character-set name stands for ("RUSSIAN_CHARSET",
// "cp1251", "windows-1251", ...; any letter case); Utf8 for any other name.
TCodePage CodePageOf(std::string_view charsetName);
bool IsUtf8(std::string_view bytes);
// The bytes in UTF-8: an 8-bit code page converted, UTF-8 unchanged.
std::string ToUtf8(std::string_view bytes, TCodePage page);
// Utf8 when the text is valid UTF-8, otherwise the page the name stands for.
TCodePage DecodingFor(std::string_view bytes, std::string_view charsetName);

// ---------------------------------------------------------------------------
// Files.

// The lines of a text file, each without its line feed and a carriage return
// before it; false (and no lines) when the file cannot be read.
bool ReadLines(const std::string& fileName, std::vector<std::string>& lines);

// The stem stored in the program-folder settings file ([LANGUAGES]
// LANGUAGE, default "Russian"), ASCII letters upper-cased, cut to 255 bytes.
TShortString ReadSavedStem(const std::string& iniFileName);

// A line of the language list split at its first ";": the display name (empty
// without a ";") and the entry (the whole line without one).
struct TListLine {
  std::string DisplayName;
  std::string Entry;
};
TListLine SplitListLine(const std::string& line);

// An entry split at its first ";": the stem of the language file and the
// character-set name (the rest, further ";" included); both cut to 255 bytes.
struct TLangEntry {
  TShortString Name;
  TShortString Charset;
};
TLangEntry SplitEntry(std::string_view entry);

// The language list as the language window shows it.
struct TLangListing {
  std::vector<std::string> Items;    // display names, UTF-8, one per radio item
  std::vector<std::string> Entries;  // the entries, item i pairs with entry i
  int Selected = 0;                  // the item whose stem is the saved one (the last such)
};
// A list that cannot be read, or holds no line, gives the design item with
// the fall-back entry: the window always has an entry to select.
TLangListing ReadLangList(const std::string& listFileName, const TShortString& savedStem);

// The path of the language file of a stem: the program folder, the stem and
// ".ini"; empty when the stem would name a file outside that folder.
std::string LangFilePath(const std::string& programDir, const TShortString& stem);

// ---------------------------------------------------------------------------
// The loaded language file and its lookup.

class TLangFile {
 public:
  // Replaces the lines by those of the file, converted from the character
  // set named; a file that cannot be read leaves no line. True when read.
  bool Load(const std::string& fileName, std::string_view charsetName);
  void Clear();
  const std::vector<std::string>& Lines() const { return FLines; }

  // The value of Key in Section (the bracketed header, such as "[BUTTON]"),
  // trimmed of the characters of codes 0 to 32, or Default. UTF-8 in and out.
  std::string LangValue(const std::string& Section, const std::string& Key,
                        const std::string& Default) const;

 private:
  std::vector<std::string> FLines;  // the bytes as read
  std::vector<std::string> FText;   // the same lines in UTF-8, for the containment tests
  TCodePage FPage = TCodePage::Utf8;
};

// ---------------------------------------------------------------------------
// The interface texts a language file sets, in the order they are read.

enum class TTextKind {
  Slot,      // the message-table slot named by Key
  HelpFile,  // HelpFileName
  Widget,    // a text of a window, named by Target
};

struct TInterfaceText {
  TTextKind Kind;
  const char* Section;  // null: no lookup, the current text of the message slot Key
  const char* Key;
  const char* Default;  // null for a slot: the slot's own default
  // For Widget: "Form.Caption" or "Form.Component.Property", the property
  // being Caption, Hint or EditLabel.Caption (the label of a labelled edit).
  const char* Target;
};

const std::vector<TInterfaceText>& InterfaceTexts();

// Looks every entry up in the file: the message table and HelpFileName are
// set here, every widget text is handed to SetText.
void ApplyInterfaceTexts(
    const TLangFile& file,
    const std::function<void(const std::string& target, const std::string& text)>& SetText);

}  // namespace vellangfile
