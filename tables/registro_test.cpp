#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing.h"
#include "tables/tables.h"

namespace puentia::tables {
namespace {

namespace fs = std::filesystem;
using puentia::testing::Call;
using puentia::testing::FaultyEnv;
using puentia::testing::ReadBytes;
using puentia::testing::Snapshot;
using puentia::testing::TempFolder;
using puentia::testing::WriteBytes;

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  const std::string text = ReadBytes(file);
  for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos;
       from = end + 1) {
    lines.push_back(text.substr(from, end - from));
  }
  return lines;
}

TEST(Registro, EachRunAddsOneLineOfItsFields) {
  TempFolder carpeta;
  EXPECT_TRUE(Anotar(carpeta.path(), {"exportar", "/a/b.xml", true, "PROFT 20, AULAT 8", ""},
                     puentia::Env::Default()));
  EXPECT_TRUE(Anotar(carpeta.path(),
                     {"importar", "/a/b.xml", false, "",
                      "La tabla \"SOLUC\" está en uso.\nVuelva a intentarlo | ya"},
                     puentia::Env::Default()));
  const std::vector<std::string> lines = Lines(carpeta / "puentia.log");
  ASSERT_EQ(lines.size(), 2u);
  // The date and time, then the fields: line breaks and separators inside a field are blanks.
  EXPECT_EQ(lines[0].substr(19), " | exportar | /a/b.xml | correcta | PROFT 20, AULAT 8 | ");
  EXPECT_EQ(lines[1].substr(19),
            " | importar | /a/b.xml | fallida |  | La tabla \"SOLUC\" está en uso. Vuelva a "
            "intentarlo   ya");
  EXPECT_EQ(lines[0][4], '-');
  EXPECT_EQ(lines[0][13], ':');
  EXPECT_EQ(Snapshot(carpeta.path()).size(), 1u);  // nothing else is left
}

// Past its ceiling the log becomes its older half, whole, and a new log begins.
TEST(Registro, PastItsCeilingStartsANewLogKeepingTheOldOneWhole) {
  TempFolder carpeta;
  std::string old;
  for (int i = 0; old.size() < kTopeRegistro; ++i) {
    old += "línea antigua " + std::to_string(i) + std::string(80, '.') + "\n";
  }
  WriteBytes(carpeta / "puentia.log", old);
  WriteBytes(carpeta / "puentia.log.1", "la mitad de antes\n");
  EXPECT_TRUE(Anotar(carpeta.path(), {"deshacer", {}, true, "", ""}, puentia::Env::Default()));
  EXPECT_EQ(ReadBytes(carpeta / "puentia.log.1"), old);
  const std::vector<std::string> lines = Lines(carpeta / "puentia.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" | deshacer | - | correcta |  | "));
}

// Runs at the same moment each add their whole line: none is lost or cut.
TEST(Registro, RunsAtTheSameMomentEachAddTheirWholeLine) {
  TempFolder carpeta;
  for (int ronda = 0; ronda < 20; ++ronda) {
    std::vector<std::thread> runs;
    for (int run = 0; run < 3; ++run) {
      runs.emplace_back([&carpeta, ronda, run] {
        const std::string cuentas = std::to_string(ronda) + "-" + std::to_string(run);
        Anotar(carpeta.path(), {"exportar", "/a/b.xml", true, cuentas + std::string(300, 'x'), ""},
               puentia::Env::Default());
      });
    }
    for (std::thread& t : runs) t.join();
  }
  const std::vector<std::string> lines = Lines(carpeta / "puentia.log");
  ASSERT_EQ(lines.size(), 60u);
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    ASSERT_TRUE(line.ends_with(std::string(300, 'x') + " | ")) << line;
    seen.insert(line.substr(line.find("correcta | ")));
  }
  EXPECT_EQ(seen.size(), 60u);
}

// A log that cannot be written leaves the one there was, and the run goes on.
TEST(Registro, ALogThatCannotBeWrittenFailsQuietly) {
  TempFolder carpeta;
  ASSERT_TRUE(Anotar(carpeta.path(), {"exportar", {}, true, "", ""}, puentia::Env::Default()));
  const auto before = Snapshot(carpeta.path());
  for (Call call : {Call::kOpen, Call::kWrite}) {
    FaultyEnv env;
    env.FailNth(call, 1, Cause::kNoSpace);
    EXPECT_FALSE(Anotar(carpeta.path(), {"importar", {}, true, "", ""}, env));
    EXPECT_EQ(Snapshot(carpeta.path()), before);
  }
  EXPECT_FALSE(
      Anotar(carpeta / "no-existe", {"exportar", {}, true, "", ""}, puentia::Env::Default()));
  EXPECT_FALSE(fs::exists(carpeta / "no-existe"));
}

#ifndef _WIN32
// A link in the log's place is not followed: what it points to is neither read nor written.
TEST(Registro, ALinkInTheLogsPlaceIsNotFollowed) {
  TempFolder carpeta;
  WriteBytes(carpeta / "secreto", "clave\n");
  fs::create_symlink(carpeta / "secreto", carpeta / "puentia.log");
  EXPECT_FALSE(Anotar(carpeta.path(), {"exportar", {}, true, "", ""}, puentia::Env::Default()));
  EXPECT_EQ(ReadBytes(carpeta / "secreto"), "clave\n");
  EXPECT_TRUE(fs::is_symlink(carpeta / "puentia.log"));
}
#endif

}  // namespace
}  // namespace puentia::tables
