#pragma once
// The CHR and BIT transposition keys: the key model held in velglobals, key
// files (little-endian 16-bit entries, no header) and the logic behind the
// settings window's create and load buttons and its length fields.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkeys {

enum class TKeyKind { CHR, BIT };

inline constexpr std::int64_t MaxKeyLength = 32767;

// The text of a number that is not a decimal integer, as StrToInt meets it.
class EConvertError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// CHR: 1..32767 bytes per block; BIT: a multiple of 8 from 8 to 32760 bits.
bool IsValidKeyLength(TKeyKind Kind, std::int64_t n) noexcept;
// Entries[0..n-1] hold every value 0..n-1 exactly once.
bool IsPermutation(const std::uint16_t* Entries, std::size_t n) noexcept;
bool IsValidKey(TKeyKind Kind, const std::uint16_t* Entries, std::size_t n) noexcept;

// A uniformly drawn permutation of 0..n-1, from the system's cryptographic
// random source. Throws std::system_error when the source fails.
void RandomPermutation(std::uint16_t* Entries, std::size_t n);

// The present key of a kind (length 0: none).
std::uint16_t KeyLength(TKeyKind Kind) noexcept;
const std::uint16_t* KeyEntries(TKeyKind Kind) noexcept;
// Makes Entries[0..n-1] the present key; throws std::invalid_argument for a
// key outside the limits, which then never reaches a pass.
void SetKey(TKeyKind Kind, const std::uint16_t* Entries, std::size_t n);
void ClearKey(TKeyKind Kind) noexcept;

// Key files. Reading asks for read access only; n is the file size div 2.
// Both return false with the system's reason for a failed file operation.
// A new key file is readable by the user alone (0600). When the written
// bytes are in place but could not be flushed, the result is true and
// Unflushed (when given) says why; otherwise it is left empty.
bool ReadKeyFile(const std::string& Name, std::vector<std::uint16_t>& Entries, std::string& Reason);
bool WriteKeyFile(const std::string& Name, const std::uint16_t* Entries, std::size_t n,
                  std::string& Reason, std::string* Unflushed = nullptr);

// What the settings window's buttons do, without the widgets. Each returns
// true on success; on false, Message holds the text for the message box
// (empty when nothing is to be shown).
//
// A key drawn by the create button; it is not in use until its file is
// stored. Wiped when it goes.
struct TNewKey {
  TNewKey() = default;
  TNewKey(const TNewKey&) = delete;
  TNewKey& operator=(const TNewKey&) = delete;
  ~TNewKey();
  std::vector<std::uint16_t> Entries;
};
// Create button, step 1: a length outside the limits gives EntLenKey;
// otherwise Key receives a new random key of that length. The present key
// is not touched.
bool DrawKey(TKeyKind Kind, std::int64_t Length, TNewKey& Key, std::string& Message);
// Create button, after the save dialog was confirmed: writes Key to Name and
// only then makes it the present key. On failure Message is CrtErrFile +
// Name + "\n" + reason, and the present key stays as it was. A cancelled
// save dialog calls ClearKey instead. On success Message is empty, or tells
// that the file is written but could not be flushed (to be shown as well).
bool StoreNewKey(TKeyKind Kind, const TNewKey& Key, const std::string& Name, std::string& Message);
// A new random key made present at once, without a file (for tools and
// tests); the same refusal as DrawKey.
bool CreateKey(TKeyKind Kind, std::int64_t Length, std::string& Message);
// Writes the present key to Name; Message as for StoreNewKey.
bool StoreKey(TKeyKind Kind, const std::string& Name, std::string& Message);
// Load button, after the open dialog was confirmed: the file's key becomes
// present. A file that cannot be read or is no key of this kind gives
// OpnErrFile + Name + "\n" + reason and leaves the present key. A file of
// fewer than 2 bytes loads as no key (length 0), for CHR and BIT alike.
bool LoadKey(TKeyKind Kind, const std::string& Name, std::string& Message);

// The decimal text of a length field as an integer; EConvertError with
// "\"Text\" is an invalid integer" otherwise.
std::int32_t StrToInt(const std::string& Text);
// Key-press filter of a length field: Key is the typed character, set to
// '\0' when discarded; it takes the place of FieldText's bytes From..To-1
// (the selection, or the caret when From == To). FieldText is set to "32767"
// when the text it would then hold exceeds it. May throw EConvertError (the
// character has been discarded first when it is not a digit).
void LengthKeyKeyPress(std::string& FieldText, std::size_t From, std::size_t To, char& Key);
// The same with the character typed at the end of the field.
void LengthKeyKeyPress(std::string& FieldText, char& Key);

}  // namespace velkeys
