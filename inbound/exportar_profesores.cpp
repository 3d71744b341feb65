// ExportarProfesores: the list PROFESORES into PROFT, one record per row, codes as given.
#include <string>
#include <vector>

#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace {

const std::vector<tables::FieldDef> kCamposProft = {
    {"ABREV", tables::FieldType::String, 4},       {"NOMBRE", tables::FieldType::String, 40},
    {"DEPART", tables::FieldType::String, 40},     {"DNI", tables::FieldType::Integer, 0},
    {"X_EMPLEADO", tables::FieldType::String, 10}, {"F_TOMAPOS", tables::FieldType::String, 10},
};

}  // namespace

void ExportarProfesores(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                        Resumen& resumen) {
  tables::Table proft = staging.Recreate("PROFT", kCamposProft);
  xmldoc::ListReader lista(DocumentoXML, kSeleccionProfesores);
  const std::size_t filas = lista.RowCount();
  std::size_t escritas = 0;
  for (std::size_t i = 0; i < filas; ++i) {
    if (!TomarFila(lista, i, "PROFESORES", "PROFT", resumen)) continue;
    const std::string empleado = lista.Value(0);
    const std::string toma_posesion = lista.Value(1);
    const std::string nombre = lista.Value(2);
    const std::string abrev = lista.Value(3);
    proft.Append();
    proft.SetString("ABREV", abrev);
    proft.SetString("NOMBRE", nombre);
    proft.SetString("X_EMPLEADO", empleado);
    proft.SetString("F_TOMAPOS", toma_posesion);
    proft.Post();
    ++escritas;
  }
  proft.Close();
  resumen.registros.emplace_back("PROFT", escritas);
}

}  // namespace puentia::inbound
