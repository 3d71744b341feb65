// The ledger of a run adds up on documents of every shape: each row of each list is either in a
// record of its table or passed over with its reason, never both, never neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "inbound/prueba.h"

namespace puentia::inbound {
namespace {

using prueba::Fila;
using puentia::testing::TempFolder;
namespace T = tables;
namespace fs = std::filesystem;

// A document whose rows come in every shape a list may have: short rows, empty keys, repeated
// and unknown codes, long codes, invalid order numbers. Each row carries its own number in a
// text that its record keeps, so that the records name the rows they came from.
struct Aleatorio {
  explicit Aleatorio(unsigned semilla) : azar(semilla) {}
  std::mt19937 azar;

  int Entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); }
  bool Una(int de) { return Entre(1, de) == 1; }
  template <typename V>
  const auto& De(const V& v) {
    return v[static_cast<std::size_t>(Entre(0, int(v.size()) - 1))];
  }

  // Drops values from the end: a row of 0 or 1 values gives no record anywhere.
  Fila Corta(Fila fila) {
    if (Una(8)) fila.resize(static_cast<std::size_t>(Entre(0, 1)));
    return fila;
  }

  std::string Documento() {
    const std::vector<std::string> cursos_dados = {"C1", "C2", "C3", ""};
    const std::vector<std::string> cursos_pedidos = {"C1", "C2", "C3", "C9", ""};
    std::vector<Fila> cursos, grupos, materias, profesores, aulas;
    std::vector<prueba::FilaConNombres> intervalos;
    for (int i = 1, n = Entre(0, 8); i <= n; ++i) {
      cursos.push_back(Corta(
          {De(cursos_dados), "", "", De(std::vector<std::string>{"ESO", ""}), std::to_string(i)}));
    }
    for (int i = 1, n = Entre(0, 10); i <= n; ++i) {
      grupos.push_back(Corta({Una(6) ? "" : "G" + std::to_string(i),
                              Una(6) ? "" : De(std::vector<std::string>{"1A", "1B", "2A"}),
                              De(cursos_pedidos)}));
    }
    for (int i = 1, n = Entre(0, 25); i <= n; ++i) {
      materias.push_back(
          Corta({"M" + std::to_string(i), std::to_string(i),
                 Una(6) ? "" : De(std::vector<std::string>{"MAT", "LEN", "ING", "HIS"}),
                 De(cursos_pedidos), "60"}));
    }
    for (int i = 1, n = Entre(0, 10); i <= n; ++i) {
      profesores.push_back(Corta({"E" + std::to_string(i), "01/09/2020", "P" + std::to_string(i),
                                  De(std::vector<std::string>{"", "AB", "CD", "ABCDE", "EF"})}));
    }
    for (int i = 1, n = Entre(0, 10); i <= n; ++i) {
      aulas.push_back(Corta(
          {Una(3) ? "" : "I" + std::to_string(i), "A" + std::to_string(i), Una(3) ? "" : "AULA"}));
    }
    for (int i = 1, n = Entre(0, 8); i <= n; ++i) {
      prueba::FilaConNombres fila = {
          {"CODIGO_DALMORA", "I" + std::to_string(i)}, {"INICIO", "08:00"}, {"FIN", "08:55"}};
      if (!Una(5))
        fila.push_back({"ORDEN", De(std::vector<std::string>{"1", "2", "40", "01", "41", ""})});
      intervalos.push_back(fila);
    }
    return prueba::Documento(
        prueba::Lista("CURSOS", cursos) + prueba::Lista("GRUPOS", grupos) +
        prueba::Lista("MATERIAS", materias) + prueba::Lista("PROFESORES", profesores) +
        prueba::Lista("AULAS", aulas) + prueba::ListaConNombres("INTERVALOS", intervalos));
  }
};

// The rows of the list each record of `tabla` came from, read from the text that carries the
// row's number; a row may give several records.
std::set<std::size_t> FilasConRegistro(const fs::path& carpeta, const T::TableDef& tabla,
                                       const T::FieldDef& campo, std::size_t prefijo) {
  std::set<std::size_t> filas;
  for (const Fila& registro : prueba::Registros(carpeta, tabla, {campo})) {
    filas.insert(std::stoul(registro[0].substr(prefijo)));
  }
  return filas;
}

