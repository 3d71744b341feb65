// Helpers shared by the tests of every layer: temporary folders, whole files, the state of a
// folder, and the message of a failure.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace puentia::testing {

// A new empty folder under the system's temporary folder, removed with all it holds.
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

// The whole file's bytes; throws std::runtime_error when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);

// Writes `bytes` as a new file in place of any file there; throws std::runtime_error on failure.
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// Every entry below `folder`, hidden ones included, by relative path: a file's bytes, or "<dir>".
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);

// The message of the puentia::Error that `action` throws, or "(sin error)" when it throws none.
std::string ErrorOf(const std::function<void()>& action);

}  // namespace puentia::testing
