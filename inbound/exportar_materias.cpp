// ExportarMaterias: the list MATERIAS into ASIGNOMT, one record per distinct long code.
#include <string>

#include "base/base.h"
#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

// Gives the short code for a long code, and sets nueva when the long code is seen for the first
// time. A long code equal to an earlier one but for case gets the earlier code, e.g. "matematicas"
// after "MATEMATICAS". The returned reference points into an unordered_map, whose elements stay in
// place as others are added.
const std::string& CodigosMaterias::Cod(std::string_view codigo_largo, std::size_t fila,
                                        bool& nueva) {
  // The folded long code gives the same equality as EqualsIgnoreCase1252, in one look-up.
  std::string plegado = CaseFolded1252(codigo_largo);
  const auto dado = cod_por_codigo_.find(plegado);
  nueva = dado == cod_por_codigo_.end();
  // A repeat takes no new code from the CodeList.
  if (!nueva) return dado->second;
  // The code keeps the case of the long code, as "Mat3" from "Mate" in the tests.
  std::string cod = codigos_.Allocate(codigo_largo, /*trim=*/false, /*prefix=*/3,
                                      {"MATERIAS", fila, "ASIGNOMT.COD"});
  return cod_por_codigo_.emplace(std::move(plegado), std::move(cod)).first->second;
}

void ExportarMaterias(const xmldoc::Lists& DocumentoXML, tables::Staging& staging,
                      Resumen& resumen) {
  // The table is recreated before the list is read, so it exists, empty, even when the document
  // has no MATERIAS list.
  tables::Table asignomt = staging.Recreate(tables::ASIGNOMT::kTabla);
  CodigosMaterias codigos;
  std::size_t escritas = 0;
  ListaDelPaso lista(DocumentoXML, kSeleccionMaterias, "MATERIAS", tables::ASIGNOMT::kTabla,
                     resumen);
  const std::size_t filas = lista.RowCount();
  for (std::size_t i = 0; i < filas; ++i) {
    if (!lista.TomarFila(i)) continue;
    const std::string nombre = lista.Value(0);
    const std::string codigo_largo = lista.Value(2);
    // Subjects without a code would all be one subject of code "".
    if (codigo_largo.empty()) {
      lista.Omitir(Resumen::Motivo::SinClave, {}, std::string(kCodigoDeMateria));
      continue;
    }
    bool nueva = false;
    const std::string& cod = codigos.Cod(codigo_largo, lista.Fila(), nueva);
    if (!nueva) {
      lista.Omitir(Resumen::Motivo::CodigoRepetido, codigo_largo);
      continue;
    }
    asignomt.Append();
    asignomt.SetString(tables::ASIGNOMT::COD, cod);
    asignomt.SetString(tables::ASIGNOMT::CODLARGO, codigo_largo);
    asignomt.SetString(tables::ASIGNOMT::NOMBRE, nombre);
    asignomt.Post();
    ++escritas;
  }
  asignomt.Close();
  lista.Contar(escritas);
  resumen.registros.emplace_back(tables::ASIGNOMT::kTabla.name, escritas);
}

}  // namespace puentia::inbound
