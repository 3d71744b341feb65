#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <functional>
#include <memory>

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
  Table table =
      Table::Create(file, kFields, puentia::tables::Access::Shared, puentia::Env::Default());
  Fill(table, codes);
}

std::string Codes(const fs::path& file, Env& env = Env::Default()) {
  Table table = Table::Open(file, Access::Shared, env);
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
  Staging staging(folder_.path(), puentia::Env::Default());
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
        Staging staging(folder_.path(), puentia::Env::Default());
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
  Table held = Table::Open(folder_ / "SOLUC.DBF", Access::Shared, puentia::Env::Default());
  {
    Staging staging(folder_.path(), puentia::Env::Default());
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
    Staging staging(folder_.path(), puentia::Env::Default());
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
        RecoverWorkingFolder(folder_.path(), puentia::Env::Default());
        EXPECT_FALSE(HasStaging(folder_.path()));
      }
    }
  }
}

// Two faults in a row: the commit's last flush fails once the journal is gone, then the first
// rename that would put an old table back. The journal's removal decided: the new tables stand,
// whole, and nothing is left for a next run to finish.
TEST_F(StagingTest, AFailureAfterTheJournalIsGoneLeavesTheNewTablesWhole) {
  const std::map<Call, int> calls = CallsOfACommit(folder_.path());
  Restore(folder_.path(), before_);
  FaultyEnv env;
  std::string message;
  {
    Staging staging(folder_.path(), env);
    StageThree(staging);
    env.FailNth(Call::kFlushFolder, calls.at(Call::kFlushFolder));
    env.ThenFailNth(Call::kReplace, calls.at(Call::kReplace) + 1);
    message = ErrorOf([&] { staging.Commit(); });
  }
  EXPECT_TRUE(AllNew(folder_.path())) << message;
  RecoverWorkingFolder(folder_.path(), puentia::Env::Default());
  EXPECT_TRUE(AllNew(folder_.path())) << message;
  EXPECT_FALSE(HasStaging(folder_.path()));
}

// The journal's removal cannot be flushed, and then the private folder cannot be removed for good
// either: a power cut could still bring the journal back, so the run says that its new tables are
// in place but not yet sure to stay, rather than that it succeeded.
TEST_F(StagingTest, ARunWhoseCommitCannotReachTheDiskSaysSo) {
  const std::map<Call, int> calls = CallsOfACommit(folder_.path());
  struct Caso {
    const char* name;
    Call then;
    int n;  // counted from the failed flush
  };
  const Caso casos[] = {{"no se quita la carpeta provisional", Call::kRemoveFolder, 1},
                        {"no se guarda la carpeta de trabajo", Call::kFlushFolder, 1}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.name);
    Restore(folder_.path(), before_);
    FaultyEnv env;
    std::string message;
    {
      Staging staging(folder_.path(), env);
      StageThree(staging);
      env.FailNth(Call::kFlushFolder, calls.at(Call::kFlushFolder));
      env.ThenFailNth(c.then,
                      (c.then == Call::kFlushFolder ? calls.at(Call::kFlushFolder) : 0) + c.n);
      message = ErrorOf([&] { staging.Commit(); });
    }
    EXPECT_NE(message.find("Las tablas nuevas ya están en la carpeta de trabajo"),
              std::string::npos)
        << message;
    EXPECT_TRUE(AllNew(folder_.path())) << message;
    RecoverWorkingFolder(folder_.path(), puentia::Env::Default());
    EXPECT_TRUE(AllNew(folder_.path()));
    EXPECT_FALSE(HasStaging(folder_.path()));
  }
}

