// The platform layer: everything the core asks of the operating system, behind one interface.
//
// Files (open, read with a ceiling, write, flush, lock), folders (list, make a private one,
// remove one), renames, and the few facts of the environment and the machine the core needs. The
// core makes no system call of its own: it goes through an Env, so that a port fills one file
// (env_posix.cpp, env_windows.cpp), a dry run works in memory (MemEnv) and a test can fail the
// N-th call of any kind (FaultyEnv, in base/testing.h). Above it, ReplacingFile replaces a whole
// file in one step.
//
// Calls report failures as a Status, not by throwing: the caller knows what it was doing and says
// so in its own message, and a commit can undo its earlier steps before it throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"

namespace puentia {

// Why a platform call failed, in terms every platform can give.
enum class Cause {
  kOk,
  kNotFound,    // no such file or folder
  kNotAFolder,  // a part of the path is not a folder
  kIsAFolder,   // a folder where a file was expected
  kNotRegular,  // a pipe, a device or a socket where a file was expected
  kDenied,      // permission denied, or a file the system will not change (immutable)
  kReadOnly,    // a read-only disk
  kNoSpace,     // the disk is full
  kQuota,       // the user's disk quota is used up
  kTooLarge,    // past the ceiling the caller gave, or past what the system allows
  kInUse,       // another program holds the file (a lock, a sharing mode)
  kExists,      // the name is taken
  kIo,          // the disk failed
  kOther,       // anything else; Status::detail has the system's own words
};

// The outcome of one platform call.
class Status {
 public:
  Status() = default;
  Status(Cause cause, std::string detail = {}) : cause_(cause), detail_(std::move(detail)) {}
  static Status Ok() { return {}; }

  bool ok() const { return cause_ == Cause::kOk; }
  Cause cause() const { return cause_; }
  const std::string& detail() const { return detail_; }

  // A short Spanish cause for the end of a message ("no queda espacio en el disco").
  std::string Text() const;
  // The kind of Error a failure of this cause makes.
  ErrorKind Kind() const;

 private:
  Cause cause_ = Cause::kOk;
  std::string detail_;
};

// "<what>: <cause>" as an Error of the cause's kind: ErrorFrom("No se pudo leer la tabla ...", s).
Error ErrorFrom(std::string_view what, const Status& status);

// An open file, closed on destruction (which also drops its lock).
class File {
 public:
  virtual ~File() = default;

  // The file's size in bytes.
  virtual Status Size(std::uint64_t& size) = 0;
  // Up to `count` bytes from `offset` into `out` (fewer at the end of the file).
  virtual Status ReadAt(std::uint64_t offset, std::size_t count, std::string& out) = 0;
  // The whole file into `out`, refusing (kTooLarge) a file of more than `ceiling` bytes, or one
  // that grows past it while it is read. Built on Size and ReadAt, the same on every system.
  Status ReadAll(std::size_t ceiling, std::string& out);
  // Makes the file hold exactly `pieces`, one after another. Not yet durable: see Flush.
  virtual Status WriteAll(const std::vector<std::string_view>& pieces) = 0;
  // Adds `bytes` at the end of the file, for a file written piece by piece. Not yet durable.
  virtual Status Append(std::string_view bytes) = 0;
  // Waits until what was written is on the disk.
  virtual Status Flush() = 0;
  // Takes a lock that no other program can share (exclusive) or only other readers can
  // (shared), without waiting: kInUse when another program holds the file in a way that
  // conflicts, whichever way of locking it used.
  virtual Status TryLock(bool exclusive) = 0;
  // Closes now, so that a late write error can be reported.
  virtual Status Close() = 0;
};

enum class OpenMode {
  kRead,       // an existing file, for reading
  kReadWrite,  // an existing file, for reading and writing
  kCreate,     // for reading and writing, created when missing, never truncated
  kCreateNew,  // a new file for writing; kExists when the name is taken
  // For adding at the end, created when missing; never through a symbolic link (kNotRegular).
  // Each Append lands whole at the end, even while other programs append to the same file.
  kAppend,
};

// What a name in a folder is.
enum class EntryType { kMissing, kFile, kFolder, kOther };

// Whether a question about a path follows a final symbolic link or asks about the link itself
// (which is then kOther).
enum class Links { kFollow, kKeep };

class Env {
 public:
  virtual ~Env() = default;

  // The system's own Env, shared by the whole program.
  static Env& Default();

