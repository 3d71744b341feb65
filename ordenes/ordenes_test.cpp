// The door every command goes through: turns at the working folder, the wait for one, the order of
// recovery and the document's check, and one log line per run.
#include "ordenes/ordenes.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing.h"

namespace puentia::ordenes {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class OrdenesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working folder is a subfolder of the temporary one, so the tests can put the document
    // and files outside it beside it, where the commands must not reach.
    trabajo_ = carpeta_.path() / "KTEMP";
    fs::create_directories(trabajo_);
    documento_ = carpeta_.path() / "instituto.xml";
    fs::copy_file(PUENTIA_EJEMPLO, documento_);
  }

  // The lines of the run log.
  std::vector<std::string> Registro() const {
    // Splits the log on newlines; a last piece with no newline after it is not returned, and a
    // folder with no log gives no lines.
    std::vector<std::string> lineas;
    if (!fs::exists(trabajo_ / "puentia.log")) return lineas;
    std::string texto = testing::ReadBytes(trabajo_ / "puentia.log");
    for (std::size_t i = 0; (i = texto.find('\n')) != std::string::npos; texto.erase(0, i + 1)) {
      lineas.push_back(texto.substr(0, i));
    }
    return lineas;
  }

  // Another run's turn, held for as long as it lives.
  std::unique_ptr<File> OtraEjecucion(bool exclusiva) {
    // Takes the turn file the way a run does: exclusive stands for another writer, shared for
    // another reader.
    std::unique_ptr<File> cerrojo;
    const Status s =
        Env::Default().HoldLock(trabajo_ / std::string(tables::kArchivoTurno), exclusiva, cerrojo);
    EXPECT_TRUE(s.ok()) << s.Text();
    return cerrojo;
  }

  testing::TempFolder carpeta_;
  fs::path trabajo_, documento_;
  Env& env_ = Env::Default();
};

