#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "base/testing.h"
#include "tables/tables.h"

namespace puentia::tables {
namespace {

namespace fs = std::filesystem;
using puentia::testing::Call;
using puentia::testing::CallName;
using puentia::testing::ErrorOf;
using puentia::testing::FaultyEnv;
using puentia::testing::kEveryCall;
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

// Puts `folder` back to exactly `snapshot` (files only, as the working folder holds).
void Restore(const fs::path& folder, const std::map<std::string, std::string>& snapshot) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  for (const auto& [name, bytes] : snapshot) WriteBytes(folder / name, bytes);
}

// New PROFT, AULAT and SOLUC, the last two after the first has an old table and two indexes to
// set aside.
void StageThree(Staging& staging) {
  Table proft = staging.Recreate("PROFT", kFields);
  Fill(proft, {"ROS"});
  Table aulat = staging.Recreate("AULAT", kFields);
  Fill(aulat, {"AU1"});
  Table soluc = staging.Recreate("SOLUC", kFields);
  Fill(soluc, {"NEW"});
}

bool AllNew(const fs::path& folder) {
  return Codes(folder / "proft.dbf") == "ROS;" && Codes(folder / "AULAT.DBF") == "AU1;" &&
         Codes(folder / "SOLUC.DBF") == "NEW;";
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
  EXPECT_EQ(Snapshot(folder_.path()).at("SOLUC.DBF"), before_.at("SOLUC.DBF"));
  std::vector<std::string> names;  // exactly as spelt, on a disk that ignores case too
  for (const auto& [name, bytes] : Snapshot(folder_.path())) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"AULAT.DBF", "SOLUC.DBF", "proft.dbf"}));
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
        throw Error(ErrorKind::Sistema, "fallo a mitad del paso");  // aulat is still open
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
    std::string message;
    try {
      staging.Commit();
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::EnUso);
      message = e.what();
    }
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

// How many calls of each kind one commit of StageThree makes.
std::map<Call, int> CallsOfACommit(const fs::path& folder) {
  FaultyEnv env;
  Staging staging(folder, env);
  StageThree(staging);
  std::map<Call, int> before;
  for (Call call : kEveryCall) before[call] = env.Count(call);
  staging.Commit();
  std::map<Call, int> made;
  for (Call call : kEveryCall) made[call] = env.Count(call) - before[call];
  return made;
}

// Whatever step of the commit fails, the folder ends with all the old tables (and an error that
// says nothing changed) or, for a step after the new tables stand, all the new ones: never a mix.
TEST_F(StagingTest, ACommitFailingAtAnyStepPutsEveryTableBack) {
  const std::map<Call, int> calls = CallsOfACommit(folder_.path());
  ASSERT_GE(calls.at(Call::kReplace), 5);  // two indexes and two old tables aside, three new in
  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(CallName(call)) + " " + std::to_string(n) + " de " +
                   std::to_string(count));
      Restore(folder_.path(), before_);
      FaultyEnv env;
      std::string message;
      {
        Staging staging(folder_.path(), env);
        StageThree(staging);
        env.FailNth(call, n);
        message = ErrorOf([&] { staging.Commit(); });
      }
      EXPECT_TRUE(env.Failed());
      if (message != "(sin error)") {
        EXPECT_EQ(Snapshot(folder_.path()), before_) << message;
        EXPECT_NE(message.find("No se ha cambiado ninguna tabla."), std::string::npos) << message;
      } else {
        EXPECT_TRUE(AllNew(folder_.path()));
        RecoverWorkingFolder(folder_.path());
        EXPECT_FALSE(HasStaging(folder_.path()));
      }
    }
  }
}

