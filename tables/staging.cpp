// All-or-nothing replacement of working tables.
//
// New tables are written into a private folder inside the working folder. The commit first
// checks and holds everything it will touch, writes a journal of what it is about to do, then,
// table after table, moves the old table (and any stale index) aside into the private folder and
// the new table into its place. When any step fails it puts every table back; when the machine
// dies in the middle, the journal left behind tells the next run what to put back.
//
// The private folder holds a lock file for as long as its run is alive, so that another run
// tells a live run's folder from a dead run's leftover.
//
// A run that asks for it keeps what it set aside: once its tables stand, its private folder,
// with a description of what the old tables were, becomes the working folder's one kept set
// (kCarpetaAnterior), in place of the one before. Undoing commits that set as new tables through
// the same machinery, then forgets it.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/env.h"
#include "tables/tables.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = ".puentia-";
constexpr std::string_view kAliveFile = ".vivo";
constexpr std::string_view kJournalFile = "DIARIO";
constexpr std::string_view kJournalHeader = "puentia-diario 1\n";
constexpr std::string_view kAsidePrefix = "anterior-";
constexpr std::size_t kMaxJournalBytes = 1 << 20;
constexpr std::string_view kDescriptionFile = "DESCRIPCION";
constexpr std::string_view kDescriptionHeader = "puentia-anterior 1\n";
constexpr std::size_t kMaxTableBytes = std::size_t{1} << 30;

// A name with no folder in it: a damaged journal or description must not reach outside the two
// folders.
bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// One file the commit moves: a new table into the working folder (with the old one aside), or a
// stale index aside.
struct Move {
  bool is_index = false;
  std::string staged;  // the new table's name in the private folder; empty for an index
  std::string target;  // the name in the working folder
  bool had_old = false;
  // The three places, worked out before anything moves: once tables start moving, running out
  // of memory must not stop them from going back.
  fs::path new_table;  // in the private folder
  fs::path in_place;   // in the working folder
  fs::path aside;      // where the old one waits, in the private folder
};

void Resolve(std::vector<Move>& moves, const fs::path& working, const fs::path& folder) {
  for (Move& m : moves) {
    if (!m.is_index) m.new_table = folder / PathOfName(m.staged);
    m.in_place = working / PathOfName(m.target);
    m.aside = folder / PathOfName(std::string(kAsidePrefix) + m.target);
  }
}

// Writes and reads the journal; the format is one line per move, fields separated by tabs.
struct JournalCodec {
  static std::string Write(const std::vector<Move>& moves) {
    std::string text(kJournalHeader);
    for (const Move& m : moves) {
      if (m.is_index) {
        text += "I\t" + m.target + "\n";
      } else {
        text += "T\t" + m.staged + "\t" + m.target + "\t" + (m.had_old ? "1" : "0") + "\n";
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
        m.is_index = true;
        m.target = fields[1];
      } else if (fields.size() == 4 && fields[0] == "T") {
        m.staged = fields[1];
        m.target = fields[2];
        m.had_old = fields[3] == "1";
      } else {
        continue;
      }
      if (PlainName(m.target) && (m.is_index || PlainName(m.staged))) moves.push_back(std::move(m));
    }
    return moves;
  }
};

// Puts back, from the file system's state alone, whatever `moves` had done: a new table found in
// the working folder goes back into the private folder, then whatever was set aside returns.
// Goes on after a failure, so that as much as possible is back; returns the first failure.
Status Undo(Env& env, const fs::path& working, const std::vector<Move>& moves) {
  Status first;
  const auto keep = [&first](Status s) {
    if (first.ok() && !s.ok()) first = std::move(s);
  };
  for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
    if (!m->is_index && env.TypeOf(m->new_table, Links::kKeep) == EntryType::kMissing &&
        env.TypeOf(m->in_place, Links::kKeep) == EntryType::kFile) {
      // The new table has left the private folder only for its place in the working folder.
      keep(env.Replace(m->in_place, m->new_table));
    }
    if (env.TypeOf(m->aside, Links::kKeep) == EntryType::kFile)
      keep(env.Replace(m->aside, m->in_place));
  }
  keep(env.FlushFolder(working));
  return first;
}

// Takes the lock file of a private folder: held by a live run when this fails with kInUse.
Status TakeAliveLock(Env& env, const fs::path& folder, OpenMode mode, std::unique_ptr<File>& out) {
  if (Status s = env.Open(folder / std::string(kAliveFile), mode, out); !s.ok()) return s;
  return out->TryLock(true);
}

}  // namespace

