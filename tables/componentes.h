// The table components of the window's commands: a working table opened exclusively by name, and
// the window's eight of them, which the outbound transfer and the inbound step that reads the
// staged groups use.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tables/tables.h"

namespace puentia::tables {

// A named table of a folder, opened exclusively. Opening an open component changes nothing.
class TableComponent {
 public:
  // Every file access of the component goes through `env`.
  TableComponent(std::filesystem::path folder, std::string_view table, Env& env);
  void Open();   // throws when the table is missing or held by another
  void Close();  // writes nothing; idempotent
  bool Active() const;
  Table& table();  // throws when not open
  const std::string& TableName() const { return table_name_; }

 private:
  Env& env_;
  std::filesystem::path folder_;
  std::string table_name_;
  std::unique_ptr<Table> table_;
};

// The eight components of the main window, all on one folder, all closed at first. Closes what
// is open when destroyed, so a failed command never leaves a table held.
struct FormTables {
  FormTables(const std::filesystem::path& folder, Env& env);
  TableComponent wwTableNomAsg;    // ASIGNOMT
  TableComponent wwTableProfesor;  // PROFT
  TableComponent wwTableTramos;    // DIASHORAST
  TableComponent wwTableAulas;     // AULAT
  TableComponent wwTableGrupos;    // GRUPOST
  TableComponent wwTableAsig;      // ASIGT
  TableComponent wwTableSoluc;     // SOLUC
  TableComponent wwTableCursos;    // CURSOST
};

}  // namespace puentia::tables
