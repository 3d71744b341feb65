/*
 * Builds dBase files byte by byte for tests: a prefix whose size depends on the version, one
 * descriptor per field, the 0x0D terminator, optional padding, the records as given and a closing
 * 0x1A. The record count, header size and record length go into the prefix last, once the header's
 * full size is known.
 */
#include "tables/test_support.h"

#include <stdexcept>

namespace puentia::tables::testing {

namespace {

// Writes `value` into `size` bytes from `at`, least significant first, through operator[], so
// `bytes` must already be long enough; 0x0123 with size 2 gives 0x23, then 0x01.
void PutLittle(std::string& bytes, std::size_t at, std::size_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string HandMadeTable(unsigned char version, const std::vector<RawField>& fields,
                          const std::vector<std::string>& records, std::size_t extra_header) {
  const bool dbase7 = version == 0x04 || version == 0x8C;
  const bool visual_foxpro = version == 0x30 || version == 0x31;
  const std::size_t prefix = dbase7 ? 68 : 32;
  const std::size_t descriptor = dbase7 ? 48 : 32;

  std::string header(prefix, '\0');
  header[0] = static_cast<char>(version);
  header[1] = 124, header[2] = 1, header[3] = 15;
  header[29] = '\x57';
  // Starts at 1 for each record's flag byte; fields of 5 and 3 give 9.
  std::size_t record_length = 1;
  for (const RawField& field : fields) {
    std::string d(descriptor, '\0');
    d.replace(0, field.name.size(), field.name);
    const std::size_t type_at = dbase7 ? 32 : 11;
    d[type_at] = field.type;
    // In a 48-byte descriptor length and decimals follow the type byte; in a 32-byte one they come
    // four bytes later, after the displacement.
    d[type_at + 1 + (dbase7 ? 0 : 4)] = static_cast<char>(field.length);
    d[type_at + 2 + (dbase7 ? 0 : 4)] = static_cast<char>(field.decimals);
    if (!dbase7) PutLittle(d, 12, record_length, 4);  // FoxPro's displacement
    header += d;
    record_length += static_cast<std::size_t>(field.length);
  }
  header += '\x0D';
  if (visual_foxpro) header += std::string(263, '\0');
  header += std::string(extra_header, '\xEE');
  // Offset 8 gets the size including terminator, backlink and extra bytes, where records begin.
  PutLittle(header, 4, records.size(), 4);
  PutLittle(header, 8, header.size(), 2);
  PutLittle(header, 10, record_length, 2);

  std::string file = header;
  for (const std::string& record : records) {
    if (record.size() != record_length) throw std::logic_error("record of the wrong length");
    file += record;
  }
  file += '\x1A';
  return file;
}

}  // namespace puentia::tables::testing
