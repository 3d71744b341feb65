#include "tables/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "base/base.h"

namespace puentia::tables {

namespace fs = std::filesystem;

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FileHandle::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int TryLock(int fd, bool exclusive) {
  const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int ReadWhole(int fd, std::string& out) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  out.assign(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;  // the file shrank under us: keep what is there
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return 0;
}

int WriteWhole(int fd, const std::vector<std::string_view>& pieces) {
  std::vector<iovec> left;  // what is still to write, in order
  for (const std::string_view piece : pieces) {
    if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  std::size_t offset = 0;
  std::size_t first = 0;  // the first piece not wholly written
  while (first < left.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    const ssize_t n = ::pwritev(fd, left.data() + first, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    offset += static_cast<std::size_t>(n);
    for (auto written = static_cast<std::size_t>(n); written > 0;) {
      iovec& piece = left[first];
      const std::size_t taken = std::min(written, piece.iov_len);
      piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
      piece.iov_len -= taken;
      written -= taken;
      if (piece.iov_len == 0) ++first;
    }
  }
  if (::ftruncate(fd, static_cast<off_t>(offset)) != 0) return errno;
  return 0;
}

int FlushToDisk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

std::string TypeText(char type) {
  const auto byte = static_cast<unsigned char>(type);
  if (byte > ' ' && byte < 0x7F) return std::string(1, type);
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

std::vector<std::string> EntryNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::vector<std::string> MatchesIgnoringCase(const std::vector<std::string>& names,
                                             std::string_view name) {
  std::vector<std::string> found;
  for (const std::string& entry : names) {
    if (EqualsIgnoreCase1252(entry, name)) found.push_back(entry);
  }
  // Directory order is arbitrary; the exact spelling wins, then a fixed order.
  std::sort(found.begin(), found.end(), [name](const std::string& a, const std::string& b) {
    const bool a_exact = a == name;
    const bool b_exact = b == name;
    if (a_exact != b_exact) return a_exact;
    return a < b;
  });
  return found;
}

std::vector<fs::path> MatchesIgnoringCase(const fs::path& folder, std::string_view name) {
  std::vector<fs::path> found;
  for (const std::string& entry : MatchesIgnoringCase(EntryNames(folder), name)) {
    found.push_back(folder / entry);
  }
  return found;
}

fs::path ExistingSpelling(const fs::path& folder, std::string_view name) {
  auto found = MatchesIgnoringCase(folder, name);
  return found.empty() ? folder / std::string(name) : found.front();
}

}  // namespace puentia::tables
