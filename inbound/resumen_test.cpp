#include <gtest/gtest.h>

#include <string>

#include "inbound/inbound.h"

namespace puentia::inbound {
namespace {

TEST(Resumen, TextoCountsTablesAndGroupsTheRowsPassedOver) {
  Resumen resumen;
  resumen.registros = {{"ASIGNOMT", 2}, {"DIASHORAST", 14}};
  using M = Resumen::Motivo;
  resumen.omisiones = {
      {"MATERIAS", "ASIGNOMT", M::MenosDeDosValores, 4, ""},
      {"MATERIAS", "ASIGNOMT", M::CodigoRepetido, 5, ""},
      {"MATERIAS", "ASIGT", M::MenosDeDosValores, 4, ""},
      {"MATERIAS", "ASIGT", M::CursoSinGrupos, 6,
       "4\xBA"
       "ESO"},
      {"INTERVALOS", "DIASHORAST", M::OrdenNoValido, 2, "01"},
      {"INTERVALOS", "DIASHORAST", M::OrdenNoValido, 3, ""},
  };
  for (std::size_t fila = 10; fila <= 21; ++fila) {
    resumen.omisiones.push_back({"AULAS", "AULAT", M::MenosDeDosValores, fila, ""});
  }
  EXPECT_EQ(resumen.Texto(),
            "Registros escritos:\n"
            "  ASIGNOMT    2\n"
            "  DIASHORAST  14\n"
            // A repeated subject code is how the list is made: said apart, not as a problem.
            "MATERIAS: 2 materias de 3 filas: una materia por código.\n"
            "Filas del documento que no han dado registro:\n"
            "  MATERIAS (ASIGNOMT, ASIGT): 1 fila con menos de dos valores: fila 4.\n"
            "  MATERIAS (ASIGT): 1 fila cuyo curso no tiene grupos: fila 6 (curso \"4ºESO\").\n"
            "  INTERVALOS (DIASHORAST): 2 intervalos sin un ORDEN de 1 a 40 escrito sin ceros "
            "delante: filas 2 (ORDEN \"01\") y 3 (sin ORDEN).\n"
            // Every row is named, however many.
            "  AULAS (AULAT): 12 filas con menos de dos valores: filas 10, 11, 12, 13, 14, 15, "
            "16, 17, 18, 19, 20 y 21.\n");
  // The run log's one line: the first problem, a repeated code being none.
  EXPECT_EQ(resumen.PrimerProblema(),
            "MATERIAS (ASIGNOMT): 1 fila con menos de dos valores: fila 4");
}

TEST(Resumen, TextoCountsTheTextsWithLettersReplaced) {
  struct Caso {
    std::size_t textos;
    const char* linea;  // "" when there is none
  };
  const Caso casos[] = {
      {0, ""},
      {1,
       "1 texto del documento con letras que windows-1252 no tiene, guardadas con la más "
       "parecida o \"?\".\n"},
      {3,
       "3 textos del documento con letras que windows-1252 no tiene, guardadas con la más "
       "parecida o \"?\".\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.textos);
    Resumen resumen;
    resumen.registros = {{"PROFT", 1}};
    resumen.textos_con_letras_sustituidas = c.textos;
    EXPECT_EQ(resumen.Texto(), std::string("Registros escritos:\n"
                                           "  PROFT       1\n") +
                                   c.linea +
                                   "Todas las filas del documento han pasado a las tablas.\n");
  }
}

TEST(Resumen, TextoSaysWhenNothingWasPassedOver) {
  Resumen resumen;
  resumen.registros = {{"PROFT", 1}};
  EXPECT_EQ(resumen.Texto(),
            "Registros escritos:\n"
            "  PROFT       1\n"
            "Todas las filas del documento han pasado a las tablas.\n");
  resumen.omisiones = {{"MATERIAS", "ASIGNOMT", Resumen::Motivo::CodigoRepetido, 5, ""}};
  EXPECT_EQ(resumen.PrimerProblema(), "");
}

}  // namespace
}  // namespace puentia::inbound
