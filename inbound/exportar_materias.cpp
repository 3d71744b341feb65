// ExportarMaterias: the list MATERIAS into ASIGNOMT, one record per distinct long code.
#include <string>
#include <vector>

#include "base/base.h"
#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace {

const std::vector<tables::FieldDef> kCamposAsignomt = {
    {"COD", tables::FieldType::String, 4},
    {"CODLARGO", tables::FieldType::String, 8},
    {"NOMBRE", tables::FieldType::String, 40},
    {"MATERIA", tables::FieldType::String, 8},
};

std::string Plegado(std::string_view texto) {
  std::string plegado(texto);
  for (char& c : plegado) c = static_cast<char>(FoldCase1252(static_cast<unsigned char>(c)));
  return plegado;
}

}  // namespace

Materias LeerMaterias(const xmldoc::Document& documento) {
  Materias materias;
  tables::CodeList codigos;
  xmldoc::ListReader lista(documento, kSeleccionMaterias);
  const std::size_t filas = lista.RowCount();
  for (std::size_t i = 0; i < filas; ++i) {
    lista.SelectRow(i);
    if (lista.ValueCount() < 2) {
      materias.pocos_valores.push_back(i + 1);
      continue;
    }
    std::string nombre = lista.Value(0);
    std::string codigo_largo = lista.Value(2);
    // The long code is kept whole here, though CODLARGO holds only eight characters: two codes
    // that differ after the eighth are two subjects. Folding every letter gives the same
    // equality as EqualsIgnoreCase1252, in one look-up.
    auto [entrada, nueva] = materias.cod_por_codigo.try_emplace(Plegado(codigo_largo));
    if (!nueva) {
      materias.repetidas.push_back(i + 1);
      continue;
    }
    std::string cod = codigos.Allocate(codigo_largo, /*trim=*/false, /*prefix=*/3);
    entrada->second = cod;
    materias.aceptadas.push_back(
        {i + 1, std::move(nombre), std::move(codigo_largo), std::move(cod)});
  }
  return materias;
}

std::string Materias::Cod(std::string_view codigo_largo) const {
  const auto encontrado = cod_por_codigo.find(Plegado(codigo_largo));
  if (encontrado != cod_por_codigo.end()) return encontrado->second;
  // Both steps read the same rows, so every long code of an accepted row is here; should one
  // ever be missing, the subject keeps the cut the timetabler's own codes start from.
  return std::string(codigo_largo.substr(0, 4));
}

void ExportarMaterias(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                      Resumen& resumen) {
  tables::Table asignomt = staging.Recreate("ASIGNOMT", kCamposAsignomt);
  const Materias materias = LeerMaterias(DocumentoXML);
  for (const auto& materia : materias.aceptadas) {
    asignomt.Append();
    asignomt.SetString("COD", materia.cod);
    asignomt.SetString("CODLARGO", materia.codigo_largo);
    asignomt.SetString("NOMBRE", materia.nombre);
    asignomt.Post();
  }
  asignomt.Close();

  resumen.registros.emplace_back("ASIGNOMT", materias.aceptadas.size());
  for (std::size_t fila : materias.pocos_valores) {
    resumen.omisiones.push_back(
        {"MATERIAS", "ASIGNOMT", Resumen::Motivo::MenosDeDosValores, fila, {}});
  }
  for (std::size_t fila : materias.repetidas) {
    resumen.omisiones.push_back(
        {"MATERIAS", "ASIGNOMT", Resumen::Motivo::CodigoRepetido, fila, {}});
  }
}

}  // namespace puentia::inbound
