// Private to the inbound steps: the selection strings of the exchange document's lists, the
// reading of their rows, the rules shared by the steps and the wording of conversion errors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inbound/inbound.h"
#include "xmldoc/xmldoc.h"

namespace puentia::inbound {

inline constexpr std::string_view kSeleccionMaterias =
    "/SERVICIO/SALIDAS/listasal[@seq=\"MATERIAS\"]/listasal";
inline constexpr std::string_view kSeleccionProfesores =
    "/SERVICIO/SALIDAS/listasal[@seq=\"PROFESORES\"]/listasal";
inline constexpr std::string_view kSeleccionAulas =
    "/SERVICIO/SALIDAS/listasal[@seq=\"AULAS\"]/listasal";
inline constexpr std::string_view kSeleccionCursos =
    "/SERVICIO/SALIDAS/listasal[@seq=\"CURSOS\"]/listasal";
inline constexpr std::string_view kSeleccionGrupos =
    "/SERVICIO/SALIDAS/listasal[@seq=\"GRUPOS\"]/listasal";
inline constexpr std::string_view kSeleccionIntervalos =
    "/SERVICIO/SALIDAS/listasal[@seq=\"INTERVALOS\"]/listasal";

// Makes row `indice` (from 0) of a positional list current. A row with fewer than two values is
// noted in `resumen` as passed over for `tabla` and gives false.
bool TomarFila(xmldoc::ListReader& lista, std::size_t indice, std::string_view nombre_lista,
               std::string_view tabla, Resumen& resumen);

// The text a string field `ancho` characters wide gives back: cut to the width, without
// trailing blanks.
std::string ComoSeGuarda(std::string_view texto, std::size_t ancho);

// A whole number written strictly: an optional sign and decimal digits, nothing else, within
// the range of int. Anything else gives nothing.
std::optional<int> EnteroEstricto(std::string_view texto);

// Throws the error for a value of a list that cannot be converted: `que` names the value with
// its article ("unos minutos"), `problema` says what is wrong with it ("que no son un número
// entero"). The message names the row (from 1), the list, the text and the document to fix.
[[noreturn]] void ValorIlegible(const xmldoc::Document& documento, std::string_view lista,
                                std::size_t fila, std::string_view que, std::string_view texto,
                                std::string_view problema);

// The subjects of the list MATERIAS as ExportarMaterias takes them: the first row of each long
// code, with the short code it gets. ExportarAsignaciones names subjects by the same codes.
struct Materias {
  struct Materia {
    std::size_t fila = 0;  // from 1
    std::string nombre;
    std::string codigo_largo;
    std::string cod;
  };
  std::vector<Materia> aceptadas;          // in document order
  std::vector<std::size_t> pocos_valores;  // rows with fewer than two values
  std::vector<std::size_t> repetidas;      // rows whose long code an earlier row gave

  // The short code of `codigo_largo`, its long code compared without regard to case. A long code
  // the list does not have keeps its first four characters.
  std::string Cod(std::string_view codigo_largo) const;

  // Long code, each letter folded to lower case, -> short code.
  std::unordered_map<std::string, std::string> cod_por_codigo;
};

// Reads MATERIAS by the subjects' rules: rows with fewer than two values and repeated long codes
// (without regard to case) are passed over; short codes from the long code, not trimmed, with a
// fallback prefix of three characters.
Materias LeerMaterias(const xmldoc::Document& documento);

}  // namespace puentia::inbound