// A run held at each step of its commit: other runs see it replacing the tables from the
// journal's writing to its removal, and the new tables are in place from the moves on.
TEST_F(StagingTest, ARunHeldAtEachStepOfItsCommit) {
  Staging staging(folder_.path(), puentia::Env::Default());
  StageThree(staging);
  std::vector<std::string> steps;
  std::vector<std::string> replacing;
  std::vector<std::string> old_in_place;
  staging.ObserveSteps([&](std::string_view step) {
    steps.emplace_back(step);
    if (InterruptedReplacement(folder_.path(), puentia::Env::Default())) {
      replacing.emplace_back(step);
    }
#ifndef _WIN32  // there, the commit holds the working tables so that no one reads them meanwhile
    if (ReadBytes(folder_ / "proft.dbf") == before_.at("proft.dbf")) {
      old_in_place.emplace_back(step);
    }
#endif
  });
  staging.Commit();
  EXPECT_EQ(steps, (std::vector<std::string>{"comprobar", "guardar-tablas", "escribir-diario",
                                             "mover", "asegurar", "quitar-diario", "confirmar"}));
  EXPECT_EQ(replacing, (std::vector<std::string>{"mover", "asegurar", "quitar-diario"}));
#ifndef _WIN32
  EXPECT_EQ(old_in_place,
            (std::vector<std::string>{"comprobar", "guardar-tablas", "escribir-diario", "mover"}));
#endif
  EXPECT_TRUE(AllNew(folder_.path()));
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

      RecoverWorkingFolder(folder_.path(), puentia::Env::Default());
      const bool all_old = Snapshot(folder_.path()) == before_;
      EXPECT_TRUE(all_old || (AllNew(folder_.path()) && !HasStaging(folder_.path())));
      {
        Staging good(folder_.path(), puentia::Env::Default());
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

// A leftover of a live run is its own business; one of a dead run goes, and so does an empty
// folder without a liveness file (made by a run that died at once).
TEST_F(StagingTest, LeftoversOfDeadRunsGoAndThoseOfLiveRunsStay) {
  fs::create_directory(folder_ / ".puentia-muerto");
  WriteBytes(folder_ / ".puentia-muerto" / ".vivo", "");
  WriteBytes(folder_ / ".puentia-muerto" / "PROFT.DBF", std::string(1000, 'x'));
  fs::create_directory(folder_ / ".puentia-nacido");
  Staging live(folder_.path(), puentia::Env::Default());
  RecoverWorkingFolder(folder_.path(), puentia::Env::Default());
  EXPECT_FALSE(fs::exists(folder_ / ".puentia-muerto"));
  EXPECT_FALSE(fs::exists(folder_ / ".puentia-nacido"));
  EXPECT_TRUE(fs::exists(live.Folder()));
}

TEST(Staging, NeedsAnExistingWorkingFolder) {
  TempFolder folder;
  const fs::path missing = folder / "KTEMP";
  const std::string message = ErrorOf([&] { Staging staging(missing, puentia::Env::Default()); });
  EXPECT_NE(message.find("dentro de la carpeta de trabajo"), std::string::npos) << message;
  EXPECT_NE(message.find("no existe"), std::string::npos) << message;
  EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(missing));
}

// ---------------------------------------------------------------------------------------------
// Kept sets and undoing the commits that made them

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

  void Run(const char* code, const char* documento, Env& env = Env::Default()) {
    Staging staging(folder_.path(), env);
    Table proft = staging.Recreate("PROFT", kFields);
    Fill(proft, {code});
    Table aulat = staging.Recreate("AULAT", kFields);
    Fill(aulat, {code});
    staging.KeepReplaced(documento);
    staging.Commit();
  }

  // How many calls of each kind `action` makes on a FaultyEnv.
  static std::map<Call, int> CallsOf(const std::function<void(Env&)>& action) {
    FaultyEnv env;
    action(env);
    std::map<Call, int> calls;
    for (Call call : kEveryCall) calls[call] = env.Count(call);
    return calls;
  }

  // The working folder without the kept sets and the note of the tables' origin, which an undo
  // gives the times the tables were in force before.
  std::map<std::string, std::string> Tables() const {
    return WithoutSets(Snapshot(folder_.path()));
  }
  static std::map<std::string, std::string> WithoutSets(
      std::map<std::string, std::string> entries) {
    std::erase_if(entries, [](const auto& e) {
      return e.first.starts_with(kCarpetaAnterior) || e.first == kArchivoOrigen;
    });
    return entries;
  }

  std::size_t Sets() const { return ConjuntosGuardados(folder_.path(), Env::Default()).size(); }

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

  std::map<std::string, std::string> after_a_;
  std::map<std::string, std::string> after_b_;
};

