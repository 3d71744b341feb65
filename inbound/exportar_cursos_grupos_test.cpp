/*
 * Runs ExportarCursosGrupos on small CURSOS and GRUPOS lists, each test in its own temporary
 * folder. The tests check the CURSOST and GRUPOST records, the counts, the skipped rows and the
 * warnings. They also check the error raised when two course keys become one once cut.
 */
#include <gtest/gtest.h>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using puentia::testing::TempFolder;

namespace CURSOST = tables::CURSOST;
namespace GRUPOST = tables::GRUPOST;

TEST(ExportarCursosGrupos, GroupsTakeTheirCourseAndAShortCode) {
  TempFolder carpeta;
  // The rows cover a one-value course, a level made only of blanks, a repeated key C1 and a
  // lower-case key. The groups include one with a missing course, one with an unknown course and
  // ones with no name.
  const auto documento = prueba::Cargar(
      carpeta.path(), prueba::Documento(prueba::Lista("CURSOS",
                                                      {
                                                          {"C1", "1º ESO", "Primero", "ESO", "1"},
                                                          {"C2"},
                                                          {"C3", "Sin nivel", "", " \t ", "3"},
                                                          {"C1", "Repetido", "", "BACH", "9"},
                                                          {"c4", "Minúsculas", "", "ESO", "4"},
                                                      }) +
                                        prueba::Lista("GRUPOS", {
                                                                    {"G1", "1ESO A", "C1"},
                                                                    {"G2", "1ESO B", "C1"},
                                                                    {"G3", "1ESO C", "C1"},
                                                                    {"G4", "2B", "C1"},
                                                                    {"G5"},
                                                                    {"G6", "3º X", "C3"},
                                                                    {"G7", "4ESO A", "C4"},
                                                                    {"G8", "1eso D", "NOEXISTE"},
                                                                    {"G9", "", "C1"},
                                                                    {"G10", "", "C1"},
                                                                })));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {ExportarCursosGrupos});

  // The repeated C1 row is still written, but the groups of C1 take ESO 1 from the first C1. The
  // blank level reads as empty and becomes "NIV".
  EXPECT_EQ(prueba::Registros(carpeta.path(), CURSOST::kTabla), (std::vector<Fila>{
                                                                    {"", "", "ESO", "1", "C1"},
                                                                    {"", "", "NIV", "3", "C3"},
                                                                    {"", "", "BACH", "9", "C1"},
                                                                    {"", "", "ESO", "4", "c4"},
                                                                }));
  // GRUPO is the last character of each name, and ABREV comes from the name. A clash takes a digit
  // after the first three characters, giving "1ESO", "1ES1" and "1ES2". The expected "1es3" shows
  // that "1eso D" clashes with them despite its case, and keeps its own case.
  EXPECT_EQ(prueba::Registros(carpeta.path(), GRUPOST::kTabla),
            (std::vector<Fila>{
                {"1ESO", "", "ESO", "1", "A", "G1", "C1"},
                {"1ES1", "", "ESO", "1", "B", "G2", "C1"},
                {"1ES2", "", "ESO", "1", "C", "G3", "C1"},
                {"2B", "", "ESO", "1", "B", "G4", "C1"},
                {"3º X", "", "NIV", "3", "X", "G6", "C3"},
                // Keys are compared with their case: C4 is not c4.
                {"4ESO", "", "", "", "A", "G7", "C4"},
                {"1es3", "", "", "", "D", "G8", "NOEXISTE"},
                // G9 and G10 have no name to make a code from: no group of code "".
            }));
  // Five CURSOS rows less one skipped give 4; ten GRUPOS rows less three skipped give 7.
  EXPECT_EQ(resumen.registros,
            (std::vector<std::pair<std::string, std::size_t>>{{"CURSOST", 4}, {"GRUPOST", 7}}));
  using M = Resumen::Motivo;
  ASSERT_EQ(resumen.omisiones.size(), 4u);
  // Skips are listed course rows first, since CURSOS is read before GRUPOS. Row 2 of CURSOS and
  // row 5 of GRUPOS have one value each.
  EXPECT_EQ(resumen.omisiones[0].lista, "CURSOS");
  EXPECT_EQ(resumen.omisiones[0].fila, 2u);
  EXPECT_EQ(resumen.omisiones[1].lista, "GRUPOS");
  EXPECT_EQ(resumen.omisiones[1].fila, 5u);
  // Rows 9 and 10 of GRUPOS have a key but no name.
  EXPECT_EQ(resumen.omisiones[2].motivo, M::SinClave);
  EXPECT_EQ(resumen.omisiones[2].fila, 9u);
  EXPECT_EQ(resumen.omisiones[3].fila, 10u);
  // Groups written without their course are said, with the key that found none.
  ASSERT_EQ(resumen.avisos.size(), 2u);
  EXPECT_EQ(resumen.avisos[0].motivo, M::CursoNoEncontrado);
  EXPECT_EQ(resumen.avisos[0].fila, 7u);
  EXPECT_EQ(resumen.avisos[0].valor, "C4");
  // The key of row 8, NOEXISTE, matches no course.
  EXPECT_EQ(resumen.avisos[1].fila, 8u);
}

