/*
 * Tests the step that turns INTERVALOS into DIASHORAST, run alone on documents holding only that
 * list. Intervalo builds one row of named values, and Tramos loads the document in a temporary
 * folder, runs only ExportarTramos and returns the table's records in its column order. The cases
 * check slot order, which ORDEN texts give slots, how times are padded and subtracted, and which
 * times end the step with an error.
 */
#include <gtest/gtest.h>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using prueba::FilaConNombres;
using puentia::testing::TempFolder;

FilaConNombres Intervalo(std::string codigo, std::string nombre, std::string inicio,
                         std::string fin, std::string orden) {
  return {{"CODIGO_DALMORA", std::move(codigo)},
          {"NOMBRE", std::move(nombre)},
          {"INICIO", std::move(inicio)},
          {"FIN", std::move(fin)},
          {"ORDEN", std::move(orden)}};
}

std::vector<Fila> Tramos(const std::vector<FilaConNombres>& filas, Resumen* resumen = nullptr) {
  TempFolder carpeta;
  const auto documento = prueba::Cargar(
      carpeta.path(), prueba::Documento(prueba::ListaConNombres("INTERVALOS", filas)));
  // Only ExportarTramos runs, so the summary's first entry in registros is DIASHORAST; it is
  // copied out only when `resumen` is given.
  const Resumen hecho = prueba::Ejecutar(documento, carpeta.path(), {ExportarTramos});
  if (resumen) *resumen = hecho;
  return prueba::Registros(carpeta.path(), tables::DIASHORAST::kTabla);
}

TEST(ExportarTramos, SevenDaysPerSlotInOrderNumberOrder) {
  const auto registros = Tramos({
      Intervalo("A", "Segunda", "9:25", "10:20", "2"),
      Intervalo("B", "Primera", "8:30", "9:25", "1"),
      Intervalo("C", "Recreo", "11:00", "11:30", "1"),
  });
  ASSERT_EQ(registros.size(), 21u);
  std::vector<Fila> esperados;
  // B and C share order 1 and keep their document order through the stable sort, while A, first in
  // the document, becomes slot 3. Durations: 8:30 to 9:25 is 55 minutes, 11:00 to 11:30 is 30.
  const std::vector<Fila> tramos = {{"B", "Primera", "08:30", "09:25", "55"},
                                    {"C", "Recreo", "11:00", "11:30", "30"},
                                    {"A", "Segunda", "09:25", "10:20", "55"}};
  for (std::size_t s = 1; s <= tramos.size(); ++s) {
    const Fila& t = tramos[s - 1];
    for (int d = 1; d <= 7; ++d) {
      // DIHO is the day followed by the slot, so slot 3 on day 7 is "73"; the fourth column is one
      // the step leaves empty.
      esperados.push_back({std::to_string(d) + std::to_string(s), t[0], std::to_string(d), "",
                           std::to_string(s), t[1], t[2], t[3], t[4]});
    }
  }
  EXPECT_EQ(registros, esperados);
}

