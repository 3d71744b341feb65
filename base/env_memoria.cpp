// An Env in memory, for dry runs and for tests that cut the power.
//
// The model is the one of a POSIX disk. A file is an inode that folder entries point to: an
// open file keeps its inode, so it goes on working after its name is removed or renamed. Every
// inode and every folder keeps two states, the current one and the one last made durable:
//   - a file's bytes become durable at File::Flush, all of them (they are never written back
//     on their own, as a system under memory pressure might);
//   - a folder's entries (its names and the inode each one points to) become durable at
//     FlushFolder of that folder, all of them, and at nothing else: neither a Flush of a file in
//     it nor a FlushFolder of its parent or of another folder.
// DropUnflushed puts every folder reachable from the durable tree back to its durable entries
// and every file reachable from them back to its durable bytes. Each folder is taken on its own,
// so a file moved from one folder to another with only the destination flushed is afterwards in
// both places (the same inode twice), and with only the source flushed, in neither. A folder
// made since its parent's last FlushFolder is gone; one made before it is there, with the
// entries of its own last FlushFolder (none when it was never flushed). A real disk may keep
// more than this; what is kept here is only what the Env's contract promises to keep.
//
// Folders given to the constructor, AddFolder and AddFile, and the temporary folder, are durable
// from the start. Paths are taken lexically ("a/./b/" is "a/b", "a/../b" is "b"); there are no
// links and no permissions.
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "base/env.h"

namespace puentia {

namespace fs = std::filesystem;

namespace {

struct Node {
  explicit Node(bool is_folder) : folder(is_folder) {}

  const bool folder;
  // A file's bytes now, and at its last Flush; and when they last changed, now and then.
  std::string bytes;
  std::string flushed;
  std::int64_t modified = 0;
  std::int64_t flushed_modified = 0;
  // A file marked read-only (SetReadOnly).
  bool read_only = false;
  // A file's locks, valid for the power-cut generation `lock_generation` only: a cut releases
  // every lock without visiting the inodes that only dead files still hold.
  std::uint64_t lock_generation = 0;
  int shared_locks = 0;
  bool exclusive_lock = false;
  // A folder's entries now, and at its last FlushFolder.
  std::map<std::string, std::shared_ptr<Node>> entries;
  std::map<std::string, std::shared_ptr<Node>> flushed_entries;
};

using NodePtr = std::shared_ptr<Node>;

// The parts of `path` after lexical normalisation: the root's parts ("/", or "C:" and
// "\") first, then each name. Empty for an empty path.
std::vector<std::string> PartsOf(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.lexically_normal()) {
    std::string name = NameOfPath(part);
    if (!name.empty() && name != ".") parts.push_back(std::move(name));
  }
  return parts;
}

Status NotOpenFor(const char* what) {
  return Status(Cause::kOther, std::string("el archivo no se abrió para ") + what);
}

// Everything a MemEnv holds, shared with the files it opens.
struct Disk {
  std::mutex mutex;
  // Above every root: its entries are the first parts of paths ("/", "C:", a relative path's
  // first folder). Always durable.
  NodePtr top = std::make_shared<Node>(true);
  // Counts the power cuts: a file opened before the last one is dead.
  std::uint64_t generation = 0;
  std::minstd_rand names{20240613};
  // The disk's clock: 2026-01-01 00:00:00 UTC at the start, a millisecond on at every write.
  std::int64_t clock = 1'767'225'600'000'000'000;

  std::int64_t Tick() { return clock += 1'000'000; }

  // The folder that holds `path`'s last part, and that part. kNotFound when a folder on the way
  // is missing (or `path` is empty), kNotAFolder when one is a file.
  Status Parent(const fs::path& path, Node*& folder, std::string& name) {
    const std::vector<std::string> parts = PartsOf(path);
    if (parts.empty()) return Cause::kNotFound;
    Node* at = top.get();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const auto found = at->entries.find(parts[i]);
      if (found == at->entries.end() || parts[i] == "..") return Cause::kNotFound;
      if (!found->second->folder) return Cause::kNotAFolder;
      at = found->second.get();
    }
    if (parts.back() == "..") return Cause::kNotFound;
    folder = at;
    name = parts.back();
    return Status::Ok();
  }

