/*
 * Runs ExportarAulas over one AULAS list in a temporary folder and checks the AULAT records, the
 * record count, and the rows the summary lists as skipped or cut.
 */
#include <gtest/gtest.h>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using puentia::testing::TempFolder;

TEST(ExportarAulas, ShortCodesFromTheCodeOrElseTheIdentifier) {
  TempFolder carpeta;
  // Row 7 has one value, rows 8 and 9 have no code in their first value, row 10 repeats row 4, and
  // row 11 has a code longer than DEPCENTRO holds.
  const auto documento =
      prueba::Cargar(carpeta.path(),
                     prueba::Documento(prueba::Lista("AULAS", {
                                                                  {"101", "Aula 1", "AULA 1"},
                                                                  {"102", "Aula 2", "AULA 2"},
                                                                  {"103", "Aula 3", "AULA 3"},
                                                                  {"201", "Laboratorio A", "LAB A"},
                                                                  {"202", "Laboratorio B", "LAB B"},
                                                                  {"A12", "Gimnasio", ""},
                                                                  {"solo"},
                                                                  {"", "Patio", ""},
                                                                  {"", "Porche", ""},
                                                                  {"201", "Laboratorio A", "LAB A"},
                                                                  {"DEPCENTRO12", "Biblioteca"},
                                                              })));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {ExportarAulas});

  // Short codes do not repeat. A later room whose code would clash gets a numbered variant, as
  // "AU1" and "LA1" after "AULA" and "LAB". The repeated row 4 is written again as "LA2" rather
  // than skipped, and EDIFICIO is left empty.
  EXPECT_EQ(prueba::Registros(carpeta.path(), tables::AULAT::kTabla,
                              {tables::AULAT::ABREV, tables::AULAT::NOMBRE, tables::AULAT::EDIFICIO,
                               tables::AULAT::DEPCENTRO}),
            (std::vector<Fila>{
                {"AULA", "Aula 1", "", "101"},
                {"AU1", "Aula 2", "", "102"},
                {"AU2", "Aula 3", "", "103"},
                {"LAB", "Laboratorio A", "", "201"},
                {"LA1", "Laboratorio B", "", "202"},
                {"A12", "Gimnasio", "", "A12"},
                // Patio and Porche have neither code nor identifier: no room of code "".
                {"LA2", "Laboratorio A", "", "201"},
                // No code: the identifier, trimmed after the cut, and cut to ten in DEPCENTRO.
                {"DEPC", "Biblioteca", "", "DEPCENTRO1"},
            }));
  // Eleven rows less the three skipped give 8 records.
  EXPECT_EQ(resumen.registros.at(0), (std::pair<std::string, std::size_t>{"AULAT", 8}));
  ASSERT_EQ(resumen.omisiones.size(), 3u);
  // The reason for row 7 is not checked; rows 8 and 9 are the two without a code.
  EXPECT_EQ(resumen.omisiones[0].fila, 7u);
  EXPECT_EQ(resumen.omisiones[1].motivo, Resumen::Motivo::SinClave);
  EXPECT_EQ(resumen.omisiones[1].fila, 8u);
  EXPECT_EQ(resumen.omisiones[2].fila, 9u);
  // The identifier cut in DEPCENTRO goes back to the school's system as it is stored: said.
  ASSERT_EQ(resumen.avisos.size(), 1u);
  EXPECT_EQ(resumen.avisos[0].motivo, Resumen::Motivo::Recortada);
  // The aviso for row 11 names the field as the table and the column joined by a dot.
  EXPECT_EQ(resumen.avisos[0].fila, 11u);
  EXPECT_EQ(resumen.avisos[0].campo, "AULAT.DEPCENTRO");
}

}  // namespace
}  // namespace puentia::inbound
