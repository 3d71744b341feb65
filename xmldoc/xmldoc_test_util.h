// Helpers for the exchange-document tests: a temporary folder and raw file access.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace puentia::xmldoc::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& file, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& file);

// UTF-8 (code points below U+10000) as UTF-16 with a byte order mark.
std::string Utf16WithBom(std::string_view utf8, bool big_endian);

// True when xmllint reads the file as well-formed XML.
bool XmllintAccepts(const std::filesystem::path& file);

}  // namespace puentia::xmldoc::testing