  // What `path` names: Ok with a null `out` when its folder exists but the name is not in it.
  Status Find(const fs::path& path, NodePtr& out) {
    Node* folder = nullptr;
    std::string name;
    if (Status s = Parent(path, folder, name); !s.ok()) return s;
    const auto found = folder->entries.find(name);
    out = found == folder->entries.end() ? nullptr : found->second;
    return Status::Ok();
  }

  // An existing folder, or kNotFound / kNotAFolder.
  Status FindFolder(const fs::path& path, Node*& out) {
    NodePtr node;
    if (Status s = Find(path, node); !s.ok()) return s;
    if (!node) return Cause::kNotFound;
    if (!node->folder) return Cause::kNotAFolder;
    out = node.get();
    return Status::Ok();
  }

  // The durable folder of the first `count` of `parts`, made with the folders above it; false
  // when a file is in the way.
  bool AddDurableFolder(const std::vector<std::string>& parts, std::size_t count, Node*& out) {
    Node* at = top.get();
    for (std::size_t i = 0; i < count; ++i) {
      NodePtr& entry = at->entries[parts[i]];
      if (!entry) entry = std::make_shared<Node>(true);
      if (!entry->folder) return false;
      at->flushed_entries[parts[i]] = entry;
      at = entry.get();
    }
    out = at;
    return true;
  }

  // The locks of `node` in this generation.
  Node& Locks(Node& node) {
    if (node.lock_generation != generation) {
      node.lock_generation = generation;
      node.shared_locks = 0;
      node.exclusive_lock = false;
    }
    return node;
  }

  // Puts `node` and all below it back to what was last made durable. A folder may be reached
  // twice, even from below itself, when moves were flushed in some folders and not in others.
  void Restore(Node& node, std::set<Node*>& done) {
    if (!done.insert(&node).second) return;
    if (!node.folder) {
      node.bytes = node.flushed;
      node.modified = node.flushed_modified;
      return;
    }
    node.entries = node.flushed_entries;
    for (auto& entry : node.entries) Restore(*entry.second, done);
  }
};

enum class Lock { kNone, kShared, kExclusive };

class MemFile final : public File {
 public:
  MemFile(std::shared_ptr<Disk> state, NodePtr node, OpenMode mode)
      : state_(std::move(state)),
        node_(std::move(node)),
        generation_(state_->generation),
        readable_(mode != OpenMode::kCreateNew && mode != OpenMode::kAppend),
        writable_(mode != OpenMode::kRead) {}

  ~MemFile() override {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    Unlock();
  }

  Status Size(std::uint64_t& size) override {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (Status s = Usable(); !s.ok()) return s;
    size = node_->bytes.size();
    return Status::Ok();
  }

  Status ReadAt(std::uint64_t offset, std::size_t count, std::string& out) override {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (Status s = Usable(); !s.ok()) return s;
    if (!readable_) return NotOpenFor("leer");
    out.clear();
    if (offset < node_->bytes.size()) {
      out = node_->bytes.substr(static_cast<std::size_t>(offset), count);
    }
    return Status::Ok();
  }

  Status WriteAll(const std::vector<std::string_view>& pieces) override {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (Status s = Usable(); !s.ok()) return s;
    if (!writable_) return NotOpenFor("escribir");
    std::string bytes;
    for (const std::string_view piece : pieces) bytes += piece;
    node_->bytes = std::move(bytes);
    node_->modified = state_->Tick();
    return Status::Ok();
  }

  Status Append(std::string_view bytes) override {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (Status s = Usable(); !s.ok()) return s;
    if (!writable_) return NotOpenFor("escribir");
    node_->bytes += bytes;
    node_->modified = state_->Tick();
    return Status::Ok();
  }

