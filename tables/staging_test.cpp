#include <gtest/gtest.h>

#include "base/testing.h"
#include "tables/tables.h"

namespace puentia::tables {
namespace {

namespace fs = std::filesystem;
using puentia::testing::ErrorOf;
using puentia::testing::ReadBytes;
using puentia::testing::Snapshot;
using puentia::testing::TempFolder;
using puentia::testing::WriteBytes;

const std::vector<FieldDef> kFields = {{"ABREV", FieldType::String, 4}};

void Fill(Table& table, std::initializer_list<const char*> codes) {
  for (const char* code : codes) {
    table.Append();
    table.SetString("ABREV", code);
    table.Post();
  }
  table.Close();
}

void MakeTable(const fs::path& file, std::initializer_list<const char*> codes) {
  Table table = Table::Create(file, kFields);
  Fill(table, codes);
}

std::string Codes(const fs::path& file) {
  Table table = Table::Open(file);
  std::string codes;
  for (; !table.Eof(); table.Next()) codes += table.AsString("ABREV") + ";";
  return codes;
}

bool HasStaging(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".puentia-")) return true;
  }
  return false;
}

// A working folder as the timetabler leaves it: a table in lower case with its index, an index
// whose table is gone, and a table nobody re-creates.
class StagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTable(folder_ / "proft.dbf", {"OLD1", "OLD2"});
    WriteBytes(folder_ / "PROFT.mdx", "index");
    WriteBytes(folder_ / "aulat.MDX", "index");
    MakeTable(folder_ / "SOLUC.DBF", {"KEEP"});
    before_ = Snapshot(folder_.path());
  }

  TempFolder folder_;
  std::map<std::string, std::string> before_;
};

TEST_F(StagingTest, CommitReplacesTablesAndRemovesStaleIndexes) {
  Staging staging(folder_.path());
  Table proft = staging.Recreate("PROFT", kFields);
  Table aulat = staging.Recreate("AULAT", kFields);
  Fill(proft, {"ROS"});
  Fill(aulat, {"AU1", "AU2"});
  EXPECT_EQ(staging.Folder().parent_path(), folder_.path());
  EXPECT_EQ(Codes(staging.Folder() / "PROFT.DBF"), "ROS;");
  EXPECT_EQ(Codes(folder_ / "proft.dbf"), "OLD1;OLD2;");  // nothing changes before the commit

  staging.Commit();
  EXPECT_EQ(Codes(folder_ / "proft.dbf"), "ROS;");  // the existing spelling is kept
  EXPECT_EQ(Codes(folder_ / "AULAT.DBF"), "AU1;AU2;");
  EXPECT_FALSE(fs::exists(folder_ / "PROFT.mdx"));
  EXPECT_FALSE(fs::exists(folder_ / "aulat.MDX"));
  EXPECT_FALSE(fs::exists(folder_ / "PROFT.DBF"));
  EXPECT_EQ(Snapshot(folder_.path()).at("SOLUC.DBF"), before_.at("SOLUC.DBF"));
  EXPECT_EQ(Snapshot(folder_.path()).size(), 3u);
  EXPECT_FALSE(HasStaging(folder_.path()));
}

TEST_F(StagingTest, FailureBeforeCommitLeavesTheFolderByteIdentical) {
  EXPECT_THROW(
      {
        Staging staging(folder_.path());
        Table proft = staging.Recreate("PROFT", kFields);
        Fill(proft, {"NEW"});
        Table aulat = staging.Recreate("AULAT", kFields);
        aulat.Append();
        throw Error("fallo a mitad del paso");  // aulat is still open
      },
      Error);
  EXPECT_EQ(Snapshot(folder_.path()), before_);
}

TEST_F(StagingTest, CommitChangesNothingWhenAWorkingTableIsHeld) {
  Table held = Table::Open(folder_ / "SOLUC.DBF", Access::Shared);
  {
    Staging staging(folder_.path());
    Table proft = staging.Recreate("PROFT", kFields);
    Fill(proft, {"NEW"});
    Table soluc = staging.Recreate("SOLUC", kFields);
    Fill(soluc, {"NEW"});
    const std::string message = ErrorOf([&] { staging.Commit(); });
    EXPECT_NE(message.find("\"SOLUC\""), std::string::npos) << message;
    EXPECT_NE(message.find("está en uso por otro programa"), std::string::npos) << message;
    EXPECT_NE(message.find((folder_ / "SOLUC.DBF").string()), std::string::npos) << message;
  }
  EXPECT_EQ(Snapshot(folder_.path()), before_);
}

TEST_F(StagingTest, CommitRefusesAStagedTableLeftOpen) {
  {
    Staging staging(folder_.path());
    Table proft = staging.Recreate("PROFT", kFields);
    proft.Append();
    proft.Post();
    EXPECT_NE(ErrorOf([&] { staging.Commit(); }).find("sigue abierta"), std::string::npos);
  }
  EXPECT_EQ(Snapshot(folder_.path()), before_);
}

TEST(Staging, NeedsAnExistingWorkingFolder) {
  TempFolder folder;
  const fs::path missing = folder / "KTEMP";
  const std::string message = ErrorOf([&] { Staging staging(missing); });
  EXPECT_NE(message.find("No existe la carpeta de trabajo"), std::string::npos) << message;
  EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace puentia::tables
