// Helpers shared by the table layer's tests: temporary folders, whole files, and dBase files put
// together byte by byte for the formats this program reads but never writes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace puentia::tables::testing {

// A new empty folder under the system's temporary folder, removed with all it holds.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// Every entry below `folder`, hidden ones included, by relative path: a file's bytes, or "<dir>".
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);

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