#ifndef _WIN32
// A run that dies at any step of its commit leaves the folder for the next run to put back: all
// old, or all new once the new tables stood. A good run after it leaves only the tables. (Each
// run is a child made with fork.)
TEST_F(StagingTest, ARunThatDiesInsideTheCommitIsPutRightByTheNext) {
  const std::map<Call, int> calls = CallsOfACommit(folder_.path());
  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(CallName(call)) + " " + std::to_string(n));
      Restore(folder_.path(), before_);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        FaultyEnv env;
        Staging staging(folder_.path(), env);
        StageThree(staging);
        env.DieAt(call, n);
        staging.Commit();
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));

      RecoverWorkingFolder(folder_.path());
      const bool all_old = Snapshot(folder_.path()) == before_;
      EXPECT_TRUE(all_old || (AllNew(folder_.path()) && !HasStaging(folder_.path())));
      {
        Staging good(folder_.path());
        StageThree(good);
        good.Commit();
      }
      std::vector<std::string> names;
      for (const auto& [name, bytes] : Snapshot(folder_.path())) names.push_back(name);
      EXPECT_EQ(names, (std::vector<std::string>{"AULAT.DBF", "SOLUC.DBF", "proft.dbf"}));
    }
  }
}
#endif

// A leftover of a live run is its own business; one of a dead run goes.
TEST_F(StagingTest, LeftoversOfDeadRunsGoAndThoseOfLiveRunsStay) {
  fs::create_directory(folder_ / ".puentia-muerto");
  WriteBytes(folder_ / ".puentia-muerto" / "PROFT.DBF", std::string(1000, 'x'));
  Staging live(folder_.path());
  RecoverWorkingFolder(folder_.path());
  EXPECT_FALSE(fs::exists(folder_ / ".puentia-muerto"));
  EXPECT_TRUE(fs::exists(live.Folder()));
}

TEST(Staging, NeedsAnExistingWorkingFolder) {
  TempFolder folder;
  const fs::path missing = folder / "KTEMP";
  const std::string message = ErrorOf([&] { Staging staging(missing); });
  EXPECT_NE(message.find("No existe la carpeta de trabajo"), std::string::npos) << message;
  EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(missing));
}

// ---------------------------------------------------------------------------------------------
// Undoing the last commit that kept what it replaced

// Two runs, A then B, each re-creating PROFT and AULAT and keeping what it replaced: PROFT was
// there before A, AULAT was not.
class UndoTest : public StagingTest {
 protected:
  void SetUp() override {
    StagingTest::SetUp();
    Run("A", "a.xml");
    after_a_ = Tables();
    Run("B", "b.xml");
    after_b_ = Snapshot(folder_.path());
  }

  void Run(const char* code, const char* documento) {
    Staging staging(folder_.path());
    Table proft = staging.Recreate("PROFT", kFields);
    Fill(proft, {code});
    Table aulat = staging.Recreate("AULAT", kFields);
    Fill(aulat, {code});
    staging.KeepReplaced(documento);
    staging.Commit();
  }

  // How many calls of each kind an undo that goes through makes; none when it does not.
  std::map<Call, int> CallsOfAnUndo() {
    FaultyEnv env;
    if (!Deshacer(folder_.path(), env)) return {};
    std::map<Call, int> calls;
    for (Call call : kEveryCall) calls[call] = env.Count(call);
    return calls;
  }

  // The working folder without the kept set.
  std::map<std::string, std::string> Tables() const {
    auto entries = Snapshot(folder_.path());
    std::erase_if(entries, [](const auto& e) { return e.first.starts_with(kCarpetaAnterior); });
    return entries;
  }

  // Puts the folder back to `snapshot`, folders included.
  void PutBack(const std::map<std::string, std::string>& snapshot) {
    for (const auto& entry : fs::directory_iterator(folder_.path())) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : snapshot) {
      if (bytes == "<dir>") {
        fs::create_directory(folder_ / name);
      } else {
        WriteBytes(folder_ / name, bytes);
      }
    }
  }

  fs::path Kept() const { return folder_ / std::string(kCarpetaAnterior); }

  std::map<std::string, std::string> after_a_;
  std::map<std::string, std::string> after_b_;
};

