#include "inbound/lectura.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "base/base.h"

namespace puentia::inbound {

bool TomarFila(xmldoc::ListReader& lista, std::size_t indice, std::string_view nombre_lista,
               std::string_view tabla, Resumen& resumen) {
  lista.SelectRow(indice);
  if (lista.ValueCount() >= 2) return true;
  resumen.omisiones.push_back({std::string(nombre_lista),
                               std::string(tabla),
                               Resumen::Motivo::MenosDeDosValores,
                               indice + 1,
                               {}});
  return false;
}

std::string ComoSeGuarda(std::string_view texto, const tables::FieldDef& campo) {
  std::string_view guardado = texto.substr(0, static_cast<std::size_t>(campo.width));
  while (!guardado.empty() && guardado.back() == ' ') guardado.remove_suffix(1);
  return std::string(guardado);
}

std::optional<int> EnteroEstricto(std::string_view texto) {
  std::string_view cifras = texto;
  const bool negativo = !cifras.empty() && cifras.front() == '-';
  if (!cifras.empty() && (cifras.front() == '-' || cifras.front() == '+')) cifras.remove_prefix(1);
  if (cifras.empty()) return std::nullopt;
  for (char c : cifras) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  long long valor = 0;
  const char* fin = cifras.data() + cifras.size();
  const auto [resto, error] = std::from_chars(cifras.data(), fin, valor);
  if (error != std::errc() || resto != fin) return std::nullopt;
  if (negativo) valor = -valor;
  if (valor < std::numeric_limits<int>::min() || valor > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(valor);
}

void ValorIlegible(const xmldoc::Document& documento, std::string_view lista, std::size_t fila,
                   std::string_view que, std::string_view texto, std::string_view problema) {
  std::string mensaje = "La fila " + std::to_string(fila) + " de " + std::string(lista) +
                        " tiene " + std::string(que) + " " + Quoted(texto) + " " +
                        std::string(problema) + ". Corrija ese valor en el documento " +
                        PathText(documento.File()) + " y vuelva a exportar.";
  throw Error(ErrorKind::DatoIlegible, mensaje);
}

}  // namespace puentia::inbound
