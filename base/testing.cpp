/*
 * Implements the test helpers: temporary folders, whole-file reads and writes through
 * Env::Default, folder snapshots, the message or kind of a thrown puentia::Error, and FaultyEnv,
 * which wraps another Env. Every FaultyEnv call, and every call on a file it hands out, first goes
 * through Pass. Pass counts the call by kind and in total, then checks the armed schedules to
 * decide whether it fails. A failed call returns the cause Pass left in cause_ and never reaches
 * the wrapped Env. Schedules count from the moment they are armed, so a test arms them just before
 * the steps it means to break.
 */
#include "base/testing.h"

#include <cstdlib>

#include <cstdint>
#include <stdexcept>

#include "base/base.h"

namespace puentia::testing {

namespace fs = std::filesystem;

// The folder is made through Env::Default under the system temporary folder; if that fails the
// constructor throws, so no TempFolder exists to be destroyed.
TempFolder::TempFolder() {
  if (!Env::Default().MakePrivateFolder(fs::temp_directory_path(), "puentia-test-", path_).ok()) {
    throw std::runtime_error("cannot create a folder in " + fs::temp_directory_path().string());
  }
}

TempFolder::~TempFolder() {
  // The Status is dropped: a destructor that threw while another exception unwinds would end the
  // program.
  Env::Default().RemoveFolder(path_);
}

std::string ReadBytes(const fs::path& file) {
  std::string bytes;
  // A failed Status becomes std::runtime_error carrying the path and the Status text, so a test
  // needs no checks of its own.
  const Status s = ReadWholeFile(Env::Default(), file, SIZE_MAX, bytes);
  if (!s.ok()) throw std::runtime_error("cannot read " + file.string() + ": " + s.Text());
  return bytes;
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
  // A new file rather than a truncated one: ext4 flushes a truncated file to disk on close,
  // which makes tests that rewrite a file a thousand times crawl. A folder in the way stays, so
  // that writing over it fails.
  Env& env = Env::Default();
  EntryType type = EntryType::kMissing;
  // Removal happens only when TypeOf succeeds and finds something other than a folder; a missing
  // path, or a failure to look, goes straight to the write.
  if (env.TypeOf(file, Links::kKeep, type).ok() && type != EntryType::kFolder) env.Remove(file);
  const Status s = WriteWholeFile(env, file, OpenMode::kCreateNew, bytes, /*durable=*/false);
  if (!s.ok()) throw std::runtime_error("cannot write " + file.string() + ": " + s.Text());
}

void WrittenNow(const fs::path& file) {
  // The whole file is read before WriteBytes removes it, and the same bytes are written back as a
  // new file.
  WriteBytes(file, ReadBytes(file));
}

// The empty file the runs take turns by (tables::kArchivoTurno): made by the first run that
// changes a folder and left for good, it holds nothing a run changes.
constexpr std::string_view kTurno = ".puentia.turno";

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  // This walks with std::filesystem directly rather than through an Env, so keys use the system's
  // separator; is_directory follows links.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    // The turn file is skipped by its file name at any depth, not only at the top.
    if (entry.path().filename() == fs::path(kTurno)) continue;
    entries[name] = entry.is_directory() ? "<dir>" : ReadBytes(entry.path());
  }
  return entries;
}

namespace {

// Recursion builds each key from its parents' prefix: a folder "sub" holding "a.txt" gives "sub" →
// "<dir>" and then "sub/a.txt" → its bytes. Anything TypeOf does not report as a folder is read as
// a file.
void AddEntries(Env& env, const fs::path& folder, const std::string& prefix,
                std::map<std::string, std::string>& entries) {
  std::vector<std::string> names;
  if (const Status s = env.List(folder, names); !s.ok()) {
    throw std::runtime_error("cannot list " + folder.string() + ": " + s.Text());
  }
  for (const std::string& name : names) {
    if (name == kTurno) continue;
    const fs::path path = folder / PathOfName(name);
    EntryType type = EntryType::kMissing;
    if (const Status s = env.TypeOf(path, Links::kKeep, type); !s.ok()) {
      throw std::runtime_error("cannot look at " + path.string() + ": " + s.Text());
    }
    if (type == EntryType::kFolder) {
      entries[prefix + name] = "<dir>";
      AddEntries(env, path, prefix + name + "/", entries);
    } else {
      std::string bytes;
      if (const Status s = ReadWholeFile(env, path, SIZE_MAX, bytes); !s.ok()) {
        throw std::runtime_error("cannot read " + path.string() + ": " + s.Text());
      }
      entries[prefix + name] = bytes;
    }
  }
}

}  // namespace