TEST(Cuentas, EveryRowReadIsWrittenOrPassedOverOnRandomDocuments) {
  struct Marca {
    std::string lista;
    T::TableDef tabla;
    T::FieldDef campo;
    std::size_t prefijo;  // characters before the row's number
  };
  const Marca marcas[] = {
      {"MATERIAS", T::ASIGNOMT::kTabla, T::ASIGNOMT::NOMBRE, 1},
      {"PROFESORES", T::PROFT::kTabla, T::PROFT::NOMBRE, 1},
      {"AULAS", T::AULAT::kTabla, T::AULAT::NOMBRE, 1},
      {"CURSOS", T::CURSOST::kTabla, T::CURSOST::CURSO, 0},
      {"GRUPOS", T::GRUPOST::kTabla, T::GRUPOST::CLAVE, 1},
      {"MATERIAS", T::ASIGT::kTabla, T::ASIGT::CLAVE, 0},
      {"INTERVALOS", T::DIASHORAST::kTabla, T::DIASHORAST::CODDIHO, 1},
  };
  std::size_t con_problemas = 0;
  for (unsigned semilla = 1; semilla <= 40; ++semilla) {
    SCOPED_TRACE("semilla " + std::to_string(semilla));
    Aleatorio azar(semilla);
    TempFolder carpeta;
    const std::string xml = azar.Documento();
    const fs::path documento = prueba::Escribir(carpeta.path(), xml);
    Resumen resumen;
    try {
      resumen = Exportar(documento, carpeta.path(), puentia::Env::Default());
    } catch (const Error& e) {
      // Only a document without any row is refused.
      EXPECT_NE(std::string(e.what()).find("no tiene ninguna de las listas"), std::string::npos)
          << e.what();
      continue;
    }
    const xmldoc::Document leido = xmldoc::Document::Load(documento, puentia::Env::Default());
    ASSERT_EQ(resumen.cuentas.size(), std::size(marcas));
    for (const Marca& marca : marcas) {
      SCOPED_TRACE(marca.lista + " -> " + std::string(marca.tabla.name));
      const auto cuenta = std::find_if(
          resumen.cuentas.begin(), resumen.cuentas.end(),
          [&](const auto& c) { return c.lista == marca.lista && c.tabla == marca.tabla.name; });
      ASSERT_NE(cuenta, resumen.cuentas.end());
      const std::size_t filas = xmldoc::ListReader(leido, "/SERVICIO/SALIDAS/listasal[@seq=\"" +
                                                              marca.lista + "\"]/listasal")
                                    .RowCount();
      EXPECT_EQ(cuenta->leidas, filas);

      const std::set<std::size_t> escritas =
          FilasConRegistro(carpeta.path(), marca.tabla, marca.campo, marca.prefijo);
      EXPECT_EQ(cuenta->con_registro, escritas.size());
      std::multiset<std::size_t> omitidas;
      for (const auto& o : resumen.omisiones) {
        if (o.lista == marca.lista && o.tabla == marca.tabla.name) omitidas.insert(o.fila);
      }
      // Each row once: written or passed over.
      std::multiset<std::size_t> todas(escritas.begin(), escritas.end());
      todas.insert(omitidas.begin(), omitidas.end());
      std::multiset<std::size_t> esperadas;
      for (std::size_t f = 1; f <= filas; ++f) esperadas.insert(f);
      EXPECT_EQ(todas, esperadas);
    }
    // The ledger the user reads says the same.
    if (resumen.HayProblemas()) {
      ++con_problemas;
      const std::string texto = resumen.Texto();
      for (const auto& c : resumen.cuentas) {
        EXPECT_NE(texto.find("    " + c.lista + " → " + c.tabla + ": " + std::to_string(c.leidas) +
                             " = " + std::to_string(c.con_registro) + " con registro"),
                  std::string::npos)
            << texto;
      }
    }
  }
  EXPECT_GT(con_problemas, 20u);  // the documents do exercise the ledger
}

}  // namespace
}  // namespace puentia::inbound