  // Opens a regular file; never waits (a pipe in the file's place is refused as kNotRegular).
  virtual Status Open(const std::filesystem::path& file, OpenMode mode,
                      std::unique_ptr<File>& out) = 0;
  // Puts `from` in the place of `to` in one step, replacing any file there (same disk).
  virtual Status Replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Removes one file (not a folder).
  virtual Status Remove(const std::filesystem::path& file) = 0;
  // Makes a new folder in `parent`, readable by the user alone, named `prefix` followed by
  // characters of the system's choice.
  virtual Status MakePrivateFolder(const std::filesystem::path& parent, std::string_view prefix,
                                   std::filesystem::path& out) = 0;
  // Makes the folder `folder` in its existing parent, as everyone's folders there are made; one
  // already there is no failure (a file in its place is kExists).
  virtual Status MakeFolder(const std::filesystem::path& folder) = 0;
  // Removes a folder and everything in it.
  virtual Status RemoveFolder(const std::filesystem::path& folder) = 0;
  // The names in a folder, in no particular order: UTF-8 on Windows, the system's bytes as they
  // are elsewhere (PathOfName makes one a path again).
  virtual Status List(const std::filesystem::path& folder, std::vector<std::string>& names) = 0;
  // Waits until the folder's entries (new names, renames, removals) are on the disk.
  virtual Status FlushFolder(const std::filesystem::path& folder) = 0;
  // What `path` is, into `out`: kMissing, with Ok, only when nothing is there (no such name, or
  // a part of the path that is not a folder). Any other failure to look (a disk error, no
  // permission to search a folder) is that failure, and `out` says nothing: unknown is never
  // taken for absent.
  virtual Status TypeOf(const std::filesystem::path& path, Links links, EntryType& out) = 0;
  // Whether the program may create and rename files in `folder`; on POSIX systems a folder
  // nobody may write in is refused (kDenied) even for the superuser.
  virtual Status CanWriteIn(const std::filesystem::path& folder) = 0;
  // Whether the program may change or replace the file `file` (a final link followed): kDenied
  // when the user may not write it, or when it is marked read-only, even for the superuser or an
  // administrator (no write permission for anybody on POSIX systems; the read-only attribute on
  // Windows).
  virtual Status CanChange(const std::filesystem::path& file) = 0;
  // When the bytes of `file` last changed, in nanoseconds since 1970-01-01 UTC, on the clock of
  // the disk that holds it: the time a writer of the file left on it. A rename keeps it. A final
  // symbolic link is followed.
  virtual Status ModifiedTime(const std::filesystem::path& file, std::int64_t& out) = 0;

  // Holds the lock file `file` for as long as `out` lives: shared, beside other shared holders,
  // or exclusive, alone; without waiting (kInUse while a holder's hold conflicts). The hold goes
  // with its holder's process, however that process ends, so a killed run never leaves one
  // behind. An exclusive hold creates the file when it is missing; a shared one never creates it
  // (kNotFound). A symbolic link in the file's place is refused (kNotRegular), never followed.
  virtual Status HoldLock(const std::filesystem::path& file, bool exclusive,
                          std::unique_ptr<File>& out) = 0;
  // Lets `time` go by before it returns.
  virtual void Pause(std::chrono::milliseconds time) = 0;

  // An environment variable, when set and not empty (UTF-8 on Windows).
  virtual std::optional<std::string> Variable(const char* name) = 0;
  // A value the machine's administrator set for every user of the program, when set and not
  // empty (UTF-8): on Windows, a text value under HKEY_LOCAL_MACHINE\Software\Puentia, which the
  // installer writes; none on other systems.
  virtual std::optional<std::string> MachineSetting(const char* name) = 0;
  // The user's home folder.
  virtual std::filesystem::path HomeFolder() = 0;
  // A date: {year, month 1-12, day 1-31}.
  struct Date {
    int year = 1900;
    int month = 1;
    int day = 1;
  };
  // The date and time now, in local time, to the second.
  struct DateTime {
    Date date;
    int hour = 0;    // 0-23
    int minute = 0;  // 0-59
    int second = 0;  // 0-59 (60 for a leap second)
  };
  virtual DateTime Now() = 0;
  // Today's date in local time.
  Date Today() { return Now().date; }
  // The system's folder for temporary files (TMPDIR, else /tmp; Windows' own). Not checked.
  virtual std::filesystem::path TemporaryFolder() = 0;
};

// An Env whose files and folders live in memory: a dry run works through one and leaves nothing
// on the disk. Paths are compared as given (no case folding, no links). It starts with the
// folders of `roots` and its own TemporaryFolder(), and nothing else; the facts of the
// environment (variables, home folder, the date) come from `base`. Locks behave as the system's
// do between files opened here.
//
// It also tells what a power cut would leave: what was written but not flushed (File::Flush),
// and names made, renamed or removed in a folder not flushed since (FlushFolder), are lost by
// DropUnflushed, as LevelDB's fault-injection environment drops them.
class MemEnv final : public Env {
 public:
  explicit MemEnv(Env& base, const std::vector<std::filesystem::path>& roots = {});
  ~MemEnv() override;
  MemEnv(const MemEnv&) = delete;
  MemEnv& operator=(const MemEnv&) = delete;

