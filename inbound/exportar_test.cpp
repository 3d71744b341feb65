#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using puentia::testing::ErrorOf;
using puentia::testing::ReadBytes;
using puentia::testing::Snapshot;
using puentia::testing::TempFolder;
using puentia::testing::WriteBytes;

struct Datos {
  std::string minutos = "120";
  std::string inicio = "8:30";
  int filas = 3;               // rows of each list
  std::string falta = {};      // a list left out of the document
  std::string sin_filas = {};  // a list given without rows
};

std::string Escuela(const Datos& datos) {
  std::vector<Fila> materias, profesores, aulas, cursos, grupos;
  std::vector<prueba::FilaConNombres> intervalos;
  for (int i = 1; i <= datos.filas; ++i) {
    const std::string n = std::to_string(i);
    materias.push_back({"Materia " + n, "M" + n, "MATERIA" + n, "C" + n, datos.minutos});
    profesores.push_back({"E" + n, "01/09/2020", "Profesor " + n, "P" + n});
    aulas.push_back({"A" + n, "Aula " + n, "AU" + n});
    cursos.push_back({"C" + n, "Curso " + n, "", "ESO", n});
    grupos.push_back({"G" + n, n + "ESO A", "C" + n});
    intervalos.push_back({{"CODIGO_DALMORA", "T" + n},
                          {"NOMBRE", n + "ª hora"},
                          {"INICIO", i == 1 ? datos.inicio : "1" + n + ":00"},
                          {"FIN", "1" + n + ":55"},
                          {"ORDEN", n}});
  }
  const auto lista = [&](const std::string& seq, const std::string& xml) {
    if (seq == datos.falta) return std::string();
    return seq == datos.sin_filas ? prueba::Lista(seq, {}) : xml;
  };
  return prueba::Documento(lista("MATERIAS", prueba::Lista("MATERIAS", materias)) +
                           lista("PROFESORES", prueba::Lista("PROFESORES", profesores)) +
                           lista("AULAS", prueba::Lista("AULAS", aulas)) +
                           lista("CURSOS", prueba::Lista("CURSOS", cursos)) +
                           lista("GRUPOS", prueba::Lista("GRUPOS", grupos)) +
                           lista("INTERVALOS", prueba::ListaConNombres("INTERVALOS", intervalos)));
}

// A working folder after one good run, with the timetabler's own table and a stale index.
class CarpetaDeTrabajo : public ::testing::Test {
 protected:
  void SetUp() override {
    trabajo_ = carpeta_.path() / "KTEMP";
    std::filesystem::create_directory(trabajo_);
    Exportar(prueba::Escribir(carpeta_.path(), Escuela({})), trabajo_, puentia::Env::Default());
    tables::Table::Create(trabajo_ / "SOLUC.DBF", {tables::SOLUC::PROF},
                          puentia::tables::Access::Shared, puentia::Env::Default())
        .Close();
    WriteBytes(trabajo_ / "ASIGT.MDX", "indice viejo");
  }

  TempFolder carpeta_;
  std::filesystem::path trabajo_;
};

TEST_F(CarpetaDeTrabajo, AFailedRunLeavesEveryFileAsItWas) {
  struct Caso {
    const char* nombre;
    Datos datos;
    bool grupos_retenidos;
    const char* mensaje;
  };
  const std::vector<Caso> casos = {
      {"minutos",
       {.minutos = "abc"},
       false,
       "La fila 1 de MATERIAS tiene unos minutos \"abc\" que no son un número entero"},
      {"segundos",
       {.inicio = "08:30:00"},
       false,
       "La fila 1 de INTERVALOS tiene una hora de inicio \"08:30:00\""},
      {"GRUPOST en uso", {}, true, "GRUPOST"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const auto antes = Snapshot(trabajo_);
    const auto documento = prueba::Escribir(carpeta_.path(), Escuela(caso.datos));
    std::optional<tables::Table> retenida;
    if (caso.grupos_retenidos) {
      retenida = tables::Table::Open(
          tables::TableFile(puentia::Env::Default(), trabajo_, tables::GRUPOST::kTabla.name),
          tables::Access::Exclusive, puentia::Env::Default());
    }
    try {
      Exportar(documento, trabajo_, puentia::Env::Default());
      ADD_FAILURE() << "se esperaba un error";
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find(caso.mensaje), std::string::npos) << error.what();
    }
    retenida.reset();
    EXPECT_EQ(Snapshot(trabajo_), antes);
  }
}

