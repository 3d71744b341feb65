#include <gtest/gtest.h>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using puentia::testing::TempFolder;

TEST(ExportarProfesores, OneRecordPerRowWithCodesAsGivenAndTextsCut) {
  TempFolder carpeta;
  const std::string nombre_largo(50, 'x');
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
  EXPECT_EQ(prueba::Registros(
                carpeta.path(), PROFT::kTabla,
                {PROFT::ABREV, PROFT::NOMBRE, PROFT::DEPART, PROFT::X_EMPLEADO, PROFT::F_TOMAPOS}),
            (std::vector<Fila>{
                {"NUPI", "Núñez Pérez, Íñigo", "", "1001", "01/09/2019"},
                {"ABCD", std::string(40, 'x'), "", "1003", "15/09/2020"},
                {"NUPI", "Otra con el mismo código", "", "1004", "01/09/2021"},
                // Name and code missing from the row read as empty.
                {"", "", "", "1234567890", "01/09/2021"},
            }));
  EXPECT_EQ(resumen.registros.at(0), (std::pair<std::string, std::size_t>{"PROFT", 4}));
  ASSERT_EQ(resumen.omisiones.size(), 1u);
  EXPECT_EQ(resumen.omisiones[0].lista, "PROFESORES");
  EXPECT_EQ(resumen.omisiones[0].fila, 2u);
}

// A letter windows-1252 lacks is stored as the closest one it has, and the summary counts the
// texts that changed so.
TEST(ExportarProfesores, TextsWithLettersReplacedAreCounted) {
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(), prueba::Documento(prueba::Lista(
                          "PROFESORES", {{"1001", "01/09/2019", "Wójcik, Łukasz", "WOLU"},
                                         {"1002", "01/09/2019", "Núñez, Íñigo", "NUIN"}})));
  const Resumen resumen = prueba::Ejecutar(documento, carpeta.path(), {ExportarProfesores});
  namespace PROFT = tables::PROFT;
  EXPECT_EQ(prueba::Registros(carpeta.path(), PROFT::kTabla, {PROFT::NOMBRE}),
            (std::vector<Fila>{{"Wójcik, Lukasz"}, {"Núñez, Íñigo"}}));
  EXPECT_EQ(resumen.textos_con_letras_sustituidas, 1u);
  EXPECT_NE(resumen.Texto().find("1 texto del documento con letras que windows-1252 no tiene"),
            std::string::npos)
      << resumen.Texto();
}

}  // namespace
}  // namespace puentia::inbound