// Each set is labelled by the run that wrote its tables. An undo keeps the tables it replaces, so
// that it can be undone in turn; an older set is reached by its number.
TEST_F(UndoTest, EveryUndoIsKeptAndCanBeUndone) {
  const auto sets = ConjuntosGuardados(folder_.path(), Env::Default());
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].documento, fs::path("a.xml"));
  EXPECT_EQ(sets[0].sustituidas_por, fs::path("b.xml"));
  EXPECT_NE(sets[0].Linea().find("1. Tablas de \"a.xml\", exportado el "), std::string::npos)
      << sets[0].Linea();
  // The tables before A were not written by this program: named by the run that replaced them.
  EXPECT_NE(sets[1].Linea().find("2. Tablas anteriores a la exportación del "), std::string::npos)
      << sets[1].Linea();
  EXPECT_NE(sets[1].Linea().find(" de \"a.xml\": PROFT 2"), std::string::npos) << sets[1].Linea();

  const std::optional<Deshecho> b = Deshacer(folder_.path(), Env::Default());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->documento, fs::path("b.xml"));
  EXPECT_EQ(b->fecha.size(), std::string("2026-12-13 09:41:07").size());
  EXPECT_EQ(b->repuestas, (std::vector<std::string>{"PROFT", "AULAT"}));
  EXPECT_TRUE(b->quitadas.empty());
  EXPECT_EQ(b->quedan, 2u);
  EXPECT_NE(b->Texto().find("(documento \"b.xml\")"), std::string::npos) << b->Texto();
  EXPECT_EQ(Tables(), after_a_);  // SOLUC untouched
  const auto after_undo = ConjuntosGuardados(folder_.path(), Env::Default());
  ASSERT_EQ(after_undo.size(), 2u);
  EXPECT_TRUE(after_undo[0].por_deshacer);
  EXPECT_EQ(after_undo[0].documento, fs::path("b.xml"));
  EXPECT_NE(after_undo[0].Linea().find("(apartadas al deshacer el "), std::string::npos)
      << after_undo[0].Linea();

  // Undoing the undo puts B's tables back.
  const std::optional<Deshecho> again = Deshacer(folder_.path(), Env::Default());
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->Texto().find("Se ha deshecho la vuelta atrás del "), std::string::npos)
      << again->Texto();
  EXPECT_EQ(Tables(), WithoutSets(after_b_));

  // The tables of before A, by number: the table A created where there was none goes.
  const std::optional<Deshecho> a = Deshacer(folder_.path(), Env::Default(), 2);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->repuestas, std::vector<std::string>{"PROFT"});
  EXPECT_EQ(a->quitadas, std::vector<std::string>{"AULAT"});
  EXPECT_EQ(Codes(folder_ / "proft.dbf"), "OLD1;OLD2;");
  EXPECT_FALSE(fs::exists(folder_ / "AULAT.DBF"));
  EXPECT_EQ(Snapshot(folder_.path()).at("SOLUC.DBF"), before_.at("SOLUC.DBF"));

  // A number beyond the kept sets says how many there are, and changes nothing.
  const auto before = Snapshot(folder_.path());
  const std::string message = ErrorOf([&] { Deshacer(folder_.path(), Env::Default(), 3); });
  EXPECT_NE(message.find("hay 2, del 1 (el más reciente) al 2"), std::string::npos) << message;
  EXPECT_EQ(Snapshot(folder_.path()), before);
}

// Four runs, then back to the first run's tables, byte for byte. Only the newest sets stay.
TEST_F(UndoTest, KeepsTheNewestSetsAndGivesAnyBack) {
  Run("C", "c.xml");
  Run("D", "d.xml");
  ASSERT_TRUE(Deshacer(folder_.path(), Env::Default(), 3).has_value());
  EXPECT_EQ(Tables(), after_a_);
  for (const char* code : {"E", "F", "G", "H", "I", "J"}) Run(code, "x.xml");
  EXPECT_EQ(Sets(), kConjuntosGuardados);
}

// A set given back by number leaves the others as they are.
TEST_F(UndoTest, AnOlderSetCanBeGivenBack) {
  ASSERT_TRUE(Deshacer(folder_.path(), Env::Default(), 2).has_value());
  EXPECT_EQ(Codes(folder_ / "proft.dbf"), "OLD1;OLD2;");
  const auto sets = ConjuntosGuardados(folder_.path(), Env::Default());
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].documento, fs::path("b.xml"));
  EXPECT_TRUE(sets[0].por_deshacer);
  EXPECT_EQ(sets[1].documento, fs::path("a.xml"));
}

