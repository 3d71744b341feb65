// The timetabler's working tables: a dBase codec of our own, the catalogue of the eight working
// tables (tables/catalogo.h, included at the end), the working folder with the check of the
// document a command is given, and the staged re-creation of working tables. The table components
// the window's commands open are in tables/componentes.h.
//
// Texts are windows-1252 (see base/base.h). Nothing here knows about Qt or XML.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base.h"
#include "base/env.h"

namespace puentia::tables {

// ---------------------------------------------------------------------------------------------
// dBase files

enum class FieldType {
  String,   // C(width)
  Integer,  // N(11,0)
  Float,    // N(20,4)
};

// A field of a table to create, or of the catalogue of working tables (catalogo.h).
struct FieldDef {
  std::string_view name;  // at most 10 characters, upper case by convention; not owned
  FieldType type = FieldType::String;
  int width = 0;  // for String: 1..254; ignored otherwise
};

// A table's name (its file's, without ".DBF") and its fields in file order.
struct TableDef {
  std::string_view name;
  std::span<const FieldDef> fields;
};

enum class Access {
  Shared,     // others may open the file too, but not exclusively
  Exclusive,  // nobody else may hold the file while it is open
};

// One open dBase table. Reading moves a cursor over the records that are not deleted and that
// pass the filter, in file order. Writing appends records at the end. Moving only; closes on
// destruction. Every failure throws puentia::Error naming the table.
class Table {
 public:
  // Opens an existing table file. Reads dBase III/IV, FoxPro and dBase 7 headers. Throws when the
  // file is missing, damaged, or held (exclusively, or at all when `access` is Exclusive) by
  // another holder. The cursor stands on the first visible record.
  // Reads no more than the header declares (plus a small margin) and never a table of more than
  // a gigabyte. Every file access goes through `env`.
  static Table Open(const std::filesystem::path& file, Access access = Access::Shared,
                    Env& env = Env::Default());

  // Creates `file` anew as an empty dBase III table with exactly `fields`, replacing any file of
  // that name, and opens it for appending (and reading).
  static Table Create(const std::filesystem::path& file, std::span<const FieldDef> fields,
                      Access access = Access::Shared, Env& env = Env::Default());
  static Table Create(const std::filesystem::path& file, std::initializer_list<FieldDef> fields,
                      Access access = Access::Shared, Env& env = Env::Default()) {
    return Create(file, std::span<const FieldDef>(fields.begin(), fields.size()), access, env);
  }

  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;
  ~Table();

  // The table's name for messages: the file name without extension ("PROFT").
  const std::string& Name() const;
  bool HasField(std::string_view field) const;  // names match without regard to case
  std::vector<std::string> FieldNames() const;  // in the order the header lists them

  // Cursor. Moving drops a record appended but not yet posted.
  void First();
  void Next();
  bool Eof() const;                  // past the last visible record, or no visible record at all
  std::size_t RecordCount() const;   // records that are not deleted; the filter is ignored
  std::size_t RecordNumber() const;  // 1-based position in the file of the current record; 0 at Eof

  // The code page the table's texts are written in, from the language driver its header
  // declares (437, 850, 852...): 1252 for windows-1252, for the tables this program creates, and
  // for a driver that names no page known here.
  int CodePage() const;

  // Reading the current record; a field is found by name without regard to case, and a missing
  // field throws. A string reads back without trailing blanks, in windows-1252 whatever code page
  // the table declares: a character windows-1252 lacks reads as its closest letter, or "?" (see
  // Cp1252FromCodePage). A number read as a string is its plain decimal form ("1", "2.5", "-3").
  // AsInteger is strict: the whole text (blank = 0) must be an integer in range, else it throws
  // naming table, field, record and text. Reading at Eof throws.
  std::string AsString(std::string_view field) const;
  long long AsInteger(std::string_view field) const;
  double AsFloat(std::string_view field) const;
  // The same by a field of the catalogue (tables::PROFT::ABREV).
  std::string AsString(const FieldDef& field) const { return AsString(field.name); }
  long long AsInteger(const FieldDef& field) const { return AsInteger(field.name); }
  double AsFloat(const FieldDef& field) const { return AsFloat(field.name); }

  // The text of a field as the table writes it, in UTF-8, when a character of it has no
  // windows-1252 form, so that AsString reads it otherwise; nothing when AsString gives it
  // exactly, as it always does in a windows-1252 table. Throws as AsString.
  std::optional<std::string> UnrepresentableText(std::string_view field) const;
  std::optional<std::string> UnrepresentableText(const FieldDef& field) const {
    return UnrepresentableText(field.name);
  }

