// All-or-nothing replacement of working tables, and the recovery of a replacement a dead run left
// half done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "tables/dbase.h"
#include "tables/deshacer.h"
#include "tables/vigencia.h"

namespace puentia::tables {

// Tables are created in a private folder inside the working folder and replace the working
// tables only on Commit. Until then nothing in the working folder changes; a Staging destroyed
// without Commit removes its folder and leaves the working folder byte-identical.
class Staging {
 public:
  // Throws when the private folder cannot be made in `working_folder`. The folder must have been
  // put in order before (RecoverWorkingFolder), by a run that has its turn at it (tables/turno.h).
  // Every file access goes through `env`.
  Staging(const std::filesystem::path& working_folder, Env& env);
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging();

  // Creates `table` anew and empty in the private folder with exactly `fields`, open for
  // appending. Close it before Commit.
  Table Recreate(std::string_view table, std::span<const FieldDef> fields);
  // The same for a table of the catalogue, with its fields.
  Table Recreate(const TableDef& table) { return Recreate(table.name, table.fields); }

  // The table file `file` (outside the working folder's tables) as the new `table`: copied into
  // the private folder as it is. When `expected` is given, a file of another size or checksum
  // (TableSum) is refused (Danada), and nothing changes.
  void Restore(std::string_view table, const std::filesystem::path& file,
               const std::optional<FileSum>& expected = std::nullopt);

  // Removes the working table `table`, when there is one, at the commit, together with the
  // replacements and under the same checks: a table held by another program refuses the commit.
  void Drop(std::string_view table);

  // The working tables the commit replaces become the newest kept set of the working folder, as
  // part of the commit itself: a commit that stands has kept them, one that fails or dies has
  // kept nothing. The set notes the date and time, `documento` and each old table's size,
  // checksum and records. The five newest sets stay; older ones go.
  // The new tables take a note of their origin with them (kArchivoOrigen): this run, on
  // `documento`, and the time they came into force; the note of the old ones stays with them in
  // the kept set.
  void KeepReplaced(const std::filesystem::path& documento);
  // The same for an undo, whose tables come from `origen` (the note of the set it puts back, with
  // the times that set was in force); the set it keeps is marked as set aside by an undo.
  void KeepReplacedByUndo(Origen origen);

  // The kept set in the folder `set` (in the working folder) is taken away by the commit, as
  // part of it: an undo that stands has used its set up.
  void Consume(const std::filesystem::path& set);

  // Where the new tables live, so that a later step can open one it depends on, and the
  // platform every access to them goes through.
  const std::filesystem::path& Folder() const;
  Env& Platform() const { return env_; }

  // Replaces each working table by its new one (in the order they were re-created) and sets
  // aside any stale .MDX of the same name: all of them, or, when any step fails, none. Throws
  // when a working table is held by another program or cannot be replaced; the message says
  // whether the tables are back as they were (always, but for a failure while putting them
  // back, which the next run finishes). Once the new tables stand nothing puts them back; it
  // throws then only when that cannot be made sure on the disk, and says the new tables are in
  // place.
  void Commit();

  // After a Commit that asked KeepReplaced: whether any working table existed before it (and so
  // was kept).
  bool ReplacedTables() const { return replaced_tables_; }

  // For tests: `observer` is called with the name of each step of Commit as it begins
  // ("comprobar", "guardar-tablas", "anotar-origen", "escribir-diario", "mover", "asegurar",
  // "quitar-diario", "devolver", "confirmar"), so that a test can look at the folder there.
  void ObserveSteps(std::function<void(std::string_view step)> observer) {
    observer_ = std::move(observer);
  }

 private:
  // The steps of Commit, in their order; staging.cpp says what each leaves when it fails.
  struct Plan;
  struct StepFailure;
  void Step(std::string_view step) const;
  Plan CheckAndHold();
  void FlushNewTables(Plan& plan);
  void WriteOriginNote(Plan& plan);
  void WriteJournal(Plan& plan);
  std::optional<StepFailure> MoveTables(Plan& plan);
  std::optional<StepFailure> MakeMovesDurable(Plan& plan);
  std::optional<StepFailure> RemoveJournal(Plan& plan);
  Status PutBack(Plan& plan);
  [[noreturn]] void RollBack(Plan& plan, const StepFailure& failure);
  void Stand();

  Env& env_;
  std::filesystem::path working_;
  std::filesystem::path folder_;
  std::unique_ptr<File> alive_;  // locked while this run works in folder_
  std::vector<std::string> tables_;
  std::vector<std::string> drops_;
  std::vector<std::filesystem::path> consumed_;
  std::optional<std::filesystem::path> keep_for_;  // the document, when KeepReplaced was called
  std::optional<Origen> origin_;                   // the note the new tables take with them
  bool by_undo_ = false;
  bool committed_ = false;
  bool undo_pending_ = false;
  bool replaced_tables_ = false;
  std::function<void(std::string_view step)> observer_;
};

// Puts the working folder in order before a run changes or reads it: a replacement of tables
// that a dead run left half done is undone; a dead run's replacement that had stood, with its
// old tables not yet among the kept sets, joins them; the private folders of dead runs are
// removed (those of live runs, and the kept sets, are left alone). Throws, with the system's
// cause, when a half-done replacement cannot be undone, and when the folder or an entry of it
// cannot be looked at: nothing is moved or removed on the strength of a failed look.
void RecoverWorkingFolder(const std::filesystem::path& folder, Env& env);

// The names in `folder` that this program keeps for its own folders (kPrefijoPrivado) but that
// are no folder (a file, a symbolic link, anything else), in name order: never followed, moved or
// removed, and named to the user (ForeignEntriesLine). Nothing when the folder cannot be read.
std::vector<std::string> ForeignEntries(const std::filesystem::path& folder, Env& env);
// One line of Spanish (UTF-8) naming them.
std::string ForeignEntriesLine(const std::vector<std::string>& names);

// Without changing anything: whether RecoverWorkingFolder has anything to do in `folder` (a dead
// run's private folder, a kept set half forgotten, one set too many). Throws as it does.
bool RecoveryPending(const std::filesystem::path& folder, Env& env);

// Without changing anything: a Spanish sentence (UTF-8) saying that a replacement of the tables
// of `folder` was cut short and is still to be undone (by a dead run) or is under way (by a live
// one), so that the tables now in the folder are a mix; nothing when there is none. Throws, as
// RecoverWorkingFolder, when that cannot be told.
std::optional<std::string> InterruptedReplacement(const std::filesystem::path& folder, Env& env);

// The size and checksum of the file `file`, as the kept sets note them (64-bit FNV-1a).
Status TableSum(Env& env, const std::filesystem::path& file, FileSum& out);

}  // namespace puentia::tables
