// ExportarAulas: the list AULAS into AULAT, one record per row with a short code of its own.
#include <string>

#include "inbound/code_list.h"
#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

void ExportarAulas(const xmldoc::Lists& DocumentoXML, tables::Staging& staging, Resumen& resumen) {
  tables::Table aulat = staging.Recreate(tables::AULAT::kTabla);
  CodeList codigos;
  ListaDelPaso lista(DocumentoXML, kSeleccionAulas, "AULAS", tables::AULAT::kTabla, resumen);
  const std::size_t filas = lista.RowCount();
  std::size_t escritas = 0;
  for (std::size_t i = 0; i < filas; ++i) {
    if (!lista.TomarFila(i)) continue;
    const std::string identificador = lista.Value(0);
    const std::string nombre = lista.Value(1);
    const std::string codigo = lista.Value(2);
    // A room without a code of its own is named after its identifier; without either, it would
    // be the room of code "".
    const std::string& origen = codigo.empty() ? identificador : codigo;
    if (origen.empty()) {
      lista.Omitir(Resumen::Motivo::SinClave, nombre, std::string(kCodigoDeAula));
      continue;
    }
    lista.Guardado(identificador, tables::AULAT::DEPCENTRO);
    const std::string abrev = codigos.Allocate(origen, /*trim=*/true, /*prefix=*/2,
                                               {"AULAS", lista.Fila(), "AULAT.ABREV"});
    aulat.Append();
    aulat.SetString(tables::AULAT::ABREV, abrev);
    aulat.SetString(tables::AULAT::NOMBRE, nombre);
    aulat.SetString(tables::AULAT::DEPCENTRO, identificador);
    aulat.Post();
    ++escritas;
  }
  aulat.Close();
  lista.Contar(escritas);
  resumen.registros.emplace_back(tables::AULAT::kTabla.name, escritas);
}

}  // namespace puentia::inbound
