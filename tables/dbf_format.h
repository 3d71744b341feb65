// The bytes of a dBase file: header layouts of the dBase III/IV, FoxPro and dBase 7 families,
// the header we write, and numbers as dBase keeps them (right-aligned decimal text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace puentia::tables::dbf {

// The file header: its fixed part, then one descriptor per field, then kHeaderTerminator. The
// offsets below hold in every family; integers are little-endian.
inline constexpr std::size_t kFileHeaderSize = 32;
inline constexpr std::size_t kDbase7FileHeaderSize = 68;  // the language driver's name and 4 more
inline constexpr std::size_t kVersionOffset = 0;
inline constexpr std::size_t kDateOffset = 1;           // YY (since 1900), MM, DD
inline constexpr std::size_t kRecordCountOffset = 4;    // 32 bits
inline constexpr std::size_t kHeaderLengthOffset = 8;   // 16 bits: where the records start
inline constexpr std::size_t kRecordLengthOffset = 10;  // 16 bits, deletion flag included
inline constexpr std::size_t kLanguageDriverOffset = 29;
// The 16-bit lengths bound what a table can hold.
inline constexpr std::size_t kMaxHeaderLength = 0xFFFF;
inline constexpr std::size_t kMaxRecordLength = 0xFFFF;

// Version bytes that decide more than the family.
inline constexpr unsigned char kVersionDbase3 = 0x03;        // dBase III / IV without memo
inline constexpr unsigned char kVersionFoxPro2Memo = 0xF5;   // its B fields are memo numbers
inline constexpr unsigned char kLanguageWindowsAnsi = 0x03;  // windows-1252
inline constexpr unsigned char kNoLanguageDriver = 0x00;     // the page, if said, is elsewhere
inline constexpr int kWindowsAnsiCodePage = 1252;

// A field descriptor: the zero-padded name, the type letter right after it, then the length and
// the decimals as one byte each.
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::size_t kNameSize = 11;
inline constexpr std::size_t kFieldLengthOffset = 16;
inline constexpr std::size_t kDecimalsOffset = 17;
inline constexpr std::size_t kDbase7DescriptorSize = 48;
inline constexpr std::size_t kDbase7NameSize = 32;
inline constexpr std::size_t kDbase7FieldLengthOffset = 33;
inline constexpr std::size_t kDbase7DecimalsOffset = 34;

inline constexpr char kHeaderTerminator = '\x0D';
inline constexpr char kEndOfFile = '\x1A';

// Byte 0 of every record; the fields follow it.
inline constexpr char kLiveRecord = ' ';
inline constexpr char kDeletedRecord = '*';
inline constexpr std::size_t kFirstFieldOffset = 1;

// Where a file's integers and field descriptors follow a family's rules.
enum class Family {
  kDbase,   // dBase III / IV: 32-byte descriptors
  kFoxPro,  // FoxPro and Visual FoxPro: little-endian binary integers
  kDbase7,  // dBase 7: 48-byte descriptors, big-endian integers with the sign bit inverted
};

struct Field {
  std::string name;        // as stored, without padding
  char type = 'C';         // the descriptor's type letter
  std::size_t offset = 0;  // from the start of the record (the deletion flag is byte 0)
  std::size_t length = 0;
  int decimals = 0;
};

struct Layout {
  unsigned char version = kVersionDbase3;
  unsigned char language_driver = kLanguageWindowsAnsi;
  int code_page = kWindowsAnsiCodePage;  // of the texts, from the language driver: CodePageOf
  Family family = Family::kDbase;
  std::size_t header_length = 0;  // where the records start
  std::size_t record_length = 0;  // deletion flag included
  std::size_t record_count = 0;
  std::vector<Field> fields;
};

// The code page of the texts of a table whose header declares `language_driver` (the byte at
// kLanguageDriverOffset), by Windows' number: 437 for 0x01, 850 for 0x02, 852 for 0x64 and the
// others of the drivers dBase, FoxPro and their successors write. windows-1252 (0x03, 0x57 to
// 0x59), no driver (0x00) and a driver that names no page known here all give 1252.
int CodePageOf(unsigned char language_driver);

// The code page a table's code-page file (the ".cpg" beside it, which GDAL and the GIS programs
// write for a table whose header names no language driver) names in `content`: a page's
// number, alone or after CP, ANSI, OEM, IBM or windows- ("850", "CP850", "OEM 850", "ANSI 1252",
// "windows-1252"), in any case and with blanks around; UTF-8 as kUtf8CodePage; ISO-8859-1 (Latin
// 1) as 1252, which holds every letter of it. Nothing for anything else, and for a page that
// IsKnownCodePage does not know.
std::optional<int> CodePageOfCpg(std::string_view content);

// Reads and checks the header of the dBase file held whole in `file`: the version, descriptors
// that fit within the header and the record, and records that fit within the file. Throws
// puentia::Error "<table> está dañada: <cause>" where `table` names the table (UTF-8).
Layout ReadLayout(std::string_view file, std::string_view table);

// The length of the header NewHeader writes for `field_count` fields, and the most fields such a
// header can describe within kMaxHeaderLength.
constexpr std::size_t NewHeaderLength(std::size_t field_count) {
  return kFileHeaderSize + field_count * kDescriptorSize + 1;  // the terminator's byte
}
inline constexpr std::size_t kMaxNewFields =
    (kMaxHeaderLength - NewHeaderLength(0)) / kDescriptorSize;

// The header of an empty dBase III table with `fields` (names at most 10 bytes, C or N types),
// language driver windows-1252. StampHeader fills in the date and the record count. The caller
// keeps the fields within kMaxNewFields and `record_length` within kMaxRecordLength.
std::string NewHeader(const std::vector<Field>& fields, std::size_t record_length);

// What the header at the start of `header` (kFileHeaderSize bytes at least) says the file
// holds: the header's length plus its records.
std::uint64_t DeclaredSize(std::string_view header);

// Puts the date of the last update and `record_count` into a header (any family: the offsets
// are shared).
void StampHeader(std::string& header, std::size_t record_count, int year, int month, int day);

// The plain decimal form of a number stored as text: "  2.5000" -> "2.5", "1.0" -> "1",
// "-0.00" -> "0", "1.5E+03" -> "1500". Nothing when the text is no number.
std::optional<std::string> PlainDecimal(std::string_view text);

// The shortest plain decimal text of a finite double ("2.5", "1500", "0.125").
std::string DoubleText(double value);

// `value` with exactly `decimals` digits after the point ("2.5000"); nothing when not finite.
std::optional<std::string> FixedText(double value, int decimals);

// Strict reading of an integer: optional sign and digits only. Nothing on anything else or out
// of range.
std::optional<long long> ParseInteger(std::string_view text);

// Strict reading of a decimal number (sign, digits, point, exponent). Nothing on anything else.
std::optional<double> ParseDouble(std::string_view text);

// Blanks and NULs removed from both ends (the padding dBase writers use).
std::string_view TrimPadding(std::string_view text);

// Blanks and NULs removed from the end only.
std::string_view TrimTrailingPadding(std::string_view text);

}  // namespace puentia::tables::dbf