// A set whose description is damaged (one byte cut) keeps its place in the list: the undo refuses
// it rather than go two runs back, and an older set is still reached by its number.
TEST_F(UndoTest, ADamagedSetIsNeverSteppedOver) {
  const fs::path newest = ConjuntosGuardados(folder_.path(), Env::Default())[0].carpeta;
  std::string bytes = ReadBytes(newest / "DESCRIPCION");
  bytes.pop_back();
  WriteBytes(newest / "DESCRIPCION", bytes);
  const auto sets = ConjuntosGuardados(folder_.path(), Env::Default());
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_TRUE(sets[0].danado);
  EXPECT_NE(sets[0].Linea().find("1. Dañado"), std::string::npos) << sets[0].Linea();
  const auto damaged = Snapshot(folder_.path());
  EXPECT_EQ(puentia::testing::KindOf([&] { Deshacer(folder_.path(), Env::Default()); }),
            ErrorKind::Danada);
  EXPECT_EQ(Snapshot(folder_.path()), damaged);
  ASSERT_TRUE(Deshacer(folder_.path(), Env::Default(), 2).has_value());
  EXPECT_EQ(Codes(folder_ / "proft.dbf"), "OLD1;OLD2;");
}

// A link planted under a kept set's name, to a folder outside, is never trimmed through: what it
// points to stays whole however many runs come after.
TEST_F(UndoTest, ALinkUnderASetsNameLeadsNowhere) {
  TempFolder outside;
  WriteBytes(outside / "DESCRIPCION", "ajeno");
  WriteBytes(outside / "otro.txt", "ajeno");
  std::error_code made;
  fs::create_directory_symlink(outside.path(), folder_ / ".puentia-anterior", made);
  if (made) GTEST_SKIP() << "no symbolic links here: " << made.message();
  const auto before = Snapshot(outside.path());
  for (const char* code : {"C", "D", "E", "F", "G", "H"}) Run(code, "x.xml");
  EXPECT_EQ(Snapshot(outside.path()), before);
  EXPECT_TRUE(fs::is_symlink(folder_ / ".puentia-anterior"));
  EXPECT_EQ(Sets(), kConjuntosGuardados);
}

// A kept table changed since it was kept is not given back; nothing changes.
TEST_F(UndoTest, ASetWhoseTablesChangedIsRefused) {
  const fs::path kept = ConjuntosGuardados(folder_.path(), Env::Default())[0].carpeta;
  std::string bytes = ReadBytes(kept / "anterior-proft.dbf");
  bytes[bytes.size() - 2] = 'Z';
  WriteBytes(kept / "anterior-proft.dbf", bytes);
  const auto changed = Snapshot(folder_.path());
  const std::string message = ErrorOf([&] { Deshacer(folder_.path(), Env::Default()); });
  EXPECT_NE(message.find("no es la que se guardó"), std::string::npos) << message;
  EXPECT_EQ(Snapshot(folder_.path()), changed);
}

TEST_F(UndoTest, ATableHeldByAnotherProgramChangesNothing) {
  for (const char* held_name : {"proft.dbf", "AULAT.DBF"}) {
    SCOPED_TRACE(held_name);
    {
      Table held = Table::Open(folder_ / held_name, Access::Shared, puentia::Env::Default());
      std::optional<ErrorKind> kind =
          puentia::testing::KindOf([&] { Deshacer(folder_.path(), Env::Default()); });
      EXPECT_EQ(kind, ErrorKind::EnUso);
    }
    EXPECT_EQ(Snapshot(folder_.path()), after_b_);
  }
  ASSERT_TRUE(Deshacer(folder_.path(), Env::Default()).has_value());  // free again
  EXPECT_EQ(Tables(), after_a_);
}

