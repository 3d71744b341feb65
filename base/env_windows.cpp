// The platform layer on Windows (Win32, wide paths).
//
// Where POSIX has locks, Windows has sharing modes: a program states, when it opens a file, what
// others may do with it meanwhile, and the system refuses any opening that does not fit. So a lock
// here is the sharing mode of our own handle, and "is anyone else holding this?" is asked by
// opening the file again in a way that no other holder would allow.
#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "base/env.h"

namespace puentia {

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

namespace {

namespace fs = std::filesystem;

// The system's own words for an error, for the causes the program has no words of its own for.
std::string SystemWords(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? Utf8FromWide(std::wstring_view(buffer, length)) : std::string();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "error " + std::to_string(error) + " de Windows" : text;
}

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers leave out.
constexpr DWORD kDiskQuotaExceeded = 1295;

Status FromWin32(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return Status::Ok();
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Cause::kNotFound;
    case ERROR_DIRECTORY:
      return Cause::kNotAFolder;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return Cause::kDenied;
    case ERROR_WRITE_PROTECT:
      return Cause::kReadOnly;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Cause::kNoSpace;
    case kDiskQuotaExceeded:
      return Cause::kQuota;
    case ERROR_FILE_TOO_LARGE:
      return Status(Cause::kTooLarge, "el archivo supera el tamaño que el sistema permite");
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Cause::kExists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return Cause::kInUse;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
      return Cause::kIo;
    default:
      return Status(Cause::kOther, SystemWords(error));
  }
}

Status LastError() {
  return FromWin32(::GetLastError());
}

// A handle closed on every way out.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.Release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~Handle() { Reset(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// A search of a folder, closed on every way out.
class Search {
 public:
  explicit Search(HANDLE handle) : handle_(handle) {}
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search() {
    if (valid()) ::FindClose(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Our own handles share everything, as a POSIX descriptor would: opening a file does not keep
// anyone else from it, and a held file can still be renamed aside by the commit.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Handle OpenHandle(const fs::path& file, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return Handle(::CreateFileW(file.c_str(), access, share, nullptr, disposition, flags, nullptr));
}

// Opening a folder as a file fails as "access denied"; say what it really is.
Status OpenFailure(const fs::path& file) {
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Cause::kIsAFolder;
    }
  }
  return FromWin32(error);
}

// Antivirus programs and the search indexer open new files for a moment, without sharing them:
// a rename or a removal that meets one tries again for about half a second. Replacing a file
// held that way is refused as "access denied", which is also the answer for good when a folder
// is in the way: `denial_passes` says whether it may pass.
template <typename Call>
Status Retrying(Call call, bool denial_passes = true) {
  constexpr int kAttempts = 6;
  constexpr DWORD kPauseMs = 100;
  for (int attempt = 1;; ++attempt) {
    if (call()) return Status::Ok();
    const DWORD error = ::GetLastError();
    const bool passing = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                         (error == ERROR_ACCESS_DENIED && denial_passes);
    if (!passing || attempt == kAttempts) return FromWin32(error);
    ::Sleep(kPauseMs);
  }
}

class WindowsFile final : public File {
 public:
  WindowsFile(Handle handle, fs::path path, DWORD access)
      : handle_(std::move(handle)), path_(std::move(path)), access_(access) {}

  Status Size(std::uint64_t& size) override {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(handle_.get(), &value)) return LastError();
    size = static_cast<std::uint64_t>(value.QuadPart);
    return Status::Ok();
  }