  Status Flush() override {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (Status s = Usable(); !s.ok()) return s;
    node_->flushed = node_->bytes;
    node_->flushed_modified = node_->modified;
    return Status::Ok();
  }

  Status TryLock(bool exclusive) override {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (Status s = Usable(); !s.ok()) return s;
    const Lock wanted = exclusive ? Lock::kExclusive : Lock::kShared;
    if (held_ == wanted) return Status::Ok();
    // Another file's locks: this one's own lock may be changed into the other kind.
    Node& locks = state_->Locks(*node_);
    const int others_shared = locks.shared_locks - (held_ == Lock::kShared ? 1 : 0);
    const bool other_exclusive = locks.exclusive_lock && held_ != Lock::kExclusive;
    if (other_exclusive || (exclusive && others_shared > 0)) return Cause::kInUse;
    Unlock();
    if (exclusive) {
      locks.exclusive_lock = true;
    } else {
      ++locks.shared_locks;
    }
    held_ = wanted;
    return Status::Ok();
  }

  Status Close() override {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (closed_) return Status::Ok();
    closed_ = true;
    const Status usable = Usable(/*closing=*/true);
    Unlock();
    return usable;
  }

 private:
  // A file closed, or open across a power cut, is no longer usable.
  Status Usable(bool closing = false) const {
    if (generation_ != state_->generation) return Status(Cause::kIo, "se cortó la corriente");
    if (closed_ && !closing) return Status(Cause::kOther, "el archivo está cerrado");
    return Status::Ok();
  }

  // Gives back this file's lock; a power cut has given it back already.
  void Unlock() {
    if (held_ != Lock::kNone && generation_ == state_->generation) {
      Node& locks = state_->Locks(*node_);
      if (held_ == Lock::kExclusive) {
        locks.exclusive_lock = false;
      } else {
        --locks.shared_locks;
      }
    }
    held_ = Lock::kNone;
  }

  const std::shared_ptr<Disk> state_;
  const NodePtr node_;
  const std::uint64_t generation_;
  const bool readable_;
  const bool writable_;
  Lock held_ = Lock::kNone;
  bool closed_ = false;
};

// The temporary folder of every MemEnv.
const fs::path& TemporaryPath() {
  static const fs::path path = fs::path("/memoria-temporal").make_preferred();
  return path;
}

}  // namespace

struct MemEnv::State : Disk {};

MemEnv::MemEnv(Env& base, const std::vector<fs::path>& roots)
    : base_(base), state_(std::make_shared<State>()) {
  AddFolder(TemporaryPath());
  for (const fs::path& root : roots) AddFolder(root);
}

MemEnv::~MemEnv() = default;

void MemEnv::AddFolder(const fs::path& folder) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  const std::vector<std::string> parts = PartsOf(folder);
  Node* added = nullptr;
  if (!state_->AddDurableFolder(parts, parts.size(), added)) {
    throw Error(ErrorKind::Incoherente, "No se puede añadir la carpeta " + PathText(folder) +
                                            ": hay un archivo en su ruta.");
  }
}

void MemEnv::AddFile(const fs::path& file, std::string_view bytes) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  const std::vector<std::string> parts = PartsOf(file);
  Node* folder = nullptr;
  if (parts.empty() || !state_->AddDurableFolder(parts, parts.size() - 1, folder) ||
      (folder->entries.contains(parts.back()) && folder->entries[parts.back()]->folder)) {
    throw Error(ErrorKind::Incoherente,
                "No se puede añadir el archivo " + PathText(file) + ": hay otra cosa en su lugar.");
  }
  auto node = std::make_shared<Node>(false);
  node->bytes = node->flushed = std::string(bytes);
  node->modified = node->flushed_modified = state_->Tick();
  folder->entries[parts.back()] = node;
  folder->flushed_entries[parts.back()] = node;
}

void MemEnv::DropUnflushed() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  ++state_->generation;
  std::set<Node*> done;
  state_->Restore(*state_->top, done);
}

