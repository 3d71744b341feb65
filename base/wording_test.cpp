#include <gtest/gtest.h>

#include <string>

#include "base/base.h"

namespace puentia {
namespace {

// Progress reads as a person says it: the command's steps by number, a step's units with the
// thousands marked as Spanish marks them.
TEST(Wording, ProgressReadsAsAPersonSaysIt) {
  struct Case {
    Avance avance;
    const char* expected;
  };
  const Case cases[] = {
      {{"materias", 0, 6, true}, "Paso 1 de 6: materias"},
      {{"intervalos", 5, 6, true}, "Paso 6 de 6: intervalos"},
      {{"Solución", 223'321, 1'500'000}, "Solución: 223.321 de 1.500.000"},
      {{"Profesores", 7, 999}, "Profesores: 7 de 999"},
      {{"Profesores", 0, 1000}, "Profesores: 0 de 1.000"},
      {{"Leyendo el documento…", 0, 0}, "Leyendo el documento…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TextoDeAvance(c.avance), c.expected);
  }
}

// The sentences shared by many messages read the same in each.
TEST(Wording, SharedSentencesCloseAMessageOnce) {
  EXPECT_EQ(NingunaTablaCambiada("La tabla \"X\" está en uso"),
            "La tabla \"X\" está en uso. No se ha cambiado ninguna tabla.");
  EXPECT_EQ(Error(ErrorKind::Sistema, NingunaTablaCambiada("Falta algo.")).what(),
            std::string("Falta algo. No se ha cambiado ninguna tabla."));
  EXPECT_EQ(SinMemoria("leerlo"),
            "no hay memoria suficiente para leerlo; cierre otros programas y vuelva a intentarlo");
  EXPECT_EQ(SinMemoria("terminar la orden", true).substr(0, 7), "No hay ");
}

}  // namespace
}  // namespace puentia