// A table marked read-only (no write permission for anybody, which holds for the superuser too;
// the read-only attribute on Windows) stops a run and an undo before either changes anything, and
// the message names it. So does a working folder nobody may write in, where that can be marked.
TEST_F(UndoTest, AReadOnlyTableOrFolderStopsARunAndAnUndo) {
  constexpr auto kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  struct Case {
    const char* name;
    fs::path marked;
    std::function<void()> action;
    const char* says;
  };
  const auto run = [&] { Run("C", "c.xml"); };
  const auto undo = [&] { Deshacer(folder_.path(), Env::Default()); };
  std::vector<Case> cases = {
      {"exportar, tabla", folder_ / "proft.dbf", run, "\"PROFT\""},
      {"deshacer, tabla", folder_ / "AULAT.DBF", undo, "\"AULAT\""},
  };
#ifndef _WIN32  // Windows keeps no read-only mark on a folder
  cases.push_back({"exportar, carpeta", folder_.path(), run, "permiso denegado"});
  cases.push_back({"deshacer, carpeta", folder_.path(), undo, "permiso denegado"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(c.marked, kWrite, fs::perm_options::remove);
    std::optional<ErrorKind> kind;
    std::string message;
    try {
      c.action();
    } catch (const Error& e) {
      kind = e.kind();
      message = e.what();
    }
    fs::permissions(c.marked, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(kind, ErrorKind::Sistema);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find("No se ha cambiado ninguna tabla"), std::string::npos) << message;
    EXPECT_EQ(Snapshot(folder_.path()), after_b_);
  }
}

// Whatever call of an undo fails, the folder ends as before it, sets included, or undone with
// its set used up: never the tables back with the set still there, nor the set gone without them.
TEST_F(UndoTest, AnUndoFailingAtAnyCallIsAllOrNothing) {
  const auto calls = CallsOf([&](Env& env) { Deshacer(folder_.path(), env); });
  PutBack(after_b_);
  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(CallName(call)) + " " + std::to_string(n) + " de " +
                   std::to_string(count));
      PutBack(after_b_);
      FaultyEnv env;
      env.FailNth(call, n);
      const std::string message = ErrorOf([&] { Deshacer(folder_.path(), env); });
      RecoverWorkingFolder(folder_.path(), Env::Default());
      if (message != "(sin error)") {
        EXPECT_EQ(Snapshot(folder_.path()), after_b_) << message;
      } else {
        EXPECT_EQ(Tables(), after_a_);
        EXPECT_EQ(Sets(), 2u);
      }
    }
  }
}

// Whatever call of a run that keeps what it replaces fails, the folder ends as before it, with
// its sets, or with the new tables and one more set: the set stands exactly when the tables do.
TEST_F(UndoTest, ARunThatKeepsFailingAtAnyCallKeepsExactlyWhenItStands) {
  const auto calls = CallsOf([&](Env& env) { Run("C", "c.xml", env); });
  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(CallName(call)) + " " + std::to_string(n) + " de " +
                   std::to_string(count));
      PutBack(after_b_);
      FaultyEnv env;
      env.FailNth(call, n);
      const std::string message = ErrorOf([&] { Run("C", "c.xml", env); });
      RecoverWorkingFolder(folder_.path(), Env::Default());
      if (message != "(sin error)") {
        EXPECT_EQ(Snapshot(folder_.path()), after_b_) << message;
      } else {
        EXPECT_EQ(Codes(folder_ / "proft.dbf"), "C;");
        ASSERT_EQ(Sets(), 3u);
        ASSERT_TRUE(Deshacer(folder_.path(), Env::Default()).has_value());
        EXPECT_EQ(Tables(), WithoutSets(after_b_));
        EXPECT_EQ(Sets(), 3u);
      }
    }
  }
}

// A look at the folder that fails is never taken for "nothing there": recovery stops, and moves
// and removes nothing, however a dead run left the folder.
TEST_F(UndoTest, RecoveryActsOnNoFailedLook) {
  fs::create_directory(folder_ / ".puentia-muerto");
  WriteBytes(folder_ / ".puentia-muerto" / ".vivo", "");
  WriteBytes(folder_ / ".puentia-muerto" / "DIARIO", "puentia-diario 1\n");
  const auto before = Snapshot(folder_.path());
  const auto calls = CallsOf([&](Env& env) { RecoverWorkingFolder(folder_.path(), env); });
  for (Call call : {Call::kTypeOf, Call::kList, Call::kOpen}) {
    for (int n = 1; n <= calls.at(call); ++n) {
      SCOPED_TRACE(std::string(CallName(call)) + " " + std::to_string(n));
      PutBack(before);
      FaultyEnv env;
      env.FailNth(call, n);
      const std::string message = ErrorOf([&] { RecoverWorkingFolder(folder_.path(), env); });
      EXPECT_NE(message, "(sin error)");
      EXPECT_EQ(Snapshot(folder_.path()), before) << message;
    }
  }
}

