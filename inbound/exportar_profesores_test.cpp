/*
 * Runs ExportarProfesores on small PROFESORES lists and checks the PROFT records and the counts.
 * The tests also check how the summary, as text and as JSON, names skipped rows, cut codes,
 * repeated teacher and employee codes, and replaced letters.
 */
#include <gtest/gtest.h>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using puentia::testing::TempFolder;

TEST(ExportarProfesores, OneRecordPerRowWithCodesAsGivenAndTextsCutAndSaid) {
  TempFolder carpeta;
  const std::string nombre_largo(50, 'x');
  // Row 1 has a fifth value, which is not read, and row 2 has one value. Row 3 has a 50-letter
  // name and a six-letter code, row 4 repeats the code of row 1, and row 5 has neither name nor
  // code.
  const auto documento = prueba::Cargar(
      carpeta.path(),
      prueba::Documento(prueba::Lista(
          "PROFESORES", {
                            {"1001", "01/09/2019", "Núñez Pérez, Íñigo", "NUPI", "sobra"},
                            {"1002"},
                            {"1003", "15/09/2020", nombre_largo, "ABCDEF"},
                            {"1004", "01/09/2021", "Otra con el mismo código", "NUPI"},
                            {"12345678901", "01/09/2021"},
                        })));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {ExportarProfesores});

  namespace PROFT = tables::PROFT;
  // The 50-letter name is stored as 40 letters and "ABCDEF" as "ABCD"; DEPART is left empty.
  EXPECT_EQ(prueba::Registros(
                carpeta.path(), PROFT::kTabla,
                {PROFT::ABREV, PROFT::NOMBRE, PROFT::DEPART, PROFT::X_EMPLEADO, PROFT::F_TOMAPOS}),
            (std::vector<Fila>{
                {"NUPI", "Núñez Pérez, Íñigo", "", "1001", "01/09/2019"},
                {"ABCD", std::string(40, 'x'), "", "1003", "15/09/2020"},
                {"NUPI", "Otra con el mismo código", "", "1004", "01/09/2021"},
                // The last row has no code: no teacher of code "" that SOLUC's blank codes find.
            }));
  // Five rows less two skipped give 3.
  EXPECT_EQ(resumen.registros.at(0), (std::pair<std::string, std::size_t>{"PROFT", 3}));
  using M = Resumen::Motivo;
  ASSERT_EQ(resumen.omisiones.size(), 2u);
  EXPECT_EQ(resumen.omisiones[0].motivo, M::MenosDeDosValores);
  EXPECT_EQ(resumen.omisiones[0].fila, 2u);
  EXPECT_EQ(resumen.omisiones[1].motivo, M::SinClave);
  EXPECT_EQ(resumen.omisiones[1].fila, 5u);
  // The cut code and the code given twice are written, and said.
  ASSERT_EQ(resumen.avisos.size(), 2u);
  // The otro field of this aviso holds the code as stored.
  EXPECT_EQ(resumen.avisos[0].motivo, M::Recortada);
  EXPECT_EQ(resumen.avisos[0].fila, 3u);
  EXPECT_EQ(resumen.avisos[0].otro, "ABCD");
  EXPECT_EQ(resumen.avisos[1].motivo, M::ClaveRepetida);
  EXPECT_EQ(resumen.avisos[1].fila, 4u);
  // A repeated code names the row that gave it first.
  EXPECT_EQ(resumen.avisos[1].fila_anterior, 1u);
  // leidas counts every row read, skipped ones included; con_registro counts those written.
  EXPECT_EQ(resumen.cuentas.at(0).leidas, 5u);
  EXPECT_EQ(resumen.cuentas.at(0).con_registro, 3u);
}

