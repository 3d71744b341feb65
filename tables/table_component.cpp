/*
 * Opens one table on demand with exclusive access, and groups eight such holders for a form.
 * TableComponent opens lazily and ignores a second Open. It lets the file go on Close or when it
 * is destroyed, and table() refuses access until Open has succeeded. FormTables builds one
 * component per table name, all sharing one folder and Env, and opens none of them.
 */
#include "tables/componentes.h"
#include "tables/files.h"
#include "tables/tables.h"

namespace puentia::tables {

namespace fs = std::filesystem;

TableComponent::TableComponent(fs::path folder, std::string_view table, Env& env)
    : env_(env), folder_(std::move(folder)), table_name_(table) {}

void TableComponent::Open() {
  // Returning early keeps the first Table, so a second Open neither reopens the file nor runs into
  // the component's own exclusive lock.
  if (table_) return;
  // The folder is checked first, so a missing folder is reported as such rather than as a missing
  // table.
  RequireWorkingFolder(env_, folder_);
  table_ = std::make_unique<Table>(
      Table::Open(TableFile(env_, folder_, table_name_), Access::Exclusive, env_));
}

void TableComponent::Close() {
  // Resetting an empty pointer does nothing, which lets Close be called any number of times.
  table_.reset();
}

bool TableComponent::Active() const {
  return table_ != nullptr;
}

Table& TableComponent::table() {
  if (!table_)
    throw Error(ErrorKind::Incoherente, "La tabla " + NameText(table_name_) + " no está abierta");
  return *table_;
}

FormTables::FormTables(const fs::path& folder, Env& env)
    : wwTableNomAsg(folder, ASIGNOMT::kTabla.name, env),
      wwTableProfesor(folder, PROFT::kTabla.name, env),
      wwTableTramos(folder, DIASHORAST::kTabla.name, env),
      wwTableAulas(folder, AULAT::kTabla.name, env),
      wwTableGrupos(folder, GRUPOST::kTabla.name, env),
      wwTableAsig(folder, ASIGT::kTabla.name, env),
      wwTableSoluc(folder, SOLUC::kTabla.name, env),
      wwTableCursos(folder, CURSOST::kTabla.name, env) {}

}  // namespace puentia::tables
