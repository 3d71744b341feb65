/*
 * Checks that TableComponent opens its table once with exclusive access and reports when it is
 * used unopened. It also checks the errors for a missing folder or file, and that the file is let
 * go on Close. A last test checks that FormTables releases every table it managed to open when it
 * goes out of scope, even after one Open in a sequence has failed.
 */
#include <gtest/gtest.h>

#include "base/testing.h"
#include "tables/componentes.h"
#include "tables/tables.h"

namespace puentia::tables {
namespace {

namespace fs = std::filesystem;
using puentia::testing::ErrorOf;
using puentia::testing::TempFolder;

void MakeTable(const fs::path& file) {
  Table::Create(file, {{"ABREV", FieldType::String, 4}}, puentia::tables::Access::Shared,
                puentia::Env::Default())
      .Close();
}

// Probes a lock by trying an exclusive open, and any Error counts as held. A successful probe's
// temporary Table is gone at the end of the statement, so later probes find the file free again.
bool Held(const fs::path& file) {
  try {
    Table::Open(file, Access::Exclusive, puentia::Env::Default());
    return false;
  } catch (const Error&) {
    return true;
  }
}

TEST(TableComponent, OpensExclusivelyOnceAndClosesIdempotently) {
  TempFolder folder;
  // The file is named in lower case while the component asks for GRUPOST; the Name check below
  // shows the table takes its name from the file it found.
  MakeTable(folder / "grupost.dbf");
  TableComponent component(folder.path(), "GRUPOST", Env::Default());
  EXPECT_FALSE(component.Active());
  EXPECT_NE(ErrorOf([&] { component.table(); }).find("\"GRUPOST\" no está abierta"),
            std::string::npos);

  component.Open();
  Table* opened = &component.table();
  component.Open();  // already open: nothing changes
  EXPECT_EQ(&component.table(), opened);
  EXPECT_TRUE(component.Active());
  EXPECT_EQ(component.table().Name(), "grupost");
  // The component's exclusive hold refuses even a shared open from elsewhere.
  EXPECT_NE(ErrorOf([&] {
              Table::Open(folder / "grupost.dbf", puentia::tables::Access::Shared,
                          puentia::Env::Default());
            }).find("está en uso"),
            std::string::npos);

  component.Close();
  component.Close();
  EXPECT_FALSE(component.Active());
  EXPECT_FALSE(Held(folder / "grupost.dbf"));
}

TEST(TableComponent, MissingTableOrFolderFails) {
  TempFolder folder;
  TableComponent table(folder.path(), "SOLUC", Env::Default());
  EXPECT_NE(ErrorOf([&] { table.Open(); }).find("No existe la tabla \"SOLUC\""), std::string::npos);
  // KTEMP is never created, so the working-folder check fails before any table is looked up.
  TableComponent nowhere(folder / "KTEMP", "SOLUC", Env::Default());
  EXPECT_NE(ErrorOf([&] { nowhere.Open(); }).find("No existe la carpeta de trabajo"),
            std::string::npos);
  // A failed Open leaves the component inactive.
  EXPECT_FALSE(table.Active());
}

TEST(FormTables, ReleasesEverythingItOpenedWhenDestroyed) {
  TempFolder folder;
  const std::vector<std::string> present = {"SOLUC", "GRUPOST", "CURSOST", "PROFT"};
  for (const std::string& name : present) MakeTable(folder / (name + ".DBF"));
  {
    FormTables form(folder.path(), Env::Default());
    EXPECT_FALSE(form.wwTableSoluc.Active());
    EXPECT_EQ(form.wwTableNomAsg.TableName(), "ASIGNOMT");
    EXPECT_EQ(form.wwTableTramos.TableName(), "DIASHORAST");
    // The order the outbound command opens them in; AULAT is missing.
    const std::string message = ErrorOf([&] {
      // Opening stops at AULAT, which throws, and the four tables opened before it stay held by
      // the form.
      for (TableComponent* c : {&form.wwTableSoluc, &form.wwTableGrupos, &form.wwTableCursos,
                                &form.wwTableProfesor, &form.wwTableAulas}) {
        c->Open();
      }
    });
    EXPECT_NE(message.find("\"AULAT\""), std::string::npos) << message;
    for (const std::string& name : present) EXPECT_TRUE(Held(folder / (name + ".DBF"))) << name;
  }
  // Leaving the scope destroyed the form, and its components released every file they held.
  for (const std::string& name : present) EXPECT_FALSE(Held(folder / (name + ".DBF"))) << name;
}

}  // namespace
}  // namespace puentia::tables
