// ExportarProfesores: the list PROFESORES into PROFT, one record per row, codes as given.
#include <string>

#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

void ExportarProfesores(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                        Resumen& resumen) {
  tables::Table proft = staging.Recreate(tables::PROFT::kTabla);
  ListaDelPaso lista(DocumentoXML, kSeleccionProfesores, resumen);
  const std::size_t filas = lista.RowCount();
  std::size_t escritas = 0;
  for (std::size_t i = 0; i < filas; ++i) {
    if (!TomarFila(lista, i, "PROFESORES", tables::PROFT::kTabla.name, resumen)) continue;
    const std::string empleado = lista.Value(0);
    const std::string toma_posesion = lista.Value(1);
    const std::string nombre = lista.Value(2);
    const std::string abrev = lista.Value(3);
    proft.Append();
    proft.SetString(tables::PROFT::ABREV, abrev);
    proft.SetString(tables::PROFT::NOMBRE, nombre);
    proft.SetString(tables::PROFT::X_EMPLEADO, empleado);
    proft.SetString(tables::PROFT::F_TOMAPOS, toma_posesion);
    proft.Post();
    ++escritas;
  }
  proft.Close();
  resumen.registros.emplace_back(tables::PROFT::kTabla.name, escritas);
}

}  // namespace puentia::inbound
