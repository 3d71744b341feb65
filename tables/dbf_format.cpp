/*
 * Reads and checks the header of a .dbf table, builds the header for a new one, and converts
 * numbers between stored text and plain decimal form. ReadLayout picks a Family from the version
 * byte. The family decides where descriptors start, how wide they are and where their name, length
 * and decimals sit. It then walks the descriptors up to the 0x0D terminator, giving each field its
 * offset in the record and refusing declared sizes that overrun the file or the record. NewHeader
 * builds a blank header that StampHeader later fills, and DeclaredSize recomputes the length a
 * header promises. The numeric helpers share TrimPadding and AllZeroDigits so that a negative zero
 * is written without its sign.
 */
#include "tables/dbf_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "base/base.h"
#include "tables/files.h"

namespace puentia::tables::dbf {
namespace {

// Reads the byte as 0..255 whatever the signedness of char; the caller keeps `at` inside `bytes`.
unsigned Byte(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// Low byte first: bytes 0x81 0x00 give 129.
std::size_t Little16(std::string_view bytes, std::size_t at) {
  return Byte(bytes, at) | (Byte(bytes, at + 1) << 8);
}

// Two 16-bit halves, low half first: bytes FF FF FF FF give 4294967295, the count the
// huge-record-count test expects in its message.
std::size_t Little32(std::string_view bytes, std::size_t at) {
  return static_cast<std::size_t>(Little16(bytes, at)) |
         (static_cast<std::size_t>(Little16(bytes, at + 2)) << 16);
}

// Writes the low `size` bytes of `value`, least significant first; higher bits are dropped, so a
// record count past 32 bits keeps only its low part.
void PutLittle(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Two uppercase hex digits of the low byte, e.g. 0xF3 gives "0xF3", so a version or type byte from
// a file reaches a message as ASCII text rather than as a raw byte.
std::string Hex(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[(value >> 4) & 0xF] + kDigits[value & 0xF];
}

// A descriptor's name: the bytes before the first NUL, without trailing blanks.
std::string FieldName(std::string_view raw) {
  // npos when the name fills its whole slot; substr then keeps the entire slice.
  const std::size_t nul = raw.find('\0');
  return std::string(TrimTrailingPadding(raw.substr(0, nul)));
}

// Binary fields have one length only; anything else would make us read across fields.
std::size_t FixedLength(char type, const Layout& layout) {
  // Returns 0 for a type with no fixed width in this family; ReadLayout then accepts any nonzero
  // length for it. Only 'I' is 4 bytes in every family.
  switch (type) {
    case 'I':
      return 4;
    case '+':
      return layout.family == Family::kDbase7 ? 4 : 0;
    case 'O':
      return layout.family == Family::kDbase7 ? 8 : 0;
    case 'B':
      // Only the Family::kFoxPro versions other than kVersionFoxPro2Memo are held to 8 bytes for
      // 'B'; in that version 'B' takes the width its descriptor gives.
      return layout.family == Family::kFoxPro && layout.version != kVersionFoxPro2Memo ? 8 : 0;
    default:
      return 0;
  }
}

// Language drivers and the code pages they name: Visual FoxPro's list, with the older dBase
// drivers for the same pages. Kamenický (0x68) and Mazovia (0x69) have no table here.
struct LanguageDriver {
  unsigned char id;
  int code_page;
};
// Ids not listed here, 0x00 included, fall through to kWindowsAnsiCodePage in CodePageOf; the
// NameOnlyPagesThatAreRead test checks every page reached this way against IsKnownCodePage for all
// 256 ids.
constexpr LanguageDriver kLanguageDrivers[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},   {0x09, 437},
    {0x0A, 850},  {0x0B, 437},  {0x0D, 437},  {0x0E, 850},   {0x0F, 437},   {0x10, 850},
    {0x11, 437},  {0x12, 850},  {0x13, 932},  {0x14, 850},   {0x15, 437},   {0x16, 850},
    {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},   {0x1B, 437},   {0x1C, 863},
    {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},   {0x24, 860},   {0x25, 850},
    {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},   {0x4E, 949},   {0x4F, 950},
    {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252},  {0x64, 852},   {0x65, 866},
    {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x6C, 863},   {0x78, 950},
    {0x79, 949},  {0x7A, 936},  {0x7B, 932},  {0x7C, 874},   {0x7D, 1255},  {0x7E, 1256},
    {0x86, 737},  {0x87, 852},  {0x88, 857},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006},
    {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253},  {0xCC, 1257},
};

// Only digits 1 to 9 count; signs, points, zeros and any other character are ignored, so "-0.000"
// and "" both give true.
bool AllZeroDigits(std::string_view text) {
  for (char c : text) {
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

}  // namespace

// Linear scan with the first match winning: 0x02 gives 850, and an id with no entry, such as 0xEE,
// gives 1252.
int CodePageOf(unsigned char language_driver) {
  for (const LanguageDriver& driver : kLanguageDrivers) {
    if (driver.id == language_driver) return driver.code_page;
  }
  return kWindowsAnsiCodePage;
}

std::optional<int> CodePageOfCpg(std::string_view content) {
  // Upper case, without blanks, hyphens and underscores: "OEM 850" and "cp-850" read alike.
  std::string name;
  for (const char c : content) {
    // Bytes below 33 include CR, LF and tabs, so a trailing line break is ignored; bytes from 128
    // up compare as unsigned and are kept.
    if (c == ' ' || c == '-' || c == '_' || static_cast<unsigned char>(c) < 33) continue;
    // Upper-cases ASCII letters only.
    name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // These names are tested before prefix stripping, because none of them ends in a bare page
  // number.
  if (name == "UTF8") return kUtf8CodePage;
  if (name == "ISO88591" || name == "88591" || name == "LATIN1") return kWindowsAnsiCodePage;
  std::string_view number = name;
  // At most one prefix is removed: " OEM 850 " becomes "OEM850", then "850"; "OEM" alone leaves an
  // empty number and gives nothing.
  for (const std::string_view prefix : {"WINDOWS", "CP", "ANSI", "OEM", "IBM"}) {
    if (number.starts_with(prefix)) {
      number.remove_prefix(prefix.size());
      break;
    }
  }
  int page = 0;
  const char* end = number.data() + number.size();
  const auto [past, error] = std::from_chars(number.data(), end, page);
  // The rest must be all digits: "850A" stops at 'A', and "KOI8R" yields no number at all. Both
  // give nothing, as does a number that IsKnownCodePage rejects.
  if (number.empty() || error != std::errc() || past != end || !IsKnownCodePage(page)) {
    return std::nullopt;
  }
  return page;
}

Layout ReadLayout(std::string_view file, std::string_view table) {
  // Every failure after the version check goes through this, so each message starts with the
  // table's name and the same phrase.
  const auto damaged = [table](const std::string& cause) {
    return Error(ErrorKind::Danada, std::string(table) + " está dañada: " + cause + ".");
  };
  const auto count_text = [](std::size_t n) { return std::to_string(n); };

  // Checked before any byte is read, because the fixed offsets read next (up to
  // kLanguageDriverOffset) all lie inside kFileHeaderSize.
  if (file.size() < kFileHeaderSize) {
    throw damaged("el archivo mide " + count_text(file.size()) +
                  " bytes, menos que una cabecera dBase");
  }
  Layout layout;
  layout.version = static_cast<unsigned char>(file[kVersionOffset]);
  switch (layout.version) {
    case kVersionDbase3:
    case 0x83:  // dBase III with a .DBT memo
    case 0x8B:  // dBase IV with a memo
      layout.family = Family::kDbase;
      break;
    case 0x30:  // Visual FoxPro
    case 0x31:  // Visual FoxPro with autoincrement
    case 0x32:  // Visual FoxPro with varchar or varbinary
    case kVersionFoxPro2Memo:
      layout.family = Family::kFoxPro;
      break;
    case 0x04:  // dBase 7
    case 0x8C:  // dBase 7 with a memo
      layout.family = Family::kDbase7;
      break;
    default:
      throw Error(ErrorKind::Danada, std::string(table) +
                                         " no es una tabla dBase que se pueda leer (versión " +
                                         Hex(layout.version) + ").");
  }
  layout.language_driver = static_cast<unsigned char>(file[kLanguageDriverOffset]);
  layout.code_page = CodePageOf(layout.language_driver);
  // The three sizes are taken as declared; the checks below test them against the file and against
  // each other.
  layout.record_count = Little32(file, kRecordCountOffset);
  layout.header_length = Little16(file, kHeaderLengthOffset);
  layout.record_length = Little16(file, kRecordLengthOffset);

  const bool dbase7 = layout.family == Family::kDbase7;
  const std::size_t first_descriptor = dbase7 ? kDbase7FileHeaderSize : kFileHeaderSize;
  const std::size_t descriptor_size = dbase7 ? kDbase7DescriptorSize : kDescriptorSize;
  const std::size_t name_size = dbase7 ? kDbase7NameSize : kNameSize;
  const std::size_t length_offset = dbase7 ? kDbase7FieldLengthOffset : kFieldLengthOffset;
  const std::size_t decimals_offset = dbase7 ? kDbase7DecimalsOffset : kDecimalsOffset;

  // Must precede the scan: the loop reads only below header_length, so this bound keeps every
  // index inside `file`.
  if (layout.header_length > file.size()) {
    throw damaged("la cabecera declara " + count_text(layout.header_length) +
                  " bytes y el archivo mide " + count_text(file.size()));
  }
  // At least one byte past the fixed part is needed for the terminator; a dBase III header that
  // declares 32 leaves none.
  if (layout.header_length <= first_descriptor) {
    throw damaged("la cabecera declara " + count_text(layout.header_length) +
                  " bytes, demasiado pocos para la lista de campos");
  }
  // Also keeps the division that computes `room` below from dividing by zero.
  if (layout.record_length == 0) throw damaged("la cabecera declara registros de 0 bytes");

  std::size_t at = first_descriptor;
  std::size_t offset = kFirstFieldOffset;
  for (;;) {
    // Reached when no terminator appears. For Healthy with a declared length of 128, descriptors
    // sit at 32, 64 and 96, then `at` becomes 128 and this throws.
    if (at >= layout.header_length) {
      throw damaged("la lista de campos no termina dentro de la cabecera (falta el byte 0x0D)");
    }
    // The terminator is tested before the descriptor bound, so a header whose last byte is 0x0D is
    // accepted. Any bytes after it inside header_length are not examined.
    if (file[at] == kHeaderTerminator) break;
    // For Healthy with its terminator at 128 overwritten: 128 + 32 > 129.
    if (at + descriptor_size > layout.header_length) {
      throw damaged("la descripción del campo " + count_text(layout.fields.size() + 1) +
                    " se sale de la cabecera");
    }
    const std::string_view descriptor = file.substr(at, descriptor_size);
    Field field;
    field.name = FieldName(descriptor.substr(0, name_size));
    field.type = descriptor[name_size];
    field.length = Byte(descriptor, length_offset);
    field.decimals = static_cast<int>(Byte(descriptor, decimals_offset));
    field.offset = offset;
    const std::string which = "el campo " + NameText(field.name);
    if (field.length == 0) throw damaged(which + " mide 0 bytes");
    // Only binary types are held to a width; text and numeric fields may have any nonzero length.
    const std::size_t fixed = FixedLength(field.type, layout);
    if (fixed != 0 && field.length != fixed) {
      throw damaged(which + " de tipo " + TypeText(field.type) + " mide " +
                    count_text(field.length) + " bytes en lugar de " + count_text(fixed));
    }
    // Offsets are not read from the descriptor; fields are packed end to end in descriptor order.
    // Healthy gives PROF 1, DIA 5, NUM 7, ending at 11, its record length. With a declared length
    // of 6, DIA would end at 7 and this throws.
    offset += field.length;
    if (offset > layout.record_length) {
      throw damaged(which + " no cabe en registros de " + count_text(layout.record_length) +
                    " bytes");
    }
    layout.fields.push_back(std::move(field));
    at += descriptor_size;
  }

  // Cannot underflow, since header_length <= file.size() was checked. Counts whole records only,
  // so trailing partial bytes count for nothing: 4 bytes cut from Healthy's three 11-byte records
  // leave room for 2. Bytes beyond the declared records are accepted.
  const std::size_t room = (file.size() - layout.header_length) / layout.record_length;
  if (layout.record_count > room) {
    throw damaged("la cabecera declara " + count_text(layout.record_count) +
                  " registros y el archivo solo tiene sitio para " + count_text(room));
  }
  return layout;
}

// The string starts all NUL, so the date and record count stay zero until StampHeader, and the
// bytes after each name are the NUL padding FieldName trims. Two fields give 32 + 64 + 1 = 97
// bytes, with the terminator at 96.
std::string NewHeader(const std::vector<Field>& fields, std::size_t record_length) {
  const std::size_t header_length = NewHeaderLength(fields.size());
  std::string header(header_length, '\0');
  header[kVersionOffset] = static_cast<char>(kVersionDbase3);
  PutLittle(header, kHeaderLengthOffset, static_cast<std::uint32_t>(header_length), 2);
  PutLittle(header, kRecordLengthOffset, static_cast<std::uint32_t>(record_length), 2);
  header[kLanguageDriverOffset] = static_cast<char>(kLanguageWindowsAnsi);
  std::size_t at = kFileHeaderSize;
  for (const Field& field : fields) {
    // Overwrites name.size() bytes in place, so the header keeps its length.
    header.replace(at, field.name.size(), field.name);
    header[at + kNameSize] = field.type;
    // Length and decimals are stored as single bytes.
    header[at + kFieldLengthOffset] = static_cast<char>(field.length);
    header[at + kDecimalsOffset] = static_cast<char>(field.decimals);
    at += kDescriptorSize;
  }
  // `at` equals header_length - 1 here.
  header[at] = kHeaderTerminator;
  return header;
}

// The product is taken in 64 bits: 4294967295 records of 65535 bytes overflow 32. Healthy gives
// 129 + 3 × 11 = 162, with no end-of-file byte counted.
std::uint64_t DeclaredSize(std::string_view header) {
  return Little16(header, kHeaderLengthOffset) +
         std::uint64_t{Little32(header, kRecordCountOffset)} *
             Little16(header, kRecordLengthOffset);
}

void StampHeader(std::string& header, std::size_t record_count, int year, int month, int day) {
  // 2024 gives 124; the mask keeps one byte. Month and day are stored unchecked.
  header[kDateOffset] = static_cast<char>((year - 1900) & 0xFF);  // years since 1900
  header[kDateOffset + 1] = static_cast<char>(month);
  header[kDateOffset + 2] = static_cast<char>(day);
  PutLittle(header, kRecordCountOffset, static_cast<std::uint32_t>(record_count), 4);
}

// "AB \0" gives "AB"; a text of padding only gives "".
std::string_view TrimTrailingPadding(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return text.substr(0, end);
}

// Trimming the end first leaves an all-padding text empty before the leading scan starts.
std::string_view TrimPadding(std::string_view text) {
  text = TrimTrailingPadding(text);
  std::size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\0')) ++begin;
  return text.substr(begin);
}

// Scans [sign] digits [. digits] by hand, so a long stored decimal keeps every digit.
std::optional<std::string> PlainDecimal(std::string_view text) {
  text = TrimPadding(text);
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  const std::size_t whole_begin = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  std::string_view whole = text.substr(whole_begin, at - whole_begin);
  std::string_view fraction;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction_begin = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    fraction = text.substr(fraction_begin, at - fraction_begin);
  }
  // Falls back to a double when anything is left over or no digit was seen. "1.5E+03" stops at 'E'
  // and gives 1500. "", "-" and "." fail in ParseDouble and give nothing.
  if (at != text.size() || (whole.empty() && fraction.empty())) {
    // Not the usual digits-and-point form (an exponent, say): go through a double.
    const auto value = ParseDouble(text);
    if (!value) return std::nullopt;
    return DoubleText(*value);
  }
  // Work on the text itself so that no digit is lost to binary rounding.
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  std::string out;
  // "-0.00" loses its sign and gives "0"; "-0.5" keeps it because the fraction is not empty. ".5"
  // has an empty whole part and gives "0.5".
  if (negative && !(AllZeroDigits(whole) && fraction.empty())) out += '-';
  out += whole.empty() ? "0" : std::string(whole);
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  }
  return out;
}

std::string DoubleText(double value) {
  // 512 bytes holds any finite double in fixed form, which needs a little over 300 digits at most.
  // With no precision given, to_chars writes the shortest digits that read back to the same value.
  char buffer[512];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  // A negative zero prints as "-0".
  if (text == "-0") text = "0";
  return text;
}

std::optional<std::string> FixedText(double value, int decimals) {
  if (!std::isfinite(value)) return std::nullopt;
  // A whole number, the common case, has exact digits: no floating-point formatting needed.
  if (decimals >= 0 && decimals <= 255 && std::fabs(value) < 0x1p53 && value == std::trunc(value)) {
    char digits[24];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
    // -0.0 converts to 0, so it prints "0".
    std::string text(digits, end);  // -0 is 0, as below
    if (decimals > 0) {
      text += '.';
      text.append(static_cast<std::size_t>(decimals), '0');
    }
    return text;
  }
  char buffer[512];
  // Rounds to `decimals` places: 2.5 with 4 gives "2.5000". Text longer than the buffer makes
  // to_chars report an error, and the function returns nothing.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return std::nullopt;
  std::string text(buffer, result.ptr);
  // -0.001 with 2 decimals prints "-0.00" and becomes "0.00".
  if (text.front() == '-' && AllZeroDigits(text)) text.erase(0, 1);
  return text;
}

std::optional<long long> ParseInteger(std::string_view text) {
  // from_chars rejects '+', so one is stripped unless a '-' follows; "+-5" still fails, and a lone
  // "+" is kept and fails.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  long long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: " 5" and "5 " fail, and a value beyond long long gives
  // result_out_of_range.
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseDouble(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  // Accepts an exponent. "inf" and "nan" parse but are refused by isfinite, and "1e400" comes back
  // out of range.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace puentia::tables::dbf