#ifndef _WIN32
// A run killed at any call of an undo, or of a run that keeps, leaves the folder for the next
// run: before it, or after it with its set made or used up. (Each run is a child made with fork.)
TEST_F(UndoTest, ARunKilledAtAnyCallIsPutRightByTheNext) {
  PutBack(after_b_);
  ASSERT_TRUE(Deshacer(folder_.path(), Env::Default()).has_value());
  const auto undone = Tables();
  PutBack(after_b_);
  Run("C", "c.xml");
  const auto tables_c = Tables();
  struct Caso {
    const char* name;
    std::function<void(Env&)> run;
  };
  const Caso casos[] = {
      {"deshacer", [&](Env& env) { Deshacer(folder_.path(), env); }},
      {"exportar", [&](Env& env) { Run("C", "c.xml", env); }},
  };
  for (const Caso& c : casos) {
    PutBack(after_b_);
    const auto calls = CallsOf(c.run);
    for (const auto& [call, count] : calls) {
      for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(std::string(c.name) + " " + CallName(call) + " " + std::to_string(n));
        PutBack(after_b_);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          FaultyEnv env;
          env.DieAt(call, n);
          c.run(env);
          ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        RecoverWorkingFolder(folder_.path(), Env::Default());
        const auto now = Snapshot(folder_.path());
        if (std::string(c.name) == "deshacer") {
          EXPECT_TRUE(now == after_b_ || (Tables() == undone && Sets() == 2u));
        } else {
          EXPECT_TRUE(now == after_b_ || (Tables() == tables_c && Sets() == 3u));
        }
      }
    }
  }
}
#endif

// A power cut at any call of a run that keeps what it replaces, with whatever had not reached
// the disk lost: the next run finds the old tables and their sets, or the new tables with one more
// set holding the old ones, byte for byte.
TEST(PowerCut, AtAnyCallOfACommitLeavesOneWholeSetOfTables) {
  TempFolder real;
  MakeTable(real / "old.dbf", {"OLD1", "OLD2"});
  const std::string old_bytes = ReadBytes(real / "old.dbf");
  const fs::path working = "/KTEMP";
  const auto run = [&](Env& env) {
    Staging staging(working, env);
    Table proft = staging.Recreate("PROFT", kFields);
    Fill(proft, {"NEW"});
    Table aulat = staging.Recreate("AULAT", kFields);
    Fill(aulat, {"NEW"});
    staging.KeepReplaced("b.xml");
    staging.Commit();
  };
  const auto disk = [&](Env& base) {
    auto mem = std::make_unique<MemEnv>(base);
    mem->AddFolder(working);
    mem->AddFile(working / "PROFT.DBF", old_bytes);
    mem->AddFile(working / "SOLUC.DBF", old_bytes);
    return mem;
  };
  int total = 0;
  {
    auto mem = disk(Env::Default());
    FaultyEnv counting(*mem);
    run(counting);
    total = counting.Total();
  }
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("corte en la llamada " + std::to_string(n) + " de " + std::to_string(total));
    auto mem = disk(Env::Default());
    {
      FaultyEnv env(*mem);
      env.CutPowerAt(n);
      ErrorOf([&] { run(env); });
    }
    mem->DropUnflushed();
    RecoverWorkingFolder(working, *mem);

    const auto sets = ConjuntosGuardados(working, *mem);
    std::string proft;
    ASSERT_TRUE(ReadWholeFile(*mem, working / "PROFT.DBF", SIZE_MAX, proft).ok());
    EntryType aulat = EntryType::kMissing;
    ASSERT_TRUE(mem->TypeOf(working / "AULAT.DBF", Links::kKeep, aulat).ok());
    if (proft == old_bytes) {
      EXPECT_EQ(aulat, EntryType::kMissing);
      EXPECT_TRUE(sets.empty());
    } else {
      EXPECT_EQ(Codes(working / "PROFT.DBF", *mem), "NEW;");
      EXPECT_EQ(Codes(working / "AULAT.DBF", *mem), "NEW;");
      ASSERT_EQ(sets.size(), 1u);
      ASSERT_TRUE(Deshacer(working, *mem).has_value());
      ASSERT_TRUE(ReadWholeFile(*mem, working / "PROFT.DBF", SIZE_MAX, proft).ok());
      EXPECT_EQ(proft, old_bytes);
    }
    std::string soluc;
    ASSERT_TRUE(ReadWholeFile(*mem, working / "SOLUC.DBF", SIZE_MAX, soluc).ok());
    EXPECT_EQ(soluc, old_bytes);
  }
}

// ---------------------------------------------------------------------------------------------
// Two faults in a row, on a disk in memory

