/*
 * Tests that ExportarAsignaciones turns each MATERIAS row into one ASIGT record per group of its
 * course. Each test loads a document into a temporary folder and runs the subjects,
 * courses-and-groups and assignments steps in that order. It then checks the records, the counts
 * and the passed-over rows in the Resumen.
 */
#include <gtest/gtest.h>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using puentia::testing::TempFolder;
namespace ASIGT = tables::ASIGT;

// The order matters: assignments read GRUPOST, which the courses-and-groups step writes, and take
// the subject codes that the subjects step also gives.
const std::vector<prueba::Paso> kPasos = {ExportarMaterias, ExportarCursosGrupos,
                                          ExportarAsignaciones};

// Three groups of C1 (listed around one of another course), one of C2 whose course is missing.
const std::string kCursosYGrupos = prueba::Lista("CURSOS", {{"C1", "1º ESO", "", "ESO", "1"}}) +
                                   prueba::Lista("GRUPOS", {{"G1", "1ESO A", "C1"},
                                                            {"G9", "2ESO A", "C2"},
                                                            {"G2", "1ESO B", "C1"},
                                                            {"G3", "1ESO C", "C1"}});

// Row 1 (240 minutes, 4 hours) gives three C1 records, one per group, in GRUPOST order. Row 2 and
// row 5 each give one record for G9, whose course C2 is not in CURSOS, so NIVEL and CURSO stay
// empty. In row 5, the empty minutes make 1 hour.
TEST(ExportarAsignaciones, OneRecordPerGroupOfTheSubjectsCourse) {
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(),
      prueba::Documento(
          kCursosYGrupos +
          prueba::Lista("MATERIAS", {
                                        {"Matemáticas", "M1", "MATEMATICAS", "C1", "240"},
                                        {"Materiales", "M2", "MATERIALES", "C2", "90"},
                                        {"Corta"},
                                        {"Sin grupos", "M3", "NADA", "C9", "abc"},
                                        {"Matemáticas", "M4", "matematicas", "C2", ""},
                                    })));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), kPasos);

  // MATERIALES is MAT1 in ASIGNOMT, and so in ASIGT: the lesson must name the same subject.
  // The minutes "abc" of a row without groups are never converted.
  EXPECT_EQ(prueba::Registros(carpeta.path(), ASIGT::kTabla),
            (std::vector<Fila>{
                {"MATE", "", "1ESO", "", "", "ESO", "1", "A", "4", "1111", "M1", "C1", "156"},
                {"MATE", "", "1ES1", "", "", "ESO", "1", "B", "4", "1111", "M1", "C1", "156"},
                {"MATE", "", "1ES2", "", "", "ESO", "1", "C", "4", "1111", "M1", "C1", "156"},
                {"MAT1", "", "2ESO", "", "", "", "", "A", "2", "11", "M2", "C2", "156"},
                {"MATE", "", "2ESO", "", "", "", "", "A", "1", "1", "M4", "C2", "156"},
            }));
  // The count is of records written, five, not of rows with records, three.
  EXPECT_EQ(resumen.registros.back(), (std::pair<std::string, std::size_t>{"ASIGT", 5}));
  std::vector<std::pair<std::size_t, Resumen::Motivo>> de_asigt;
  for (const auto& omision : resumen.omisiones) {
    if (omision.tabla == "ASIGT") de_asigt.emplace_back(omision.fila, omision.motivo);
  }
  // Row numbers start at 1: the one-value row 3 is too short, and row 4's course C9 has no groups.
  EXPECT_EQ(de_asigt,
            (std::vector<std::pair<std::size_t, Resumen::Motivo>>{
                {3, Resumen::Motivo::MenosDeDosValores}, {4, Resumen::Motivo::CursoSinGrupos}}));
  // The omission for a course without groups carries the course key.
  EXPECT_EQ(resumen.omisiones.back().valor, "C9");
}

