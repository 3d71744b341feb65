// All-or-nothing replacement of working tables.
//
// New tables are written into a private folder inside the working folder. The commit first
// checks and holds everything it will touch, writes a journal of what it is about to do (and,
// when the run keeps what it replaces, the description of that set), then, table after table,
// moves the old table (and any stale index) aside into the private folder and the new table into
// its place. The journal's removal is the point after which the new tables stand. When any step
// before it fails, every table goes back; when the machine dies before it, the journal left
// behind tells the next run what to put back.
//
// The private folder holds a lock file for as long as its run is alive, made before anything
// else in the folder, so that another run tells a live run's folder from a dead run's leftover.
// A folder without one is being made: no recovery touches it.
//
// A run that keeps what it replaces has, once the journal is gone, a private folder holding the
// old tables and their description: it becomes the newest kept set. A run that dies before that
// leaves the folder to the next run's recovery, which finishes the move. An undo takes its kept
// set into the private folder under the same journal, so that the set is used up exactly when
// its tables stand.
#include "tables/staging.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/env.h"
#include "tables/carpeta.h"
#include "tables/conjunto.h"
#include "tables/deshacer.h"
#include "tables/registro.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalHeader = "puentia-diario 1\n";
constexpr std::size_t kMaxJournalBytes = 1 << 20;
constexpr std::size_t kMaxTableBytes = std::size_t{1} << 30;
// A private folder made while another run's recovery was removing it is left, and another made.
constexpr int kFolderAttempts = 3;

// What a working-folder entry is; a failure to look is that failure, never "missing".
Status Look(Env& env, const fs::path& path, EntryType& type) {
  type = EntryType::kMissing;
  return env.TypeOf(path, Links::kKeep, type);
}

// One thing the commit moves: a new table into the working folder (with the old one aside), a
// stale index or a dropped table aside, or a kept set an undo uses up.
struct Move {
  enum class Kind { kTable, kAside, kSet };
  Kind kind = Kind::kTable;
  std::string staged;  // the new table's name in the private folder; for kTable only
  std::string target;  // the name in the working folder
  bool had_old = false;
  // The three places, worked out before anything moves: once tables start moving, running out
  // of memory must not stop them from going back.
  fs::path new_table;  // in the private folder
  fs::path in_place;   // in the working folder
  fs::path aside;      // where the old one waits, in the private folder
  // What the old table was, for the kept set.
  std::optional<FileSum> sum;
  std::optional<std::size_t> records;
};

void Resolve(std::vector<Move>& moves, const fs::path& working, const fs::path& folder) {
  for (Move& m : moves) {
    if (m.kind == Move::Kind::kTable) m.new_table = folder / PathOfName(m.staged);
    m.in_place = working / PathOfName(m.target);
    m.aside = folder / PathOfName(m.kind == Move::Kind::kSet ? ConsumedSetName(m.target)
                                                             : SetAsideName(m.target));
  }
}

// Writes and reads the journal; the format is one line per move, fields separated by tabs.
struct JournalCodec {
  static std::string Write(const std::vector<Move>& moves) {
    std::string text(kJournalHeader);
    for (const Move& m : moves) {
      switch (m.kind) {
        case Move::Kind::kAside:
          text += "I\t" + m.target + "\n";
          break;
        case Move::Kind::kSet:
          text += "K\t" + m.target + "\n";
          break;
        case Move::Kind::kTable:
          text += "T\t" + m.staged + "\t" + m.target + "\t" + (m.had_old ? "1" : "0") + "\n";
          break;
      }
    }
    return text;
  }

  // The moves of a journal; a line cut short by a crash while it was written is dropped, as
  // nothing had moved yet then.
  static std::vector<Move> Read(std::string_view text) {
    std::vector<Move> moves;
    if (!text.starts_with(kJournalHeader)) return moves;
    text.remove_prefix(kJournalHeader.size());
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      if (end == std::string_view::npos) break;
      std::vector<std::string> fields;
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end + 1);
      for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
        fields.emplace_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
      }
      fields.emplace_back(line);
      Move m;
      if (fields.size() == 2 && fields[0] == "I") {
        m.kind = Move::Kind::kAside;
        m.target = fields[1];
        m.had_old = true;
      } else if (fields.size() == 2 && fields[0] == "K" && KeptSetNumber(fields[1])) {
        m.kind = Move::Kind::kSet;
        m.target = fields[1];
        m.had_old = true;
      } else if (fields.size() == 4 && fields[0] == "T") {
        m.staged = fields[1];
        m.target = fields[2];
        m.had_old = fields[3] == "1";
      } else {
        continue;
      }
      if (conjunto::PlainName(m.target) &&
          (m.kind != Move::Kind::kTable || conjunto::PlainName(m.staged))) {
        moves.push_back(std::move(m));
      }
    }
    return moves;
  }
};

