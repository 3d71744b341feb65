/*
 * Runs ExportarMaterias on small MATERIAS lists and checks the ASIGNOMT records, the short and
 * long codes they get, and which rows the summary lists as skipped and why.
 */
#include <gtest/gtest.h>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using puentia::testing::TempFolder;

TEST(ExportarMaterias, OneRecordPerLongCodeWithUniqueShortCodes) {
  TempFolder carpeta;
  // Row 4 repeats the long code of row 1 in lower case; rows 3 and 7 have fewer than two values.
  const auto documento = prueba::Cargar(
      carpeta.path(), prueba::Documento(prueba::Lista(
                          "MATERIAS", {
                                          {"Matemáticas", "101", "MATEMATICAS", "C1", "240"},
                                          {"Materiales", "102", "MATERIALES", "C1", "60"},
                                          {"Sin datos"},
                                          {"Matemáticas", "103", "matematicas", "C2", "240"},
                                          {"Mates", "104", "MATES", "C1", "60"},
                                          {"Mate", "105", "Mate", "C1", "60"},
                                          {},
                                          {"Ciencias A", "106", "CIENCIASNAT1", "C1", "60"},
                                          {"Ciencias B", "107", "CIENCIASNAT2", "C1", "60"},
                                      })));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {ExportarMaterias});

  // Once "MATE" is taken, short codes take a digit after their first three characters, giving
  // "MAT1", "MAT2" and "Mat3". CODLARGO is cut to eight, and the fourth field is left empty.
  EXPECT_EQ(prueba::Registros(carpeta.path(), tables::ASIGNOMT::kTabla),
            (std::vector<Fila>{
                {"MATE", "MATEMATI", "Matemáticas", ""},
                {"MAT1", "MATERIAL", "Materiales", ""},
                {"MAT2", "MATES", "Mates", ""},
                {"Mat3", "Mate", "Mate", ""},
                // Equal in their first eight characters, yet two subjects.
                {"CIEN", "CIENCIAS", "Ciencias A", ""},
                {"CIE1", "CIENCIAS", "Ciencias B", ""},
            }));
  ASSERT_EQ(resumen.registros.size(), 1u);
  // Nine rows less three skipped give 6.
  EXPECT_EQ(resumen.registros[0], (std::pair<std::string, std::size_t>{"ASIGNOMT", 6}));
  // In the order of the rows.
  ASSERT_EQ(resumen.omisiones.size(), 3u);
  EXPECT_EQ(resumen.omisiones[0].motivo, Resumen::Motivo::MenosDeDosValores);
  EXPECT_EQ(resumen.omisiones[0].fila, 3u);
  EXPECT_EQ(resumen.omisiones[1].motivo, Resumen::Motivo::CodigoRepetido);
  EXPECT_EQ(resumen.omisiones[1].fila, 4u);
  // The repeat is named by the table it would have gone to.
  EXPECT_EQ(resumen.omisiones[1].tabla, "ASIGNOMT");
  // Row 7 is the empty row; its reason is not checked.
  EXPECT_EQ(resumen.omisiones[2].fila, 7u);
}

TEST(ExportarMaterias, EmptyAndMissingLongCodes) {
  TempFolder carpeta;
  // A row with two values has no long code: it reads as empty, like an empty one, and neither
  // gives a subject of code "".
  const auto documento = prueba::Cargar(
      carpeta.path(), prueba::Documento(prueba::Lista("MATERIAS", {
                                                                      {"Tutoría", "201"},
                                                                      {"Otra", "202", "", "C1"},
                                                                      {"Lengua", "203", "LENGUA"},
                                                                  })));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {ExportarMaterias});
  EXPECT_EQ(prueba::Registros(carpeta.path(), tables::ASIGNOMT::kTabla),
            (std::vector<Fila>{{"LENG", "LENGUA", "Lengua", ""}}));
  // The row with two values and the row with an empty third value are both skipped for want of a
  // code, with the field named in words.
  ASSERT_EQ(resumen.omisiones.size(), 2u);
  for (const auto& omision : resumen.omisiones) {
    EXPECT_EQ(omision.motivo, Resumen::Motivo::SinClave);
    EXPECT_EQ(omision.campo, "código de materia");
  }
}

TEST(ExportarMaterias, WithoutTheListTheTableIsEmpty) {
  TempFolder carpeta;
  // The document has only a PROFESORES list. With no MATERIAS list, the table is empty and no row
  // is listed as skipped, since rows of other lists are not read as subjects.
  const auto documento = prueba::Cargar(
      carpeta.path(), prueba::Documento(prueba::Lista("PROFESORES", {{"1", "2", "3", "4"}})));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {ExportarMaterias});
  EXPECT_TRUE(prueba::Registros(carpeta.path(), tables::ASIGNOMT::kTabla).empty());
  EXPECT_TRUE(resumen.omisiones.empty());
}

}  // namespace
}  // namespace puentia::inbound
