#include <string>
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
  EXPECT_TRUE(Anotar(carpeta.path(), {"exportar", "/a/b.xml", true, "PROFT 20, AULAT 8", ""}, puentia::Env::Default()));
  EXPECT_TRUE(
      Anotar(carpeta.path(), {"importar", "/a/b.xml", false, "",
                              "La tabla \"SOLUC\" está en uso.\nVuelva a intentarlo | ya"}, puentia::Env::Default()));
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

// Past its ceiling the log drops its oldest whole lines.
TEST(Registro, StaysUnderItsCeilingByDroppingTheOldestLines) {
  TempFolder carpeta;
  std::string old;
  for (int i = 0; old.size() < kTopeRegistro; ++i) {
    old += "línea antigua " + std::to_string(i) + std::string(80, '.') + "\n";
  }
  WriteBytes(carpeta / "puentia.log", old);
  EXPECT_TRUE(Anotar(carpeta.path(), {"deshacer", {}, true, "", ""}, puentia::Env::Default()));
  const std::string text = ReadBytes(carpeta / "puentia.log");
  EXPECT_LT(text.size(), kTopeRegistro);
  EXPECT_GT(text.size(), kTopeRegistro - 200);
  EXPECT_TRUE(text.starts_with("línea antigua ")) << text.substr(0, 40);
  EXPECT_TRUE(old.ends_with(text.substr(0, text.find(" | deshacer") - 19)));
  EXPECT_TRUE(text.ends_with(" | deshacer | - | correcta |  | \n"));
}

// A log that cannot be written leaves the one there was, and the run goes on.
TEST(Registro, ALogThatCannotBeWrittenFailsQuietly) {
  TempFolder carpeta;
  ASSERT_TRUE(Anotar(carpeta.path(), {"exportar", {}, true, "", ""}, puentia::Env::Default()));
  const auto before = Snapshot(carpeta.path());
  for (Call call : {Call::kOpen, Call::kWrite, Call::kReplace}) {
    FaultyEnv env;
    env.FailNth(call, 1, Cause::kNoSpace);
    EXPECT_FALSE(Anotar(carpeta.path(), {"importar", {}, true, "", ""}, env));
    EXPECT_EQ(Snapshot(carpeta.path()), before);
  }
  EXPECT_FALSE(Anotar(carpeta / "no-existe", {"exportar", {}, true, "", ""}, puentia::Env::Default()));
  EXPECT_FALSE(fs::exists(carpeta / "no-existe"));
}

}  // namespace
}  // namespace puentia::tables