Status MemEnv::Open(const fs::path& file, OpenMode mode, std::unique_ptr<File>& out) {
  // Made before the file, as the system's Env does, so that running out of memory cannot leave
  // a new name nobody holds.
  std::unique_ptr<MemFile> opened;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  Node* folder = nullptr;
  std::string name;
  if (Status s = state_->Parent(file, folder, name); !s.ok()) return s;
  NodePtr node;
  if (const auto found = folder->entries.find(name); found != folder->entries.end()) {
    if (mode == OpenMode::kCreateNew) return Cause::kExists;
    if (found->second->folder) return Cause::kIsAFolder;
    if (found->second->read_only && mode != OpenMode::kRead) return Cause::kDenied;
    node = found->second;
  } else {
    if (mode == OpenMode::kRead || mode == OpenMode::kReadWrite) return Cause::kNotFound;
    node = std::make_shared<Node>(false);
    node->modified = state_->Tick();
  }
  opened = std::make_unique<MemFile>(state_, node, mode);
  folder->entries.try_emplace(name, node);
  out = std::move(opened);
  return Status::Ok();
}

Status MemEnv::Replace(const fs::path& from, const fs::path& to) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  Node* from_folder = nullptr;
  std::string from_name;
  if (Status s = state_->Parent(from, from_folder, from_name); !s.ok()) return s;
  const auto moved = from_folder->entries.find(from_name);
  if (moved == from_folder->entries.end()) return Cause::kNotFound;
  Node* to_folder = nullptr;
  std::string to_name;
  if (Status s = state_->Parent(to, to_folder, to_name); !s.ok()) return s;
  const NodePtr node = moved->second;
  const auto replaced = to_folder->entries.find(to_name);
  if (replaced != to_folder->entries.end()) {
    // Two names of one inode: the system leaves both.
    if (replaced->second == node) return Status::Ok();
    if (node->folder) {
      if (!replaced->second->folder) return Cause::kNotAFolder;
      if (!replaced->second->entries.empty()) {
        return Status(Cause::kOther, "la carpeta de destino no está vacía");
      }
    } else if (replaced->second->folder) {
      return Cause::kIsAFolder;
    }
  }
  if (node->folder) {
    const std::vector<std::string> from_parts = PartsOf(from);
    const std::vector<std::string> to_parts = PartsOf(to);
    if (to_parts.size() > from_parts.size() &&
        std::equal(from_parts.begin(), from_parts.end(), to_parts.begin())) {
      return Status(Cause::kOther, "una carpeta no puede ir dentro de sí misma");
    }
  }
  from_folder->entries.erase(moved);
  to_folder->entries[to_name] = node;
  return Status::Ok();
}

Status MemEnv::Remove(const fs::path& file) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  Node* folder = nullptr;
  std::string name;
  if (Status s = state_->Parent(file, folder, name); !s.ok()) return s;
  const auto found = folder->entries.find(name);
  if (found == folder->entries.end()) return Cause::kNotFound;
  if (found->second->folder) return Cause::kIsAFolder;
  folder->entries.erase(found);
  return Status::Ok();
}

Status MemEnv::MakePrivateFolder(const fs::path& parent, std::string_view prefix, fs::path& out) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::lock_guard<std::mutex> lock(state_->mutex);
  Node* folder = nullptr;
  if (Status s = state_->FindFolder(parent, folder); !s.ok()) return s;
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) name += kLetters[letter(state_->names)];
    if (folder->entries.contains(name)) continue;
    fs::path made = parent / PathOfName(name);
    folder->entries.emplace(name, std::make_shared<Node>(true));
    out = std::move(made);
    return Status::Ok();
  }
  return Cause::kExists;
}

Status MemEnv::MakeFolder(const fs::path& folder) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  Node* parent = nullptr;
  std::string name;
  if (Status s = state_->Parent(folder, parent, name); !s.ok()) return s;
  const NodePtr& entry = parent->entries[name];
  if (!entry) {
    parent->entries[name] = std::make_shared<Node>(true);
    return Status::Ok();
  }
  return entry->folder ? Status::Ok() : Status(Cause::kExists);
}

