// File-system helpers of the table layer: an owned descriptor, advisory locks, whole-file reads
// and writes, and names matched without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace puentia::tables {

// An open file descriptor, closed on destruction (which also drops its flock).
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset();

 private:
  int fd_ = -1;
};

// Takes a non-blocking flock (exclusive or shared) on `fd`. Returns 0, or the errno of the
// failure: EWOULDBLOCK when another open file holds a lock that conflicts.
int TryLock(int fd, bool exclusive);

// Reads the whole of a regular file (the caller checks that it is one); returns the errno of a
// failure (0 on success).
int ReadWhole(int fd, std::string& out);

// Makes the file hold exactly `pieces`, one after another (not yet flushed to disk); returns the
// errno of a failure.
int WriteWhole(int fd, const std::vector<std::string_view>& pieces);

// Waits until what was written to `fd` is on disk; returns the errno of a failure.
int FlushToDisk(int fd);

// A field's type letter for messages: the letter when it is a printable ASCII character, else its
// byte value ("0xF3"), since a damaged header may hold any byte there.
std::string TypeText(char type);

// The entries of `folder` whose names equal `name` without regard to case, the exact spelling
// first and the rest in name order. Empty when there is none or the folder cannot be read.
std::vector<std::filesystem::path> MatchesIgnoringCase(const std::filesystem::path& folder,
                                                       std::string_view name);

// The names of the entries of `folder`, in no particular order; empty when it cannot be read.
std::vector<std::string> EntryNames(const std::filesystem::path& folder);

// The same choice as MatchesIgnoringCase among names already read.
std::vector<std::string> MatchesIgnoringCase(const std::vector<std::string>& names,
                                             std::string_view name);

// folder / name in the spelling that exists there (matched without regard to case), else as
// given.
std::filesystem::path ExistingSpelling(const std::filesystem::path& folder, std::string_view name);

}  // namespace puentia::tables
