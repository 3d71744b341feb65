// The window's behaviour, on a fake window: what a command does with the dialog's answer, where
// the focus goes, what closing during a run shows, what the closing message says, and the menu's
// offers (check, undo, working folder). Most cases run the real core on a small school; the
// close question runs a core held half way by the test.
#include "app/controlador.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/vista_de_prueba.h"
#include "base/testing.h"
#include "tables/tables.h"

namespace puentia::ventana {
namespace {

namespace fs = std::filesystem;

using VistaFalsa = VistaDePrueba;

class ControladorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KTEMP_ = carpeta_.path() / "KTEMP";
    dalmora_ = carpeta_.path() / "dalmora";
    fs::create_directories(KTEMP_);
    fs::create_directories(dalmora_);
    ejemplo_ = dalmora_ / "instituto.xml";
    fs::copy_file(PUENTIA_EJEMPLO, ejemplo_);
  }

  Controlador Nuevo(std::unique_ptr<Nucleo> nucleo = nullptr) {
    return Controlador(vista_, Env::Default(), KTEMP_, dalmora_, std::move(nucleo),
                       Preferencias(Env::Default(), carpeta_.path() / "config" / "ventana.ini"));
  }

  // Presses the button of `orden` and waits for the run it starts, if any, to be shown.
  void Correr(Controlador& c, Orden orden) {
    c.Pulsar(orden);
    vista_.Bombear([&] { return !c.EnMarcha(); });
  }

  testing::TempFolder carpeta_;
  fs::path KTEMP_, dalmora_, ejemplo_;
  VistaFalsa vista_;
};

TEST_F(ControladorTest, CancelNeverStartsACommand) {
  auto c = Nuevo();
  // The first time there is nothing to propose; nothing is said either.
  c.Pulsar(Orden::Exportar);
  EXPECT_FALSE(c.EnMarcha());
  EXPECT_TRUE(vista_.cierres.empty());
  EXPECT_EQ(vista_.propuestos.back(), fs::path());

  vista_.archivos.push_back(ejemplo_);
  Correr(c, Orden::Exportar);
  ASSERT_EQ(vista_.cierres.size(), 1u);
  const auto antes = testing::Snapshot(carpeta_.path());
  for (Orden orden : {Orden::Exportar, Orden::Importar}) {
    SCOPED_TRACE(orden == Orden::Exportar ? "BExportar" : "BImportar");
    vista_.llamadas.clear();
    c.Pulsar(orden);
    // The dialog proposes the document of the last run, so that Enter takes it again; Cancel
    // leaves the log, the tables and the kept set as they were.
    EXPECT_EQ(vista_.propuestos.back(), ejemplo_);
    EXPECT_EQ(vista_.llamadas, std::vector<std::string>{"PedirArchivo"});
    EXPECT_FALSE(c.EnMarcha());
    EXPECT_EQ(testing::Snapshot(carpeta_.path()), antes);
  }
}

TEST_F(ControladorTest, FocusGoesBackToTheButtonThatStartedTheRunBeforeTheOutcome) {
  auto c = Nuevo();
  for (Orden orden : {Orden::Exportar, Orden::Importar}) {
    SCOPED_TRACE(orden == Orden::Exportar ? "BExportar" : "BImportar");
    vista_.llamadas.clear();
    vista_.archivos.push_back(ejemplo_);
    Correr(c, orden);
    const std::string enfocar =
        orden == Orden::Exportar ? "Enfocar BExportar" : "Enfocar BImportar";
    // Importar fails here (no SOLUC): the focus comes back all the same.
    const std::string desenlace = orden == Orden::Exportar ? "Informar" : "MostrarError";
    const std::vector<std::string> esperado{"PedirArchivo", "Ocupada", "Reloj",
                                            "Libre",        enfocar,   desenlace};
    EXPECT_EQ(vista_.llamadas, esperado);
  }
}

// A core that waits half way until the test lets it go on, then does what it is told.
class NucleoRetenido : public Nucleo {
 public:
  std::function<Resultado()> hacer;

  void Soltar() {
    const std::lock_guard<std::mutex> cerrojo(mutex_);
    suelto_ = true;
    cambio_.notify_all();
  }
  void EsperarDentro() {
    std::unique_lock<std::mutex> cerrojo(mutex_);
    cambio_.wait(cerrojo, [this] { return dentro_; });
  }