TEST_F(OrdenesTest, AWriterThatFindsTheFolderBusyWaitsSaysSoAndGivesUpChangingNothing) {
  Exportar(documento_, trabajo_, env_);
  const auto antes = testing::Snapshot(trabajo_);
  // Both a writer and a reader must keep an export out, since an export needs the folder alone.
  for (const bool exclusiva : {true, false}) {
    SCOPED_TRACE(exclusiva ? "another writer" : "a reader");
    auto otra = OtraEjecucion(exclusiva);
    std::vector<std::size_t> esperas;
    Opciones opciones;
    opciones.espera = seconds(1);
    // Only the wait's progress is kept, as its count of steps done, so the test can see how often
    // the wait reported.
    opciones.al_avanzar = [&](const Avance& avance) {
      if (avance.paso == tables::kEsperandoTurno) esperas.push_back(avance.hechos);
    };
    const std::string error =
        testing::ErrorOf([&] { Exportar(documento_, trabajo_, env_, opciones); });
    EXPECT_NE(error.find("Otra ejecución de Puentia está usando la carpeta de trabajo"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("No se ha cambiado nada"), std::string::npos) << error;
    // A one-second wait reports its start once, with nothing done yet, and no more before it gives
    // up.
    EXPECT_EQ(esperas, (std::vector<std::size_t>{0}));
    // The snapshot taken after the first export must match, so the refused run left no file, lock
    // or log line behind.
    EXPECT_EQ(testing::Snapshot(trabajo_), antes);
  }
}

TEST_F(OrdenesTest, ReadersShareTheFolderButNeverWithAWriter) {
  Exportar(documento_, trabajo_, env_);
  Opciones sin_espera;
  // With no wait, a run that finds the folder taken fails at once with EnUso instead of waiting.
  sin_espera.espera = seconds(0);
  {
    auto lector = OtraEjecucion(false);
    EXPECT_NO_THROW(Comprobar(documento_, trabajo_, env_, sin_espera));
    EXPECT_NO_THROW(Guardados(trabajo_, env_, sin_espera));
    // An undo needs the folder alone, so a reader's shared turn keeps it out.
    EXPECT_EQ(testing::KindOf([&] { Deshacer(trabajo_, env_, 1, sin_espera); }), ErrorKind::EnUso);
  }
  {
    auto escritor = OtraEjecucion(true);
    EXPECT_EQ(testing::KindOf([&] { Comprobar(documento_, trabajo_, env_, sin_espera); }),
              ErrorKind::EnUso);
    // Importar reads beside other readers but still cannot share the folder with a writer.
    EXPECT_EQ(testing::KindOf([&] { Importar(documento_, trabajo_, env_, sin_espera); }),
              ErrorKind::EnUso);
  }
}

TEST_F(OrdenesTest, AWaitingRunGoesOnOnceTheOtherEnds) {
  auto otra = OtraEjecucion(true);
  Opciones opciones;
  opciones.al_avanzar = [&](const Avance& avance) {
    // The other run's lock is dropped from inside the progress callback once the wait has reported
    // a step, so the same call must then get its turn.
    if (avance.paso == tables::kEsperandoTurno && avance.hechos >= 1) otra.reset();
  };
  EXPECT_NO_THROW(Exportar(documento_, trabajo_, env_, opciones));
  EXPECT_TRUE(fs::exists(trabajo_ / "PROFT.DBF"));
}

TEST_F(OrdenesTest, AMissingDocumentIsSaidAfterADeadRunIsPutRight) {
  Exportar(documento_, trabajo_, env_);
  // What a run killed before its liveness file leaves: a private folder, empty.
  fs::create_directory(trabajo_ / ".puentia-muerta");
  const fs::path falta = carpeta_.path() / "no-esta.xml";
  for (const bool exportar : {true, false}) {
    const std::string error = testing::ErrorOf([&] {
      if (exportar) {
        Exportar(falta, trabajo_, env_);
      } else {
        Importar(falta, trabajo_, env_);
      }
    });
    // The message must be exactly the shared one, the same for both commands.
    EXPECT_EQ(error, NoExisteElDocumento(falta));
  }
  // The dead run's folder being gone shows that recovery happened before the document check
  // failed.
  EXPECT_FALSE(fs::exists(trabajo_ / ".puentia-muerta"));
}

TEST_F(OrdenesTest, EveryRunThatMayChangeTheFolderWritesOneLineAndADryRunNone) {
  Exportar(documento_, trabajo_, env_);
  EXPECT_EQ(Registro().size(), 1u);
  Comprobar(documento_, trabajo_, env_);
  // Neither a dry run nor a listing of kept sets adds a log line.
  Guardados(trabajo_, env_);
  EXPECT_EQ(Registro().size(), 1u);
  Deshacer(trabajo_, env_, 1);
  EXPECT_EQ(Registro().size(), 2u);
  // A run that fails on a missing document is still noted, and its line names the failure.
  EXPECT_THROW(Exportar(carpeta_.path() / "no-esta.xml", trabajo_, env_), Error);
  ASSERT_EQ(Registro().size(), 3u);
  EXPECT_NE(Registro().back().find("No existe el documento"), std::string::npos);
}

TEST_F(OrdenesTest, ADryRunInAFolderNoRunHasChangedLeavesItAsItWas) {
  // With no export ever run, a dry run and a listing must not even create the log.
  const auto antes = testing::Snapshot(trabajo_);
  Comprobar(documento_, trabajo_, env_);
  Guardados(trabajo_, env_);
  EXPECT_EQ(testing::Snapshot(trabajo_), antes);
}

TEST_F(OrdenesTest, AReaderWithoutALockFileKnowsWhenAWriterHasBegunSince) {
  tables::Turno lector(trabajo_, env_, tables::Uso::kLeer, seconds(0), {});
  EXPECT_FALSE(lector.Interrumpido());
  // The writer's turn is taken while the reader's turn object still lives, and the reader must
  // then report that it was interrupted.
  tables::Turno escritor(trabajo_, env_, tables::Uso::kCambiar, seconds(0), {});
  EXPECT_TRUE(lector.Interrumpido());
}

// Names of ours that are no folder of ours: a file, and (where there are links) a link to a folder
// outside with a file in it. Every command leaves them and what they point to alone, and names
// them.
TEST_F(OrdenesTest, EntriesUnderOurNamesThatAreNotOurFoldersAreLeftAloneAndNamed) {
  testing::WriteBytes(trabajo_ / ".puentia-anterior-000009", "un archivo");
  std::vector<std::string> esperadas = {".puentia-anterior-000009"};
#ifndef _WIN32
  const fs::path fuera = carpeta_.path() / "fuera";
  fs::create_directory(fuera);
  testing::WriteBytes(fuera / "DESCRIPCION", "de otro");
  // Links that point outside, one under a kept-set name and one under a private-folder name, must
  // not be followed or removed.
  fs::create_directory_symlink(fuera, trabajo_ / ".puentia-anterior-000000");
  fs::create_directory_symlink(fuera, trabajo_ / ".puentia-XyZ123");
  esperadas = {"\".puentia-XyZ123\"", "\".puentia-anterior-000000\"",
               "\".puentia-anterior-000009\""};
#else
  esperadas = {"\".puentia-anterior-000009\""};
#endif
  // Seven exports and an undo make the kept sets rotate, so any pruning runs past the foreign
  // entries.
  for (int i = 0; i < 7; ++i) Exportar(documento_, trabajo_, env_);
  Deshacer(trabajo_, env_, 1);
  const auto hecho = Exportar(documento_, trabajo_, env_);
  ASSERT_TRUE(hecho.ajenas.has_value());
  for (const std::string& nombre : esperadas) {
    EXPECT_NE(hecho.ajenas->find(nombre), std::string::npos) << *hecho.ajenas;
  }
  // The kept sets still reach their full count: the foreign entries neither count as kept sets nor
  // block the rotation.
  EXPECT_EQ(Guardados(trabajo_, env_).resultado.size(), tables::kConjuntosGuardados);
  EXPECT_EQ(testing::ReadBytes(trabajo_ / ".puentia-anterior-000009"), "un archivo");
#ifndef _WIN32
  // The outside folder still holds only its one file with its text unchanged.
  EXPECT_EQ(testing::Snapshot(fuera),
            (std::map<std::string, std::string>{{"DESCRIPCION", "de otro"}}));
  EXPECT_TRUE(fs::is_symlink(trabajo_ / ".puentia-anterior-000000"));
  EXPECT_TRUE(fs::is_symlink(trabajo_ / ".puentia-XyZ123"));
#endif
}

#ifndef _WIN32
TEST_F(OrdenesTest, ALinkInThePlaceOfTheLockFileIsNeverFollowed) {
  const fs::path fuera = carpeta_.path() / "fuera";
  testing::WriteBytes(fuera, "de otro");
  fs::create_symlink(fuera, trabajo_ / std::string(tables::kArchivoTurno));
  // The export fails instead of taking its turn through the link, so the outside file keeps its
  // text and no table is written.
  EXPECT_THROW(Exportar(documento_, trabajo_, env_), Error);
  EXPECT_EQ(testing::ReadBytes(fuera), "de otro");
  EXPECT_FALSE(fs::exists(trabajo_ / "PROFT.DBF"));
}

// A table that is a link to a file outside: the export is refused, and the file is never written
// or moved.
TEST_F(OrdenesTest, ALinkInThePlaceOfATableIsNeverFollowed) {
  Exportar(documento_, trabajo_, env_);
  const fs::path fuera = carpeta_.path() / "PROFT-de-otro.DBF";
  fs::rename(trabajo_ / "PROFT.DBF", fuera);
  fs::create_symlink(fuera, trabajo_ / "PROFT.DBF");
  const std::string antes = testing::ReadBytes(fuera);
  // The second export finds a link where a table should be and stops with Incoherente, leaving
  // both the outside file and the link as they were.
  EXPECT_EQ(testing::KindOf([&] { Exportar(documento_, trabajo_, env_); }), ErrorKind::Incoherente);
  EXPECT_EQ(testing::ReadBytes(fuera), antes);
  EXPECT_TRUE(fs::is_symlink(trabajo_ / "PROFT.DBF"));
}
#endif

}  // namespace
}  // namespace puentia::ordenes