void RecoverWorkingFolder(const fs::path& working, Env& env) {
  std::vector<std::string> names;
  if (!env.List(working, names).ok()) return;
  for (const std::string& name : names) {
    if (!name.starts_with(kFolderPrefix)) continue;
    const fs::path folder = working / PathOfName(name);
    if (env.TypeOf(folder, Links::kKeep) != EntryType::kFolder) continue;
    if (name == kCarpetaAnterior) {
      // The kept set stays; what is left of one whose forgetting was cut short goes.
      if (env.TypeOf(folder / std::string(kDescriptionFile), Links::kKeep) == EntryType::kMissing) {
        env.RemoveFolder(folder);
      }
      continue;
    }
    std::unique_ptr<File> alive;
    if (TakeAliveLock(env, folder, OpenMode::kReadWrite, alive).cause() == Cause::kInUse) {
      continue;  // a run at work right now
    }
    const fs::path journal = folder / std::string(kJournalFile);
    if (env.TypeOf(journal, Links::kKeep) != EntryType::kMissing) {
      std::unique_ptr<File> file;
      std::string text;
      Status s = env.Open(journal, OpenMode::kRead, file);
      if (s.ok()) s = file->ReadAll(kMaxJournalBytes, text);
      if (s.ok()) {
        std::vector<Move> moves = JournalCodec::Read(text);
        Resolve(moves, working, folder);
        s = Undo(env, working, moves);
      }
      if (file) file->Close();
      if (s.ok()) s = env.Remove(journal);
      if (!s.ok()) {
        throw ErrorFrom("Una ejecución anterior se interrumpió mientras sustituía las tablas de " +
                            PathText(working) +
                            " y no se han podido devolver las tablas a su estado anterior; "
                            "se intentará de nuevo en la próxima ejecución",
                        s);
      }
    }
    if (alive) alive->Close();
    alive.reset();
    // A leftover that cannot be removed now is tried again next time; it harms nothing.
    env.RemoveFolder(folder);
  }
}

