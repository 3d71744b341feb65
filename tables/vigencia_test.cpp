// Which tables a timetable was made on, told from the times the working folder notes: on a disk in
// memory whose clock moves on at every write, so that every moment is in a known order.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "base/testing.h"
#include "tables/tables.h"

namespace puentia::tables {
namespace {

namespace fs = std::filesystem;

class VigenciaTest : public ::testing::Test {
 protected:
  // An inbound run: PROFT with `code`, keeping what it replaces.
  void Export(const char* code) {
    Staging staging(kFolder, env_);
    Table proft = staging.Recreate("PROFT", PROFT::kTabla.fields);
    proft.Append();
    proft.SetString(PROFT::ABREV, code);
    proft.Post();
    proft.Close();
    staging.KeepReplaced(fs::path("doc-") += code);
    staging.Commit();
  }

  // The timetabler stores a timetable now; the time it was stored.
  std::int64_t StoreTimetable() {
    EXPECT_TRUE(WriteWholeFile(env_, kFolder / "SOLUC.DBF", OpenMode::kCreate, "x", true).ok());
    std::int64_t when = 0;
    EXPECT_TRUE(env_.ModifiedTime(kFolder / "SOLUC.DBF", when).ok());
    return when;
  }

  TablasDelHorario MadeOn(std::int64_t when) { return TablasDeUnHorario(kFolder, env_, when); }