  Status ReadAt(std::uint64_t offset, std::size_t count, std::string& out) override {
    out.assign(count, '\0');
    std::size_t done = 0;
    while (done < count) {
      OVERLAPPED at{};
      const std::uint64_t position = offset + done;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      const DWORD step = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
      DWORD read = 0;
      if (!::ReadFile(handle_.get(), out.data() + done, step, &read, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        return LastError();
      }
      if (read == 0) break;  // the end of the file
      done += read;
    }
    out.resize(done);
    return Status::Ok();
  }

  Status Append(std::string_view bytes) override {
    LARGE_INTEGER none{};
    if (!::SetFilePointerEx(handle_.get(), none, nullptr, FILE_END)) return LastError();
    return WriteHere(bytes);
  }

  Status WriteAll(const std::vector<std::string_view>& pieces) override {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN)) return LastError();
    // A table comes in many small pieces: they go out gathered, a megabyte at a time.
    constexpr std::size_t kGather = 1 << 20;
    std::string gathered;
    const auto write = [this](std::string_view bytes) { return WriteHere(bytes); };
    for (const std::string_view piece : pieces) {
      if (gathered.size() + piece.size() > kGather) {
        if (Status s = write(gathered); !s.ok()) return s;
        gathered.clear();
      }
      if (piece.size() >= kGather) {
        if (Status s = write(piece); !s.ok()) return s;
      } else {
        gathered += piece;
      }
    }
    if (Status s = write(gathered); !s.ok()) return s;
    if (!::SetEndOfFile(handle_.get())) return LastError();
    return Status::Ok();
  }

  Status Flush() override {
    if ((access_ & GENERIC_WRITE) != 0) {
      if (!::FlushFileBuffers(handle_.get())) return LastError();
      return Status::Ok();
    }
    // FlushFileBuffers needs a handle that may write; what others wrote to the file reaches the
    // disk through any such handle.
    Handle writer = OpenHandle(path_, GENERIC_WRITE, kShareAll, OPEN_EXISTING);
    if (!writer.valid()) return OpenFailure(path_);
    if (!::FlushFileBuffers(writer.get())) return LastError();
    return Status::Ok();
  }

  Status TryLock(bool exclusive) override {
    if (!exclusive) {
      // A shared hold asks of the others no more than the opening did: whoever let us open the
      // file lets us read it beside them. It only gives up an exclusive hold.
      return exclusive_ ? Reopen(access_, kShareAll, false) : Status::Ok();
    }
    // Exclusive: nobody else may read or write the file while we hold it, and it must be ours to
    // rename: DELETE access fails while another program holds it without sharing deletion, so
    // that the commit refuses before it has changed anything. The rename itself needs our own
    // handle to share deletion. Write access lets Flush go through this handle; a file we may
    // not write or delete is still held, with what we may have.
    const DWORD wanted[] = {access_ | GENERIC_WRITE | DELETE, access_ | DELETE, access_};
    Status last;
    for (const DWORD access : wanted) {
      last = Reopen(access, FILE_SHARE_DELETE, true);
      if (last.cause() != Cause::kDenied) return last;
    }
    return last;
  }

  Status Close() override {
    if (!handle_.valid()) return Status::Ok();
    if (!::CloseHandle(handle_.Release())) return LastError();
    return Status::Ok();
  }

 private:
  // Writes all of `bytes` at the file pointer, in steps WriteFile can take.
  Status WriteHere(std::string_view bytes) {
    while (!bytes.empty()) {
      const DWORD step = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(handle_.get(), bytes.data(), step, &written, nullptr)) return LastError();
      bytes.remove_prefix(written);
    }
    return Status::Ok();
  }

  // Opens the file again with `access` and `share` in place of our handle, which must go first:
  // its own sharing would refuse the new one. On failure the old way is taken again.
  Status Reopen(DWORD access, DWORD share, bool exclusive) {
    const DWORD old_access = access_;
    const DWORD old_share = exclusive_ ? FILE_SHARE_DELETE : kShareAll;
    handle_.Reset();
    Handle reopened = OpenHandle(path_, access, share, OPEN_EXISTING);
    if (!reopened.valid()) {
      const Status failure = OpenFailure(path_);
      handle_ = OpenHandle(path_, old_access, old_share, OPEN_EXISTING);
      return failure;
    }
    handle_ = std::move(reopened);
    access_ = access;
    exclusive_ = exclusive;
    return Status::Ok();
  }

  Handle handle_;
  fs::path path_;
  DWORD access_;
  bool exclusive_ = false;
};