Staging::Staging(const fs::path& working_folder, Env& env) : env_(env), working_(working_folder) {
  RequireWorkingFolder(working_);
  RecoverWorkingFolder(working_, env_);
  // Inside the working folder, so that committing is a rename on one disk.
  if (Status s = env_.MakePrivateFolder(working_, kFolderPrefix, folder_); !s.ok()) {
    throw ErrorFrom("No se pudo crear la carpeta provisional dentro de la carpeta de trabajo " +
                        PathText(working_),
                    s);
  }
  // The destructor does not run for a constructor that throws: the folder goes here.
  try {
    if (Status s = TakeAliveLock(env_, folder_, OpenMode::kCreateNew, alive_); !s.ok()) {
      throw ErrorFrom("No se pudo crear la carpeta provisional " + PathText(folder_), s);
    }
  } catch (...) {
    alive_.reset();
    env_.RemoveFolder(folder_);
    throw;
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
  return Table::Create(folder_ / (name + ".DBF"), fields, Access::Shared, env_);
}

void Staging::Restore(std::string_view table, const fs::path& file) {
  const std::string name(table);
  const auto refuse = [&](const Status& s) {
    return ErrorFrom("No se pudo copiar la tabla " + NameText(table) + " de " + PathText(file), s);
  };
  std::string bytes;
  if (const Status s = ReadWholeFile(env_, file, kMaxTableBytes, bytes); !s.ok()) throw refuse(s);
  const Status s = WriteWholeFile(env_, folder_ / PathOfName(name + ".DBF"), OpenMode::kCreate,
                                  bytes, /*durable=*/false);
  if (!s.ok()) throw refuse(s);
  if (std::find(tables_.begin(), tables_.end(), name) == tables_.end()) tables_.push_back(name);
}

void Staging::Drop(std::string_view table) {
  const std::string name(table);
  if (std::find(drops_.begin(), drops_.end(), name) == drops_.end()) drops_.push_back(name);
}

void Staging::KeepReplaced(const fs::path& documento) {
  keep_for_ = documento;
}

const fs::path& Staging::Folder() const {
  return folder_;
}

void Staging::Commit() {
  if (committed_) return;
  const auto refuse = [](ErrorKind kind, const std::string& what) {
    return Error(kind, NingunaTablaCambiada(what));
  };
  const auto refuse_status = [&refuse](const std::string& what, const Status& s) {
    return refuse(s.Kind(), what + ": " + s.Text());
  };

  // First make sure every replacement can happen, holding what we check, so that a refusal
  // leaves the working folder exactly as it was.
  if (Status s = env_.CanWriteIn(working_); !s.ok()) {
    throw refuse_status("No se pudo escribir en la carpeta de trabajo " + PathText(working_), s);
  }
  std::vector<std::string> names;
  if (Status s = env_.List(working_, names); !s.ok()) {
    throw refuse_status("No se pudo leer la carpeta de trabajo " + PathText(working_), s);
  }
  std::vector<Move> moves;
  std::vector<std::unique_ptr<File>> new_tables;
  std::vector<std::unique_ptr<File>> held;
  // The table's index files, stale once it is replaced or removed, go aside.
  const auto move_indexes_aside = [&](const std::string& table) {
    for (const std::string& index : MatchesIgnoringCase(names, table + ".MDX")) {
      moves.push_back({true, {}, index, true, {}, {}, {}});
    }
  };
  // Holds the working table `target` (a name in the working folder) until the end of the
  // commit, refusing it when another program holds it; false when there is no such table.
  const auto hold = [&](const std::string& table, const std::string& target_name) {
    const fs::path target = working_ / PathOfName(target_name);
    const EntryType type = env_.TypeOf(target, Links::kKeep);
    if (type == EntryType::kFolder || type == EntryType::kOther) {
      throw refuse(ErrorKind::Incoherente,
                   PathText(target) + " no es un archivo de tabla y no se puede sustituir");
    }
    if (type != EntryType::kFile) return false;
    std::unique_ptr<File> current;
    if (Status s = env_.Open(target, OpenMode::kRead, current); !s.ok()) {
      throw refuse_status(
          "No se pudo abrir la tabla " + NameText(table) + " (" + PathText(target) + ")", s);
    }
    if (Status s = current->TryLock(true); !s.ok()) {
      if (s.cause() == Cause::kInUse) {
        throw refuse(ErrorKind::EnUso, "La tabla " + NameText(table) + " (" + PathText(target) +
                                           ") está en uso por otro programa");
      }
      throw refuse_status(
          "No se pudo bloquear la tabla " + NameText(table) + " (" + PathText(target) + ")", s);
    }
    held.push_back(std::move(current));
    return true;
  };
  for (const std::string& table : tables_) {
    const std::string staged = table + ".DBF";
    std::unique_ptr<File> own;
    if (Status s = env_.Open(folder_ / staged, OpenMode::kRead, own); !s.ok()) {
      throw refuse_status(
          "Falta la tabla nueva " + NameText(table) + " (" + PathText(folder_ / staged) + ")", s);
    }
    if (!own->TryLock(true).ok()) {
      throw refuse(ErrorKind::Incoherente,
                   "La tabla nueva " + NameText(table) + " sigue abierta y no se pudo guardar");
    }
    new_tables.push_back(std::move(own));

    move_indexes_aside(table);
    const auto existing = MatchesIgnoringCase(names, staged);
    Move move{false, staged, existing.empty() ? UpperAscii(staged) : existing.front(), false, {},
              {},    {}};
    move.had_old = hold(table, move.target);
    moves.push_back(std::move(move));
  }
  // Tables to remove go aside like a stale index, once held as a replaced table is.
  for (const std::string& table : drops_) {
    move_indexes_aside(table);
    const auto existing = MatchesIgnoringCase(names, table + ".DBF");
    if (!existing.empty() && hold(table, existing.front())) {
      moves.push_back({true, {}, existing.front(), true, {}, {}, {}});
    }
  }

  // A new table must be whole on disk before it replaces a working one: after a crash the
  // timetabler finds either the old table or the new one, never a short file. The tables were
  // written without waiting for the disk, so they go out all together here.
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    if (Status s = new_tables[i]->Flush(); !s.ok()) {
      throw refuse_status("No se pudo guardar en el disco la tabla nueva " + NameText(tables_[i]),
                          s);
    }
  }
  new_tables.clear();

  Resolve(moves, working_, folder_);
  // The journal is on disk before the first move, so that a crash anywhere below leaves what
  // the next run needs to put the tables back.
  const fs::path journal = folder_ / std::string(kJournalFile);
  {
    Status s = WriteWholeFile(env_, journal, OpenMode::kCreateNew, JournalCodec::Write(moves),
                              /*durable=*/true);
    if (s.ok()) s = env_.FlushFolder(folder_);
    if (!s.ok()) {
      env_.Remove(journal);  // none when it could not even be made: the folder is ours alone
      throw refuse_status(
          "No se pudo preparar la sustitución de las tablas en " + PathText(working_), s);
    }
  }

  // What failed, for the message; an undo follows.
  std::size_t failed_step = moves.size();  // the durability steps when equal to moves.size()
  Status failure;
  const auto step = [&](std::size_t which, Status status) {
    if (!status.ok() && failure.ok()) {
      failed_step = which;
      failure = std::move(status);
    }
    return failure.ok();
  };
  try {
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const Move& m = moves[i];
      if (m.had_old && !step(i, env_.Replace(m.in_place, m.aside))) break;
      if (!m.is_index && !step(i, env_.Replace(m.new_table, m.in_place))) break;
    }
    // The moves reach the disk with both folders; only then is the journal's removal the point
    // after which the new tables stand.
    const std::size_t durable = moves.size();
    step(durable, env_.FlushFolder(working_)) && step(durable, env_.FlushFolder(folder_)) &&
        step(durable, env_.Remove(journal)) && step(durable, env_.FlushFolder(folder_));
  } catch (...) {
    // Out of memory in the middle: the tables go back before the failure goes on, or, when even
    // that fails, the journal stays for the next run.
    bool undone = false;
    try {
      undone = Undo(env_, working_, moves).ok();
      if (undone && env_.TypeOf(journal, Links::kKeep) != EntryType::kMissing) {
        undone = env_.Remove(journal).ok();
      }
    } catch (...) {
    }
    undo_pending_ = !undone;
    throw;
  }
  held.clear();

  if (!failure.ok()) {
    const std::string what =
        failed_step == moves.size()
            ? "No se pudo guardar en el disco el cambio de las tablas de " + PathText(working_)
            : (moves[failed_step].is_index ? "No se pudo apartar el índice "
                                           : "No se pudo sustituir la tabla ") +
                  PathText(moves[failed_step].in_place);
    const Status undone = Undo(env_, working_, moves);
    if (undone.ok()) {
      if (env_.TypeOf(journal, Links::kKeep) != EntryType::kMissing) env_.Remove(journal);
      throw Error(failure.Kind(),
                  NingunaTablaCambiada(what + ": " + failure.Text() +
                                       "; se han devuelto las tablas a su estado anterior"));
    }
    undo_pending_ = env_.TypeOf(journal, Links::kKeep) != EntryType::kMissing;
    throw Error(
        failure.Kind(),
        what + ": " + failure.Text() +
            ". No se pudieron devolver todas las tablas a su estado anterior (" + undone.Text() +
            ")" +
            (undo_pending_ ? "; se devolverán en la próxima ejecución de Puentia sobre esta carpeta"
                           : ""));
  }
  committed_ = true;
  alive_->Close();
  alive_.reset();
  // The new tables stand: nothing after this may turn the run into a failure. A leftover that
  // cannot be removed now goes with the next run.
  try {
    if (keep_for_) {
      std::vector<std::pair<std::string, bool>> replaced;
      for (const Move& m : moves) {
        if (!m.is_index) replaced.emplace_back(m.target, m.had_old);
      }
      Keep(replaced);
    } else {
      env_.RemoveFolder(folder_);
    }
  } catch (...) {
  }
}

