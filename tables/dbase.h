// Our dBase codec: one table file, read and appended to record by record.
//
// Texts are windows-1252 (see base/base.h). Every file access goes through an Env.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "base/env.h"

namespace puentia::tables {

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
  // another holder, and when the header names no language driver and the code-page file beside
  // the table (see CodePage) names a page not known here. The cursor stands on the first visible
  // record.
  // Reads no more than the header declares (plus a small margin) and never a table of more than
  // a gigabyte. Every file access goes through `env`.
  static Table Open(const std::filesystem::path& file, Access access, Env& env);

  // Creates `file` anew as an empty dBase III table with exactly `fields`, replacing any file of
  // that name, and opens it for appending (and reading).
  static Table Create(const std::filesystem::path& file, std::span<const FieldDef> fields,
                      Access access, Env& env);
  static Table Create(const std::filesystem::path& file, std::initializer_list<FieldDef> fields,
                      Access access, Env& env) {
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
  // Moves to the record numbered `number` (as RecordNumber gives it), which must be one First and
  // Next visit; throws puentia::Error otherwise.
  void Go(std::size_t number);

  // The code page the table's texts are written in, from the language driver its header
  // declares (437, 850, 852...): 1252 for windows-1252, for the tables this program creates, and
  // for a driver that names no page known here. A header with no driver (0) leaves it to a
  // ".cpg" file of the table's name beside it, matched without regard to case ("850", "CP850",
  // "UTF-8" gives kUtf8CodePage); without one, 1252.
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
  // page. A text longer than its field is stored cut to the field's width, without error. Numbers
  // are formatted independently of the locale; one too long for its field throws. After Post the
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

}  // namespace puentia::tables
