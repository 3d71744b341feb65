/*
 * Builds small exchange documents for the inbound tests, writes them, runs steps on them and reads
 * the resulting tables back. Lista, ListaConNombres and Documento compose the XML text. Cargar
 * writes it through Escribir and reads it with the same selections the command uses. Ejecutar runs
 * the given steps on one staging that share one Resumen, then commits. Registros opens a table and
 * returns the chosen fields as UTF-8 texts.
 */
#include "inbound/prueba.h"

#include <atomic>

#include "base/base.h"
#include "base/testing.h"
#include "inbound/lectura.h"

namespace puentia::inbound::prueba {

namespace {

// Escapes the four characters that could end a value or an attribute early. Other bytes, tabs and
// line breaks included, are written as given, which lets a test place control characters inside a
// value.
std::string Escapado(std::string_view texto) {
  std::string escapado;
  for (char c : texto) {
    switch (c) {
      case '&':
        escapado += "&amp;";
        break;
      case '<':
        escapado += "&lt;";
        break;
      case '>':
        escapado += "&gt;";
        break;
      case '"':
        escapado += "&quot;";
        break;
      default:
        escapado += c;
    }
  }
  return escapado;
}

}  // namespace

std::string Lista(std::string_view seq, const std::vector<Fila>& filas) {
  // The outer element carries seq, as in the selections of lectura.h; each row is a nested
  // listasal element with one salida per value.
  std::string xml = "<listasal seq=\"" + std::string(seq) + "\">\n";
  for (const auto& fila : filas) {
    xml += "  <listasal>";
    for (const auto& valor : fila) xml += "<salida>" + Escapado(valor) + "</salida>";
    xml += "</listasal>\n";
  }
  return xml + "</listasal>\n";
}

std::string ListaConNombres(std::string_view seq, const std::vector<FilaConNombres>& filas) {
  std::string xml = "<listasal seq=\"" + std::string(seq) + "\">\n";
  for (const auto& fila : filas) {
    xml += "  <listasal>";
    for (const auto& [dato, valor] : fila) {
      // An empty dato gives a value with no attribute, which is then read by position.
      xml += dato.empty() ? "<salida>" : "<salida dato=\"" + Escapado(dato) + "\">";
      xml += Escapado(valor) + "</salida>";
    }
    xml += "</listasal>\n";
  }
  return xml + "</listasal>\n";
}

std::string Documento(std::string_view listas) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SERVICIO>\n<SALIDAS>\n" +
         std::string(listas) + "</SALIDAS>\n</SERVICIO>\n";
}

fs::path Escribir(const fs::path& carpeta, std::string_view xml) {
  // The counter is shared by every call in the process, so each document gets its own file name
  // and several documents in one folder do not overwrite each other.
  static std::atomic<int> contador{0};
  const fs::path archivo = carpeta / ("documento" + std::to_string(contador++) + ".xml");
  puentia::testing::WriteBytes(archivo, xml);
  return archivo;
}

xmldoc::Lists Cargar(const fs::path& carpeta, std::string_view xml) {
  // kSeleccionesLeidas also holds the lists' own selections, which ListaDelPaso::Contar reads to
  // tell a missing list from an empty one.
  return xmldoc::Lists::Read(Escribir(carpeta, xml), kSeleccionesLeidas, puentia::Env::Default());
}

Resumen Ejecutar(const xmldoc::Lists& documento, const fs::path& carpeta,
                 const std::vector<Paso>& pasos) {
  tables::Staging staging(carpeta, puentia::Env::Default());
  Resumen resumen;
  // The steps share the staging and the summary, so a later step sees what earlier ones noted; the
  // commit comes only after all of them.
  for (Paso paso : pasos) paso(documento, staging, resumen);
  staging.Commit();
  return resumen;
}

std::vector<Fila> Registros(const fs::path& carpeta, const tables::TableDef& tabla,
                            const std::vector<tables::FieldDef>& campos) {
  tables::Table leida =
      tables::Table::Open(tables::TableFile(puentia::Env::Default(), carpeta, tabla.name),
                          puentia::tables::Access::Shared, puentia::Env::Default());
  std::vector<Fila> registros;
  for (leida.First(); !leida.Eof(); leida.Next()) {
    Fila fila;
    // Each field is read as windows-1252 text and converted, so comparisons in tests work on
    // UTF-8.
    for (const auto& campo : campos) fila.push_back(Utf8FromCp1252(leida.AsString(campo)));
    registros.push_back(std::move(fila));
  }
  return registros;
}

std::vector<Fila> Registros(const fs::path& carpeta, const tables::TableDef& tabla) {
  return Registros(carpeta, tabla, {tabla.fields.begin(), tabla.fields.end()});
}

}  // namespace puentia::inbound::prueba