namespace {

// The description of a kept set: when, from which document, and each table the run wrote with
// whether there was one before (whose old file waits as kAsidePrefix + its name).
struct KeptSet {
  std::string when;
  std::string document;  // as NameOfPath gives it
  std::vector<std::pair<std::string, bool>> tables;

  std::string Write() const {
    std::string text(kDescriptionHeader);
    text += "fecha\t" + when + "\n";
    text += "documento\t" + document + "\n";
    for (const auto& [name, had_old] : tables)
      text += "T\t" + name + "\t" + (had_old ? "1" : "0") + "\n";
    return text;
  }

  // Nothing when the text is not a whole description.
  static std::optional<KeptSet> Read(std::string_view text) {
    if (!text.starts_with(kDescriptionHeader) || !text.ends_with('\n')) return std::nullopt;
    text.remove_prefix(kDescriptionHeader.size());
    KeptSet set;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end + 1);
      const std::size_t tab = line.find('\t');
      if (tab == std::string_view::npos) return std::nullopt;
      const std::string_view key = line.substr(0, tab);
      line.remove_prefix(tab + 1);
      if (key == "fecha") {
        set.when = line;
      } else if (key == "documento") {
        set.document = line;
      } else if (key == "T" && line.size() > 2 && line[line.size() - 2] == '\t' &&
                 (line.back() == '0' || line.back() == '1')) {
        const std::string name(line.substr(0, line.size() - 2));
        if (!PlainName(name)) return std::nullopt;
        set.tables.emplace_back(name, line.back() == '1');
      } else {
        return std::nullopt;
      }
    }
    return set;
  }
};