  const fs::path kFolder = fs::path("/escuela/KTEMP");
  MemEnv env_{Env::Default(), {kFolder}};
};

using Cuales = TablasDelHorario::Cuales;

TEST_F(VigenciaTest, ATimetableIsTiedToTheTablesInForceWhenItWasStored) {
  Export("A");
  const std::int64_t on_a = StoreTimetable();
  EXPECT_EQ(MadeOn(on_a).cuales, Cuales::kActuales);
  Export("B");
  const std::int64_t on_b = StoreTimetable();
  Export("C");
  // Made on B: the newest set; on A: the one before.
  TablasDelHorario b = MadeOn(on_b);
  ASSERT_EQ(b.cuales, Cuales::kConjunto);
  EXPECT_EQ(b.conjunto->numero, 1u);
  EXPECT_EQ(b.conjunto->documento, fs::path("doc-B"));
  TablasDelHorario a = MadeOn(on_a);
  ASSERT_EQ(a.cuales, Cuales::kConjunto);
  EXPECT_EQ(a.conjunto->numero, 2u);
  // Before the first run there were no tables of this program's.
  EXPECT_EQ(MadeOn(on_a - 1'000'000'000).cuales, Cuales::kNoGuardadas);

  // Back to A's tables: a timetable made on them then is made on the tables in force now, and
  // one made on C, set aside by the undo, is found in its set.
  const std::int64_t on_c = StoreTimetable();
  ASSERT_TRUE(Deshacer(kFolder, env_, 2).has_value());
  EXPECT_EQ(MadeOn(on_a).cuales, Cuales::kActuales);
  TablasDelHorario c = MadeOn(on_c);
  ASSERT_EQ(c.cuales, Cuales::kConjunto);
  EXPECT_TRUE(c.conjunto->por_deshacer);
  EXPECT_EQ(c.conjunto->documento, fs::path("doc-C"));
  EXPECT_EQ(MadeOn(on_b).conjunto->numero, 2u);

  // Beyond the kept sets, the tables are no longer known.
  for (const char* code : {"D", "E", "F", "G", "H"}) Export(code);
  EXPECT_EQ(MadeOn(on_b).cuales, Cuales::kNoGuardadas);
}

// A table written after the tables came into force (by another program, or an earlier version of
// this one) is not what the note speaks for: a timetable stored before it was not made on it.
TEST_F(VigenciaTest, ATableWrittenSinceTheNoteMovesTheStartOn) {
  Export("A");
  const std::int64_t stored = StoreTimetable();
  ASSERT_TRUE(WriteWholeFile(env_, kFolder / "AULAT.DBF", OpenMode::kCreate, "y", true).ok());
  EXPECT_EQ(MadeOn(stored).cuales, Cuales::kNoGuardadas);
  EXPECT_EQ(MadeOn(StoreTimetable()).cuales, Cuales::kActuales);
}

// A set kept by an earlier version of this program does not say when its tables were in force: a
// timetable is never tied to it by a guess.
TEST_F(VigenciaTest, ASetThatDoesNotSayWhenIsNeverGuessed) {
  env_.AddFile(kFolder / "PROFT.DBF", "viejas");
  const std::int64_t stored = StoreTimetable();
  const fs::path set = kFolder / ".puentia-anterior-000001";
  env_.AddFile(set / "anterior-PROFT.DBF", "viejas");
  env_.AddFile(set / "DESCRIPCION",
               "puentia-anterior 2\nfecha\t2026-12-01 10:00:00\n"
               "documento\tviejo.xml\nT\tPROFT.DBF\t1\n");
  env_.AddFile(kFolder / "PROFT.DBF", "nuevas");
  const TablasDelHorario t = MadeOn(stored);
  EXPECT_EQ(t.cuales, Cuales::kNoGuardadas);
  const auto sets = ConjuntosGuardados(kFolder, env_);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_NE(sets[0].Linea().find("Tablas anteriores a la exportación del 2026-12-01 10:00:00 de "
                                 "\"viejo.xml\": PROFT"),
            std::string::npos)
      << sets[0].Linea();
}

// Two tables give every code the same meaning, and are not read, only when they hold the same
// bytes but for the header's date and say their code page in the header.
TEST(SignificadosIguales, OnlyTablesWithTheSameBytesButTheDate) {
  MemEnv env(Env::Default(), {fs::path("/a"), fs::path("/b")});
  const auto write = [&](const fs::path& file, const char* code) {
    Table t = Table::Create(file, PROFT::kTabla.fields, Access::Shared, env);
    t.Append();
    t.SetString(PROFT::ABREV, code);
    t.Post();
    t.Close();
  };
  const auto bytes = [&](const fs::path& file) {
    std::string b;
    EXPECT_TRUE(ReadWholeFile(env, file, SIZE_MAX, b).ok());
    return b;
  };
  const auto put = [&](const fs::path& file, const std::string& b) {
    EXPECT_TRUE(WriteWholeFile(env, file, OpenMode::kCreate, b, false).ok());
  };
  const auto en_a = [](std::string_view tabla) {
    return fs::path("/a") / (std::string(tabla) + ".DBF");
  };
  const auto en_b = [](std::string_view tabla) {
    return fs::path("/b") / (std::string(tabla) + ".DBF");
  };
  write(en_a("PROFT"), "P1");
  std::string otra_fecha = bytes(en_a("PROFT"));
  otra_fecha[1] = static_cast<char>(otra_fecha[1] + 1);
  struct Case {
    const char* name;
    std::function<void()> make_b;
    bool iguales;
  };
  const Case cases[] = {
      {"the same bytes", [&] { put(en_b("PROFT"), bytes(en_a("PROFT"))); }, true},
      {"another date", [&] { put(en_b("PROFT"), otra_fecha); }, true},
      {"another code", [&] { write(en_b("PROFT"), "P2"); }, false},
      {"the code page beside it",
       [&] {
         std::string b = bytes(en_a("PROFT"));
         b[29] = '\0';
         put(en_a("PROFT"), b);
         put(en_b("PROFT"), b);
       },
       false},
      {"no table", [&] { env.Remove(en_b("PROFT")); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make_b();
    EXPECT_EQ(Significados::Iguales(env, en_a, env, en_b),
              c.iguales ? std::vector<std::string_view>{"PROFT"} : std::vector<std::string_view>{});
  }
}

}  // namespace
}  // namespace puentia::tables
