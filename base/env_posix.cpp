// The platform layer on POSIX systems (Linux first).
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "base/env.h"

namespace puentia {
namespace {

namespace fs = std::filesystem;

Status FromErrno(int error) {
  switch (error) {
    case 0:
      return Status::Ok();
    case ENOENT:
      return Cause::kNotFound;
    case ENOTDIR:
      return Cause::kNotAFolder;
    case EISDIR:
      return Cause::kIsAFolder;
    case EACCES:
    case EPERM:
      return Cause::kDenied;
    case EROFS:
      return Cause::kReadOnly;
    case ENOSPC:
      return Cause::kNoSpace;
    case EDQUOT:
      return Cause::kQuota;
    case EFBIG:
    case EOVERFLOW:
      return Status(Cause::kTooLarge, "el archivo supera el tamaño que el sistema permite");
    case EEXIST:
      return Cause::kExists;
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
      return Cause::kInUse;
    case EIO:
      return Cause::kIo;
    case ELOOP:  // a link where none may be followed
      return Cause::kNotRegular;
    default:
      return Status(Cause::kOther, std::strerror(error));
  }
}

Status LastError() {
  return FromErrno(errno);
}

// A descriptor closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// An open folder listing, closed on every way out.
struct CloseFolder {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Folder = std::unique_ptr<DIR, CloseFolder>;

Folder OpenFolder(const char* path) {
  return Folder(::opendir(path));
}

#ifdef __linux__
bool ReadSmallFile(const std::string& path, std::string& out) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  char buffer[256];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n < 0) return false;
  out.assign(buffer, static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return true;
}

// A Windows program under Wine opens files through the Wine server, which keeps them open
// without any lock that another program could see: the only sign is the open file itself. The
// server is "wineserver"; a program's own process is named after its ".exe".
bool IsWineProcess(const std::string& pid) {
  std::string name;
  if (!ReadSmallFile("/proc/" + pid + "/comm", name)) return false;
  if (name == "wineserver" || name.starts_with("wine")) return true;
  return name.size() > 4 && EqualsIgnoreCase1252(name.substr(name.size() - 4), ".exe");
}

// The files Wine processes hold open at the moment, by device and inode. Looking through the
// processes and their open files costs in proportion to them, and a commit asks about a dozen
// tables at once: the set is made once and kept for a moment (by the process that made it: a
// child starts afresh), so that one command looks once, not once per table.
// `fresh` looks again whatever was kept.
std::set<std::pair<dev_t, ino_t>> FilesHeldByWine(bool fresh) {
  static std::mutex mutex;
  static std::set<std::pair<dev_t, ino_t>> held;
  static std::chrono::steady_clock::time_point taken;
  static pid_t taken_by = 0;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto now = std::chrono::steady_clock::now();
  if (!fresh && taken_by == ::getpid() && now - taken < std::chrono::milliseconds(250)) {
    return held;
  }
  held.clear();
  if (const Folder proc = OpenFolder("/proc")) {
    const std::string own = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc.get())) {
      const std::string pid = entry->d_name;
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (pid == own || !IsWineProcess(pid)) continue;
      const std::string fds = "/proc/" + pid + "/fd";
      const Folder list = OpenFolder(fds.c_str());
      if (!list) continue;
      while (const dirent* fd = ::readdir(list.get())) {
        struct stat info {};
        if (fd->d_name[0] == '.') continue;
        if (::stat((fds + "/" + fd->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
          held.emplace(info.st_dev, info.st_ino);
        }
      }
    }
  }
  taken = std::chrono::steady_clock::now();
  taken_by = ::getpid();
  return held;
}

bool HeldByWine(dev_t device, ino_t inode) {
  if (!FilesHeldByWine(false).contains({device, inode})) return false;
  // A file in the kept set may have been closed and removed since, and its inode number given to
  // a file made after the look (a new table): a hit is only believed once looked at afresh.
  return FilesHeldByWine(true).contains({device, inode});
}
#endif

// Whether another program holds a lock on `fd`'s file that conflicts with a lock of ours, in
// any of the ways a program may lock: flock, a POSIX record lock on any range, or a Wine program
// holding the file open. `exclusive` asks about a lock no one may share.
Status ConflictingHolder(int fd, bool exclusive) {
  // Record locks (fcntl) and whole-file locks (flock) are separate on Linux: a holder of either
  // kind is another program at work on the file. An open-file-description lock conflicts with
  // every other holder, our own process's classic record locks included.
#ifdef F_OFD_GETLK
  struct flock probe {};
  probe.l_type = exclusive ? F_WRLCK : F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // to the end of any file, however far it grows
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return Cause::kInUse;
#else
  struct flock probe {};
  probe.l_type = exclusive ? F_WRLCK : F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return Cause::kInUse;
#endif
#ifdef __linux__
  if (exclusive) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && HeldByWine(info.st_dev, info.st_ino)) return Cause::kInUse;
  }
#endif
  return Status::Ok();
}

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  void Adopt(int fd) { fd_.Reset(fd); }

  Status Size(std::uint64_t& size) override {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return LastError();
    size = static_cast<std::uint64_t>(info.st_size);
    return Status::Ok();
  }

  Status ReadAt(std::uint64_t offset, std::size_t count, std::string& out) override {
    out.assign(count, '\0');
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n =
          ::pread(fd_.get(), out.data() + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      if (n == 0) break;  // the end of the file
      done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return Status::Ok();
  }

  Status Append(std::string_view bytes) override {
    if (::lseek(fd_.get(), 0, SEEK_END) < 0) return LastError();
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Status::Ok();
  }

  Status WriteAll(const std::vector<std::string_view>& pieces) override {
    std::vector<iovec> left;  // what is still to write, in order
    for (const std::string_view piece : pieces) {
      if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    std::size_t offset = 0;
    std::size_t first = 0;  // the first piece not wholly written
    while (first < left.size()) {
      const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
      const ssize_t n =
          ::pwritev(fd_.get(), left.data() + first, count, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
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
    if (::ftruncate(fd_.get(), static_cast<off_t>(offset)) != 0) return LastError();
    return Status::Ok();
  }

  Status Flush() override {
    while (::fsync(fd_.get()) != 0) {
      if (errno != EINTR) return LastError();
    }
    return Status::Ok();
  }

  Status TryLock(bool exclusive) override {
    while (::flock(fd_.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      if (errno != EINTR) return LastError();
    }
    if (Status s = ConflictingHolder(fd_.get(), exclusive); !s.ok()) {
      ::flock(fd_.get(), LOCK_UN);
      return s;
    }
    return Status::Ok();
  }

  Status Close() override {
    if (!fd_.valid()) return Status::Ok();
    if (::close(fd_.Release()) != 0 && errno != EINTR) return LastError();
    return Status::Ok();
  }

 private:
  Descriptor fd_;
};

class PosixEnv final : public Env {
 public:
  Status Open(const fs::path& file, OpenMode mode, std::unique_ptr<File>& out) override {
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_RDWR | O_CREAT;
        break;
      case OpenMode::kCreateNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
      case OpenMode::kAppend:
        // O_APPEND makes each write land whole at the end, whoever else appends; O_NOFOLLOW
        // keeps a link in the file's place from sending the bytes elsewhere.
        flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
        break;
    }
    // Made before the file, so that running out of memory cannot leave a new file nobody holds.
    auto opened = std::make_unique<PosixFile>(-1);
    // 0666 lets the umask decide, as for any file the user creates.
    Descriptor fd(::open(file.c_str(), flags, 0666));
    if (!fd.valid()) return LastError();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
      const Status failed = LastError();
      // A file this call made must not outlive its failure: nobody would know to remove it.
      if (mode == OpenMode::kCreateNew) ::unlink(file.c_str());
      return failed;
    }
    if (S_ISDIR(info.st_mode)) return Cause::kIsAFolder;
    if (!S_ISREG(info.st_mode)) return Cause::kNotRegular;
    // Reads and writes of a regular file block as usual; only the opening had to not wait.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    opened->Adopt(fd.Release());
    out = std::move(opened);
    return Status::Ok();
  }

  Status Replace(const fs::path& from, const fs::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    return Status::Ok();
  }

  Status Remove(const fs::path& file) override {
    if (::unlink(file.c_str()) != 0) return LastError();
    return Status::Ok();
  }

  Status MakePrivateFolder(const fs::path& parent, std::string_view prefix,
                           fs::path& out) override {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return LastError();
    try {
      out = pattern;
    } catch (...) {
      ::rmdir(pattern.c_str());  // nobody else knows of it
      throw;
    }
    return Status::Ok();
  }

  Status MakeFolder(const fs::path& folder) override {
    if (::mkdir(folder.c_str(), 0777) == 0) return Status::Ok();
    if (errno != EEXIST) return LastError();
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Status::Ok();
    return Cause::kExists;
  }

  Status RemoveFolder(const fs::path& folder) override {
    // nftw rather than std::filesystem::remove_all, whose iteration ends the program when memory
    // runs out inside it.
    const auto remove_one = [](const char* path, const struct stat*, int, FTW*) {
      return ::remove(path) == 0 || errno == ENOENT ? 0 : -1;
    };
    if (::nftw(folder.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS) != 0) {
      return errno == ENOENT ? Status::Ok() : LastError();
    }
    return Status::Ok();
  }

  Status List(const fs::path& folder, std::vector<std::string>& names) override {
    names.clear();
    const Folder dir = OpenFolder(folder.c_str());
    if (!dir) return LastError();
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    return FromErrno(errno);
  }

  Status FlushFolder(const fs::path& folder) override {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return LastError();
    while (::fsync(fd.get()) != 0) {
      if (errno != EINTR) return LastError();
    }
    return Status::Ok();
  }

  Status TypeOf(const fs::path& path, Links links, EntryType& out) override {
    struct stat info {};
    const int result =
        links == Links::kFollow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return LastError();
      out = EntryType::kMissing;
    } else if (S_ISREG(info.st_mode)) {
      out = EntryType::kFile;
    } else if (S_ISDIR(info.st_mode)) {
      out = EntryType::kFolder;
    } else {
      out = EntryType::kOther;
    }
    return Status::Ok();
  }

  Status CanWriteIn(const fs::path& folder) override {
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return LastError();
    return WritableByAnybody(folder);
  }

  Status CanChange(const fs::path& file) override {
    if (Status s = WritableByAnybody(file); !s.ok()) return s;
    if (::access(file.c_str(), W_OK) != 0) return LastError();
    return Status::Ok();
  }

  // The superuser may write anything, which access() says; a file or folder that nobody may
  // write is still one its owner meant to keep as it is, and is not changed.
  Status WritableByAnybody(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return LastError();
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Cause::kDenied;
    return Status::Ok();
  }

  Status ModifiedTime(const fs::path& file, std::int64_t& out) override {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return LastError();
    out = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return Status::Ok();
  }

  Status HoldLock(const fs::path& file, bool exclusive, std::unique_ptr<File>& out) override {
    const int flags =
        O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | (exclusive ? O_RDWR | O_CREAT : O_RDONLY);
    auto held = std::make_unique<PosixFile>(-1);
    Descriptor fd(::open(file.c_str(), flags, 0666));
    if (!fd.valid()) return LastError();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return LastError();
    if (S_ISDIR(info.st_mode)) return Cause::kIsAFolder;
    if (!S_ISREG(info.st_mode)) return Cause::kNotRegular;
    held->Adopt(fd.Release());
    // flock, and no other holder of any kind: a Windows run under Wine locks the same file too.
    if (Status s = held->TryLock(exclusive); !s.ok()) return s;
    out = std::move(held);
    return Status::Ok();
  }

  void Pause(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }

  std::optional<std::string> Variable(const char* name) override {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  }

  std::optional<std::string> MachineSetting(const char*) override { return std::nullopt; }

  fs::path HomeFolder() override {
    if (auto home = Variable("HOME")) return *home;
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
      return user->pw_dir;
    }
    return "/";
  }

  DateTime Now() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
            local.tm_hour,
            local.tm_min,
            local.tm_sec};
  }

  fs::path TemporaryFolder() override {
    if (auto folder = Variable("TMPDIR")) return *folder;
    return "/tmp";
  }
};

}  // namespace

Env& Env::Default() {
  static PosixEnv env;
  return env;
}

void ReturnFreeMemory() {
#ifdef __GLIBC__
  // Without a threshold of its own, glibc raises it with each large block freed, up to 64 MiB,
  // and malloc_trim does not shrink the top of a thread's pool.
  static const int umbral = mallopt(M_TRIM_THRESHOLD, 4 << 20);
  (void)umbral;
  malloc_trim(0);
#endif
}

}  // namespace puentia