// Puts back, from the file system's state alone, whatever `moves` had done: a new table found in
// the working folder goes back into the private folder, then whatever was set aside returns.
// A look that fails moves nothing. Goes on after a failure, so that as much as possible is back;
// returns the first failure.
Status Undo(Env& env, const fs::path& working, const std::vector<Move>& moves) {
  Status first;
  const auto keep = [&first](Status s) {
    if (first.ok() && !s.ok()) first = std::move(s);
    return s.ok();
  };
  for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
    EntryType staged = EntryType::kMissing;
    EntryType in_place = EntryType::kMissing;
    EntryType aside = EntryType::kMissing;
    if (!keep(Look(env, m->in_place, in_place)) || !keep(Look(env, m->aside, aside))) continue;
    if (m->kind == Move::Kind::kTable) {
      if (!keep(Look(env, m->new_table, staged))) continue;
      if (staged == EntryType::kMissing && in_place == EntryType::kFile) {
        // The new table has left the private folder only for its place in the working folder.
        if (!keep(env.Replace(m->in_place, m->new_table))) continue;
        in_place = EntryType::kMissing;
      }
    }
    if (m->kind == Move::Kind::kSet) {
      if (aside == EntryType::kFolder && in_place == EntryType::kMissing) {
        keep(env.Replace(m->aside, m->in_place));
      }
    } else if (aside == EntryType::kFile) {
      keep(env.Replace(m->aside, m->in_place));
    }
  }
  keep(env.FlushFolder(working));
  return first;
}

// Takes the lock file of a private folder: held by a live run when this fails with kInUse.
Status TakeAliveLock(Env& env, const fs::path& folder, OpenMode mode, std::unique_ptr<File>& out) {
  if (Status s = env.Open(folder / std::string(kArchivoVivo), mode, out); !s.ok()) return s;
  return out->TryLock(true);
}

std::string RecoveryFailed(const fs::path& working) {
  return "Una ejecución anterior se interrumpió mientras sustituía las tablas de " +
         PathText(working) +
         " y no se han podido devolver las tablas a su estado anterior; se intentará de nuevo en "
         "la próxima ejecución";
}

Error LookFailed(const fs::path& path, const Status& s) {
  return Error(s.Kind(), "No se pudo consultar " + PathText(path) +
                             " al poner en orden la carpeta de trabajo: " + s.Text() +
                             ". No se ha cambiado nada");
}

// What recovery finds in one private folder of the working folder.
enum class Found { kBeingMade, kLive, kDead };

// Whether the private folder `folder` belongs to a live run; for a dead one, `alive` holds its
// lock (so that no other run's recovery works on it at the same time).
Found Owner(Env& env, const fs::path& folder, std::unique_ptr<File>& alive) {
  const fs::path file = folder / std::string(kArchivoVivo);
  EntryType type = EntryType::kMissing;
  if (Status s = Look(env, file, type); !s.ok()) throw LookFailed(file, s);
  // Made a moment ago by a run that has not taken its lock yet, or left by one that died right
  // then, before anything else went in: either way there is nothing in it to put back.
  if (type == EntryType::kMissing) return Found::kBeingMade;
  const Status s = TakeAliveLock(env, folder, OpenMode::kReadWrite, alive);
  if (s.cause() == Cause::kInUse) return Found::kLive;
  if (s.cause() == Cause::kNotFound) return Found::kBeingMade;  // it went meanwhile
  if (!s.ok()) throw LookFailed(file, s);
  return Found::kDead;
}

// Reads the journal of `folder` into `moves`; false when there is none.
bool ReadJournal(Env& env, const fs::path& working, const fs::path& folder,
                 std::vector<Move>& moves) {
  const fs::path journal = folder / std::string(kArchivoDiario);
  EntryType type = EntryType::kMissing;
  if (Status s = Look(env, journal, type); !s.ok()) throw LookFailed(journal, s);
  if (type == EntryType::kMissing) return false;
  std::string text;
  if (Status s = ReadWholeFile(env, journal, kMaxJournalBytes, text); !s.ok()) {
    throw ErrorFrom(RecoveryFailed(working), s);
  }
  moves = JournalCodec::Read(text);
  Resolve(moves, working, folder);
  return true;
}

// Removes a file of our own, when it is there; a failure to look or to remove is given back.
Status RemoveIfThere(Env& env, const fs::path& file) {
  EntryType type = EntryType::kMissing;
  if (Status s = Look(env, file, type); !s.ok()) return s;
  return type == EntryType::kMissing ? Status::Ok() : env.Remove(file);
}

// The private folders of the working folder, and whether any kept set is left half forgotten.
struct Entries {
  std::vector<fs::path> private_folders;
  std::vector<fs::path> kept_sets;
};