TEST_F(UndoTest, PutsBackTheTablesOfBeforeTheLastRunAndThenHasNothingLeft) {
  RecoverWorkingFolder(folder_.path());  // the kept set is no leftover
  ASSERT_TRUE(fs::exists(Kept() / "DESCRIPCION"));

  const std::optional<Deshecho> deshecho = Deshacer(folder_.path());
  ASSERT_TRUE(deshecho.has_value());
  EXPECT_EQ(deshecho->documento, fs::path("b.xml"));
  EXPECT_EQ(deshecho->fecha.size(), std::string("2026-12-13 09:41:07").size());
  EXPECT_EQ(deshecho->repuestas, (std::vector<std::string>{"PROFT", "AULAT"}));
  EXPECT_TRUE(deshecho->quitadas.empty());
  EXPECT_NE(deshecho->Texto().find("(documento \"b.xml\")"), std::string::npos)
      << deshecho->Texto();
  EXPECT_EQ(Snapshot(folder_.path()), after_a_);  // SOLUC untouched, and no set left
  EXPECT_FALSE(Deshacer(folder_.path()).has_value());
}

// Undoing the first run takes away the table it created where there was none.
TEST_F(UndoTest, RemovesATableTheRunCreated) {
  PutBack(before_);
  Run("A", "a.xml");
  const std::optional<Deshecho> deshecho = Deshacer(folder_.path());
  ASSERT_TRUE(deshecho.has_value());
  EXPECT_EQ(deshecho->repuestas, std::vector<std::string>{"PROFT"});
  EXPECT_EQ(deshecho->quitadas, std::vector<std::string>{"AULAT"});
  EXPECT_EQ(Codes(folder_ / "proft.dbf"), "OLD1;OLD2;");
  EXPECT_FALSE(fs::exists(folder_ / "AULAT.DBF"));
  EXPECT_EQ(Snapshot(folder_.path()).at("SOLUC.DBF"), before_.at("SOLUC.DBF"));
}

TEST_F(UndoTest, ATableHeldByAnotherProgramChangesNothing) {
  for (const char* held_name : {"proft.dbf", "AULAT.DBF"}) {
    SCOPED_TRACE(held_name);
    {
      Table held = Table::Open(folder_ / held_name, Access::Shared);
      std::optional<ErrorKind> kind = puentia::testing::KindOf([&] { Deshacer(folder_.path()); });
      EXPECT_EQ(kind, ErrorKind::EnUso);
    }
    EXPECT_EQ(Snapshot(folder_.path()), after_b_);
  }
  ASSERT_TRUE(Deshacer(folder_.path()).has_value());  // free again
  EXPECT_EQ(Snapshot(folder_.path()), after_a_);
}

// Whatever step of the undo fails, the folder ends as before it, set included, or undone.
TEST_F(UndoTest, AnUndoFailingAtAnyStepIsAllOrNothing) {
  const std::map<Call, int> calls = CallsOfAnUndo();
  ASSERT_FALSE(calls.empty());
  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(CallName(call)) + " " + std::to_string(n) + " de " +
                   std::to_string(count));
      PutBack(after_b_);
      FaultyEnv env;
      env.FailNth(call, n);
      const std::string message = ErrorOf([&] { Deshacer(folder_.path(), env); });
      RecoverWorkingFolder(folder_.path());
      if (message != "(sin error)") {
        EXPECT_EQ(Snapshot(folder_.path()), after_b_) << message;
      } else {
        EXPECT_EQ(Tables(), after_a_);
      }
    }
  }
}

#ifndef _WIN32
// A run killed at any step of an undo leaves the tables of before it or of after it, and undoing
// once more ends with those of after it.
TEST_F(UndoTest, AnUndoThatDiesIsFinishedByUndoingAgain) {
  const std::map<Call, int> calls = CallsOfAnUndo();
  ASSERT_FALSE(calls.empty());
  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(CallName(call)) + " " + std::to_string(n));
      PutBack(after_b_);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        FaultyEnv env;
        env.DieAt(call, n);
        Deshacer(folder_.path(), env);
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      RecoverWorkingFolder(folder_.path());
      const auto tables = Tables();
      std::map<std::string, std::string> b_tables = after_b_;
      std::erase_if(b_tables, [](const auto& e) { return e.first.starts_with(kCarpetaAnterior); });
      EXPECT_TRUE(tables == after_a_ || tables == b_tables);
      Deshacer(folder_.path());
      EXPECT_EQ(Snapshot(folder_.path()), after_a_);
    }
  }
}
#endif

}  // namespace
}  // namespace puentia::tables
