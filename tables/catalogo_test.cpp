#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/testing.h"
#include "tables/dbf_format.h"
#include "tables/tables.h"

namespace puentia::tables {
namespace {

namespace fs = std::filesystem;
using puentia::testing::ReadBytes;
using puentia::testing::TempFolder;

// Each field of a dBase file as its header declares it.
std::vector<std::tuple<std::string, char, std::size_t, int>> Descriptores(const fs::path& file) {
  std::vector<std::tuple<std::string, char, std::size_t, int>> fields;
  for (const dbf::Field& f : dbf::ReadLayout(ReadBytes(file), file.string()).fields) {
    fields.emplace_back(f.name, f.type, f.length, f.decimals);
  }
  return fields;
}

// The example school's tables are what the fuzz targets, the fault tests and the table of bad
// inputs start from. Written by an earlier build, they fall behind when a field of the catalogue
// changes, and those tests would go on passing on tables the program no longer writes.
TEST(Catalogo, TheExampleSchoolsTablesHaveTheCataloguesFields) {
  TempFolder folder;
  for (const TableDef& tabla : kTablasDeTrabajo) {
    const std::string nombre(tabla.name);
    SCOPED_TRACE(nombre);
    const fs::path nueva = folder / (nombre + ".DBF");
    Table::Create(nueva, tabla.fields, puentia::tables::Access::Shared, puentia::Env::Default())
        .Close();
    EXPECT_EQ(Descriptores(TableFile(puentia::Env::Default(), PUENTIA_TABLAS_EJEMPLO, tabla.name)),
              Descriptores(nueva))
        << "las tablas de tests/datos/instituto/ no tienen los campos del catálogo: vuelva a "
           "generarlas con "
           "fuzz/semillas.sh";
  }
}

}  // namespace
}  // namespace puentia::tables