TEST(ExportarTramos, OnlyOrderNumbersOneToFortyWrittenPlainlyGiveSlots) {
  Resumen resumen;
  const auto registros = Tramos(
      {
          Intervalo("A", "", "8:00", "9:00", "12"),
          Intervalo("B", "", "8:00", "9:00", "0"),
          Intervalo("C", "", "8:00", "9:00", "41"),
          Intervalo("D", "", "8:00", "9:00", "01"),
          Intervalo("E", "", "8:00", "9:00", "x"),
          {{"CODIGO_DALMORA", "F"}, {"INICIO", "8:00"}, {"FIN", "9:00"}},
          Intervalo("G", "", "8:00", "9:00", "3"),
          Intervalo("H", "", "8:00", "9:00", "7"),
          Intervalo("I", "", "8:00", "9:00", "40"),
      },
      &resumen);
  std::vector<Fila> primer_dia;
  for (const auto& r : registros) {
    if (r[2] == "1") primer_dia.push_back({r[0], r[1]});
  }
  // The accepted orders 12, 3, 7 and 40 sort to slots 1 to 4 as G, H, A, I; four slots of seven
  // days make 28 records.
  EXPECT_EQ(primer_dia, (std::vector<Fila>{{"11", "G"}, {"12", "H"}, {"13", "A"}, {"14", "I"}}));
  EXPECT_EQ(registros.size(), 28u);
  EXPECT_EQ(resumen.registros.at(0), (std::pair<std::string, std::size_t>{"DIASHORAST", 28}));
  std::vector<std::pair<std::size_t, std::string>> omitidos;
  for (const auto& o : resumen.omisiones) omitidos.emplace_back(o.fila, o.valor);
  // Row F has no ORDEN value at all, so its omission carries the empty text.
  EXPECT_EQ(omitidos, (std::vector<std::pair<std::size_t, std::string>>{
                          {2, "0"}, {3, "41"}, {4, "01"}, {5, "x"}, {6, ""}}));
}

TEST(ExportarTramos, WithoutRowsTheTableIsEmpty) {
  EXPECT_TRUE(Tramos({}).empty());
}

TEST(ExportarTramos, PaddingSeparatorAndNegativeLengths) {
  const auto registros = Tramos({
      // The later of two values of one name counts; a value without dato or with a name that is
      // not exactly one of ours is passed over.
      {{"NOMBRE", "primero"},
       {"NOMBRE", "Tarde"},
       {" NOMBRE", "con blanco"},
       {"nombre", "minúsculas"},
       {"", "sin dato"},
       {"ORDEN", "1"},
       {"INICIO", "12:00"},
       {"FIN", "11:30"}},
      Intervalo("CODIGO-LARGO-X", "Punto", "8.30", "9.45", "2"),
      {{"ORDEN", "3"}, {"INICIO", "08:00"}, {"FIN", "9:05"}},
  });
  ASSERT_EQ(registros.size(), 21u);
  // An end before the start is not refused: 11:30 minus 12:00 gives -30.
  EXPECT_EQ(registros[0], (Fila{"11", "", "1", "", "1", "Tarde", "12:00", "11:30", "-30"}));
  // Index 7 is day 1 of slot 2. The long code is cut to its field's width, and 8.30 pads to 08.30
  // because the separator is never read, so 9:45 minus 8:30 gives 75.
  EXPECT_EQ(registros[7],
            (Fila{"12", "CODIGO-LAR", "1", "", "2", "Punto", "08.30", "09.45", "75"}));
  EXPECT_EQ(registros[20], (Fila{"73", "", "7", "", "3", "", "08:00", "09:05", "65"}));
}

TEST(ExportarTramos, TimesThatCannotBeReadEndTheStepNamingTheRow) {
  struct Caso {
    const char* nombre;
    const char* inicio;
    const char* fin;
    const char* mensaje;
  };
  // The failing row is slot 1, yet the message names its document row 2. "08:30:00" fails because
  // its minutes are read from the fourth character on, giving "30:00". An empty or one-digit time
  // pads to fewer than four characters and so has no minutes.
  const std::vector<Caso> casos = {
      {"segundos", "08:30:00", "09:25",
       "La fila 2 de INTERVALOS tiene una hora de inicio \"08:30:00\" que no se puede leer (se "
       "espera HH:MM)"},
      {"fin vacío", "08:30", "", "La fila 2 de INTERVALOS tiene una hora de fin \"\""},
      {"letras", "ab:30", "09:25", "una hora de inicio \"ab:30\""},
      {"sin minutos", "8", "09:25", "una hora de inicio \"8\""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    try {
      Tramos({Intervalo("A", "", "8:00", "9:00", "2"),
              Intervalo("B", "", caso.inicio, caso.fin, "1")});
      ADD_FAILURE() << "se esperaba un error";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::DatoIlegible);
      EXPECT_NE(std::string(error.what()).find(caso.mensaje), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace puentia::inbound