Entries ListEntries(Env& env, const fs::path& working) {
  std::vector<std::string> names;
  if (Status s = env.List(working, names); !s.ok()) {
    throw Error(s.Kind(), "No se pudo leer la carpeta de trabajo " + PathText(working) +
                              " para ponerla en orden: " + s.Text() + ". No se ha cambiado nada");
  }
  Entries entries;
  for (const std::string& name : names) {
    if (!name.starts_with(kPrefijoPrivado)) continue;
    const fs::path path = working / PathOfName(name);
    EntryType type = EntryType::kMissing;
    if (Status s = Look(env, path, type); !s.ok()) throw LookFailed(path, s);
    if (type != EntryType::kFolder) continue;
    (KeptSetNumber(name) ? entries.kept_sets : entries.private_folders).push_back(path);
  }
  return entries;
}

}  // namespace

void RecoverWorkingFolder(const fs::path& working, Env& env) {
  const Entries entries = ListEntries(env, working);
  std::vector<std::pair<std::size_t, std::string>> whole;
  for (const fs::path& kept : entries.kept_sets) {
    // What is left of a set whose forgetting was cut short goes; a whole set stays.
    const fs::path description = kept / std::string(kArchivoDescripcion);
    EntryType type = EntryType::kMissing;
    if (Status s = Look(env, description, type); !s.ok()) throw LookFailed(description, s);
    if (type == EntryType::kMissing) {
      env.RemoveFolder(kept);
    } else {
      const std::string name = NameOfPath(kept.filename());
      whole.emplace_back(*KeptSetNumber(name), name);
    }
  }
  // A run that stood but could not drop the oldest set leaves one too many.
  conjunto::Trim(env, working, whole);
  for (const fs::path& folder : entries.private_folders) {
    std::unique_ptr<File> alive;
    const Found found = Owner(env, folder, alive);
    if (found == Found::kBeingMade) {
      // Without a liveness file there is no run to prove dead: the folder goes only when it holds
      // neither a journal nor a description, the only things of value a private folder has. It
      // is then empty (made by a run a moment ago, which finds it gone when it makes its liveness
      // file, and makes another), or what a removal cut short left.
      EntryType journal = EntryType::kOther;
      EntryType description = EntryType::kOther;
      if (Look(env, folder / std::string(kArchivoDiario), journal).ok() &&
          Look(env, folder / std::string(kArchivoDescripcion), description).ok() &&
          journal == EntryType::kMissing && description == EntryType::kMissing) {
        env.RemoveFolder(folder);
      }
      continue;
    }
    if (found == Found::kLive) continue;
    std::vector<Move> moves;
    if (ReadJournal(env, working, folder, moves)) {
      // Cut short before its tables stood: they go back, and the folder is a leftover. The
      // description goes before the journal, so that what a failure leaves is never taken for
      // a replacement that stood.
      Status s = Undo(env, working, moves);
      if (s.ok()) s = RemoveIfThere(env, folder / std::string(kArchivoDescripcion));
      if (s.ok()) s = env.Remove(folder / std::string(kArchivoDiario));
      if (s.ok()) s = env.FlushFolder(folder);
      if (!s.ok()) throw ErrorFrom(RecoveryFailed(working), s);
    } else {
      std::optional<conjunto::Descripcion> description;
      if (Status s = conjunto::ReadDescription(env, folder, description); !s.ok()) {
        throw LookFailed(folder / std::string(kArchivoDescripcion), s);
      }
      if (description) {
        // Its tables stood, and the run died before its old tables joined the kept sets. A
        // failure leaves the folder for the next run.
        alive->Close();
        alive.reset();
        conjunto::Promote(env, working, folder);
        continue;
      }
    }
    alive->Close();
    alive.reset();
    // A leftover that cannot be removed now is tried again next time; it harms nothing.
    env.RemoveFolder(folder);
  }
}

std::vector<std::string> ForeignEntries(const fs::path& working, Env& env) {
  std::vector<std::string> names;
  if (Status s = env.List(working, names); !s.ok()) return {};
  std::vector<std::string> foreign;
  for (const std::string& name : names) {
    if (!name.starts_with(kPrefijoPrivado)) continue;
    EntryType type = EntryType::kMissing;
    // Unknown is not foreign: only what is seen to be no folder of ours is named.
    if (!Look(env, working / PathOfName(name), type).ok()) continue;
    if (type == EntryType::kFile || type == EntryType::kOther) foreign.push_back(name);
  }
  std::sort(foreign.begin(), foreign.end());
  return foreign;
}

std::string ForeignEntriesLine(const std::vector<std::string>& names) {
  std::string line = names.size() == 1
                         ? "En la carpeta de trabajo hay una entrada con un nombre que Puentia "
                           "usa para sus carpetas y que no es una carpeta (un archivo o un "
                           "enlace); se ha dejado como estaba:"
                         : "En la carpeta de trabajo hay " + std::to_string(names.size()) +
                               " entradas con nombres que Puentia usa para sus carpetas y que no "
                               "son carpetas (archivos o enlaces); se han dejado como estaban:";
  for (std::size_t i = 0; i < names.size(); ++i) {
    line += (i == 0 ? " " : ", ") + NameText(names[i]);
  }
  return line + ".";
}

