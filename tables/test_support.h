// Helpers of the table layer's tests: dBase files put together byte by byte for the formats this
// program reads but never writes.
#pragma once

#include <string>
#include <vector>

namespace puentia::tables::testing {

struct RawField {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

// A whole dBase file: `version` decides the layout (dBase 7 prefix and 48-byte descriptors for
// 0x04/0x8C, the 263-byte backlink for 0x30/0x31), `extra_header` bytes of 0xEE follow the
// terminator (and the backlink), each record is given in full (flag byte included), and the file
// ends with 0x1A.
std::string HandMadeTable(unsigned char version, const std::vector<RawField>& fields,
                          const std::vector<std::string>& records, std::size_t extra_header = 0);

}  // namespace puentia::tables::testing