  // Throws puentia::Error (NoExiste) naming the table and the field when the table has no field
  // `field` (matched without regard to case), as reading it would.
  void RequireField(std::string_view field) const;
  void RequireField(const FieldDef& field) const { RequireField(field.name); }

  // Filter of the form PROF= 'X' (field name, "=", a single-quoted text with inner quotes
  // doubled): only records whose field equals the text exactly are visited. Setting it or switching
  // it on or off moves to the first visible record. A malformed expression throws.
  void SetFilter(std::string_view expression);
  void SetFiltered(bool on);

  // Appending: Append starts a blank record, the setters fill it, Post adds it at the end. Texts
  // are stored as given, in windows-1252: Append throws on a table that declares another code
  // page. A text longer than its field is stored cut to the field's width, without error. Numbers are
  // formatted independently of the locale; one too long for its field throws. After Post the
  // cursor stands on the new record.
  void Append();
  void SetString(std::string_view field, std::string_view text);
  void SetFloat(std::string_view field, double value);
  void SetInteger(std::string_view field, long long value);
  // The same by a field of the catalogue.
  void SetString(const FieldDef& field, std::string_view text) { SetString(field.name, text); }
  void SetFloat(const FieldDef& field, double value) { SetFloat(field.name, value); }
  void SetInteger(const FieldDef& field, long long value) { SetInteger(field.name, value); }
  void Post();

  // Writes the records posted since opening (header count, records, end byte) and releases the
  // file, even when writing fails (and throws). Idempotent. A table destroyed without Close
  // releases the file without writing them. It does not wait for the disk: Staging::Commit does,
  // before a table replaces a working one.
  void Close();