std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string DateTimeText(const Env::DateTime& t) {
  return std::to_string(t.date.year) + "-" + TwoDigits(t.date.month) + "-" + TwoDigits(t.date.day) +
         " " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

// Forgets a kept set: the description goes first, so that what a failure leaves is no set.
void ForgetKeptSet(Env& env, const fs::path& kept) {
  if (env.TypeOf(kept, Links::kKeep) != EntryType::kFolder) return;
  env.Remove(kept / std::string(kDescriptionFile));
  env.RemoveFolder(kept);
}

}  // namespace

std::string DateTimeNow(Env& env) {
  return DateTimeText(env.Now());
}

// The private folder holds the old tables aside: with their description it takes the place of
// the set kept before. A crash on the way leaves either the old set, no set, or the new one.
void Staging::Keep(const std::vector<std::pair<std::string, bool>>& replaced) {
  KeptSet set{DateTimeNow(env_), NameOfPath(*keep_for_), replaced};
  for (char& c : set.document) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const std::string text = set.Write();
  const fs::path description = folder_ / std::string(kDescriptionFile);
  const fs::path kept = working_ / PathOfName(kCarpetaAnterior);
  Status s = WriteWholeFile(env_, description, OpenMode::kCreateNew, text, /*durable=*/true);
  if (s.ok()) s = env_.Remove(folder_ / std::string(kAliveFile));
  if (s.ok()) ForgetKeptSet(env_, kept);
  if (s.ok()) s = env_.Replace(folder_, kept);
  if (s.ok()) s = env_.FlushFolder(working_);
  if (!s.ok()) env_.RemoveFolder(folder_);
}

std::optional<Deshecho> Deshacer(const fs::path& carpeta, Env& env) {
  RequireWorkingFolder(carpeta);
  const fs::path kept = carpeta / PathOfName(kCarpetaAnterior);
  const fs::path description = kept / std::string(kDescriptionFile);
  if (env.TypeOf(description, Links::kKeep) != EntryType::kFile) return std::nullopt;
  std::string text;
  if (const Status s = ReadWholeFile(env, description, kMaxJournalBytes, text); !s.ok()) {
    const Error error = ErrorFrom(
        "No se pudo leer la descripción de las tablas guardadas " + PathText(description), s);
    throw Error(error.kind(), NingunaTablaCambiada(error.what()));
  }
  const std::optional<KeptSet> set = KeptSet::Read(text);
  if (!set) {
    throw Error(ErrorKind::Danada, NingunaTablaCambiada("La descripción de las tablas guardadas " +
                                                        PathText(description) + " está dañada"));
  }
  Deshecho deshecho;
  deshecho.fecha = set->when;
  deshecho.documento = PathOfName(set->document);
  Staging staging(carpeta, env);
  for (const auto& [name, had_old] : set->tables) {
    std::string table = name;
    if (const std::size_t dot = table.rfind('.'); dot != std::string::npos) table.resize(dot);
    table = UpperAscii(table);
    if (had_old) {
      const fs::path old = kept / PathOfName(std::string(kAsidePrefix) + name);
      if (env.TypeOf(old, Links::kKeep) != EntryType::kFile) {
        throw Error(ErrorKind::NoExiste,
                    NingunaTablaCambiada("Falta la tabla guardada " + PathText(old)));
      }
      staging.Restore(table, old);
      deshecho.repuestas.push_back(table);
    } else {
      staging.Drop(table);
      deshecho.quitadas.push_back(table);
    }
  }
  staging.Commit();
  // The tables are back: the set is forgotten, so that a second undo finds nothing. A crash
  // before then leaves it, and undoing once more puts back the same tables.
  ForgetKeptSet(env, kept);
  env.FlushFolder(carpeta);
  return deshecho;
}

std::string Deshecho::Texto() const {
  std::string texto =
      "Se ha deshecho la exportación del " + fecha + " (documento " + PathText(documento) + ").\n";
  if (!repuestas.empty())
    texto += "Tablas devueltas a como estaban antes: " + Enumerated(repuestas) + ".\n";
  if (!quitadas.empty())
    texto += "Tablas quitadas, que no había antes: " + Enumerated(quitadas) + ".\n";
  return texto;
}

}  // namespace puentia::tables