// The second of two faults: another failed call, or a power cut from that call on (with what had
// not reached the disk lost).
enum class Then { kFails, kPowerCut };

// How far after the first fault the second is tried. Every first fault is tried; the faults that
// matter come close together (a failed step, then the step that puts it right), and a run that
// ends before the second fault ends the search for that first one.
constexpr int kMaxGap = 40;

// A working folder in memory with five of the seven tables a run writes (one spelt in lower case,
// with an index), and SOLUC, which no run writes. A run writes all seven.
class PairsTest : public ::testing::Test {
 protected:
  using Tables = std::map<std::string, std::string>;
  static inline const fs::path kWorking = "/KTEMP";

  void SetUp() override {
    MemEnv scratch(Env::Default());
    scratch.AddFolder("/t");
    const auto bytes = [&](const std::string& code) {
      Table table = Table::Create("/t/T.DBF", kFields, Access::Shared, scratch);
      Fill(table, {code.c_str()});
      std::string out;
      EXPECT_TRUE(ReadWholeFile(scratch, "/t/T.DBF", SIZE_MAX, out).ok());
      EXPECT_TRUE(scratch.Remove("/t/T.DBF").ok());
      return out;
    };
    for (const TableDef& table : kTablasExportadas) {
      const std::string name(table.name);
      const std::string file = name == "PROFT" ? "proft.dbf" : name + ".DBF";
      if (name != "ASIGT" && name != "DIASHORAST") old_[file] = bytes("V" + name.substr(0, 3));
    }
    old_["PROFT.mdx"] = "index";
    old_["SOLUC.DBF"] = bytes("SOL");
  }

  std::unique_ptr<MemEnv> Disk() const {
    auto mem = std::make_unique<MemEnv>(Env::Default());
    mem->AddFolder(kWorking);
    for (const auto& [name, bytes] : old_) mem->AddFile(kWorking / name, bytes);
    return mem;
  }

  // A run that writes the seven tables anew with `code`, keeping the old ones when `keep`;
  // `arm` is called just before the commit.
  static void Export(Env& env, const std::string& code, bool keep,
                     const std::function<void()>& arm) {
    Staging staging(kWorking, env);
    for (const TableDef& table : kTablasExportadas) {
      Table made = staging.Recreate(table.name, kFields);
      Fill(made, {code.c_str()});
    }
    if (keep) staging.KeepReplaced("b.xml");
    arm();
    staging.Commit();
  }

  // The working folder's tables and indexes: every file but those of this program.
  static Tables TablesOf(Env& env) {
    Tables tables;
    for (auto& [name, bytes] : Snapshot(env, kWorking)) {
      if (!name.starts_with(".") && bytes != "<dir>") tables.emplace(name, std::move(bytes));
    }
    return tables;
  }

  // Runs `run` on a fresh `disk()` once for each pair of faults (k, k + j): k any call `run`
  // makes after it calls its `arm`, j from 1 to kMaxGap. After the run (and the power cut) and
  // one clean recovery, the tables are all `before` or all `after`, byte for byte: `after` when
  // the run said it succeeded and the machine did not stop during it, `before` when it said that
  // no table changed. `stood` checks the rest of the folder, given which of the two it is.
  static void SweepPairs(const std::function<std::unique_ptr<MemEnv>()>& disk,
                         const std::function<void(Env&, const std::function<void()>&)>& run,
                         const Tables& before, const Tables& after,
                         const std::function<void(MemEnv&, bool stood)>& stood) {
    ASSERT_NE(before, after);
    int calls = 0;
    {
      auto mem = disk();
      FaultyEnv counting(*mem);
      int from = 0;
      run(counting, [&] { from = counting.Total(); });
      calls = counting.Total() - from;
    }
    for (const Then then : {Then::kFails, Then::kPowerCut}) {
      for (int k = 1; k <= calls; ++k) {
        for (int j = 1; j <= kMaxGap; ++j) {
          SCOPED_TRACE(std::string(then == Then::kFails ? "fallo" : "corte") + " en " +
                       std::to_string(k) + " y " + std::to_string(k + j) + " de " +
                       std::to_string(calls));
          auto mem = disk();
          bool reached = false;
          std::string message;
          {
            FaultyEnv env(*mem);
            int from = 0;
            message = ErrorOf([&] {
              run(env, [&] {
                from = env.Total();
                env.FailCallAt(k);
                if (then == Then::kFails) {
                  env.FailCallAt(k + j);
                } else {
                  env.CutPowerAt(k + j);
                }
              });
            });
            reached = env.Total() - from >= k + j;
          }
          if (then == Then::kPowerCut) mem->DropUnflushed();
          ASSERT_EQ(ErrorOf([&] { RecoverWorkingFolder(kWorking, *mem); }), "(sin error)")
              << message;
          const Tables tables = TablesOf(*mem);
          const bool succeeded = message == "(sin error)";
          const bool machine_stopped = then == Then::kPowerCut && reached;
          if (tables == before) {
            EXPECT_FALSE(succeeded && !machine_stopped) << message;
          } else {
            EXPECT_EQ(tables, after) << message;
            EXPECT_EQ(message.find("No se ha cambiado ninguna tabla"), std::string::npos)
                << message;
          }
          stood(*mem, tables == after);
          if (::testing::Test::HasFailure()) return;
          if (!reached) break;  // a later second fault is not reached either
        }
      }
    }
  }