bool RecoveryPending(const fs::path& working, Env& env) {
  const Entries entries = ListEntries(env, working);
  if (entries.kept_sets.size() > kConjuntosGuardados) return true;
  for (const fs::path& kept : entries.kept_sets) {
    const fs::path description = kept / std::string(kArchivoDescripcion);
    EntryType type = EntryType::kMissing;
    if (Status s = Look(env, description, type); !s.ok()) throw LookFailed(description, s);
    if (type == EntryType::kMissing) return true;
  }
  for (const fs::path& folder : entries.private_folders) {
    std::unique_ptr<File> alive;
    if (Owner(env, folder, alive) != Found::kLive) return true;
  }
  return false;
}

std::optional<std::string> InterruptedReplacement(const fs::path& working, Env& env) {
  const Entries entries = ListEntries(env, working);
  for (const fs::path& folder : entries.private_folders) {
    std::unique_ptr<File> alive;
    const Found found = Owner(env, folder, alive);
    if (found == Found::kBeingMade) continue;
    const fs::path journal = folder / std::string(kArchivoDiario);
    EntryType type = EntryType::kMissing;
    if (Status s = Look(env, journal, type); !s.ok()) throw LookFailed(journal, s);
    if (type == EntryType::kMissing) continue;
    if (found == Found::kLive) {
      return "Otra ejecución de Puentia está sustituyendo en este momento las tablas de " +
             PathText(working) + ": vuelva a intentarlo cuando termine.";
    }
    return "Una ejecución anterior se interrumpió mientras sustituía las tablas de " +
           PathText(working) +
           ", y las tablas de la carpeta están ahora a medio cambiar. La próxima orden que cambie "
           "la carpeta (exportar, importar o deshacer) las devolverá antes a como estaban.";
  }
  return std::nullopt;
}

Status TableSum(Env& env, const fs::path& file, FileSum& out) {
  std::unique_ptr<File> opened;
  if (Status s = env.Open(file, OpenMode::kRead, opened); !s.ok()) return s;
  std::optional<std::size_t> records;
  const Status s = conjunto::SumOf(*opened, out, records);
  opened->Close();
  return s;
}

Staging::Staging(const fs::path& working_folder, Env& env) : env_(env), working_(working_folder) {
  // Inside the working folder, so that committing is a rename on one disk.
  for (int attempt = 1;; ++attempt) {
    if (Status s = env_.MakePrivateFolder(working_, kPrefijoPrivado, folder_); !s.ok()) {
      throw ErrorFrom("No se pudo crear la carpeta provisional dentro de la carpeta de trabajo " +
                          PathText(working_),
                      s);
    }
    // The destructor does not run for a constructor that throws: the folder goes here.
    try {
      Status s = TakeAliveLock(env_, folder_, OpenMode::kCreateNew, alive_);
      // Another run's recovery took it for a dead run's in the moment before the lock: that
      // run removes it, and this one makes another.
      EntryType type = EntryType::kMissing;
      if (s.ok()) s = Look(env_, folder_ / std::string(kArchivoVivo), type);
      if (s.ok() && type == EntryType::kFile) break;
      if (attempt == kFolderAttempts ||
          (!s.ok() && s.cause() != Cause::kInUse && s.cause() != Cause::kNotFound)) {
        throw ErrorFrom("No se pudo crear la carpeta provisional " + PathText(folder_),
                        s.ok() ? Status(Cause::kNotFound) : s);
      }
      alive_.reset();
    } catch (...) {
      alive_.reset();
      env_.RemoveFolder(folder_);
      throw;
    }
  }
}

Staging::~Staging() {
  if (alive_) alive_->Close();
  alive_.reset();
  // An undo that failed leaves the old tables here, with the journal: the next run puts them
  // back. Removing may run out of memory; then the next run removes the folder.
  try {
    if (!undo_pending_ && !committed_) env_.RemoveFolder(folder_);
  } catch (...) {
  }
}

Table Staging::Recreate(std::string_view table, std::span<const FieldDef> fields) {
  if (committed_) {
    throw Error(ErrorKind::Incoherente, "No se pudo volver a crear la tabla " + NameText(table) +
                                            ": las tablas ya se han confirmado");
  }
  const std::string name(table);
  if (std::find(tables_.begin(), tables_.end(), name) == tables_.end()) tables_.push_back(name);
  return Table::Create(folder_ / PathOfName(TableFileName(name)), fields, Access::Shared, env_);
}

