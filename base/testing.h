// Helpers shared by the tests of every layer: temporary folders, whole files, the state of a
// folder, and the message of a failure.
#pragma once

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/env.h"

namespace puentia::testing {

// The kinds of platform call a FaultyEnv counts and can make fail.
enum class Call {
  kOpen,
  kSize,
  kReadAt,
  kWrite,
  kFlush,
  kLock,
  kClose,
  kReplace,
  kRemove,
  kMakeFolder,
  kRemoveFolder,
  kList,
  kFlushFolder,
  kCanWrite,
  kTypeOf,
  kModifiedTime,
};
inline constexpr Call kEveryCall[] = {
    Call::kOpen,        Call::kSize,       Call::kReadAt,       Call::kWrite,
    Call::kFlush,       Call::kLock,       Call::kClose,        Call::kReplace,
    Call::kRemove,      Call::kMakeFolder, Call::kRemoveFolder, Call::kList,
    Call::kFlushFolder, Call::kCanWrite,   Call::kTypeOf,       Call::kModifiedTime};
const char* CallName(Call call);

// An Env that passes every call to another and counts them, by kind and all together; it can make
// chosen calls fail, so that a test can break any step of a sequence, or any two.
class FaultyEnv final : public Env {
 public:
  explicit FaultyEnv(Env& base = Env::Default()) : base_(base) {}

  // The n-th call of `call` from now on (1 = the next one) fails with `cause`; only one call
  // fails at a time. n = 0 fails none.
  void FailNth(Call call, int n, Cause cause = Cause::kIo);
  // With FailNth, a second fault after it: the n-th call of `call` from now on fails too, with
  // kIo, so that a test can break a step and then the step that puts it right.
  void ThenFailNth(Call call, int n);
  // The n-th call of `call` from now on ends the process at once, before it is made, as a
  // machine that dies there would (for a child process of a test).
  void DieAt(Call call, int n);
  // The n-th call of any kind from now on (1 = the next one) fails with `cause`. Each call adds
  // one failure to those planned, so that FailCallAt(k) then FailCallAt(k + j) breaks a step and
  // a later one, whatever kinds of call they are; n = 0 adds none. It combines with the others.
  void FailCallAt(int n, Cause cause = Cause::kIo);
  // From the n-th call of any kind from now on (1 = the next one), every call fails with kIo, as
  // on a machine that has lost its power: with a MemEnv below and its DropUnflushed afterwards,
  // what is left is what a power cut at that call would leave. After FailCallAt(k), CutPowerAt(
  // k + j) is a failed step followed by a power cut.
  void CutPowerAt(int n);
  // Calls of every kind made so far.
  int Total() const { return total_; }
  // Calls of `call` made so far.
  int Count(Call call) const { return counts_[static_cast<int>(call)]; }
  // Whether the planned failure has happened (for FailCallAt, the first of them).
  bool Failed() const { return failed_; }
  // How many calls have failed as planned, of every schedule.
  int Failures() const { return failures_; }

  // Counts one call of `call`; false when it is the one to fail.
  bool Pass(Call call);
  Cause FailureCause() const { return cause_; }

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
  void Pause(std::chrono::milliseconds time) override { base_.Pause(time); }
  std::optional<std::string> Variable(const char* name) override { return base_.Variable(name); }
  // What the machine's administrator set, as SetMachineSetting says, else as `base` has it.
  std::optional<std::string> MachineSetting(const char* name) override;
  // Makes MachineSetting(name) give `value`, as an administrator who set it would.
  void SetMachineSetting(std::string name, std::string value) {
    machine_settings_[std::move(name)] = std::move(value);
  }
  std::filesystem::path HomeFolder() override { return base_.HomeFolder(); }
  DateTime Now() override { return base_.Now(); }
  std::filesystem::path TemporaryFolder() override { return base_.TemporaryFolder(); }

 private:
  Env& base_;
  int counts_[std::size(kEveryCall)] = {};
  Call fail_call_ = Call::kOpen;
  int fail_at_ = 0;  // the count of fail_call_ that fails; 0 for none
  Cause cause_ = Cause::kIo;
  bool failed_ = false;
  bool die_ = false;
  int total_ = 0;
  int cut_at_ = 0;  // the call from which everything fails; 0 for none
  Call then_call_ = Call::kOpen;
  int then_at_ = 0;                   // the count of then_call_ that fails too; 0 for none
  std::map<int, Cause> fail_totals_;  // the calls of any kind that fail, by their total count
  int failures_ = 0;
  std::map<std::string, std::string> machine_settings_;
};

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

// Writes `file` again with the bytes it holds, so that the system dates it now, as a program that
// stores it now would (setting the time by hand goes through clocks that differ between systems).
void WrittenNow(const std::filesystem::path& file);

// Every entry below `folder`, hidden ones included, by relative path: a file's bytes, or "<dir>";
// all but the lock file the runs take turns by, which holds nothing.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);
// The same, read through `env` (a MemEnv, say), with names joined by "/"; throws
// std::runtime_error when a listing or a file cannot be read.
std::map<std::string, std::string> Snapshot(Env& env, const std::filesystem::path& folder);

// The message of the puentia::Error that `action` throws, or "(sin error)" when it throws none.
std::string ErrorOf(const std::function<void()>& action);

// The kind of the puentia::Error that `action` throws, or nothing when it throws none.
std::optional<ErrorKind> KindOf(const std::function<void()>& action);

}  // namespace puentia::testing