 private:
  struct Impl;
  explicit Table(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------------------------
// The working folder, and the exchange document the commands are given

// The folder the timetabler works in: "C:\KTEMP" on Windows; elsewhere drive_c/KTEMP in the Wine
// prefix (WINEPREFIX, else ~/.wine), each name matched without regard to case. Not checked.
std::filesystem::path DefaultWorkingFolder();

// `folder` / `name` in the spelling that exists there, matched without regard to case (a Windows
// program under Wine may have created it in any case), else as given. Not checked.
std::filesystem::path EntryIgnoringCase(const std::filesystem::path& folder, std::string_view name);

// Throws puentia::Error when `folder` is not an existing folder. Never creates it.
void RequireWorkingFolder(const std::filesystem::path& folder);

// What both front ends answer, word for word, when they have no document to give a command.
inline constexpr std::string_view kNoExisteArchivo = "No existe archivo";

// True when `documento` is not empty and names a regular file (a link to one counts). A front end
// asks before it runs a command; a document that vanishes afterwards fails the command's loading.
bool DocumentExists(const std::filesystem::path& documento);

// The file of `table` ("PROFT") in `folder`: an existing "PROFT.DBF" matched without regard to
// case, else folder / "PROFT.DBF".
std::filesystem::path TableFile(const std::filesystem::path& folder, std::string_view table);

// ---------------------------------------------------------------------------------------------
// Staged re-creation of working tables: all or nothing

// Tables are created in a private folder inside the working folder and replace the working
// tables only on Commit. Until then nothing in the working folder changes; a Staging destroyed
// without Commit removes its folder and leaves the working folder byte-identical.
class Staging {
 public:
  // Throws when `working_folder` does not exist. Puts the folder in order first
  // (RecoverWorkingFolder). Every file access goes through `env`.
  explicit Staging(const std::filesystem::path& working_folder, Env& env = Env::Default());
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging();

  // Creates `table` anew and empty in the private folder with exactly `fields`, open for
  // appending. Close it before Commit.
  Table Recreate(std::string_view table, std::span<const FieldDef> fields);
  // The same for a table of the catalogue, with its fields.
  Table Recreate(const TableDef& table) {
    return Recreate(table.name, table.fields);
  }

  // The table file `file` (outside the working folder's tables) as the new `table`: copied into
  // the private folder as it is.
  void Restore(std::string_view table, const std::filesystem::path& file);

  // Removes the working table `table`, when there is one, at the commit, together with the
  // replacements and under the same checks: a table held by another program refuses the commit.
  void Drop(std::string_view table);

  // Once the commit has succeeded, the working tables it replaced (and which of the re-created
  // tables had none before) stay in the working folder as the one set Deshacer puts back, with
  // the date and time and `documento`, in place of the set kept before. Failing to keep them
  // never fails the commit; a failed commit keeps nothing.
  void KeepReplaced(const std::filesystem::path& documento);

  // Where the new tables live, so that a later step can open one it depends on.
  const std::filesystem::path& Folder() const;

  // Replaces each working table by its new one (in the order they were re-created) and sets
  // aside any stale .MDX of the same name: all of them, or, when any step fails, none. Throws
  // when a working table is held by another program or cannot be replaced; the message says
  // whether the tables are back as they were (always, but for a failure while putting them
  // back, which the next run finishes).
  void Commit();

 private:
  Env& env_;
  std::filesystem::path working_;
  std::filesystem::path folder_;
  std::unique_ptr<File> alive_;  // locked while this run works in folder_
  std::vector<std::string> tables_;
  std::vector<std::string> drops_;
  std::optional<std::filesystem::path> keep_for_;  // the document, when KeepReplaced was called
  bool committed_ = false;
  bool undo_pending_ = false;

  void Keep(const std::vector<std::pair<std::string, bool>>& replaced);
};

// Puts the working folder in order before a run changes or reads it: a replacement of tables
// that a dead run left half done is undone, and the private folders of dead runs are removed
// (those of live runs, and the set of tables kept for Deshacer, are left alone). Throws when a
// half-done replacement cannot be undone.
void RecoverWorkingFolder(const std::filesystem::path& folder, Env& env = Env::Default());

// ---------------------------------------------------------------------------------------------
// Undoing the last inbound run

// The hidden folder of the working folder that holds the tables the last inbound run replaced.
inline constexpr std::string_view kCarpetaAnterior = ".puentia-anterior";

// What the batch command adds to an inbound run's summary, as its last line.
inline constexpr std::string_view kTablasAnterioresGuardadas =
    "Las tablas anteriores se han guardado en la carpeta de trabajo;\n"
    "para volver a ellas, ejecute \"puentia-cli deshacer\".";

// The run Deshacer undid, and what it did.
struct Deshecho {
  std::string fecha;                   // when that run replaced the tables: "2026-12-13 09:41:07"
  std::filesystem::path documento;     // the document it was given
  std::vector<std::string> repuestas;  // tables put back, in the order the run wrote them
  std::vector<std::string> quitadas;   // tables removed: there was none before that run
  // Spanish, UTF-8, several lines: which run was undone and the tables.
  std::string Texto() const;
};

// What the batch command says when there is nothing to undo.
inline constexpr std::string_view kNadaQueDeshacer =
    "No hay nada que deshacer: no se ha guardado ningún juego de tablas anterior en esta carpeta "
    "de trabajo.";

// Puts back the tables the last inbound run on `carpeta` replaced, all or nothing, under the same
// checks as that run (a table held by another program refuses it, and nothing changes), removes
// the tables that run created where there were none, then forgets the set: a second call finds
// nothing. Nothing when no set is kept. SOLUC is never touched.
std::optional<Deshecho> Deshacer(const std::filesystem::path& carpeta, Env& env = Env::Default());

// ---------------------------------------------------------------------------------------------
// The run log

// The log of the working folder: one line per run of a command, the oldest dropped to keep it
// under kTopeRegistro bytes.
inline constexpr std::string_view kRegistro = "puentia.log";
inline constexpr std::size_t kTopeRegistro = 1 << 20;

// One run, as the log notes it.
struct Anotacion {
  std::string orden;                // "exportar", "importar", "deshacer"...
  std::filesystem::path documento;  // empty when the command takes none
  bool correcta = false;            // whether the run did its job
  std::string cuentas;              // UTF-8: what it wrote ("ASIGNOMT 14, PROFT 20...")
  std::string problema;             // UTF-8: the failure, or the summary's first problem
};

// The local date and time now, as the log and the kept set write it: "2026-12-13 09:41:07".
std::string DateTimeNow(Env& env = Env::Default());

// Adds `anotacion` to the log of `carpeta` as one line (date and time, command, document,
// result, counts, problem, separated by " | "), through `env`. Never throws: a log that cannot be
// written must not fail the run it notes; false then.
bool Anotar(const std::filesystem::path& carpeta, const Anotacion& anotacion,
            Env& env = Env::Default()) noexcept;

}  // namespace puentia::tables

// The working tables' names and fields, which every layer reaches through this header.
#include "tables/catalogo.h"  // IWYU pragma: export