  Tables old_;
};

// Any two failed calls of a commit, or a failed call and then a power cut, leave one whole set of
// tables after the next run's recovery; a kept set stands exactly when the new tables do.
// On a disk that marks a table read-only, a run and the undo of one stop at the mark before
// either changes anything, naming the table.
TEST_F(PairsTest, AReadOnlyTableStopsARunAndAnUndo) {
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "deshacer" : "exportar");
    auto mem = Disk();
    if (undo) Export(*mem, "NEW", /*keep=*/true, [] {});
    mem->SetReadOnly(kWorking / "proft.dbf");
    const auto before = Snapshot(*mem, kWorking);
    std::optional<ErrorKind> kind;
    std::string message;
    try {
      if (undo) {
        Deshacer(kWorking, *mem);
      } else {
        Export(*mem, "NEW", /*keep=*/true, [] {});
      }
    } catch (const Error& e) {
      kind = e.kind();
      message = e.what();
    }
    EXPECT_EQ(kind, ErrorKind::Sistema);
    EXPECT_NE(message.find("La tabla \"PROFT\""), std::string::npos) << message;
    EXPECT_NE(message.find("es de solo lectura"), std::string::npos) << message;
    EXPECT_EQ(Snapshot(*mem, kWorking), before);
  }
}

TEST_F(PairsTest, AnyTwoFaultsOfACommitLeaveOneWholeSetOfTables) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "guardando las anteriores" : "sin guardarlas");
    Tables new_tables;
    {
      auto mem = Disk();
      Export(*mem, "NEW", keep, [] {});
      new_tables = TablesOf(*mem);
    }
    ASSERT_EQ(new_tables.size(), 8u);  // the seven and SOLUC; the index is gone
    SweepPairs([&] { return Disk(); },
               [&](Env& env, const std::function<void()>& arm) { Export(env, "NEW", keep, arm); },
               old_, new_tables,
               [&](MemEnv& mem, bool stood) {
                 EXPECT_EQ(ConjuntosGuardados(kWorking, mem).size(), keep && stood ? 1u : 0u);
               });
  }
}

// The same for an undo, over all its calls, after two runs: the tables of the last run stay with
// their set, or the undo stands, its set used up and the tables it replaced kept in its place.
TEST_F(PairsTest, AnyTwoFaultsOfAnUndoLeaveOneWholeSetOfTables) {
  auto runs = Disk();
  Export(*runs, "A", true, [] {});
  const Tables after_a = TablesOf(*runs);
  Export(*runs, "B", true, [] {});
  const Tables after_b = TablesOf(*runs);
  const auto entries = Snapshot(*runs, kWorking);
  const auto disk = [&] {
    auto mem = std::make_unique<MemEnv>(Env::Default());
    mem->AddFolder(kWorking);
    for (const auto& [name, bytes] : entries) {
      if (bytes == "<dir>") {
        mem->AddFolder(kWorking / name);
      } else {
        mem->AddFile(kWorking / name, bytes);
      }
    }
    return mem;
  };
  SweepPairs(
      disk,
      [](Env& env, const std::function<void()>& arm) {
        arm();
        Deshacer(kWorking, env);
      },
      after_b, after_a,
      [](MemEnv& mem, bool stood) {
        const auto sets = ConjuntosGuardados(kWorking, mem);
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[0].por_deshacer, stood);
      });
}

}  // namespace
}  // namespace puentia::tables
