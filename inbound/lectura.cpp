/*
 * Reads the rows of the exchange document's lists for the inbound steps, and records in the run's
 * Resumen what each step passed over, cut or changed. ListaDelPaso wraps a ListReader. A step
 * calls TomarFila for each row and reads values through Value, which turns control characters into
 * spaces and keeps each change pending in con_controles_. The step calls Omitir or Avisar as it
 * judges the row, and Guardado for each text it stores in a string field. Contar, called last,
 * writes the count, the pending changes, the letter substitutions and any required list that is
 * missing or empty.
 */
#include "inbound/lectura.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "base/base.h"

namespace puentia::inbound {

namespace {

bool EsControl(char c) {
  // Without the cast, a signed char of 128 or more would be negative and would pass as control.
  // With it, only bytes 0 to 31 match, tab, line feed and carriage return among them, and 127 does
  // not.
  return static_cast<unsigned char>(c) < 32;
}

// The lists whose tables nothing else names when they stay empty. Without CURSOS or GRUPOS, the
// rows of MATERIAS find no groups, and each is named.
constexpr std::string_view kListasNecesarias[] = {"MATERIAS", "PROFESORES", "AULAS", "INTERVALOS"};

// The selection of the list element whose rows `seleccion` selects.
std::string_view SeleccionDeLaLista(std::string_view seleccion) {
  // A row selection is its list's selection followed by "/listasal". kSeleccionMaterias matches
  // the first entry of kSeleccionesDeListas, whose element is the list itself, so counting that
  // element tells a missing list from one without rows.
  const auto lista = std::find_if(
      std::begin(kSeleccionesDeListas), std::end(kSeleccionesDeListas), [&](std::string_view s) {
        return seleccion.starts_with(s) && seleccion.substr(s.size()) == "/listasal";
      });
  if (lista == std::end(kSeleccionesDeListas)) {
    // Only the six row selections of lectura.h have a match here; any other selection throws
    // Incoherente.
    throw Error(ErrorKind::Incoherente,
                "La selección " + Quoted(seleccion) + " no es la de las filas de una lista");
  }
  return *lista;
}

}  // namespace

bool ListaDelPaso::TomarFila(std::size_t indice) {
  SelectRow(indice);
  // The row stays selected even when it is noted as MenosDeDosValores and false is returned, so
  // the step simply skips it.
  if (ValueCount() >= 2) return true;
  Omitir(Resumen::Motivo::MenosDeDosValores);
  return false;
}

std::string ListaDelPaso::Value(std::size_t posicion) {
  std::string texto = ListReader::Value(posicion);
  if (std::none_of(texto.begin(), texto.end(), EsControl)) return texto;
  // leido keeps the text before replacement, so the summary can show it beside the stored one.
  std::string leido = texto;
  std::replace_if(texto.begin(), texto.end(), EsControl, ' ');
  // A named value is found by its name; a positional one by its place, counted from 1 as a
  // reader of the document counts.
  const std::optional<std::string> dato = ValueName(posicion);
  // For the third value of a positional row the field is "salida 3"; for a value whose dato is
  // NOMBRE it is "salida NOMBRE".
  std::string salida =
      "salida " + (dato && !dato->empty() ? Utf8FromCp1252(*dato) : std::to_string(posicion + 1));
  // A step may read one value twice: it is one text of the document.
  const bool visto = std::any_of(con_controles_.begin(), con_controles_.end(), [&](const auto& o) {
    return o.fila == Fila() && o.campo == salida;
  });
  if (!visto) {
    // The pending entry holds the replaced text as valor, the field name as campo and the original
    // text as otro. Contar moves it to the warnings.
    con_controles_.push_back({lista_, tabla_, Resumen::Motivo::CaracteresDeControl, Fila(), texto,
                              std::move(salida), std::move(leido), 0});
  }
  return texto;
}

void ListaDelPaso::Omitir(Resumen::Motivo motivo, std::string valor, std::string campo) {
  // The row gives no record: nothing of it is stored.
  std::erase_if(con_controles_, [&](const Resumen::Omision& o) { return o.fila == Fila(); });
  resumen_.omisiones.push_back(
      {lista_, tabla_, motivo, Fila(), std::move(valor), std::move(campo), {}, 0});
}

void ListaDelPaso::Avisar(Resumen::Motivo motivo, std::string valor, std::string campo,
                          std::string otro, std::size_t fila_anterior, std::string otro_anterior) {
  resumen_.avisos.push_back({lista_, tabla_, motivo, Fila(), std::move(valor), std::move(campo),
                             std::move(otro), fila_anterior, std::move(otro_anterior)});
}

std::string ListaDelPaso::Guardado(std::string_view texto, const tables::FieldDef& campo) {
  std::string guardado = ComoSeGuarda(texto, campo);
  // The length check counts bytes of texto against the field's width. The warning keeps the text
  // as read in valor, "TABLA.CAMPO" in campo and the stored text in otro.
  if (texto.size() > static_cast<std::size_t>(campo.width)) {
    Avisar(Resumen::Motivo::Recortada, std::string(texto), tabla_ + "." + std::string(campo.name),
           guardado);
  }
  return guardado;
}

void ListaDelPaso::Contar(std::size_t con_registro) {
  // leidas is RowCount(), so it counts every row of the list, whether passed over or not.
  resumen_.cuentas.push_back({lista_, tabla_, RowCount(), con_registro});
  if (RowCount() == 0 && std::find(std::begin(kListasNecesarias), std::end(kListasNecesarias),
                                   lista_) != std::end(kListasNecesarias)) {
    // The list has no rows. A reader on the list's own selection finds the list element if it
    // exists, so a present but empty list gives ListaVacia, an absent one gives SinLista, and both
    // use row 0.
    const bool esta = xmldoc::ListReader(documento_, SeleccionDeLaLista(seleccion_)).RowCount() > 0;
    const auto motivo = esta ? Resumen::Motivo::ListaVacia : Resumen::Motivo::SinLista;
    resumen_.avisos.push_back({lista_, tabla_, motivo, 0, {}, {}, {}, 0});
  }
  // Two steps read MATERIAS: a value is named once, under the first table.
  for (Resumen::Omision& cambiado : con_controles_) {
    // The match ignores the table, so a change already noted by an earlier step on this list is
    // not noted again.
    const bool visto =
        std::any_of(resumen_.avisos.begin(), resumen_.avisos.end(), [&](const auto& o) {
          return o.motivo == cambiado.motivo && o.lista == lista_ && o.fila == cambiado.fila &&
                 o.campo == cambiado.campo;
        });
    if (!visto) resumen_.avisos.push_back(std::move(cambiado));
  }
  // Cleared so that no pending entry outlives its count; a second Contar would not add them again.
  con_controles_.clear();
  if (Sustituciones().empty()) return;
  // Two steps read MATERIAS: a text is named once.
  std::unordered_set<std::string> vistas;
  const auto clave = [](std::size_t fila, std::string_view original) {
    // The key joins the row number and the original text with a line feed, which no row number
    // contains. For example, row 3 with original "Ä" gives "3\nÄ".
    return std::to_string(fila) + '\n' + std::string(original);
  };
  for (const Resumen::Omision& aviso : resumen_.avisos) {
    if (aviso.motivo == Resumen::Motivo::LetrasSustituidas && aviso.lista == lista_) {
      vistas.insert(clave(aviso.fila, aviso.otro));
    }
  }
  for (const Sustitucion& s : Sustituciones()) {
    // insert returns false for a key already present, whether from an earlier step or an earlier
    // substitution in this list, so each (row, original) pair is noted once.
    if (!vistas.insert(clave(s.fila, s.original)).second) continue;
    resumen_.avisos.push_back(
        {lista_, tabla_, Resumen::Motivo::LetrasSustituidas, s.fila, s.leido, {}, s.original, 0});
  }
}

std::string ComoSeGuarda(std::string_view texto, const tables::FieldDef& campo) {
  // For example, width 6 and "Aula  grande" give "Aula  ", then "Aula". Only spaces are trimmed,
  // and only at the end.
  std::string_view guardado = texto.substr(0, static_cast<std::size_t>(campo.width));
  while (!guardado.empty() && guardado.back() == ' ') guardado.remove_suffix(1);
  return std::string(guardado);
}

std::optional<int> EnteroEstricto(std::string_view texto) {
  std::string_view cifras = texto;
  const bool negativo = !cifras.empty() && cifras.front() == '-';
  // The sign is noted before it is removed. A second sign stays among the digits and fails the
  // check below, so "--5" gives nothing.
  if (!cifras.empty() && (cifras.front() == '-' || cifras.front() == '+')) cifras.remove_prefix(1);
  // A lone sign, or an empty text, gives nothing.
  if (cifras.empty()) return std::nullopt;
  for (char c : cifras) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  long long valor = 0;
  const char* fin = cifras.data() + cifras.size();
  const auto [resto, error] = std::from_chars(cifras.data(), fin, valor);
  // Too many digits for long long give result_out_of_range, and so nothing.
  if (error != std::errc() || resto != fin) return std::nullopt;
  if (negativo) valor = -valor;
  // Negation happens in long long, so "-2147483648" fits int while "2147483648" does not.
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
