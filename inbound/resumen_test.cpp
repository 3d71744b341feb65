/*
 * Tests how Resumen::Texto turns write counts, per-table tallies, skipped rows and
 * kept-but-flagged rows into the report, and how PrimerProblema picks the run log's single line.
 * The first test fills every field and checks the whole text. The second checks the report when
 * nothing was skipped, including the wording for a check that writes nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "inbound/inbound.h"

namespace puentia::inbound {
namespace {

using M = Resumen::Motivo;

TEST(Resumen, TextoSaysTheNormalApartAndLedgersAndNamesEveryProblemRow) {
  Resumen resumen;
  // Each pair is a table and its count. The expected text pads the name to twelve columns:
  // "ASIGNOMT" (8 letters) gets 4 spaces and "DIASHORAST" (10) gets 2.
  resumen.registros = {{"ASIGNOMT", 2}, {"ASIGT", 1}, {"AULAT", 0}, {"DIASHORAST", 14}};
  // Per list and table: rows read, then rows that gave a record. The expected tally adds this
  // table's skipped rows to the second number: ASIGNOMT gives 5 = 2 + 1 + 1 + 1.
  resumen.cuentas = {{"MATERIAS", "ASIGNOMT", 5, 2},
                     {"MATERIAS", "ASIGT", 5, 1},
                     {"AULAS", "AULAT", 12, 0},
                     {"INTERVALOS", "DIASHORAST", 4, 2}};
  // The same reason and row in ASIGNOMT and ASIGT is expected once, naming both tables. An empty
  // value prints as "(sin ORDEN)" instead of the quoted value.
  resumen.omisiones = {
      {"MATERIAS", "ASIGNOMT", M::MenosDeDosValores, 4, "", "", "", 0},
      {"MATERIAS", "ASIGNOMT", M::CodigoRepetido, 5, "MAT", "", "", 0},
      {"MATERIAS", "ASIGNOMT", M::SinClave, 3, "", "código de materia", "", 0},
      {"MATERIAS", "ASIGT", M::MenosDeDosValores, 4, "", "", "", 0},
      {"MATERIAS", "ASIGT", M::SinClave, 3, "", "código de materia", "", 0},
      // clang-format off
      {"MATERIAS", "ASIGT", M::CursoSinGrupos, 5, "4\xBA" "ESO", "", "", 0},
      // clang-format on
      {"INTERVALOS", "DIASHORAST", M::OrdenNoValido, 2, "01", "", "", 0},
      {"INTERVALOS", "DIASHORAST", M::OrdenNoValido, 3, "", "ORDEN", "", 0},
  };
  // Twelve rows, so the expected text shows that every row number is listed, with "y" before the
  // last.
  for (std::size_t fila = 1; fila <= 12; ++fila) {
    resumen.omisiones.push_back({"AULAS", "AULAT", M::MenosDeDosValores, fila, "", "", "", 0});
  }
  // Warnings are rows that were kept. Recortada shows the value before and after the arrow.
  // ClaveRepetida's last number is the earlier row holding the same code.
  resumen.avisos = {
      {"GRUPOS", "GRUPOST", M::CursoNoEncontrado, 2, "C9", "clave de curso", "", 0},
      {"PROFESORES", "PROFT", M::Recortada, 3, "ABCDEF", "PROFT.ABREV", "ABCD", 0},
      {"PROFESORES", "PROFT", M::ClaveRepetida, 4, "NUPI", "código de profesor", "NUPI", 1},
  };
  // Expected order: the counts, then the per-table tallies, the skipped rows and the warnings,
  // then the repeated subject code under its own heading.
  EXPECT_EQ(resumen.Texto(),
            "Registros escritos:\n"
            "  ASIGNOMT    2\n"
            "  ASIGT       1\n"
            "  AULAT       0\n"
            "  DIASHORAST  14\n"
            "A revisar:\n"
            "  Filas leídas = con registro + omitidas, por lista y tabla:\n"
            "    MATERIAS → ASIGNOMT: 5 = 2 con registro + 1 con menos de dos valores + 1 con un "
            "código ya anotado + 1 sin clave\n"
            "    MATERIAS → ASIGT: 5 = 1 con registro + 1 con menos de dos valores + 1 sin clave + "
            "1 de un curso sin grupos\n"
            "    AULAS → AULAT: 12 = 0 con registro + 12 con menos de dos valores\n"
            "    INTERVALOS → DIASHORAST: 4 = 2 con registro + 2 sin ORDEN válido\n"
            "  Filas del documento que no han dado registro:\n"
            "    MATERIAS (ASIGNOMT, ASIGT): 1 fila con menos de dos valores: fila 4.\n"
            "    MATERIAS (ASIGNOMT, ASIGT): 1 fila sin código de materia: fila 3.\n"
            "    MATERIAS (ASIGT): 1 fila cuyo curso no tiene grupos: fila 5 (curso \"4ºESO\").\n"
            "    INTERVALOS (DIASHORAST): 2 intervalos sin un ORDEN de 1 a 40 escrito sin ceros "
            "delante: filas 2 (ORDEN \"01\") y 3 (sin ORDEN).\n"
            // Every row is named, however many.
            "    AULAS (AULAT): 12 filas con menos de dos valores: filas 1, 2, 3, 4, 5, 6, 7, 8, "
            "9, 10, 11 y 12.\n"
            "  Filas guardadas que conviene revisar:\n"
            "    GRUPOS (GRUPOST): 1 grupo cuyo curso no está en CURSOS, guardado sin NIVEL ni "
            "CURSO: fila 2 (curso \"C9\").\n"
            "    PROFESORES (PROFT): 1 valor más largo que el campo PROFT.ABREV, guardado "
            "recortado: fila 3 (\"ABCDEF\" → \"ABCD\").\n"
            "    PROFESORES (PROFT): 1 fila repite el código de un profesor ya anotado: las "
            "sesiones de ese código irán a los dos: fila 4 (\"NUPI\", como la fila 1).\n"
            // A repeated subject code is how the list is made: said apart, not as a problem,
            // after what is to be looked at.
            "Normal en estos datos:\n"
            "  MATERIAS: 2 materias de 3 filas: una materia por código.\n");
  // The run log's one line: the first problem, a repeated code being none.
  EXPECT_EQ(resumen.PrimerProblema(),
            "MATERIAS (ASIGNOMT): 1 fila con menos de dos valores: fila 4");
}

TEST(Resumen, TextoSaysWhenNothingWasPassedOver) {
  Resumen resumen;
  resumen.registros = {{"PROFT", 1}};
  resumen.cuentas = {{"PROFESORES", "PROFT", 1, 1}};
  // No omissions or warnings are set, so the report below has no section to review.
  EXPECT_FALSE(resumen.HayProblemas());
  EXPECT_EQ(resumen.Texto(),
            "Registros escritos:\n"
            "  PROFT       1\n"
            "Todas las filas del documento han pasado a las tablas.\n");
  // A check writes nothing, and says so.
  EXPECT_EQ(resumen.Texto(/*simulado=*/true),
            "Registros que se escribirían:\n"
            "  PROFT       1\n"
            "Todas las filas del documento pasarían a las tablas.\n");
  // A repeated code is the only omission here, so there is no first problem to give.
  resumen.omisiones = {{"MATERIAS", "ASIGNOMT", M::CodigoRepetido, 5, "", "", "", 0}};
  EXPECT_EQ(resumen.PrimerProblema(), "");
}

}  // namespace
}  // namespace puentia::inbound