// Two teachers with one employee code, as PROFT stores it, would come back to the administration
// system as two entries of one code, one teacher's lessons credited to the other: both are
// written as given, and both are named. Rows without a code, and rows passed over, are no
// teacher's.
TEST(ExportarProfesores, AnEmployeeCodeGivenTwiceNamesBothTeachers) {
  TempFolder carpeta;
  // Rows 2 and 4 have no employee code and are not compared. Row 5 repeats 1001 but has no code,
  // so it is skipped before its employee code is looked at. Rows 6 and 7 differ only in their
  // eleventh digit.
  const auto documento = prueba::Cargar(
      carpeta.path(), prueba::Documento(prueba::Lista(
                          "PROFESORES", {
                                            {"1001", "01/09/2019", "Núñez Pérez, Íñigo", "NUPI"},
                                            {"", "01/09/2019", "Sin código, Uno", "SIC1"},
                                            {"1001", "01/09/2020", "Ruiz, Eva", "RUEV"},
                                            {"", "01/09/2020", "Sin código, Dos", "SIC2"},
                                            {"1001", "01/09/2021", "Sin abreviatura", ""},
                                            {"12345678901", "01/09/2021", "Largo, Uno", "LAR1"},
                                            {"12345678902", "01/09/2021", "Largo, Dos", "LAR2"},
                                        })));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {ExportarProfesores});
  namespace PROFT = tables::PROFT;
  // Both eleven-digit codes are stored cut to ten, "1234567890", and that stored value is what the
  // summary compares.
  EXPECT_EQ(prueba::Registros(carpeta.path(), PROFT::kTabla, {PROFT::ABREV, PROFT::X_EMPLEADO}),
            (std::vector<Fila>{{"NUPI", "1001"},
                               {"SIC1", ""},
                               {"RUEV", "1001"},
                               {"SIC2", ""},
                               {"LAR1", "1234567890"},
                               {"LAR2", "1234567890"}}));
  // The text groups both repeats in one line, each with the name of the repeating row and the
  // first row and name that gave the code.
  const std::string linea =
      "PROFESORES (PROFT): 2 filas repiten el código de empleado de otro profesor: Dalmora "
      "daría las sesiones de uno al otro: filas 3 (\"Ruiz, Eva\" con el código \"1001\", como "
      "\"Núñez Pérez, Íñigo\" en la fila 1) y 7 (\"Largo, Dos\" con el código \"1234567890\", "
      "como \"Largo, Uno\" en la fila 6).";
  EXPECT_NE(resumen.Texto().find("  Filas guardadas que conviene revisar:\n    " + linea),
            std::string::npos)
      << resumen.Texto();
  // The JSON entry is not marked as skipped and carries both rows and both names.
  EXPECT_NE(resumen.Json().find(
                R"({"lista": "PROFESORES", "tabla": "PROFT", "fila": 3, "motivo": )"
                R"("empleado_repetido", "omitida": false, "normal": false, "valor": "1001", )"
                R"("campo": "PROFT.X_EMPLEADO", "fila_anterior": 1, "nombre": "Ruiz, Eva", )"
                R"("nombre_anterior": "Núñez Pérez, Íñigo"})"),
            std::string::npos)
      << resumen.Json();
}

// A letter windows-1252 lacks is stored as the closest one it has, and the summary names the
// texts that changed so.
TEST(ExportarProfesores, TextsWithLettersReplacedAreNamed) {
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(), prueba::Documento(prueba::Lista(
                          "PROFESORES", {{"1001", "01/09/2019", "Wójcik, Łukasz", "WOLU"},
                                         {"1002", "01/09/2019", "Núñez, Íñigo", "NUIN"}})));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {ExportarProfesores});
  namespace PROFT = tables::PROFT;
  // Ł, which windows-1252 lacks, becomes L; ó and the letters of row 2 are kept as given.
  EXPECT_EQ(prueba::Registros(carpeta.path(), PROFT::kTabla, {PROFT::NOMBRE}),
            (std::vector<Fila>{{"Wójcik, Lukasz"}, {"Núñez, Íñigo"}}));
  // Only row 1 changed, so there is only one aviso.
  ASSERT_EQ(resumen.avisos.size(), 1u);
  EXPECT_EQ(resumen.avisos[0].motivo, Resumen::Motivo::LetrasSustituidas);
  EXPECT_NE(resumen.Texto().find("PROFESORES (PROFT): 1 texto con letras que windows-1252 no "
                                 "tiene, guardado con las más parecidas o \"?\": fila 1 "
                                 "(\"Wójcik, Łukasz\" → \"Wójcik, Lukasz\")."),
            std::string::npos)
      << resumen.Texto();
}

}  // namespace
}  // namespace puentia::inbound