class WindowsEnv final : public Env {
 public:
  Status Open(const fs::path& file, OpenMode mode, std::unique_ptr<File>& out) override {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::kRead:
        break;
      case OpenMode::kReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
      case OpenMode::kCreate:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
      case OpenMode::kCreateNew:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_NEW;
        break;
      case OpenMode::kAppend:
        // Append access alone makes every write land whole at the end, whoever else appends.
        access = FILE_APPEND_DATA | SYNCHRONIZE;
        disposition = OPEN_ALWAYS;
        break;
    }
    // A link or junction in an appended file's place is opened as itself, and refused below.
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (mode == OpenMode::kAppend ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    Handle handle = OpenHandle(file, access, kShareAll, disposition, flags);
    if (!handle.valid()) return OpenFailure(file);
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) return Cause::kNotRegular;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) {
      const Status failed = LastError();
      // A file this call made must not outlive its failure: nobody would know to remove it.
      if (mode == OpenMode::kCreateNew) {
        ::CloseHandle(handle.Release());
        ::DeleteFileW(file.c_str());
      }
      return failed;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Cause::kIsAFolder;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Cause::kNotRegular;
    // Locking opens the file again by name: a name that does not hang on the current folder.
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec) absolute = file;
    out = std::make_unique<WindowsFile>(std::move(handle), std::move(absolute), access);
    return Status::Ok();
  }

  Status Replace(const fs::path& from, const fs::path& to) override {
    // MoveFileExW replaces in one step; the C library's rename refuses an existing target.
    const bool onto_folder = TypeOrOther(to, Links::kKeep) == EntryType::kFolder;
    const Status s = Retrying(
        [&] {
          return ::MoveFileExW(from.c_str(), to.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        },
        !onto_folder);
    // A folder in the way is refused as "access denied": say what it really is.
    if (onto_folder && s.cause() == Cause::kDenied) return Cause::kIsAFolder;
    return s;
  }

  Status Remove(const fs::path& file) override {
    if (TypeOrOther(file, Links::kKeep) == EntryType::kFolder) return Cause::kIsAFolder;
    return Retrying([&] { return ::DeleteFileW(file.c_str()) != 0; });
  }

  Status MakePrivateFolder(const fs::path& parent, std::string_view prefix,
                           fs::path& out) override {
    // The folder takes the permissions of its parent, as every file made in it must keep the
    // working folder's once moved there (a moved file keeps its own). Its name is what keeps it
    // apart.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    std::uint64_t seed = static_cast<std::uint64_t>(counter.QuadPart) ^
                         (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name(prefix);
      for (int i = 0; i < 6; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
      }
      const fs::path folder = parent / PathOfName(name);
      if (::CreateDirectoryW(folder.c_str(), nullptr)) {
        // Hidden, as a leading dot hides nothing here: the working folder's user sees only the
        // tables. The attribute goes along when the folder is renamed (the kept set).
        ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
        out = folder;
        return Status::Ok();
      }
      if (::GetLastError() != ERROR_ALREADY_EXISTS) return LastError();
    }
    return Cause::kExists;
  }

  Status MakeFolder(const fs::path& folder) override {
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return Status::Ok();
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return LastError();
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Status::Ok();
    }
    return Cause::kExists;
  }

  Status RemoveFolder(const fs::path& folder) override {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const Status s = LastError();
      return s.cause() == Cause::kNotFound ? Status::Ok() : s;
    }
    return RemoveTree(folder, attributes);
  }

  Status List(const fs::path& folder, std::vector<std::string>& names) override {
    names.clear();
    WIN32_FIND_DATAW entry{};
    Search search(::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0));
    if (!search.valid()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return Status::Ok();  // a drive's empty root
      if (error == ERROR_PATH_NOT_FOUND &&
          TypeOrOther(folder, Links::kFollow) == EntryType::kFile) {
        return Cause::kNotAFolder;
      }
      return FromWin32(error);
    }
    do {
      const std::wstring_view name = entry.cFileName;
      if (name != L"." && name != L"..") names.push_back(Utf8FromWide(name));
    } while (::FindNextFileW(search.get(), &entry));
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? Status::Ok() : FromWin32(error);
  }

  Status FlushFolder(const fs::path& folder) override {
    // NTFS keeps folder entries in its journal, and every rename here is made with
    // MOVEFILE_WRITE_THROUGH: there is nothing left to wait for but the folder itself.
    EntryType type = EntryType::kOther;
    if (Status s = TypeOf(folder, Links::kFollow, type); !s.ok()) return s;
    switch (type) {
      case EntryType::kFolder:
        return Status::Ok();
      case EntryType::kMissing:
        return Cause::kNotFound;
      default:
        return Cause::kNotAFolder;
    }
  }

  Status TypeOf(const fs::path& path, Links links, EntryType& out) override {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // lets a folder be opened
    if (links == Links::kKeep) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    Handle handle = OpenHandle(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, flags);
    if (!handle.valid()) {
      // A file held without any sharing still shows what it is in its folder's entry.
      const DWORD attributes = ::GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
          return FromWin32(error);
        }
        out = EntryType::kMissing;
        return Status::Ok();
      }
      out = Kind(attributes, links);
      return Status::Ok();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) return LastError();
    out = ::GetFileType(handle.get()) != FILE_TYPE_DISK ? EntryType::kOther
                                                        : Kind(info.dwFileAttributes, links);
    return Status::Ok();
  }

  Status ModifiedTime(const fs::path& file, std::int64_t& out) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return LastError();
    // Hundreds of nanoseconds since 1601-01-01, the Windows epoch, 11644473600 s before 1970's.
    constexpr std::int64_t kEpochDifference = 116444736000000000;
    const std::int64_t ticks =
        (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    out = (ticks - kEpochDifference) * 100;
    return Status::Ok();
  }

  // What `path` is, when that can be told; kOther when it cannot, for the platform's own
  // decisions that only ask whether a folder is in the way.
  EntryType TypeOrOther(const fs::path& path, Links links) {
    EntryType type = EntryType::kOther;
    if (!TypeOf(path, links, type).ok()) return EntryType::kOther;
    return type;
  }

  Status CanWriteIn(const fs::path& folder) override {
    // Opening the folder for adding and removing entries asks the system's own access check,
    // with every permission that applies to this user.
    Handle handle = OpenHandle(folder, FILE_ADD_FILE | FILE_DELETE_CHILD, kShareAll, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS);
    if (!handle.valid()) return LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) return LastError();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Cause::kNotAFolder;
    return Status::Ok();
  }

  Status CanChange(const fs::path& file) override {
    // Only the read-only attribute: an open for writing to ask the access check would fail as
    // well while another program shares the file, which the caller tells apart by locking it.
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Cause::kIsAFolder;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return Cause::kDenied;
    return Status::Ok();
  }

  Status HoldLock(const fs::path& file, bool exclusive, std::unique_ptr<File>& out) override {
    const DWORD access = exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    // A link or junction in the file's place is opened as itself, and refused below.
    Handle handle = OpenHandle(file, access, kShareAll, exclusive ? OPEN_ALWAYS : OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!handle.valid()) return OpenFailure(file);
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) return Cause::kNotRegular;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) return LastError();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Cause::kIsAFolder;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Cause::kNotRegular;
    // A lock on the file's first byte, which the system drops when the handle closes, however
    // the process ends.
    OVERLAPPED at{};
    const DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!::LockFileEx(handle.get(), how, 0, 1, 0, &at)) return LastError();
    out = std::make_unique<WindowsFile>(std::move(handle), file, access);
    return Status::Ok();
  }

  void Pause(std::chrono::milliseconds time) override { ::Sleep(static_cast<DWORD>(time.count())); }

  std::optional<std::string> Variable(const char* name) override {
    const std::wstring wide = VariableW(WideFromUtf8(name));
    if (wide.empty()) return std::nullopt;
    return Utf8FromWide(wide);
  }

  std::optional<std::string> MachineSetting(const char* name) override {
    const std::wstring value = WideFromUtf8(name);
    // A REG_EXPAND_SZ value comes back with its variables expanded.
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Puentia", value.c_str(), RRF_RT_REG_SZ,
                       nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Puentia", value.c_str(), RRF_RT_REG_SZ,
                       nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    text.resize(::wcsnlen(text.c_str(), text.size()));
    if (text.empty()) return std::nullopt;
    return Utf8FromWide(text);
  }

  fs::path HomeFolder() override {
    if (std::wstring home = VariableW(L"USERPROFILE"); !home.empty()) return home;
    const std::wstring drive = VariableW(L"HOMEDRIVE");
    const std::wstring path = VariableW(L"HOMEPATH");
    if (!drive.empty() && !path.empty()) return drive + path;
    return L"C:\\";
  }

  DateTime Now() override {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {{now.wYear, now.wMonth, now.wDay}, now.wHour, now.wMinute, now.wSecond};
  }

  fs::path TemporaryFolder() override {
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD size = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (size == 0 || size >= folder.size()) return L"C:\\Windows\\Temp";
    folder.resize(size);
    return folder;
  }

 private:
  static std::wstring VariableW(const std::wstring& name) {
    std::wstring value(64, L'\0');
    for (;;) {
      const DWORD size =
          ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (size == 0) return {};
      if (size < value.size()) {
        value.resize(size);
        return value;
      }
      value.resize(size);  // the size needed, terminator included
    }
  }

  static EntryType Kind(DWORD attributes, Links links) {
    if (links == Links::kKeep && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return EntryType::kOther;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryType::kFolder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryType::kOther;
    return EntryType::kFile;
  }

  // Removes `path` and, for a real folder, all it holds; a link or junction goes without what it
  // points to. Goes on after a failure; returns the first.
  Status RemoveTree(const fs::path& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      // A read-only file cannot be removed; the folder it is in is going anyway.
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(path.c_str(),
                             attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      }
      return Retrying([&] { return ::DeleteFileW(path.c_str()) != 0; });
    }
    Status first;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      WIN32_FIND_DATAW entry{};
      Search search(::FindFirstFileExW((path / L"*").c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0));
      if (search.valid()) {
        do {
          const std::wstring_view name = entry.cFileName;
          if (name == L"." || name == L"..") continue;
          Status s = RemoveTree(path / name, entry.dwFileAttributes);
          if (first.ok() && !s.ok()) first = std::move(s);
        } while (::FindNextFileW(search.get(), &entry));
      }
    }
    Status s = Retrying([&] { return ::RemoveDirectoryW(path.c_str()) != 0; });
    return first.ok() ? s : first;
  }
};

}  // namespace

Env& Env::Default() {
  static WindowsEnv env;
  return env;
}

void ReturnFreeMemory() {
  _heapmin();
}

}  // namespace puentia