// Both keys are longer than CLAVE but differ within its first ten characters, so neither is
// refused.
TEST(ExportarCursosGrupos, CourseKeysLongerThanTheFieldStillFindTheirCourse) {
  TempFolder carpeta;
  // Cut to ten, "2024 ESO 1ABC" reads back as "2024 ESO 1" and "ESO 2024  X" as "ESO 2024".
  const auto documento = prueba::Cargar(
      carpeta.path(),
      prueba::Documento(
          prueba::Lista("CURSOS", {{"2024 ESO 1ABC", "", "", "ESO", "1"},
                                   {"ESO 2024  X", "", "", "ESO", "2"}}) +
          prueba::Lista("GRUPOS", {{"G1", "1A", "2024 ESO 1ABC"}, {"G2", "2A", "ESO 2024  X"}})));
  prueba::Ejecutar(documento, carpeta.path(), {ExportarCursosGrupos});
  // CLAVECURSO holds the key as stored: cut to ten, with trailing blanks dropped. NIVEL and CURSO
  // show that each group still found its own course.
  EXPECT_EQ(prueba::Registros(carpeta.path(), GRUPOST::kTabla,
                              {GRUPOST::NIVEL, GRUPOST::CURSO, GRUPOST::CLAVECURSO}),
            (std::vector<Fila>{{"ESO", "1", "2024 ESO 1"}, {"ESO", "2", "ESO 2024"}}));
}

// Two keys that share their first ten characters would be one course once stored: the document
// is refused, naming both, rather than giving one course's groups to the other.
TEST(ExportarCursosGrupos, CourseKeysThatAreOneOnceCutAreRefused) {
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(),
      prueba::Documento(prueba::Lista("CURSOS", {{"CURSO-2024-1ESO", "", "", "ESO", "1"},
                                                 {"CURSO-2024-2ESO", "", "", "ESO", "2"}}) +
                        prueba::Lista("GRUPOS", {{"G1", "2ESO A", "CURSO-2024-2ESO"}})));
  // If no Error is thrown the test fails. The message must name both rows, both whole keys and the
  // width, 10.
  try {
    prueba::Ejecutar(documento, carpeta.path(), {ExportarCursosGrupos});
    ADD_FAILURE() << "se esperaba un error";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::DatoIlegible);
    EXPECT_NE(std::string(error.what())
                  .find("Las filas 1 y 2 de CURSOS tienen las claves \"CURSO-2024-1ESO\" y "
                        "\"CURSO-2024-2ESO\", que coinciden en sus 10 primeros caracteres"),
              std::string::npos)
        << error.what();
  }
}

TEST(ExportarCursosGrupos, WithoutListsBothTablesExistEmpty) {
  TempFolder carpeta;
  // An empty document: both tables are recreated before any list is read, so each exists with no
  // records.
  const auto documento = prueba::Cargar(carpeta.path(), prueba::Documento(""));
  prueba::Ejecutar(documento, carpeta.path(), {ExportarCursosGrupos});
  EXPECT_TRUE(prueba::Registros(carpeta.path(), CURSOST::kTabla).empty());
  EXPECT_TRUE(prueba::Registros(carpeta.path(), GRUPOST::kTabla).empty());
}

}  // namespace
}  // namespace puentia::inbound
