// The values the steps read: a tab or a line break inside one would split a line of the
// timetabler's tables and of the result document, so each is stored as a space, and said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using puentia::testing::TempFolder;

const std::string kControles =
    "1 texto con tabuladores o saltos de línea dentro, guardado con un espacio en lugar de cada "
    "uno: ";

TEST(Lectura, ATabOrLineBreakInsideAValueIsStoredAsASpaceAndNamed) {
  struct Caso {
    std::string listas;
    prueba::Paso paso;
    tables::TableDef tabla;
    tables::FieldDef campo;
    std::string guardado;
    std::string linea;  // under "A revisar", and the run log's line
  };
  const Caso casos[] = {
      {prueba::Lista("PROFESORES", {{"1001", "01/09/2019", "Núñez\tPérez, Íñigo", "NUPI"}}),
       ExportarProfesores, tables::PROFT::kTabla, tables::PROFT::NOMBRE, "Núñez Pérez, Íñigo",
       "PROFESORES (PROFT): " + kControles +
           "fila 1 (salida 3: \"Núñez\\tPérez, Íñigo\" → \"Núñez Pérez, Íñigo\")"},
      // The parser reads a CR LF as one line feed; each character left is one space.
      {prueba::Lista("AULAS", {{"A1", "Aula\r\n\tgrande", "AU1"}}), ExportarAulas,
       tables::AULAT::kTabla, tables::AULAT::NOMBRE, "Aula  grande",
       "AULAS (AULAT): " + kControles +
           "fila 1 (salida 2: \"Aula\\n\\tgrande\" → \"Aula  grande\")"},
      // A named value is named by its dato.
      {prueba::ListaConNombres("INTERVALOS", {{{"CODIGO_DALMORA", "T1"},
                                               {"NOMBRE", "1ª\nhora"},
                                               {"INICIO", "08:00"},
                                               {"FIN", "08:55"},
                                               {"ORDEN", "1"}}}),
       ExportarTramos, tables::DIASHORAST::kTabla, tables::DIASHORAST::TEXTOHOR, "1ª hora",
       "INTERVALOS (DIASHORAST): " + kControles +
           "fila 1 (salida NOMBRE: \"1ª\\nhora\" → \"1ª hora\")"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linea);
    TempFolder carpeta;
    const auto documento = prueba::Cargar(carpeta.path(), prueba::Documento(c.listas));
    const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {c.paso});
    for (const Fila& registro : prueba::Registros(carpeta.path(), c.tabla, {c.campo})) {
      EXPECT_EQ(registro, Fila{c.guardado});
    }
    EXPECT_TRUE(resumen.HayProblemas());
    EXPECT_NE(
        resumen.Texto().find("  Filas guardadas que conviene revisar:\n    " + c.linea + ".\n"),
        std::string::npos)
        << resumen.Texto();
    EXPECT_EQ(resumen.PrimerProblema(), c.linea);
  }
}

// MATERIAS is read by two steps: each value is named once, under the table of the step that
// read it first, and a row that gives no record stores nothing to name.
TEST(Lectura, AValueOfMateriasIsNamedOnceAndOnlyWhenStored) {
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(),
      prueba::Documento(
          prueba::Lista("CURSOS", {{"C1", "", "", "ESO", "1"}}) +
          prueba::Lista("GRUPOS", {{"G1", "1A", "C1"}}) +
          prueba::Lista("MATERIAS", {{"Lengua y\nLiteratura", "M\t1", "LENGUA", "C1", "60"},
                                     {"Sin\tcódigo", "M2", "", "C1", "60"}})));
  const Resumen resumen = prueba::Ejecutar(
      documento, carpeta.path(), {ExportarMaterias, ExportarCursosGrupos, ExportarAsignaciones});
  namespace ASIGT = tables::ASIGT;
  namespace ASIGNOMT = tables::ASIGNOMT;
  EXPECT_EQ(prueba::Registros(carpeta.path(), ASIGNOMT::kTabla, {ASIGNOMT::NOMBRE}),
            (std::vector<Fila>{{"Lengua y Literatura"}}));
  EXPECT_EQ(prueba::Registros(carpeta.path(), ASIGT::kTabla, {ASIGT::CLAVE}),
            (std::vector<Fila>{{"M 1"}}));
  const std::string texto = resumen.Texto();
  EXPECT_NE(texto.find("  Filas guardadas que conviene revisar:\n"
                       "    MATERIAS (ASIGNOMT): " +
                       kControles +
                       "fila 1 (salida 1: \"Lengua y\\nLiteratura\" → \"Lengua y Literatura\").\n"
                       "    MATERIAS (ASIGT): " +
                       kControles + "fila 1 (salida 2: \"M\\t1\" → \"M 1\").\n"),
            std::string::npos)
      << texto;
  EXPECT_EQ(texto.find("Sin\\t"), std::string::npos) << texto;
  EXPECT_NE(resumen.Json().find(R"("motivo": "caracteres_de_control", "omitida": false, )"
                                R"("normal": false, "valor": "M\t1", "campo": "salida 2", )"
                                R"("guardado": "M 1"})"),
            std::string::npos)
      << resumen.Json();
}

}  // namespace
}  // namespace puentia::inbound
