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
  unsigned char version = 0x03;
  Family family = Family::kDbase;
  std::size_t header_length = 0;  // where the records start
  std::size_t record_length = 0;  // deletion flag included
  std::size_t record_count = 0;
  std::vector<Field> fields;
};

// Reads and checks the header of the dBase file held whole in `file`: the version, descriptors
// that fit within the header and the record, and records that fit within the file. Throws
// puentia::Error "<table> está dañada: <cause>" where `table` names the table (UTF-8).
Layout ReadLayout(std::string_view file, std::string_view table);

// The header of an empty dBase III table with `fields` (names at most 10 bytes, C or N types),
// language driver windows-1252. StampHeader fills in the date and the record count.
std::string NewHeader(const std::vector<Field>& fields, std::size_t record_length);

// The size of the fixed part of every family's header, where the counts below are kept.
inline constexpr std::size_t kFileHeaderSize = 32;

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
