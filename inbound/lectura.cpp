#include "inbound/lectura.h"

#include <charconv>
#include <limits>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "base/base.h"

namespace puentia::inbound {

bool ListaDelPaso::TomarFila(std::size_t indice) {
  SelectRow(indice);
  if (ValueCount() >= 2) return true;
  Omitir(Resumen::Motivo::MenosDeDosValores);
  return false;
}

void ListaDelPaso::Omitir(Resumen::Motivo motivo, std::string valor, std::string campo) {
  resumen_.omisiones.push_back(
      {lista_, tabla_, motivo, Fila(), std::move(valor), std::move(campo), {}, 0});
}

void ListaDelPaso::Avisar(Resumen::Motivo motivo, std::string valor, std::string campo,
                          std::string otro, std::size_t fila_anterior) {
  resumen_.avisos.push_back({lista_, tabla_, motivo, Fila(), std::move(valor), std::move(campo),
                             std::move(otro), fila_anterior});
}

std::string ListaDelPaso::Guardado(std::string_view texto, const tables::FieldDef& campo) {
  std::string guardado = ComoSeGuarda(texto, campo);
  if (texto.size() > static_cast<std::size_t>(campo.width)) {
    Avisar(Resumen::Motivo::Recortada, std::string(texto), tabla_ + "." + std::string(campo.name),
           guardado);
  }
  return guardado;
}

void ListaDelPaso::Contar(std::size_t con_registro) {
  resumen_.cuentas.push_back({lista_, tabla_, RowCount(), con_registro});
  if (Sustituciones().empty()) return;
  // Two steps read MATERIAS: a text is named once.
  std::unordered_set<std::string> vistas;
  const auto clave = [](std::size_t fila, std::string_view original) {
    return std::to_string(fila) + '\n' + std::string(original);
  };
  for (const Resumen::Omision& aviso : resumen_.avisos) {
    if (aviso.motivo == Resumen::Motivo::LetrasSustituidas && aviso.lista == lista_) {
      vistas.insert(clave(aviso.fila, aviso.otro));
    }
  }
  for (const Sustitucion& s : Sustituciones()) {
    if (!vistas.insert(clave(s.fila, s.original)).second) continue;
    resumen_.avisos.push_back(
        {lista_, tabla_, Resumen::Motivo::LetrasSustituidas, s.fila, s.leido, {}, s.original, 0});
  }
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

void ValorIlegible(const xmldoc::Lists& documento, std::string_view lista, std::size_t fila,
                   std::string_view que, std::string_view texto, std::string_view problema) {
  std::string mensaje = "La fila " + std::to_string(fila) + " de " + std::string(lista) +
                        " tiene " + std::string(que) + " " + Quoted(texto) + " " +
                        std::string(problema) + ". Corrija ese valor en el documento " +
                        PathText(documento.File()) + " y vuelva a exportar.";
  throw Error(ErrorKind::DatoIlegible, mensaje);
}

}  // namespace puentia::inbound
