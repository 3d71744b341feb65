#include "inbound/prueba.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "base/base.h"

namespace puentia::inbound::prueba {

namespace {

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

CarpetaTemporal::CarpetaTemporal() {
  static std::atomic<int> contador{0};
  std::random_device azar;
  ruta_ = fs::temp_directory_path() / ("puentia-inbound-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(contador++) + "-" + std::to_string(azar()));
  fs::create_directories(ruta_);
}

CarpetaTemporal::~CarpetaTemporal() {
  std::error_code error;
  fs::remove_all(ruta_, error);
}

std::string Lista(std::string_view seq, const std::vector<Fila>& filas) {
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

xmldoc::Document Cargar(const fs::path& carpeta, std::string_view xml) {
  static std::atomic<int> contador{0};
  const fs::path archivo = carpeta / ("documento" + std::to_string(contador++) + ".xml");
  std::ofstream(archivo, std::ios::binary) << xml;
  return xmldoc::Document::Load(archivo);
}

Resumen Ejecutar(const xmldoc::Document& documento, const fs::path& carpeta,
                 const std::vector<Paso>& pasos) {
  tables::Staging staging(carpeta);
  Resumen resumen;
  for (Paso paso : pasos) paso(documento, staging, resumen);
  staging.Commit();
  return resumen;
}

std::vector<Fila> Registros(const fs::path& carpeta, std::string_view tabla,
                            const std::vector<std::string>& campos) {
  tables::Table leida = tables::Table::Open(tables::TableFile(carpeta, tabla));
  std::vector<Fila> registros;
  for (leida.First(); !leida.Eof(); leida.Next()) {
    Fila fila;
    for (const auto& campo : campos) fila.push_back(Utf8FromCp1252(leida.AsString(campo)));
    registros.push_back(std::move(fila));
  }
  return registros;
}

std::map<std::string, std::string> Contenido(const fs::path& carpeta) {
  std::map<std::string, std::string> contenido;
  for (const auto& entrada : fs::recursive_directory_iterator(carpeta)) {
    const std::string nombre = fs::relative(entrada.path(), carpeta).string();
    if (entrada.is_directory()) {
      contenido[nombre + "/"] = "";
      continue;
    }
    std::ifstream archivo(entrada.path(), std::ios::binary);
    contenido[nombre] = std::string(std::istreambuf_iterator<char>(archivo), {});
  }
  return contenido;
}

}  // namespace puentia::inbound::prueba