  // Adds an empty folder (and the folders above it) as if it had always been on the disk.
  void AddFolder(const std::filesystem::path& folder);
  // Adds a file with `bytes` as if it had always been on the disk (and the folders above it).
  void AddFile(const std::filesystem::path& file, std::string_view bytes);
  // The simulated power cut: every file and folder goes back to what was last made durable;
  // files still open become unusable (their calls fail with kIo) and their locks go.
  void DropUnflushed();
  // Its disk's clock moves one millisecond on at every write, so that each write is later than
  // the one before. A file copied with its times kept, or written by a clock set wrong, gets
  // another time with SetModifiedTime.
  void SetModifiedTime(const std::filesystem::path& file, std::int64_t time);
  // Marks a file read-only, as the system's permissions or attributes would: CanChange and
  // opening it for writing then fail with kDenied.
  void SetReadOnly(const std::filesystem::path& file);

  Status Open(const std::filesystem::path& file, OpenMode mode,
              std::unique_ptr<File>& out) override;
  Status Replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status Remove(const std::filesystem::path& file) override;
  Status MakePrivateFolder(const std::filesystem::path& parent, std::string_view prefix,
                           std::filesystem::path& out) override;
  Status MakeFolder(const std::filesystem::path& folder) override;
  Status RemoveFolder(const std::filesystem::path& folder) override;
  Status List(const std::filesystem::path& folder, std::vector<std::string>& names) override;
  Status FlushFolder(const std::filesystem::path& folder) override;
  Status TypeOf(const std::filesystem::path& path, Links links, EntryType& out) override;
  Status CanWriteIn(const std::filesystem::path& folder) override;
  Status CanChange(const std::filesystem::path& file) override;
  Status ModifiedTime(const std::filesystem::path& file, std::int64_t& out) override;
  Status HoldLock(const std::filesystem::path& file, bool exclusive,
                  std::unique_ptr<File>& out) override;
  void Pause(std::chrono::milliseconds time) override;
  std::optional<std::string> Variable(const char* name) override;
  std::optional<std::string> MachineSetting(const char* name) override;
  std::filesystem::path HomeFolder() override;
  DateTime Now() override;
  std::filesystem::path TemporaryFolder() override;

 private:
  struct State;
  Env& base_;
  std::shared_ptr<State> state_;  // shared with the files opened here
};

// A name as Env::List gives it, as a path; and a path as such a name. A round trip keeps every
// name, on every system.
std::filesystem::path PathOfName(std::string_view name);
std::string NameOfPath(const std::filesystem::path& path);

// Makes `file`, opened with `mode`, hold exactly `bytes`, on the disk before it returns when
// `durable`, and closes it; the first failure is the one given back.
Status WriteWholeFile(Env& env, const std::filesystem::path& file, OpenMode mode,
                      std::string_view bytes, bool durable);
// A new content for `target` that takes the old one's place in one step once it is whole: a
// reader finds the old file or the new one, never half of one. It is written into a temporary file
// beside the target, named by TemporaryPrefix and made afresh for each write (two writes of the
// same target never share one), held locked while it is written; Commit flushes it, renames it
// over the target and flushes the folder. Destroyed without Commit, the temporary goes and the
// target stays as it was. The temporaries of writes that died (nobody holds them) are removed by
// the next write of the same target. The one way this program replaces a file outside the
// commit of the working tables.
class ReplacingFile {
 public:
  ReplacingFile(Env& env, std::filesystem::path target);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // Makes the temporary file; call once, before writing.
  Status Open();
  // Writes `bytes` over the start of what it holds (File::WriteAll), or after it.
  Status Write(std::string_view bytes);
  Status Append(std::string_view bytes);
  // The content on the disk and in the place of the target. Only a failure to flush the folder
  // after the rename is not given back: the new content is in place by then, and stays.
  Status Commit();

 private:
  void RemoveLeftovers();

  Env& env_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::unique_ptr<File> file_;
  bool committed_ = false;
};

// What the temporary files of writes of `target` are named from: "." + its name + ".tmp",
// followed by a number of the write's own.
std::string TemporaryPrefix(const std::filesystem::path& target);

// Puts a file holding exactly `bytes` in the place of `file` through a ReplacingFile; the new one
// is on the disk before it returns. The first failure is given back, and the old file then stays.
Status ReplaceWholeFile(Env& env, const std::filesystem::path& file, std::string_view bytes);
// The whole of `file` into `out`, as File::ReadAll with `ceiling` gives it; the file is closed
// again before it returns.
Status ReadWholeFile(Env& env, const std::filesystem::path& file, std::size_t ceiling,
                     std::string& out);

// Gives the system back the memory the C library keeps once it is freed (for later allocations,
// in one pool per thread): now, whatever it keeps, and from now on, whatever a free leaves past a
// few megabytes at the top of a pool. For a process that lives on after a large run (the
// window), so that it does not go on holding the run's peak.
void ReturnFreeMemory();

// The entries of `names` that equal `name` without regard to case, the exact spelling first and
// the rest in name order.
std::vector<std::string> MatchesIgnoringCase(const std::vector<std::string>& names,
                                             std::string_view name);

// folder / name in the spelling that exists there (matched without regard to case), else as
// given.
std::filesystem::path ExistingSpelling(Env& env, const std::filesystem::path& folder,
                                       std::string_view name);

}  // namespace puentia