// Another kind of XML file, chosen by mistake, would empty all seven tables: it is refused.
TEST_F(CarpetaDeTrabajo, ADocumentWithAnotherRootIsRefused) {
  const auto antes = Snapshot(trabajo_);
  const auto documento = prueba::Escribir(
      carpeta_.path(), "<FACTURA><SALIDAS><listasal seq=\"MATERIAS\"/></SALIDAS></FACTURA>");
  try {
    Exportar(documento, trabajo_, puentia::Env::Default());
    ADD_FAILURE() << "se esperaba un error";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::DocumentoMalo);
    EXPECT_NE(
        std::string(error.what()).find("su elemento raíz es <FACTURA> y debería ser <SERVICIO>"),
        std::string::npos)
        << error.what();
  }
  EXPECT_EQ(Snapshot(trabajo_), antes);
}

// The window is told the command starts only once the document has loaded and before any table
// is touched, so that a document that does not load is refused before the window shows it is
// working.
TEST_F(CarpetaDeTrabajo, TheWindowIsToldOnceTheDocumentHasLoaded) {
  struct Caso {
    const char* nombre;
    std::string xml;
    bool carga;
  };
  const std::vector<Caso> casos = {{"carga", Escuela({}), true},
                                   {"no carga", "<SERVICIO><SALIDAS></SERVICIO>", false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const auto documento = prueba::Escribir(carpeta_.path(), caso.xml);
    const auto antes = Snapshot(trabajo_);
    int avisos = 0;
    bool sin_tocar = false;
    const auto al_empezar = [&] {
      ++avisos;
      sin_tocar = Snapshot(trabajo_) == antes;
    };
    try {
      Exportar(documento, trabajo_, puentia::Env::Default(), {}, al_empezar);
      EXPECT_TRUE(caso.carga);
    } catch (const Error& error) {
      EXPECT_FALSE(caso.carga) << error.what();
    }
    EXPECT_EQ(avisos, caso.carga ? 1 : 0);
    EXPECT_EQ(sin_tocar, caso.carga);
  }
}

// Progress says the document is being read, then names each step as it begins, in the order
// they run, as one of six.
TEST_F(CarpetaDeTrabajo, ProgressNamesEachStepAsItBegins) {
  std::vector<std::string> vistos;
  const AlAvanzar al_avanzar = [&](const Avance& a) { vistos.push_back(TextoDeAvance(a)); };
  Exportar(prueba::Escribir(carpeta_.path(), Escuela({})), trabajo_, puentia::Env::Default(),
           al_avanzar);
  EXPECT_EQ(vistos, (std::vector<std::string>{
                        "Leyendo el documento…", "Paso 1 de 6: materias", "Paso 2 de 6: profesores",
                        "Paso 3 de 6: aulas", "Paso 4 de 6: cursos y grupos",
                        "Paso 5 de 6: asignaciones", "Paso 6 de 6: intervalos"}));
}

// A dry run says what a run would change and changes nothing: not the working folder, which it
// only reads, and nothing left in the temporary folder it works in.
TEST_F(CarpetaDeTrabajo, ComprobarSaysWhatWouldChangeAndChangesNothing) {
  TempFolder temporal;
#ifndef _WIN32
  // The system's temporary folder is this test's own while it runs.
  struct Tmpdir {
    std::optional<std::string> antes;
    explicit Tmpdir(const char* nuevo) {
      if (const char* tmpdir = std::getenv("TMPDIR")) antes = tmpdir;
      ::setenv("TMPDIR", nuevo, 1);
    }
    ~Tmpdir() { antes ? ::setenv("TMPDIR", antes->c_str(), 1) : ::unsetenv("TMPDIR"); }
  } tmpdir(temporal.path().c_str());
#endif
  const auto antes = Snapshot(trabajo_);
  const auto menos = prueba::Escribir(carpeta_.path(), Escuela({.filas = 2}));
  const Comprobacion comprobacion = Comprobar(menos, trabajo_, puentia::Env::Default());
  EXPECT_EQ(comprobacion.resumen.registros,
            Exportar(menos, carpeta_.path(), puentia::Env::Default()).registros);
  const std::vector<std::pair<std::string, std::size_t>> ahora = {
      {"ASIGNOMT", 3}, {"PROFT", 3}, {"AULAT", 3},      {"CURSOST", 3},
      {"GRUPOST", 3},  {"ASIGT", 3}, {"DIASHORAST", 21}};
  ASSERT_EQ(comprobacion.tablas.size(), ahora.size());
  for (std::size_t t = 0; t < ahora.size(); ++t) {
    EXPECT_EQ(comprobacion.tablas[t].nombre, ahora[t].first);
    EXPECT_EQ(comprobacion.tablas[t].ahora, ahora[t].second);
    EXPECT_EQ(comprobacion.tablas[t].despues, comprobacion.resumen.registros[t].second);
  }
  ASSERT_EQ(comprobacion.codigos.size(), 3u);
  for (const auto& codigos : comprobacion.codigos) {
    SCOPED_TRACE(codigos.que);
    EXPECT_TRUE(codigos.aparecen.empty());
    EXPECT_EQ(codigos.desaparecen.size(), 1u);
  }
  EXPECT_EQ(comprobacion.codigos[0].que, "Profesores (PROFT.ABREV)");
  EXPECT_EQ(comprobacion.codigos[0].desaparecen, std::vector<std::string>{"P3"});
  const std::string texto = comprobacion.Texto();
  // It says what it would write: it writes nothing.
  EXPECT_TRUE(texto.starts_with("Registros que se escribirían:\n")) << texto;
  EXPECT_NE(texto.find("  PROFT       3 -> 2\n"), std::string::npos) << texto;
  EXPECT_NE(texto.find("  desaparecerían 1: \"P3\"\n"), std::string::npos) << texto;
  EXPECT_EQ(Snapshot(trabajo_), antes);

  // A document the command would refuse is refused the same way.
  const auto malo = prueba::Escribir(carpeta_.path(), Escuela({.minutos = "abc"}));
  EXPECT_NE(ErrorOf([&] { Comprobar(malo, trabajo_, puentia::Env::Default()); }).find("\"abc\""),
            std::string::npos);
  EXPECT_EQ(Snapshot(trabajo_), antes);

  // Into an empty folder every table and code is new.
  const auto vacia = carpeta_.path() / "VACIA";
  std::filesystem::create_directory(vacia);
  const Comprobacion nueva = Comprobar(menos, vacia, puentia::Env::Default());
  EXPECT_FALSE(nueva.tablas.front().ahora.has_value());
  EXPECT_EQ(nueva.codigos[0].aparecen, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_TRUE(std::filesystem::is_empty(vacia));
#ifndef _WIN32
  EXPECT_TRUE(std::filesystem::is_empty(temporal.path()));
#endif
}

// A document saved as "ANSI" (no declaration, windows-1252 bytes) is read, by both forms of the
// command, and the summary says how; not as a problem, since no row was lost.
TEST_F(CarpetaDeTrabajo, ADocumentReadAsWindows1252ForWantOfADeclarationSaysSo) {
  const std::string utf8 = Escuela({});
  const std::string declaracion = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  ASSERT_TRUE(utf8.starts_with(declaracion));
  const std::string ansi = Cp1252FromUtf8(utf8.substr(declaracion.size()));
  ASSERT_NE(ansi, utf8.substr(declaracion.size()));  // "1ª hora"
  const std::string aviso =
      "El documento no declara su codificación y no está en UTF-8: se ha leído como "
      "windows-1252";
  {
    const auto documento = prueba::Escribir(carpeta_.path(), ansi);
    const Resumen resumen = Exportar(documento, trabajo_, puentia::Env::Default());
    EXPECT_TRUE(resumen.leido_como_windows_1252);
    EXPECT_FALSE(resumen.HayProblemas());
    EXPECT_NE(resumen.Texto().find(aviso), std::string::npos) << resumen.Texto();
    EXPECT_NE(resumen.Json().find("\"leido_como_windows_1252\": true"), std::string::npos);
    EXPECT_EQ(
        prueba::Registros(trabajo_, tables::DIASHORAST::kTabla, {tables::DIASHORAST::TEXTOHOR})
            .front(),
        Fila{"1ª hora"});
  }
  const Resumen utf8_resumen =
      Exportar(prueba::Escribir(carpeta_.path(), utf8), trabajo_, puentia::Env::Default());
  EXPECT_FALSE(utf8_resumen.leido_como_windows_1252);
  EXPECT_EQ(utf8_resumen.Texto().find(aviso), std::string::npos);
  EXPECT_NE(utf8_resumen.Json().find("\"leido_como_windows_1252\": false"), std::string::npos);
}

TEST_F(CarpetaDeTrabajo, AMissingWorkingFolderIsAnErrorAndIsNotCreated) {
  const auto falta = carpeta_.path() / "NOEXISTE";
  EXPECT_THROW(
      Exportar(prueba::Escribir(carpeta_.path(), Escuela({})), falta, puentia::Env::Default()),
      Error);
  EXPECT_FALSE(std::filesystem::exists(falta));
}

TEST_F(CarpetaDeTrabajo, ASecondRunWithFewerRowsLeavesNoRowOfTheFirst) {
  namespace ASIGT = tables::ASIGT;
  ASSERT_EQ(prueba::Registros(trabajo_, ASIGT::kTabla).size(), 3u);
  const Resumen resumen = Exportar(prueba::Escribir(carpeta_.path(), Escuela({.filas = 1})),
                                   trabajo_, puentia::Env::Default());
  const std::vector<std::size_t> esperados = {1, 1, 1, 1, 1, 1, 7};
  for (std::size_t t = 0; t < std::size(tables::kTablasExportadas); ++t) {
    const tables::TableDef& tabla = tables::kTablasExportadas[t];
    SCOPED_TRACE(tabla.name);
    EXPECT_EQ(prueba::Registros(trabajo_, tabla).size(), esperados[t]);
    EXPECT_EQ(resumen.registros.at(t),
              (std::pair<std::string, std::size_t>{tabla.name, esperados[t]}));
  }
  EXPECT_EQ(prueba::Registros(trabajo_, ASIGT::kTabla, {ASIGT::CASIG, ASIGT::CGRUP, ASIGT::HORAS}),
            (std::vector<Fila>{{"MATE", "1ESO", "2"}}));
  // The stale index went with the table it belonged to; the timetabler's own table stays.
  EXPECT_FALSE(std::filesystem::exists(trabajo_ / "ASIGT.MDX"));
  EXPECT_TRUE(std::filesystem::exists(trabajo_ / "SOLUC.DBF"));
  // No private folder is left behind; only the tables each run replaced are kept, for undoing it.
  for (const auto& entrada : std::filesystem::directory_iterator(trabajo_)) {
    EXPECT_FALSE(entrada.is_directory() && !entrada.path().filename().string().starts_with(
                                               std::string(tables::kCarpetaAnterior) + "-"))
        << entrada.path();
  }
}

// A list the timetable cannot do without, missing or without rows, leaves its tables empty
// without a row to name: the summary names the list and the tables, and never says that every
// row went through.
TEST_F(CarpetaDeTrabajo, AMissingOrEmptyListIsNamedWithTheTablesItLeftEmpty) {
  struct Caso {
    Datos datos;
    std::string linea;  // under "A revisar"
    std::vector<std::string> partidas;
    std::string primer = {};  // the run log's line, when it is not `linea`
  };
  const std::string sin_lista = "la lista no está en el documento";
  const std::string sin_filas = "la lista no tiene filas";
  const Caso casos[] = {
      {{.falta = "PROFESORES"},
       "PROFESORES (PROFT): " + sin_lista + ": la tabla ha quedado vacía",
       {R"({"lista": "PROFESORES", "tabla": "PROFT", "motivo": "sin_lista", "omitida": false, )"
        R"("normal": false, "valor": ""})"}},
      {{.sin_filas = "MATERIAS"},
       "MATERIAS (ASIGNOMT, ASIGT): " + sin_filas + ": las tablas han quedado vacías",
       {R"({"lista": "MATERIAS", "tabla": "ASIGNOMT", "motivo": "lista_vacia", )",
        R"({"lista": "MATERIAS", "tabla": "ASIGT", "motivo": "lista_vacia", )"},
       "MATERIAS (ASIGNOMT): " + sin_filas + ": la tabla ha quedado vacía"},
      {{.falta = "INTERVALOS"},
       "INTERVALOS (DIASHORAST): " + sin_lista + ": la tabla ha quedado vacía",
       {R"({"lista": "INTERVALOS", "tabla": "DIASHORAST", "motivo": "sin_lista", )"}},
      {{.sin_filas = "AULAS"},
       "AULAS (AULAT): " + sin_filas + ": la tabla ha quedado vacía",
       {R"({"lista": "AULAS", "tabla": "AULAT", "motivo": "lista_vacia", )"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linea);
    const Resumen resumen = Exportar(prueba::Escribir(carpeta_.path(), Escuela(c.datos)), trabajo_,
                                     puentia::Env::Default());
    EXPECT_TRUE(resumen.HayProblemas());
    const std::string texto = resumen.Texto();
    EXPECT_NE(
        texto.find("A revisar:\n  Listas que faltan o no tienen filas:\n    " + c.linea + ".\n"),
        std::string::npos)
        << texto;
    EXPECT_EQ(texto.find("Todas las filas"), std::string::npos) << texto;
    // The ledger has the list's line too.
    const std::string lista = c.linea.substr(0, c.linea.find(' '));
    const std::size_t cuenta = texto.find("    " + lista + " → ");
    ASSERT_NE(cuenta, std::string::npos) << texto;
    EXPECT_TRUE(
        texto.substr(cuenta, texto.find('\n', cuenta) - cuenta).ends_with(": 0 = 0 con registro"))
        << texto;
    // The run log's line names the first table.
    EXPECT_EQ(resumen.PrimerProblema(), c.primer.empty() ? c.linea : c.primer);
    const std::string json = resumen.Json();
    EXPECT_NE(json.find("\"hay_problemas\": true"), std::string::npos) << json;
    for (const std::string& partida : c.partidas) {
      EXPECT_NE(json.find(partida), std::string::npos) << partida << "\n" << json;
    }
  }
}

// The example school's document gives the seven tables kept beside it in tests/datos/instituto,
// byte for byte but for the day each header says it was written (bytes 1 to 3). The fault tests
// and the fuzz targets start from those tables, and the Windows build is held to the same bytes.
TEST(Ejemplo, WritesTheKeptTables) {
  const std::filesystem::path ejemplo = PUENTIA_TABLAS_EJEMPLO;
  TempFolder carpeta;
  Exportar(ejemplo / "intercambio.xml", carpeta.path(), puentia::Env::Default());
  for (const tables::TableDef& tabla : tables::kTablasExportadas) {
    SCOPED_TRACE(tabla.name);
    const std::string archivo = std::string(tabla.name) + ".DBF";
    std::string escrita = ReadBytes(carpeta / archivo);
    std::string guardada = ReadBytes(ejemplo / archivo);
    ASSERT_GE(escrita.size(), 4u);
    ASSERT_GE(guardada.size(), 4u);
    escrita.replace(1, 3, "AMD");
    guardada.replace(1, 3, "AMD");
    EXPECT_TRUE(escrita == guardada)
        << "la tabla escrita no es la de tests/datos/instituto/: vuelva a generarla con "
           "fuzz/semillas.sh si el cambio es a propósito";
  }
}

}  // namespace
}  // namespace puentia::inbound
