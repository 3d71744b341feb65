#include "tables/componentes.h"
#include "tables/files.h"
#include "tables/tables.h"

namespace puentia::tables {

namespace fs = std::filesystem;

TableComponent::TableComponent(fs::path folder, std::string_view table)
    : folder_(std::move(folder)), table_name_(table) {}

void TableComponent::Open() {
  if (table_) return;
  RequireWorkingFolder(folder_);
  table_ = std::make_unique<Table>(Table::Open(TableFile(folder_, table_name_), Access::Exclusive));
}

void TableComponent::Close() {
  table_.reset();
}

bool TableComponent::Active() const {
  return table_ != nullptr;
}

Table& TableComponent::table() {
  if (!table_) throw Error(ErrorKind::Incoherente, "La tabla " + NameText(table_name_) + " no está abierta");
  return *table_;
}

FormTables::FormTables(const fs::path& folder)
    : wwTableNomAsg(folder, ASIGNOMT::kTabla.name),
      wwTableProfesor(folder, PROFT::kTabla.name),
      wwTableTramos(folder, DIASHORAST::kTabla.name),
      wwTableAulas(folder, AULAT::kTabla.name),
      wwTableGrupos(folder, GRUPOST::kTabla.name),
      wwTableAsig(folder, ASIGT::kTabla.name),
      wwTableSoluc(folder, SOLUC::kTabla.name),
      wwTableCursos(folder, CURSOST::kTabla.name) {}

}  // namespace puentia::tables