std::map<std::string, std::string> Snapshot(Env& env, const fs::path& folder) {
  std::map<std::string, std::string> entries;
  AddEntries(env, folder, "", entries);
  return entries;
}

// Only puentia::Error is caught; any other exception passes on to the test, and no throw at all
// gives nullopt.
std::optional<ErrorKind> KindOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.kind();
  }
  return std::nullopt;
}

const char* CallName(Call call) {
  static constexpr const char* kNames[] = {
      "Open",        "Size",     "ReadAt", "Write",       "Flush",        "Lock",
      "Close",       "Replace",  "Remove", "MakeFolder",  "RemoveFolder", "List",
      "FlushFolder", "CanWrite", "TypeOf", "ModifiedTime"};
  // The cast uses the order of enum Call as the index, so each name must sit at the same place as
  // its kind in that enum.
  return kNames[static_cast<int>(call)];
}

namespace {

// A file of a FaultyEnv: every call counted, and failed when its turn comes.
class FaultyFile final : public File {
 public:
  // The FaultyEnv is held by reference, so it must outlive every file it hands out; the wrapped
  // file is owned.
  FaultyFile(FaultyEnv& env, std::unique_ptr<File> file) : env_(env), file_(std::move(file)) {}
  Status Size(std::uint64_t& size) override {
    return Pass(Call::kSize) ? file_->Size(size) : Failure();
  }
  Status ReadAt(std::uint64_t offset, std::size_t count, std::string& out) override {
    return Pass(Call::kReadAt) ? file_->ReadAt(offset, count, out) : Failure();
  }
  Status WriteAll(const std::vector<std::string_view>& pieces) override {
    return Pass(Call::kWrite) ? file_->WriteAll(pieces) : Failure();
  }
  // Append shares the kWrite count with WriteAll, so FailNth(Call::kWrite, n) counts both.
  Status Append(std::string_view bytes) override {
    return Pass(Call::kWrite) ? file_->Append(bytes) : Failure();
  }
  Status Flush() override { return Pass(Call::kFlush) ? file_->Flush() : Failure(); }
  // TryLock shares the kLock count with FaultyEnv::HoldLock.
  Status TryLock(bool exclusive) override {
    return Pass(Call::kLock) ? file_->TryLock(exclusive) : Failure();
  }
  Status Close() override {
    // A failed close still closes, as the system's does.
    const bool pass = Pass(Call::kClose);
    const Status status = file_->Close();
    return pass ? status : Failure();
  }

 private:
  bool Pass(Call call) { return env_.Pass(call); }
  // This reads the env's cause_ when the failure happens, after Pass has set it for a power cut, a
  // follow-up fault or a planned total.
  Status Failure() const { return env_.FailureCause(); }
  FaultyEnv& env_;
  std::unique_ptr<File> file_;
};

}  // namespace

void FaultyEnv::FailNth(Call call, int n, Cause cause) {
  fail_call_ = call;
  // The count starts from now: after three Opens, FailNth(Call::kOpen, 2) sets fail_at_ to 5, so
  // the fifth Open overall fails. Arming again replaces the earlier target and clears failed_ and
  // die_.
  fail_at_ = n == 0 ? 0 : Count(call) + n;
  cause_ = cause;
  failed_ = false;
  die_ = false;
}

void FaultyEnv::ThenFailNth(Call call, int n) {
  then_call_ = call;
  // This leaves failed_ alone, so Failed() reports only the first fault.
  then_at_ = n == 0 ? 0 : Count(call) + n;
}

void FaultyEnv::DieAt(Call call, int n) {
  FailNth(call, n);
  // die_ is set after FailNth, because FailNth clears it.
  die_ = true;
}

void FaultyEnv::FailCallAt(int n, Cause cause) {
  // Plans are keyed by total count, so two plans for the same call collapse into one and the later
  // cause wins; n ≤ 0 plans nothing.
  if (n > 0) fail_totals_[total_ + n] = cause;
}

void FaultyEnv::CutPowerAt(int n) {
  // A later call moves the cut rather than adding a second one.
  cut_at_ = total_ + n;
}