void Staging::Restore(std::string_view table, const fs::path& file,
                      const std::optional<FileSum>& expected) {
  const std::string name(table);
  const auto refuse = [&](const Status& s) {
    return Error(s.Kind(), NingunaTablaCambiada("No se pudo copiar la tabla " + NameText(table) +
                                                " de " + PathText(file) + ": " + s.Text()));
  };
  std::string bytes;
  if (const Status s = ReadWholeFile(env_, file, kMaxTableBytes, bytes); !s.ok()) throw refuse(s);
  if (expected) {
    const FileSum sum = conjunto::SumOfBytes(bytes);
    if (sum.size != expected->size || sum.checksum != expected->checksum) {
      throw Error(ErrorKind::Danada,
                  NingunaTablaCambiada(
                      "La tabla guardada " + PathText(file) +
                      " no es la que se guardó (su tamaño o su suma de comprobación no coinciden "
                      "con los anotados): se ha cambiado o dañado desde entonces, y no se puede "
                      "devolver"));
    }
  }
  const Status s = WriteWholeFile(env_, folder_ / PathOfName(TableFileName(name)),
                                  OpenMode::kCreate, bytes, /*durable=*/false);
  if (!s.ok()) throw refuse(s);
  if (std::find(tables_.begin(), tables_.end(), name) == tables_.end()) tables_.push_back(name);
}

void Staging::Drop(std::string_view table) {
  const std::string name(table);
  if (std::find(drops_.begin(), drops_.end(), name) == drops_.end()) drops_.push_back(name);
}

void Staging::KeepReplaced(const fs::path& documento) {
  keep_for_ = documento;
  std::string nombre = NameOfPath(documento);
  for (char& c : nombre) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  origin_ = Origen{DateTimeNow(env_), std::move(nombre), {}};
  by_undo_ = false;
}

void Staging::KeepReplacedByUndo(Origen origen) {
  keep_for_ = fs::path();
  origin_ = std::move(origen);
  by_undo_ = true;
}

void Staging::Consume(const fs::path& set) {
  consumed_.push_back(set);
}

const fs::path& Staging::Folder() const {
  return folder_;
}

// What a commit works on, from its checks to its end.
struct Staging::Plan {
  std::vector<Move> moves;
  std::vector<std::unique_ptr<File>> new_tables;  // held from the checks to their flush
  std::vector<std::unique_ptr<File>> held;        // the working tables, held while they move
  std::optional<std::int64_t> in_force_from;      // when the new tables' note was written
  fs::path journal;
  fs::path description;
};

// A step between the first move and the journal's removal that failed: the move, or
// moves.size() for the steps that make the moves durable and remove the journal.
struct Staging::StepFailure {
  std::size_t move = 0;
  Status status;
};

namespace {

Error Refuse(ErrorKind kind, const std::string& what) {
  return Error(kind, NingunaTablaCambiada(what));
}

Error RefuseStatus(const std::string& what, const Status& s) {
  return Refuse(s.Kind(), what + ": " + s.Text());
}

Move Aside(const std::string& target) {
  Move m;
  m.kind = Move::Kind::kAside;
  m.target = target;
  m.had_old = true;
  return m;
}

}  // namespace

// The commit is a row of steps with one point of no return, the journal's removal, as a
// database's commit has. Before it, any failure puts every table back (or, when even that fails,
// leaves the journal for the next run); after it, the new tables stand and nothing puts an old
// one back.
//
// What reaches the disk, and why each flush is needed (an inbound run with seven tables that keeps
// what it replaces makes 15):
//   - each new table (7): a table renamed into place before its bytes are on the disk could be
//     found short or empty after a power cut, with no old one to go back to;
//   - the new tables' note of origin (1): it takes their place beside them, and later joins the
//     kept set that holds them; the times in it tie a stored timetable to its tables;
//   - the journal (1), then the private folder (1): both before the first move, so that a power
//     cut at any move leaves what the next run needs to put the tables back;
//   - the kept set's description (1), then the private folder again (1): after the journal's
//     entry is on the disk, never before it, as a folder with a description and no journal would
//     be taken for a replacement that stood;
//   - the private folder and the working folder after the moves (2): the old tables' new names
//     and the new tables' places are on the disk before the journal's removal can decide;
//   - the working folder once the set has joined the others (1), which also makes the journal's
//     removal last (see Stand).
void Staging::Commit() {
  if (committed_) return;
  Plan plan = CheckAndHold();
  FlushNewTables(plan);
  WriteOriginNote(plan);
  WriteJournal(plan);
  std::optional<StepFailure> failure;
  try {
    Step("mover");
    failure = MoveTables(plan);
    if (!failure) {
      Step("asegurar");
      failure = MakeMovesDurable(plan);
    }
    if (!failure) {
      Step("quitar-diario");
      failure = RemoveJournal(plan);
    }
  } catch (...) {
    // Out of memory in the middle: the tables go back before the failure goes on, or, when even
    // that fails, the journal stays for the next run.
    bool undone = false;
    try {
      undone = PutBack(plan).ok();
    } catch (...) {
    }
    undo_pending_ = !undone;
    throw;
  }
  plan.held.clear();
  if (failure) RollBack(plan, *failure);
  Stand();
}