Status MemEnv::RemoveFolder(const fs::path& folder) {
  // As on the system: a folder already gone is no failure, and a file given is removed too.
  const std::lock_guard<std::mutex> lock(state_->mutex);
  Node* parent = nullptr;
  std::string name;
  if (Status s = state_->Parent(folder, parent, name); !s.ok()) {
    return s.cause() == Cause::kNotFound ? Status::Ok() : s;
  }
  parent->entries.erase(name);
  return Status::Ok();
}

Status MemEnv::List(const fs::path& folder, std::vector<std::string>& names) {
  names.clear();
  const std::lock_guard<std::mutex> lock(state_->mutex);
  Node* node = nullptr;
  if (Status s = state_->FindFolder(folder, node); !s.ok()) return s;
  for (const auto& entry : node->entries) names.push_back(entry.first);
  return Status::Ok();
}

Status MemEnv::FlushFolder(const fs::path& folder) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  Node* node = nullptr;
  if (Status s = state_->FindFolder(folder, node); !s.ok()) return s;
  node->flushed_entries = node->entries;
  return Status::Ok();
}

Status MemEnv::TypeOf(const fs::path& path, Links, EntryType& out) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  NodePtr node;
  const Status s = state_->Find(path, node);
  if (!s.ok()) {
    if (s.cause() != Cause::kNotFound && s.cause() != Cause::kNotAFolder) return s;
    out = EntryType::kMissing;
  } else if (!node) {
    out = EntryType::kMissing;
  } else {
    out = node->folder ? EntryType::kFolder : EntryType::kFile;
  }
  return Status::Ok();
}

Status MemEnv::ModifiedTime(const fs::path& file, std::int64_t& out) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  NodePtr node;
  if (Status s = state_->Find(file, node); !s.ok()) return s;
  if (!node) return Cause::kNotFound;
  if (node->folder) return Cause::kIsAFolder;
  out = node->modified;
  return Status::Ok();
}

void MemEnv::SetModifiedTime(const fs::path& file, std::int64_t time) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  NodePtr node;
  if (!state_->Find(file, node).ok() || !node || node->folder) {
    throw Error(ErrorKind::NoExiste, "No existe el archivo " + PathText(file) + ".");
  }
  node->modified = time;
}

Status MemEnv::CanWriteIn(const fs::path& folder) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  Node* node = nullptr;
  return state_->FindFolder(folder, node);
}

Status MemEnv::CanChange(const fs::path& file) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  NodePtr node;
  if (Status s = state_->Find(file, node); !s.ok()) return s;
  if (!node) return Cause::kNotFound;
  if (node->folder) return Cause::kIsAFolder;
  return node->read_only ? Status(Cause::kDenied) : Status::Ok();
}

void MemEnv::SetReadOnly(const fs::path& file) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  NodePtr node;
  if (!state_->Find(file, node).ok() || !node || node->folder) {
    throw Error(ErrorKind::NoExiste, "No existe el archivo " + PathText(file) + ".");
  }
  node->read_only = true;
}

Status MemEnv::HoldLock(const fs::path& file, bool exclusive, std::unique_ptr<File>& out) {
  std::unique_ptr<File> opened;
  if (Status s = Open(file, exclusive ? OpenMode::kCreate : OpenMode::kRead, opened); !s.ok()) {
    return s;
  }
  if (Status s = opened->TryLock(exclusive); !s.ok()) return s;
  out = std::move(opened);
  return Status::Ok();
}

void MemEnv::Pause(std::chrono::milliseconds time) {
  base_.Pause(time);
}

std::optional<std::string> MemEnv::Variable(const char* name) {
  return base_.Variable(name);
}

std::optional<std::string> MemEnv::MachineSetting(const char* name) {
  return base_.MachineSetting(name);
}

fs::path MemEnv::HomeFolder() {
  return base_.HomeFolder();
}

Env::DateTime MemEnv::Now() {
  return base_.Now();
}

fs::path MemEnv::TemporaryFolder() {
  return TemporaryPath();
}

}  // namespace puentia
