// Private to the inbound steps: the selection strings of the exchange document's lists, the
// reading of their rows, the rules shared by the steps and the wording of conversion errors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inbound/code_list.h"
#include "inbound/inbound.h"
#include "tables/tables.h"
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

// The six lists themselves (not their rows), each selected on its own.
inline constexpr std::string_view kSeleccionesDeListas[] = {
    "/SERVICIO/SALIDAS/listasal[@seq=\"MATERIAS\"]",
    "/SERVICIO/SALIDAS/listasal[@seq=\"PROFESORES\"]",
    "/SERVICIO/SALIDAS/listasal[@seq=\"AULAS\"]",
    "/SERVICIO/SALIDAS/listasal[@seq=\"CURSOS\"]",
    "/SERVICIO/SALIDAS/listasal[@seq=\"GRUPOS\"]",
    "/SERVICIO/SALIDAS/listasal[@seq=\"INTERVALOS\"]",
};

// Every selection the inbound command reads: the rows of the six lists, then the lists.
inline constexpr std::string_view kSeleccionesLeidas[] = {
    kSeleccionMaterias,      kSeleccionProfesores,    kSeleccionAulas,
    kSeleccionCursos,        kSeleccionGrupos,        kSeleccionIntervalos,
    kSeleccionesDeListas[0], kSeleccionesDeListas[1], kSeleccionesDeListas[2],
    kSeleccionesDeListas[3], kSeleccionesDeListas[4], kSeleccionesDeListas[5],
};

// The six steps on lists already read, into `carpeta` through `env`, committed when all have
// succeeded (see Exportar).
Resumen ExportarListas(const xmldoc::Lists& DocumentoXML, const std::filesystem::path& carpeta,
                       Env& env, const AlAvanzar& al_avanzar);

// Adds to `resumen` every code of the working tables of `carpeta` that the new tables in `nuevas`
// (read through `env_nuevas`) give another meaning or no longer have, and how many placed lessons
// of the folder's SOLUC use one. Tables that cannot be read are said in the summary, not thrown:
// replacing them is how damaged tables are mended.
void CompararCodigos(const std::filesystem::path& nuevas, Env& env_nuevas,
                     const std::filesystem::path& carpeta, Env& env, Resumen& resumen);

// The positions that key a row, named in the summary when a row leaves one empty.
inline constexpr std::string_view kCodigoDeMateria = "código de materia";
inline constexpr std::string_view kClaveDeCurso = "clave de curso";
inline constexpr std::string_view kCodigoDeProfesor = "código de profesor";
inline constexpr std::string_view kCodigoDeAula = "código ni identificador de aula";
inline constexpr std::string_view kClaveDeGrupo = "clave de grupo";
inline constexpr std::string_view kNombreDeGrupo = "nombre de grupo";

// A list of the document as one step reads it, for one table: what it passed over and what is
// to be looked at go to the run's summary under the list's and the table's names.
class ListaDelPaso : public xmldoc::ListReader {
 public:
  ListaDelPaso(const xmldoc::Lists& documento, std::string_view seleccion, std::string_view lista,
               const tables::TableDef& tabla, Resumen& resumen)
      : ListReader(documento, seleccion),
        documento_(documento),
        seleccion_(seleccion),
        lista_(lista),
        tabla_(tabla.name),
        resumen_(resumen) {}

  // Makes row `indice` (from 0) of a positional list current: a row with fewer than two values
  // is passed over, and gives false.
  bool TomarFila(std::size_t indice);

  // The text of value `posicion` of the current row as ListReader::Value gives it, with each
  // control character inside it (a tab, a line break) made a space: a value is one line in the
  // timetabler's tables and in the result document. The texts so changed go to the summary,
  // unless their row is passed over.
  std::string Value(std::size_t posicion);

  // Notes the current row as passed over for `motivo`; `campo` names the empty key position.
  void Omitir(Resumen::Motivo motivo, std::string valor = {}, std::string campo = {});
  // Notes the current row's record as one to look at.
  void Avisar(Resumen::Motivo motivo, std::string valor, std::string campo = {},
              std::string otro = {}, std::size_t fila_anterior = 0, std::string otro_anterior = {});
  // Notes `texto` when `campo` cannot hold it whole; gives the text as stored.
  std::string Guardado(std::string_view texto, const tables::FieldDef& campo);

  // Closes the list's count: rows read, and how many gave a record. The texts read with letters
  // or control characters replaced go to the summary too, and so does a list the timetable
  // cannot do without that is missing or has no rows. Called once the step has read every row.
  void Contar(std::size_t con_registro);

 private:
  const xmldoc::Lists& documento_;
  std::string seleccion_;
  std::string lista_;
  std::string tabla_;
  Resumen& resumen_;
  // Texts of the rows read so far with control characters made spaces, one per value element.
  std::vector<Resumen::Omision> con_controles_;
};

// The text the string field `campo` gives back once `texto` is stored in it: cut to the field's
// width, without trailing blanks.
std::string ComoSeGuarda(std::string_view texto, const tables::FieldDef& campo);

// A whole number written strictly: an optional sign and decimal digits, nothing else, within
// the range of int. Anything else gives nothing.
std::optional<int> EnteroEstricto(std::string_view texto);

// Throws the error for a value of a list that cannot be converted: `que` names the value with
// its article ("unos minutos"), `problema` says what is wrong with it ("que no son un número
// entero"). The message names the row (from 1), the list, the text and the document to fix.
[[noreturn]] void ValorIlegible(const xmldoc::Lists& documento, std::string_view lista,
                                std::size_t fila, std::string_view que, std::string_view texto,
                                std::string_view problema);

// The short codes of the subjects of MATERIAS, given row after row by the subjects' rules: one
// per long code (compared without regard to case), from the long code, not trimmed, with a
// fallback prefix of three characters. ExportarMaterias and ExportarAsignaciones each read the
// rows with two values or more in order through one of these, so that ASIGT.CASIG names the
// subject ASIGNOMT.COD names.
class CodigosMaterias {
 public:
  // The short code of `codigo_largo`, of row `fila` (from 1) of MATERIAS: given now when no
  // earlier row had that long code (`nueva` says so), else the one given then.
  const std::string& Cod(std::string_view codigo_largo, std::size_t fila, bool& nueva);

 private:
  CodeList codigos_;
  // Long code, each letter folded to lower case, -> short code. The long code is kept whole,
  // though CODLARGO holds only eight characters: two codes that differ after the eighth are two
  // subjects.
  std::unordered_map<std::string, std::string> cod_por_codigo_;
};

}  // namespace puentia::inbound