  Resultado Exportar(const fs::path&, const fs::path&, const std::function<void()>&,
                     const AlAvanzar&) override {
    return Retener();
  }
  Resultado Importar(const fs::path&, const fs::path&, const std::function<void()>&,
                     const AlAvanzar&) override {
    return Retener();
  }
  std::string Comprobar(const fs::path&, const fs::path&, const AlAvanzar&) override {
    return Retener().resumen;
  }
  std::vector<std::string> Guardados(const fs::path&) override { return {}; }
  std::optional<std::string> Deshacer(const fs::path&, std::size_t, const AlAvanzar&) override {
    return {};
  }
  // What the window asks between commands, as the real core answers it.
  bool Existe(const fs::path& documento) override { return real_->Existe(documento); }
  fs::path RutaResultado(const fs::path& documento) override {
    return real_->RutaResultado(documento);
  }
  std::optional<std::pair<fs::path, std::string>> Origen(const fs::path& carpeta) override {
    return real_->Origen(carpeta);
  }
  std::optional<fs::path> CarpetaFijada() override { return real_->CarpetaFijada(); }

 private:
  Resultado Retener() {
    std::unique_lock<std::mutex> cerrojo(mutex_);
    dentro_ = true;
    cambio_.notify_all();
    cambio_.wait(cerrojo, [this] { return suelto_; });
    return hacer();
  }
  std::unique_ptr<Nucleo> real_ = NucleoDePuentia(Env::Default());
  std::mutex mutex_;
  std::condition_variable cambio_;
  bool dentro_ = false, suelto_ = false;
};