// Hours are minutes divided by 60, rounded up, with at least 1. For example, 61 gives 2, and -30
// gives 1 because the result is below 1. Beyond 13 hours, the hours over 13 come first: 900
// minutes is 15 hours, which gives "2" followed by thirteen "1". For 1500 minutes, 25 hours gives
// "12" followed by thirteen "1".
TEST(ExportarAsignaciones, HoursSessionsAndTaskCodes) {
  struct Caso {
    const char* nombre;
    const char* minutos;
    const char* horas;
    const char* sesiones;
    const char* tarea;
  };
  // BIBLIO is checked before GUARD, so "Guardia de biblioteca" takes 286. Lower-case names still
  // match because they are upper-cased first.
  const std::vector<Caso> casos = {
      {"Matemáticas", "45", "1", "1", "156"},
      {"Lengua", "60", "1", "1", "156"},
      {"Inglés", "61", "2", "11", "156"},
      {"Física", "90", "2", "11", "156"},
      {"Vacía", "", "1", "1", "156"},
      {"Cero", "0", "1", "1", "156"},
      {"Negativa", "-30", "1", "1", "156"},
      {"Con signo", "+120", "2", "11", "156"},
      {"Trece", "780", "13", "1111111111111", "156"},
      {"Catorce", "781", "14", "11111111111111", "156"},
      {"Quince", "900", "15", "21111111111111", "156"},
      {"Veinticinco", "1500", "25", "121111111111111", "156"},
      {"Guardia de recreo", "30", "1", "1", "281"},
      {"guardia", "30", "1", "1", "281"},
      {"Biblioteca", "30", "1", "1", "286"},
      {"Guardia de biblioteca", "30", "1", "1", "286"},
      {"apoyo en la biblioteca", "30", "1", "1", "286"},
  };
  std::vector<Fila> filas;
  // Every row has course C1, which has one group, so each case gives exactly one record, in list
  // order.
  for (const auto& caso : casos) filas.push_back({caso.nombre, "K", "COD", "C1", caso.minutos});
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(), prueba::Documento(prueba::Lista("CURSOS", {{"C1", "", "", "ESO", "1"}}) +
                                        prueba::Lista("GRUPOS", {{"G1", "1A", "C1"}}) +
                                        prueba::Lista("MATERIAS", filas)));
  prueba::Ejecutar(documento, carpeta.path(), kPasos);

  const auto registros = prueba::Registros(carpeta.path(), ASIGT::kTabla,
                                           {ASIGT::HORAS, ASIGT::SESIONES, ASIGT::TAREA});
  // Asserted rather than expected, so the indexing below stays within the records.
  ASSERT_EQ(registros.size(), casos.size());
  for (std::size_t i = 0; i < casos.size(); ++i) {
    SCOPED_TRACE(casos[i].nombre);
    EXPECT_EQ(registros[i], (Fila{casos[i].horas, casos[i].sesiones, casos[i].tarea}));
  }
}

// The course key is wider than CLAVECURSO, so GRUPOST stores it shortened to "ESO 2024". The
// lookup shortens the subject's key the same way before searching, and the record's CLAVECURSO
// shows the shortened key.
TEST(ExportarAsignaciones, CourseKeysLongerThanTheFieldStillFindTheirGroups) {
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(),
      prueba::Documento(
          prueba::Lista("CURSOS", {{"ESO 2024  X", "", "", "ESO", "1"}}) +
          prueba::Lista("GRUPOS", {{"G1", "1A", "ESO 2024  X"}}) +
          prueba::Lista("MATERIAS", {{"Música", "K", "MUSICA", "ESO 2024  X", "120"}})));
  prueba::Ejecutar(documento, carpeta.path(), kPasos);
  EXPECT_EQ(prueba::Registros(carpeta.path(), ASIGT::kTabla,
                              {ASIGT::CASIG, ASIGT::CGRUP, ASIGT::NIVEL, ASIGT::CLAVECURSO}),
            (std::vector<Fila>{{"MUSI", "1A", "ESO", "ESO 2024"}}));
}

// The short row still counts in the numbering, so the bad minutes are reported on row 3. Minutes
// are only converted for a row whose course has groups, so here they end the step with an Error
// instead of being skipped.
TEST(ExportarAsignaciones, MinutesThatAreNotANumberEndTheStepNamingTheRow) {
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(),
      prueba::Documento(kCursosYGrupos +
                        prueba::Lista("MATERIAS", {
                                                      {"Lengua", "K1", "LENGUA", "C1", "60"},
                                                      {"Corta"},
                                                      {"Música", "K2", "MUSICA", "C1", "abc"},
                                                  })));
  try {
    prueba::Ejecutar(documento, carpeta.path(), kPasos);
    FAIL() << "se esperaba un error";
  } catch (const Error& error) {
    const std::string mensaje = error.what();
    EXPECT_NE(mensaje.find("La fila 3 de MATERIAS tiene unos minutos \"abc\" que no son un "
                           "número entero"),
              std::string::npos)
        << mensaje;
    // The message also names the document file.
    EXPECT_NE(mensaje.find(documento.File().string()), std::string::npos) << mensaje;
  }
}

// Without a GRUPOS list, no course has groups: each subject row is passed over and ASIGT stays
// empty.
TEST(ExportarAsignaciones, WithoutGroupsTheTableIsEmpty) {
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(),
      prueba::Documento(prueba::Lista("MATERIAS", {{"Lengua", "K1", "LENGUA", "C1", "60"}})));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), kPasos);
  EXPECT_TRUE(prueba::Registros(carpeta.path(), ASIGT::kTabla).empty());
  EXPECT_EQ(resumen.omisiones.back().motivo, Resumen::Motivo::CursoSinGrupos);
}

}  // namespace
}  // namespace puentia::inbound