void Staging::Step(std::string_view step) const {
  if (observer_) observer_(step);
}

// First make sure every replacement can happen, holding what we check, so that a refusal leaves
// the working folder exactly as it was.
Staging::Plan Staging::CheckAndHold() {
  Step("comprobar");
  if (Status s = env_.CanWriteIn(working_); !s.ok()) {
    throw RefuseStatus("No se pudo escribir en la carpeta de trabajo " + PathText(working_), s);
  }
  std::vector<std::string> names;
  if (Status s = env_.List(working_, names); !s.ok()) {
    throw RefuseStatus("No se pudo leer la carpeta de trabajo " + PathText(working_), s);
  }
  Plan plan;
  std::vector<Move>& moves = plan.moves;
  // The table's index files, stale once it is replaced or removed, go aside.
  const auto move_indexes_aside = [&](const std::string& table) {
    for (const std::string& index : MatchesIgnoringCase(names, table + ".MDX")) {
      moves.push_back(Aside(index));
    }
  };
  // Holds the working table `move.target` (a name in the working folder) until the end of the
  // commit, refusing it when another program holds it; false when there is no such table. The
  // move gets what the old table was, for the kept set.
  const auto hold = [&](const std::string& table, Move& move) {
    const fs::path target = working_ / PathOfName(move.target);
    EntryType type = EntryType::kMissing;
    if (Status s = Look(env_, target, type); !s.ok()) {
      throw RefuseStatus(
          "No se pudo consultar la tabla " + NameText(table) + " (" + PathText(target) + ")", s);
    }
    if (type == EntryType::kFolder || type == EntryType::kOther) {
      throw Refuse(ErrorKind::Incoherente,
                   PathText(target) + " no es un archivo de tabla y no se puede sustituir");
    }
    if (type != EntryType::kFile) return false;
    std::unique_ptr<File> current;
    if (Status s = env_.Open(target, OpenMode::kRead, current); !s.ok()) {
      throw RefuseStatus(
          "No se pudo abrir la tabla " + NameText(table) + " (" + PathText(target) + ")", s);
    }
    if (Status s = current->TryLock(true); !s.ok()) {
      if (s.cause() == Cause::kInUse) {
        throw Refuse(ErrorKind::EnUso, "La tabla " + NameText(table) + " (" + PathText(target) +
                                           ") está en uso por otro programa");
      }
      throw RefuseStatus(
          "No se pudo bloquear la tabla " + NameText(table) + " (" + PathText(target) + ")", s);
    }
    // A table its owner marked read-only is not replaced behind the mark (a rename would).
    if (Status s = env_.CanChange(target); !s.ok()) {
      if (s.cause() == Cause::kDenied) {
        throw Refuse(ErrorKind::Sistema, "La tabla " + NameText(table) + " (" + PathText(target) +
                                             ") es de solo lectura o no se puede escribir en ella");
      }
      throw RefuseStatus(
          "No se pudo consultar la tabla " + NameText(table) + " (" + PathText(target) + ")", s);
    }
    if (keep_for_) {
      FileSum sum;
      if (Status s = conjunto::SumOf(*current, sum, move.records); !s.ok()) {
        throw RefuseStatus(
            "No se pudo leer la tabla " + NameText(table) + " (" + PathText(target) + ")", s);
      }
      move.sum = sum;
    }
    plan.held.push_back(std::move(current));
    return true;
  };
  for (const std::string& table : tables_) {
    const std::string staged = TableFileName(table);
    std::unique_ptr<File> own;
    if (Status s = env_.Open(folder_ / staged, OpenMode::kRead, own); !s.ok()) {
      throw RefuseStatus(
          "Falta la tabla nueva " + NameText(table) + " (" + PathText(folder_ / staged) + ")", s);
    }
    if (!own->TryLock(true).ok()) {
      throw Refuse(ErrorKind::Incoherente,
                   "La tabla nueva " + NameText(table) + " sigue abierta y no se pudo guardar");
    }
    plan.new_tables.push_back(std::move(own));

    move_indexes_aside(table);
    const auto existing = MatchesIgnoringCase(names, staged);
    Move move;
    move.staged = staged;
    move.target = existing.empty() ? conjunto::UpperAscii(staged) : existing.front();
    move.had_old = hold(table, move);
    replaced_tables_ = replaced_tables_ || move.had_old;
    moves.push_back(std::move(move));
  }
  // Tables to remove go aside like a stale index, once held as a replaced table is.
  for (const std::string& table : drops_) {
    move_indexes_aside(table);
    const auto existing = MatchesIgnoringCase(names, TableFileName(table));
    Move move = existing.empty() ? Move{} : Aside(existing.front());
    if (!existing.empty() && hold(table, move)) moves.push_back(std::move(move));
  }
  for (const fs::path& set : consumed_) {
    Move move = Aside(NameOfPath(set.filename()));
    move.kind = Move::Kind::kSet;
    moves.push_back(std::move(move));
  }
  // The note of where the tables came from moves with them, the old one with the old tables.
  if (origin_) {
    Move move;
    move.staged = std::string(kArchivoOrigenNuevo);
    move.target = std::string(kArchivoOrigen);
    const fs::path target = working_ / PathOfName(move.target);
    EntryType type = EntryType::kMissing;
    if (Status s = Look(env_, target, type); !s.ok()) {
      throw RefuseStatus("No se pudo consultar " + PathText(target), s);
    }
    if (type != EntryType::kFile && type != EntryType::kMissing) {
      throw Refuse(ErrorKind::Incoherente,
                   PathText(target) + " no es un archivo y no se puede sustituir");
    }
    move.had_old = type == EntryType::kFile;
    moves.push_back(std::move(move));
  }
  return plan;
}