TEST_F(ControladorTest, ClosingDuringARunShowsItsOutcomeBeforeTheWindowGoes) {
  const struct {
    const char* nombre;
    bool esperar;
    bool falla;
    std::vector<std::string> tras_soltar;
  } casos[] = {
      {"wait, failing run", true, true, {"Libre", "Enfocar BExportar", "MostrarError", "Cerrar"}},
      {"wait, run that goes through",
       true,
       false,
       {"Libre", "Enfocar BExportar", "Informar", "Cerrar"}},
      {"keep the window", false, true, {"Libre", "Enfocar BExportar", "MostrarError"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    auto nucleo = std::make_unique<NucleoRetenido>();
    NucleoRetenido& retenido = *nucleo;
    retenido.hacer = [&]() -> Resultado {
      if (caso.falla) throw Error(ErrorKind::EnUso, "La tabla PROFT está en uso.");
      return {"Registros escritos:\n", 0, false, {}, {}, {}};
    };
    VistaFalsa vista;
    Controlador c(vista, Env::Default(), KTEMP_, dalmora_, std::move(nucleo));
    vista.respuesta_si = caso.esperar;
    vista.archivos.push_back(ejemplo_);
    c.Pulsar(Orden::Exportar);
    retenido.EsperarDentro();
    EXPECT_FALSE(c.PedirCierre());
    EXPECT_FALSE(c.PedirCierre());  // asked again only when the window was to stay
    EXPECT_EQ(vista.preguntas.size(), caso.esperar ? 1u : 2u);
    vista.llamadas.clear();
    retenido.Soltar();
    vista.Bombear([&] { return !c.EnMarcha() && !vista.llamadas.empty(); });
    EXPECT_EQ(vista.llamadas, caso.tras_soltar);
    if (caso.falla) {
      // The outcome first, then why.
      EXPECT_EQ(vista.errores, std::vector<std::string>{"No se ha podido terminar la exportación."
                                                        "\nLa tabla PROFT está en uso."});
    }
  }
}

TEST(CierreDe, SaysWhatMattersFirst) {
  const std::string largo(kTopeDetalles + 5000, 'x');
  const struct {
    const char* nombre;
    Orden orden;
    Resultado resultado;
    std::string texto;
    bool aviso;
    bool menciona_guardadas;
  } casos[] = {
      {"clean export into an empty folder",
       Orden::Exportar,
       {"Registros escritos:\n", 0, false, {}, {}},
       "Proceso finalizado",
       false,
       false},
      {"export over earlier tables",
       Orden::Exportar,
       {"Registros escritos:\n", 0, true, {}, {}},
       "Proceso finalizado",
       false,
       true},
      {"import with problems",
       Orden::Importar,
       {"Documento de resultado:\n", 3, false, {}, {}},
       "Proceso Terminado, con 3 avisos que revisar: vea los detalles.",
       true,
       false},
      {"one problem",
       Orden::Exportar,
       {"R\n", 1, true, {}, {}},
       "Proceso finalizado, con 1 aviso que revisar: vea los detalles.",
       true,
       true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const Cierre cierre = Controlador::CierreDe(caso.orden, caso.resultado, "/k/puentia.log");
    EXPECT_EQ(cierre.texto, caso.texto);
    EXPECT_EQ(cierre.aviso, caso.aviso);
    EXPECT_EQ(cierre.detalles.starts_with(caso.resultado.resumen), true);
    EXPECT_EQ(cierre.detalles.find("Deshacer la última exportación") != std::string::npos,
              caso.menciona_guardadas);
    // The window's users are not sent to a terminal to undo.
    EXPECT_EQ(cierre.detalles.find("puentia-cli deshacer"), std::string::npos);
  }

  // A summary too long for a box is cut, and says where the whole is: in the file it was
  // written to, or (when that failed) how to have it again.
  const Cierre cortado =
      Controlador::CierreDe(Orden::Importar, {largo, 2, false, {}, {}}, "/k/puentia.log");
  EXPECT_LT(cortado.detalles.size(), kTopeDetalles + 1000);
  EXPECT_NE(cortado.detalles.find("\"/k/puentia.log\""), std::string::npos);
  const Cierre guardado = Controlador::CierreDe(
      Orden::Importar, {largo, 2, false, {}, "/k/puentia-resumen.txt"}, "/k/puentia.log");
  EXPECT_NE(guardado.detalles.find("está completo en \"/k/puentia-resumen.txt\""),
            std::string::npos);
  EXPECT_EQ(guardado.detalles.find("puentia-cli"), std::string::npos);
}

// What does not fit the box is not lost: the whole summary is written beside the run log.
TEST_F(ControladorTest, ASummaryTooLongForTheBoxIsKeptWhole) {
  const std::string largo = std::string(kTopeDetalles, 'x') + "\nla última línea\n";
  auto nucleo = std::make_unique<NucleoRetenido>();
  NucleoRetenido& retenido = *nucleo;
  retenido.hacer = [&] { return Resultado{largo, 1, false, {}, {}, {}}; };
  retenido.Soltar();
  auto c = Nuevo(std::move(nucleo));
  vista_.archivos.push_back(ejemplo_);
  Correr(c, Orden::Importar);
  ASSERT_EQ(vista_.cierres.size(), 1u);
  const fs::path completo = KTEMP_ / std::string(tables::kResumenCompleto);
  EXPECT_EQ(testing::Snapshot(KTEMP_)[std::string(tables::kResumenCompleto)], largo);
  EXPECT_NE(vista_.cierres[0].detalles.find(PathText(completo)), std::string::npos);
  EXPECT_EQ(vista_.cierres[0].detalles.find("la última línea"), std::string::npos);

  // A check writes nothing in the working folder: its whole text goes elsewhere.
  const auto antes = testing::Snapshot(KTEMP_);
  vista_.archivos.push_back(ejemplo_);
  vista_.respuesta_si = false;
  c.Comprobar();
  vista_.Bombear([&] { return !c.EnMarcha(); });
  ASSERT_EQ(vista_.cierres.size(), 2u);
  EXPECT_EQ(testing::Snapshot(KTEMP_), antes);
  const fs::path comprobacion =
      Env::Default().TemporaryFolder() / std::string(kComprobacionCompleta);
  EXPECT_NE(vista_.cierres[1].detalles.find(PathText(comprobacion)), std::string::npos);
  std::string escrito;
  EXPECT_TRUE(ReadWholeFile(Env::Default(), comprobacion, 2 * largo.size(), escrito).ok());
  EXPECT_EQ(escrito, largo);
  fs::remove(comprobacion);
}

TEST_F(ControladorTest, CheckExportAndUndoFromTheWindow) {
  auto c = Nuevo();
  // Check: nothing written, then the offer to export, taken.
  vista_.archivos.push_back(ejemplo_);
  vista_.respuesta_si = true;
  c.Comprobar();
  vista_.Bombear([&] { return vista_.cierres.size() == 2 && !c.EnMarcha(); });
  EXPECT_NE(vista_.cierres[0].texto.find("no se ha cambiado nada"), std::string::npos);
  EXPECT_NE(vista_.cierres[0].detalles.find("PROFT"), std::string::npos);
  EXPECT_EQ(vista_.cierres[1].texto.substr(0, 18), "Proceso finalizado");
  // Into an empty folder: no kept tables to speak of.
  EXPECT_EQ(vista_.cierres[1].detalles.find("Deshacer"), std::string::npos);

  // Tables changed by hand, then exported over: the closing message points to the undo.
  fs::remove(tables::TableFile(Env::Default(), KTEMP_, tables::AULAT::kTabla.name));
  vista_.archivos.push_back(ejemplo_);
  Correr(c, Orden::Exportar);
  ASSERT_EQ(vista_.cierres.size(), 3u);
  EXPECT_NE(vista_.cierres[2].detalles.find("Deshacer la última exportación"), std::string::npos);

  // Two sets kept: the one to go back to is chosen, then confirmed.
  const auto deshacer = [&] {
    vista_.llamadas.clear();
    c.Deshacer();
    vista_.Bombear([&] { return !c.EnMarcha(); });
    std::erase_if(vista_.llamadas, [](const std::string& l) {
      return l == "Ocupada" || l == "Reloj" || l == "Libre" || l.starts_with("Enfocar");
    });
  };
  deshacer();
  EXPECT_EQ(vista_.llamadas, (std::vector<std::string>{"Elegir", "Preguntar", "Informar"}));
  EXPECT_FALSE(tables::DocumentExists(
      Env::Default(), tables::TableFile(Env::Default(), KTEMP_, tables::AULAT::kTabla.name)));
  EXPECT_TRUE(tables::DocumentExists(
      Env::Default(), tables::TableFile(Env::Default(), KTEMP_, tables::PROFT::kTabla.name)));
  // The undo kept what it replaced, newest: the second set is still the empty folder of before
  // the first export.
  vista_.eleccion = 1;
  deshacer();
  EXPECT_EQ(vista_.llamadas, (std::vector<std::string>{"Elegir", "Preguntar", "Informar"}));
  EXPECT_FALSE(tables::DocumentExists(
      Env::Default(), tables::TableFile(Env::Default(), KTEMP_, tables::PROFT::kTabla.name)));
}

// A document whose new room takes the code of a room the tables had: the closing message says
// that codes change meaning right under its outcome.
TEST_F(ControladorTest, CodesThatChangeMeaningAreSaidFirst) {
  auto c = Nuevo();
  vista_.archivos.push_back(ejemplo_);
  Correr(c, Orden::Exportar);
  std::string texto = testing::ReadBytes(ejemplo_);
  const std::string laboratorio = "<listasal><salida>1010</salida>";
  texto.replace(texto.find(laboratorio), 0,
                "<listasal><salida>1009</salida><salida>Laboratorio de F\xC3\xADsica</salida>"
                "<salida>LABFIS</salida></listasal>");
  const fs::path corregido = dalmora_ / "corregido.xml";
  testing::WriteBytes(corregido, texto);
  vista_.archivos.push_back(corregido);
  Correr(c, Orden::Exportar);
  ASSERT_EQ(vista_.cierres.size(), 2u);
  const std::string& cierre = vista_.cierres[1].texto;
  EXPECT_EQ(cierre.find("Proceso finalizado, con 1 aviso que revisar: vea los detalles.\n"
                        "1 código cambia de significado"),
            0u)
      << cierre;
  EXPECT_NE(vista_.cierres[1].detalles.find("A revisar:\n  Códigos que cambian de significado"),
            std::string::npos)
      << vista_.cierres[1].detalles;
  EXPECT_NE(vista_.cierres[1].detalles.find("AULA «LABF»: era 1010 "), std::string::npos);
}

// A run log that cannot be written is said in the summary; the export stands.
TEST_F(ControladorTest, ALogThatCannotBeWrittenIsSaid) {
  fs::create_directory(KTEMP_ / "puentia.log");
  auto c = Nuevo();
  vista_.archivos.push_back(ejemplo_);
  Correr(c, Orden::Exportar);
  ASSERT_EQ(vista_.cierres.size(), 1u);
  EXPECT_EQ(vista_.cierres[0].texto.substr(0, 18), "Proceso finalizado");
  EXPECT_NE(vista_.cierres[0].detalles.find("no se pudo anotar esta ejecución en el registro"),
            std::string::npos)
      << vista_.cierres[0].detalles;
}

// Another run has the folder. The list of kept sets, read on the window's own thread, says so at
// once rather than freeze the window; an undo that finds it busy once it is under way says it is
// waiting for its turn, in its progress, and goes on once that run ends.
TEST_F(ControladorTest, AnUndoWaitsForAnotherRunAndSaysSo) {
  auto c = Nuevo();
  vista_.archivos.push_back(ejemplo_);
  Correr(c, Orden::Exportar);
  const fs::path turno = KTEMP_ / std::string(tables::kArchivoTurno);
  std::unique_ptr<File> otra;
  ASSERT_TRUE(Env::Default().HoldLock(turno, true, otra).ok());
  c.Deshacer();
  ASSERT_EQ(vista_.errores.size(), 1u);
  EXPECT_NE(vista_.errores[0].find("Otra ejecución de Puentia"), std::string::npos);
  EXPECT_FALSE(c.EnMarcha());
  otra.reset();

  vista_.respuesta_si = true;
  vista_.al_preguntar = [&] { ASSERT_TRUE(Env::Default().HoldLock(turno, true, otra).ok()); };
  c.Deshacer();
  vista_.Bombear([&] {
    return std::any_of(vista_.avances.begin(), vista_.avances.end(),
                       [](const std::string& a) { return a.starts_with(tables::kEsperandoTurno); });
  });
  otra.reset();
  vista_.Bombear([&] { return !c.EnMarcha(); });
  EXPECT_EQ(vista_.cierres.back().texto, std::string(kDeshecha));
}

TEST_F(ControladorTest, NothingToUndoIsSaidAndNothingAsked) {
  auto c = Nuevo();
  vista_.llamadas.clear();
  c.Deshacer();
  vista_.Bombear([&] { return !c.EnMarcha(); });
  std::erase_if(vista_.llamadas, [](const std::string& l) {
    return l == "Ocupada" || l == "Reloj" || l == "Libre" || l.starts_with("Enfocar");
  });
  EXPECT_EQ(vista_.llamadas, std::vector<std::string>{"Informar"});
  EXPECT_EQ(vista_.cierres.back().texto, std::string(kNadaGuardado));
}

// A check reads the whole document: the window stays responsive meanwhile, its buttons disabled,
// and closing it waits for the check's outcome, which offers nothing then.
TEST_F(ControladorTest, ACheckRunsOffTheWindowsThread) {
  auto nucleo = std::make_unique<NucleoRetenido>();
  NucleoRetenido& retenido = *nucleo;
  retenido.hacer = [] { return Resultado{"Registros por tabla:\n", 0, false, {}, {}, {}}; };
  auto c = Nuevo(std::move(nucleo));
  vista_.archivos.push_back(ejemplo_);
  c.Comprobar();
  retenido.EsperarDentro();
  EXPECT_TRUE(c.EnMarcha());
  EXPECT_TRUE(vista_.ocupada_);
  EXPECT_FALSE(c.PedirCierre());  // "Sí": close once it has ended
  vista_.llamadas.clear();
  retenido.Soltar();
  vista_.Bombear([&] { return !c.EnMarcha(); });
  std::erase(vista_.llamadas, "Reloj");  // sent as the check began
  EXPECT_EQ(vista_.llamadas,
            (std::vector<std::string>{"Libre", "Enfocar BExportar", "Informar", "Cerrar"}));
  EXPECT_EQ(vista_.cierres.back().detalles, "Registros por tabla:\n");
}

// The log, from the menu: said when there is none yet; shown unfolded, newest lines last, its
// head cut when it is long.
TEST_F(ControladorTest, TheLogIsShownInTheWindow) {
  auto c = Nuevo();
  c.Hacer(disposicion::Accion::Registro);
  ASSERT_EQ(vista_.cierres.size(), 1u);
  EXPECT_NE(vista_.cierres[0].texto.find("Todavía no hay registro"), std::string::npos);

  std::string largo;
  for (int i = 0; largo.size() <= kTopeDetalles + 1000; ++i) {
    largo += "2026-12-13 09:00:00 exportar línea " + std::to_string(i) + "\n";
  }
  largo += "2026-12-13 10:00:00 exportar la última\n";
  ASSERT_TRUE(ReplaceWholeFile(Env::Default(), c.Registro(), largo).ok());
  c.Hacer(disposicion::Accion::Registro);
  ASSERT_EQ(vista_.cierres.size(), 2u);
  const Cierre& visto = vista_.cierres[1];
  EXPECT_TRUE(visto.desplegada);
  EXPECT_TRUE(visto.detalles.ends_with("exportar la última\n"));
  EXPECT_LT(visto.detalles.size(), kTopeDetalles + 1000);
  EXPECT_TRUE(visto.detalles.starts_with("Las líneas anteriores siguen en"));
  // Whole lines only.
  EXPECT_NE(visto.detalles.find("\n…\n2026-12-13 09:00:00 exportar línea "), std::string::npos);
}

TEST_F(ControladorTest, AMissingWorkingFolderIsSaidAtStartAndAChosenOneIsRemembered) {
  fs::remove_all(KTEMP_);
  {
    auto c = Nuevo();
    c.Empezar();
    EXPECT_EQ(vista_.nota, std::string(kSinCarpeta));
    const fs::path otra = carpeta_.path() / "otra";
    fs::create_directories(otra);
    vista_.carpeta_elegida = otra;
    c.ElegirCarpeta();
    EXPECT_EQ(vista_.nota, "");
    EXPECT_EQ(c.Carpeta(), otra);
  }
  auto c = Nuevo();
  EXPECT_EQ(c.Carpeta(), carpeta_.path() / "otra");
}

TEST_F(ControladorTest, TheDialogStartsInTheDocumentsFolderElseTheOneLastUsed) {
  auto c = Nuevo();
  EXPECT_EQ(c.CarpetaDelDialogo(), dalmora_);
  const fs::path otra = carpeta_.path() / "otra";
  fs::create_directories(otra);
  fs::copy_file(ejemplo_, otra / "centro.xml");
  c.Abrir(Orden::Exportar, otra / "centro.xml");  // as a dropped file
  vista_.Bombear([&] { return !c.EnMarcha(); });
  fs::remove_all(dalmora_);
  EXPECT_EQ(Nuevo().CarpetaDelDialogo(), otra);
}

TEST_F(ControladorTest, ADroppedFileThatIsNoFileIsRefused) {
  auto c = Nuevo();
  const auto antes = testing::Snapshot(carpeta_.path());
  c.Abrir(Orden::Importar, dalmora_ / "falta.xml");
  EXPECT_FALSE(c.EnMarcha());
  ASSERT_EQ(vista_.cierres.size(), 1u);
  EXPECT_EQ(vista_.cierres[0].texto, std::string(tables::kNoExisteArchivo));
  EXPECT_EQ(testing::Snapshot(carpeta_.path()), antes);
}

// Nothing that replaces tables or a file starts without a question that says what changes, and
// "No" starts nothing: a dropped document, an import over an existing result. A document chosen
// in the export's own dialog is its own confirmation.
TEST_F(ControladorTest, WhatReplacesTablesOrAFileIsAskedFirst) {
  testing::WriteBytes(dalmora_ / "ResultadoQuimbarinstituto.xml", "<anterior/>");
  const struct {
    const char* nombre;
    bool soltado;
    Orden orden;
    std::string pregunta;  // how the question starts; empty: none
  } casos[] = {
      {"dropped for export", true, Orden::Exportar,
       "¿Desea exportar \"instituto.xml\" a Vexlora?\nSe rehacen las siete tablas de"},
      {"dropped for import", true, Orden::Importar, "Ya existe el documento de resultado"},
      {"import over a result", false, Orden::Importar, "Ya existe el documento de resultado"},
      {"export from its dialog", false, Orden::Exportar, ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    VistaFalsa vista;
    vista.respuesta_si = false;
    Controlador c(vista, Env::Default(), KTEMP_, dalmora_);
    const auto antes = testing::Snapshot(carpeta_.path());
    if (caso.soltado) {
      c.Soltar(caso.orden, ejemplo_);
    } else {
      vista.archivos.push_back(ejemplo_);
      c.Pulsar(caso.orden);
    }
    vista.Bombear([&] { return !c.EnMarcha(); });
    if (caso.pregunta.empty()) {
      EXPECT_TRUE(vista.preguntas.empty());
      continue;
    }
    ASSERT_EQ(vista.preguntas.size(), 1u);
    EXPECT_EQ(vista.preguntas[0].find(caso.pregunta), 0u) << vista.preguntas[0];
    EXPECT_EQ(std::count(vista.llamadas.begin(), vista.llamadas.end(), "Ocupada"), 0);
    EXPECT_EQ(testing::Snapshot(carpeta_.path()), antes);
  }
}

// The bottom panel says where the tables are and where they came from, kept current; the closing
// message opens the working folder, and where nothing can open it, shows its path to copy.
TEST_F(ControladorTest, TheWorkingFolderIsShownAndOpened) {
  fs::remove(KTEMP_);
  auto c = Nuevo();
  c.Empezar();
  EXPECT_EQ(vista_.llamadas.front(), "Enfocar BExportar");
  EXPECT_EQ(vista_.nota, kSinCarpeta);
  EXPECT_NE(vista_.linea_carpeta.find(PathText(KTEMP_) + " (no existe)"), std::string::npos);
  fs::create_directories(KTEMP_);
  c.Refrescar();
  EXPECT_EQ(vista_.nota, "");
  EXPECT_NE(vista_.linea_carpeta.find("ninguna exportación"), std::string::npos);

  vista_.pulsar_abrir = true;
  vista_.se_abren_carpetas = false;
  vista_.archivos.push_back(ejemplo_);
  Correr(c, Orden::Exportar);
  EXPECT_NE(vista_.linea_carpeta.find("Tablas de \"instituto.xml\", exportado el "),
            std::string::npos)
      << vista_.linea_carpeta;
  ASSERT_EQ(vista_.cierres.size(), 2u);
  EXPECT_EQ(vista_.cierres[0].abrir, kAbrirCarpetaDeTrabajo);
  EXPECT_EQ(vista_.carpetas_abiertas, std::vector<fs::path>{KTEMP_});
  EXPECT_EQ(vista_.cierres[1].texto, kNoSeAbreLaCarpeta);
  EXPECT_EQ(vista_.cierres[1].detalles, PathText(KTEMP_));
  EXPECT_TRUE(vista_.cierres[1].desplegada);
  // Each note shown once, however often the window refreshes.
  c.Refrescar();
  c.Refrescar();
  EXPECT_EQ(vista_.notas, (std::vector<std::string>{std::string(kSinCarpeta), ""}));
}

// The window's journeys on a working folder and a document that exist only in memory: each runs
// the real core through the Env the controller was given, and nothing reaches the disk (the disk
// has neither the document nor the folder, so a call that went around the Env would fail).
TEST(ControladorEnMemoria, TheWindowsJourneysRunOnTheEnvItIsGiven) {
  const fs::path base = MemEnv(Env::Default()).TemporaryFolder() / "puentia-ventana";
  const fs::path KTEMP = base / "KTEMP";
  const fs::path documento = base / "dalmora" / "instituto.xml";
  const std::string ejemplo = testing::ReadBytes(PUENTIA_EJEMPLO);
  // What the person does, from a fresh window.
  enum class Paso { Exportar, ComprobarYExportar, ExportarYDeshacer };
  const struct {
    const char* nombre;
    bool hay_carpeta;
    std::string bytes;  // the document's
    Paso paso;
    std::vector<std::string> desenlaces;  // the boxes shown, each by how its text begins
    bool con_tablas;                      // the tables are there at the end
  } casos[] = {
      {"export", true, ejemplo, Paso::Exportar, {"Informar: Proceso finalizado"}, true},
      {"check, then export",
       true,
       ejemplo,
       Paso::ComprobarYExportar,
       {"Informar: Comprobación de ", "Informar: Proceso finalizado"},
       true},
      {"export, then undo",
       true,
       ejemplo,
       Paso::ExportarYDeshacer,
       {"Informar: Proceso finalizado", "Informar: Exportación deshecha."},
       false},
      {"a document that is no exchange document is refused",
       true,
       "<otra_cosa/>",
       Paso::Exportar,
       {"MostrarError: No se ha podido terminar la exportación.\n"},
       false},
      {"the working folder is missing",
       false,
       ejemplo,
       Paso::Exportar,
       {"MostrarError: No se ha podido terminar la exportación.\nNo existe la carpeta de trabajo"},
       false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    MemEnv memoria(Env::Default());
    if (caso.hay_carpeta) memoria.AddFolder(KTEMP);
    memoria.AddFile(documento, caso.bytes);
    VistaFalsa vista;
    Controlador c(vista, memoria, KTEMP, documento.parent_path());
    c.Empezar();
    EXPECT_EQ(vista.nota, caso.hay_carpeta ? "" : std::string(kSinCarpeta));
    const auto esperar = [&] { vista.Bombear([&] { return !c.EnMarcha(); }); };
    vista.archivos.push_back(documento);
    switch (caso.paso) {
      case Paso::Exportar:
        c.Pulsar(Orden::Exportar);
        esperar();
        break;
      case Paso::ComprobarYExportar:
        // The check changes nothing; "Sí" to its offer exports.
        vista.al_preguntar = [&] { EXPECT_TRUE(testing::Snapshot(memoria, KTEMP).empty()); };
        c.Comprobar();
        vista.Bombear([&] { return vista.cierres.size() == 2 && !c.EnMarcha(); });
        break;
      case Paso::ExportarYDeshacer:
        c.Pulsar(Orden::Exportar);
        esperar();
        c.Deshacer();
        esperar();
        break;
    }
    std::vector<std::string> vistos;
    std::size_t cierre = 0, error = 0;
    for (const std::string& llamada : vista.llamadas) {
      if (llamada == "Informar") vistos.push_back("Informar: " + vista.cierres[cierre++].texto);
      if (llamada == "MostrarError") vistos.push_back("MostrarError: " + vista.errores[error++]);
    }
    ASSERT_EQ(vistos.size(), caso.desenlaces.size());
    for (std::size_t i = 0; i < vistos.size(); ++i) {
      EXPECT_EQ(vistos[i].find(caso.desenlaces[i]), 0u) << vistos[i];
    }
    EXPECT_EQ(tables::DocumentExists(memoria,
                                     tables::TableFile(memoria, KTEMP, tables::PROFT::kTabla.name)),
              caso.con_tablas);
    EXPECT_FALSE(fs::exists(base));
  }
}

// The working folder the machine's administrator fixed comes before the one the user chose: the
// window works there, and its menu says so rather than open the folder dialog.
TEST(ControladorEnMemoria, AFolderTheAdministratorFixedComesFirst) {
  const fs::path base = MemEnv(Env::Default()).TemporaryFolder() / "puentia-fijada";
  const fs::path fijada = base / "Centro" / "KTEMP", elegida = base / "Mia";
  const fs::path ini = base / "config" / "puentia" / "ventana.ini";
  for (const bool hay_fijada : {false, true}) {
    SCOPED_TRACE(hay_fijada ? "fixed by the administrator" : "not fixed");
    testing::FaultyEnv maquina;
    if (hay_fijada) {
      maquina.SetMachineSetting(tables::kPreferenciaMaquinaCarpeta, NameOfPath(fijada));
    }
    MemEnv memoria(maquina, {fijada, elegida});
    // The user's choice of an earlier run, remembered in a file whose folders it made.
    Preferencias(memoria, ini).Guardar(kPreferenciaCarpeta, elegida);
    VistaFalsa vista;
    vista.carpeta_elegida = base;
    Controlador c(vista, memoria, base / "KTEMP", {}, nullptr, Preferencias(memoria, ini));
    EXPECT_EQ(c.Carpeta(), hay_fijada ? fijada : elegida);
    c.Hacer(disposicion::Accion::Carpeta);
    if (!hay_fijada) {
      EXPECT_EQ(vista.llamadas, std::vector<std::string>{"PedirCarpeta"});
      EXPECT_EQ(c.Carpeta(), base);
      continue;
    }
    EXPECT_EQ(vista.llamadas, std::vector<std::string>{"Informar"});
    ASSERT_EQ(vista.cierres.size(), 1u);
    EXPECT_EQ(vista.cierres[0].texto,
              "El administrador de este equipo ha fijado la carpeta de trabajo: " +
                  PathText(fijada) + ".\nPara trabajar en otra carpeta, consulte con él.");
    EXPECT_EQ(c.Carpeta(), fijada);
  }
}

}  // namespace
}  // namespace puentia::ventana