bool FaultyEnv::Pass(Call call) {
  // Both counters rise on every call before any schedule is checked, failed or not, so the counts
  // a test reads afterwards include the failed calls.
  const int count = ++counts_[static_cast<int>(call)];
  const bool fails = [&] {
    // The power cut is checked first and wins over every other schedule; once reached, it holds
    // for every later call, since total_ only grows.
    if (++total_ >= cut_at_ && cut_at_ != 0) {
      failed_ = true;
      cause_ = Cause::kIo;
      return true;
    }
    if (fail_at_ != 0 && call == fail_call_ && count == fail_at_) {
      // fail_at_ matches one count, so FailNth breaks a single call; with die_ set, std::_Exit
      // ends the process with status 0 before the call reaches base_, without running destructors
      // or atexit handlers.
      if (die_) std::_Exit(0);
      failed_ = true;
      return true;
    }
    if (then_at_ != 0 && call == then_call_ && count == then_at_) {
      // The follow-up fault does not set failed_, and it always uses kIo, overwriting the cause
      // FailNth chose.
      cause_ = Cause::kIo;
      return true;
    }
    // Only one branch applies to a call: if a FailNth target falls on a planned total, FailNth's
    // cause is used, and the planned entry is never matched, since total_ has moved past it.
    if (const auto planned = fail_totals_.find(total_); planned != fail_totals_.end()) {
      failed_ = true;
      cause_ = planned->second;
      return true;
    }
    return false;
  }();
  // failures_ counts failures from every schedule, the power cut included.
  if (fails) ++failures_;
  return !fails;
}

Status FaultyEnv::Open(const fs::path& file, OpenMode mode, std::unique_ptr<File>& out) {
  if (!Pass(Call::kOpen)) return cause_;
  std::unique_ptr<File> opened;
  // A failure of base_.Open is returned as it is, yet counts as a passed call; only a file that
  // opened is wrapped, so its later calls are counted too.
  if (Status s = base_.Open(file, mode, opened); !s.ok()) return s;
  out = std::make_unique<FaultyFile>(*this, std::move(opened));
  return Status::Ok();
}

Status FaultyEnv::Replace(const fs::path& from, const fs::path& to) {
  return Pass(Call::kReplace) ? base_.Replace(from, to) : Status(cause_);
}

Status FaultyEnv::Remove(const fs::path& file) {
  return Pass(Call::kRemove) ? base_.Remove(file) : Status(cause_);
}

Status FaultyEnv::MakePrivateFolder(const fs::path& parent, std::string_view prefix,
                                    fs::path& out) {
  // The Env calls check Pass in the same way, with shared kinds: kMakeFolder covers
  // MakePrivateFolder and MakeFolder, and kCanWrite covers CanWriteIn and CanChange.
  return Pass(Call::kMakeFolder) ? base_.MakePrivateFolder(parent, prefix, out) : Status(cause_);
}

std::optional<std::string> FaultyEnv::MachineSetting(const char* name) {
  // A value given with SetMachineSetting hides base_'s value for that name, and the lookup is not
  // counted by Pass.
  const auto set = machine_settings_.find(name);
  if (set != machine_settings_.end()) return set->second;
  return base_.MachineSetting(name);
}

Status FaultyEnv::MakeFolder(const fs::path& folder) {
  return Pass(Call::kMakeFolder) ? base_.MakeFolder(folder) : Status(cause_);
}

Status FaultyEnv::RemoveFolder(const fs::path& folder) {
  return Pass(Call::kRemoveFolder) ? base_.RemoveFolder(folder) : Status(cause_);
}

Status FaultyEnv::List(const fs::path& folder, std::vector<std::string>& names) {
  return Pass(Call::kList) ? base_.List(folder, names) : Status(cause_);
}

Status FaultyEnv::FlushFolder(const fs::path& folder) {
  return Pass(Call::kFlushFolder) ? base_.FlushFolder(folder) : Status(cause_);
}

Status FaultyEnv::TypeOf(const fs::path& path, Links links, EntryType& out) {
  return Pass(Call::kTypeOf) ? base_.TypeOf(path, links, out) : Status(cause_);
}

Status FaultyEnv::ModifiedTime(const fs::path& file, std::int64_t& out) {
  return Pass(Call::kModifiedTime) ? base_.ModifiedTime(file, out) : Status(cause_);
}

Status FaultyEnv::HoldLock(const fs::path& file, bool exclusive, std::unique_ptr<File>& out) {
  if (!Pass(Call::kLock)) return Status(cause_);
  std::unique_ptr<File> held;
  if (Status s = base_.HoldLock(file, exclusive, held); !s.ok()) return s;
  // The held lock comes back wrapped, so closing it is counted as kClose.
  out = std::make_unique<FaultyFile>(*this, std::move(held));
  return Status::Ok();
}

Status FaultyEnv::CanWriteIn(const fs::path& folder) {
  return Pass(Call::kCanWrite) ? base_.CanWriteIn(folder) : Status(cause_);
}

Status FaultyEnv::CanChange(const fs::path& file) {
  return Pass(Call::kCanWrite) ? base_.CanChange(file) : Status(cause_);
}

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    // Only puentia::Error is caught; what() gives the message as the Error constructor turned it
    // into a sentence.
    return e.what();
  }
  return "(sin error)";
}

}  // namespace puentia::testing