// A new table must be whole on disk before it replaces a working one: after a crash the
// timetabler finds either the old table or the new one, never a short file. The tables were
// written without waiting for the disk, so they go out all together here.
void Staging::FlushNewTables(Plan& plan) {
  Step("guardar-tablas");
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    if (Status s = plan.new_tables[i]->Flush(); !s.ok()) {
      throw RefuseStatus("No se pudo guardar en el disco la tabla nueva " + NameText(tables_[i]),
                         s);
    }
  }
  plan.new_tables.clear();
}

// The new tables' note is in the private folder before the journal names it, and its time is
// when they come into force, a moment before they do.
void Staging::WriteOriginNote(Plan& plan) {
  if (!origin_) return;
  Step("anotar-origen");
  const fs::path note = folder_ / std::string(kArchivoOrigenNuevo);
  std::int64_t when = 0;
  Status s = WriteWholeFile(env_, note, OpenMode::kCreateNew, origin_->Write(), /*durable=*/true);
  if (s.ok()) s = env_.ModifiedTime(note, when);
  if (!s.ok()) {
    throw RefuseStatus("No se pudo anotar el origen de las tablas nuevas en " + PathText(folder_),
                       s);
  }
  plan.in_force_from = when;
}

// The journal is on disk before the first move, so that a crash anywhere after it leaves what
// the next run needs to put the tables back; so is the description of what this run keeps, so
// that the set stands as soon as the tables do.
void Staging::WriteJournal(Plan& plan) {
  Step("escribir-diario");
  Resolve(plan.moves, working_, folder_);
  plan.journal = folder_ / std::string(kArchivoDiario);
  plan.description = folder_ / std::string(kArchivoDescripcion);
  Status s = WriteWholeFile(env_, plan.journal, OpenMode::kCreateNew,
                            JournalCodec::Write(plan.moves), /*durable=*/true);
  if (s.ok()) s = env_.FlushFolder(folder_);
  if (s.ok() && keep_for_) {
    conjunto::Descripcion set{
        DateTimeNow(env_), NameOfPath(*keep_for_), {}, plan.in_force_from, by_undo_};
    for (char& c : set.documento) {
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    for (const Move& m : plan.moves) {
      if (m.kind == Move::Kind::kTable && m.target != kArchivoOrigen) {
        set.tablas.push_back({m.target, m.had_old, m.sum, m.records});
      }
    }
    s = WriteWholeFile(env_, plan.description, OpenMode::kCreateNew, set.Write(),
                       /*durable=*/true);
    if (s.ok()) s = env_.FlushFolder(folder_);
  }
  if (!s.ok()) {
    // Nothing has moved. The description goes before the journal: a folder left with a
    // description and no journal would be taken for a replacement that stood. What cannot be
    // removed stays for the next run, which finds nothing to put back and removes the folder.
    Status gone = RemoveIfThere(env_, plan.description);
    if (gone.ok()) gone = RemoveIfThere(env_, plan.journal);
    undo_pending_ = !gone.ok();
    throw RefuseStatus("No se pudo preparar la sustitución de las tablas en " + PathText(working_),
                       s);
  }
}

// Table after table, the old one (or a stale index, a dropped table, a used-up set) aside into
// the private folder and the new one into its place; stops at the first failure.
std::optional<Staging::StepFailure> Staging::MoveTables(Plan& plan) {
  for (std::size_t i = 0; i < plan.moves.size(); ++i) {
    const Move& m = plan.moves[i];
    if (m.had_old) {
      if (Status s = env_.Replace(m.in_place, m.aside); !s.ok()) return StepFailure{i, s};
    }
    if (m.kind == Move::Kind::kTable) {
      if (Status s = env_.Replace(m.new_table, m.in_place); !s.ok()) return StepFailure{i, s};
    }
  }
  return std::nullopt;
}

// The moves reach the disk with both folders; only then may the journal's removal be the point
// after which the new tables stand. The private folder goes first: should the machine stop
// between the two, the old tables are then on the disk in the private folder whatever the
// working folder's entries say, and the journal puts them back.
std::optional<Staging::StepFailure> Staging::MakeMovesDurable(Plan& plan) {
  for (const fs::path& folder : {folder_, working_}) {
    if (Status s = env_.FlushFolder(folder); !s.ok()) return StepFailure{plan.moves.size(), s};
  }
  return std::nullopt;
}

// The point of no return.
std::optional<Staging::StepFailure> Staging::RemoveJournal(Plan& plan) {
  if (Status s = env_.Remove(plan.journal); !s.ok()) return StepFailure{plan.moves.size(), s};
  return std::nullopt;
}

// Undoes what moved and, when everything is back, forgets the description and then the journal;
// Ok when it all went.
Status Staging::PutBack(Plan& plan) {
  Step("devolver");
  Status s = Undo(env_, working_, plan.moves);
  if (s.ok()) s = RemoveIfThere(env_, plan.description);
  if (s.ok()) s = RemoveIfThere(env_, plan.journal);
  return s;
}

// A step before the point of no return failed: every table goes back, and the message says
// what failed and whether they are back, or will be with the next run.
void Staging::RollBack(Plan& plan, const StepFailure& failure) {
  const std::vector<Move>& moves = plan.moves;
  const std::size_t failed = failure.move;
  const std::string what =
      failed == moves.size()
          ? "No se pudo guardar en el disco el cambio de las tablas de " + PathText(working_)
      : moves[failed].target == kArchivoOrigen
          ? "No se pudo sustituir la nota del origen de las tablas " +
                PathText(moves[failed].in_place)
      : moves[failed].kind == Move::Kind::kTable
          ? "No se pudo sustituir la tabla " + PathText(moves[failed].in_place)
      : moves[failed].kind == Move::Kind::kSet
          ? "No se pudo apartar el juego de tablas guardado " + PathText(moves[failed].in_place)
          : "No se pudo apartar " + PathText(moves[failed].in_place);
  const Status undone = PutBack(plan);
  if (undone.ok()) {
    throw Error(failure.status.Kind(),
                NingunaTablaCambiada(what + ": " + failure.status.Text() +
                                     "; se han devuelto las tablas a su estado anterior"));
  }
  EntryType left = EntryType::kFile;
  undo_pending_ = !Look(env_, plan.journal, left).ok() || left != EntryType::kMissing;
  throw Error(
      failure.status.Kind(),
      what + ": " + failure.status.Text() +
          ". No se pudieron devolver todas las tablas a su estado anterior (" + undone.Text() +
          ")" +
          (undo_pending_ ? "; se devolverán en la próxima ejecución de Puentia sobre esta carpeta"
                         : ""));
}

// The journal is gone: the new tables stand, and so does the set of the old ones. Nothing may put
// old tables back now, where a failure half way would leave a mix with no journal to finish it.
// The journal's removal still has to reach the disk, or a power cut brings the journal back and
// the next run puts every old table back. One flush does it, and a second one only when the first
// fails:
//   - a run that keeps what it replaces: the working folder's, once the private folder has joined
//     the kept sets there (whose journals no recovery reads); failing that, the folder's own,
//     wherever it now is (the next run's recovery then finishes the set);
//   - any other run: the private folder's, before it is removed; failing that, the working
//     folder's once it is removed.
// Only when both fail is the run not a success: its tables are the new ones, and the message says
// that they are not yet sure to stay.
void Staging::Stand() {
  Step("confirmar");
  committed_ = true;
  alive_->Close();
  alive_.reset();
  // A set that cannot join the others now does with the next run's recovery; a leftover that
  // cannot be removed now goes with the next run.
  Status removal(Cause::kOther);
  if (keep_for_) {
    fs::path moved;  // where the folder is once it has joined the sets
    try {
      removal = conjunto::Promote(env_, working_, folder_, &moved);
      // Moved by another run's recovery, which flushed the working folder after it.
      if (removal.cause() == Cause::kNotFound) removal = Status::Ok();
    } catch (...) {
    }
    if (!removal.ok()) {
      try {
        if (Status s = env_.FlushFolder(moved.empty() ? folder_ : moved); s.ok()) removal = s;
      } catch (...) {
      }
    }
  } else {
    try {
      removal = env_.FlushFolder(folder_);
    } catch (...) {
    }
    try {
      Status gone = env_.RemoveFolder(folder_);
      if (gone.ok() && !removal.ok()) removal = env_.FlushFolder(working_);
    } catch (...) {
    }
  }
  if (!removal.ok()) {
    throw Error(
        removal.Kind(),
        "Las tablas nuevas ya están en la carpeta de trabajo " + PathText(working_) +
            ", pero no se pudo guardar en el disco que el cambio ha terminado: " + removal.Text() +
            ". Si el equipo se apagara antes de que Puentia vuelva a cambiar las tablas "
            "de esta carpeta, podrían volver las anteriores");
  }
}

}  // namespace puentia::tables
