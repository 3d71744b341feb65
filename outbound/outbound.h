// The outbound transfer: the timetabler's solution back into a result document.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/base.h"
#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace puentia::outbound {

// A lesson of SOLUC as the timetabler wrote it (windows-1252 texts).
struct LeccionSinFila {
  std::string profesor;  // PROF
  std::string dia;       // DIA as text
  long long hora = 0;    // HORA as integer
  std::string asig;      // ASIG
  std::string codgrupo;  // CODGRUPO
  std::string aula;      // AULA
  std::size_t fila = 0;  // its row in SOLUC, from 1
};

// The lessons one look-up found no row for, by the key it looked for.
struct BusquedaFallida {
  struct Clave {
    std::string texto;               // the key as the summary says it (UTF-8)
    std::vector<std::size_t> filas;  // the SOLUC rows of its lessons, in the order written
  };
  std::size_t total = 0;      // lessons
  std::vector<Clave> claves;  // each key once, in the order met

  void Anotar(std::string texto, std::size_t fila);

 private:
  std::unordered_map<std::string, std::size_t> indice_;  // texto -> position in `claves`
};

// A code of SOLUC with a character windows-1252 lacks, so that it reads as another code.
struct CodigoNoRepresentable {
  std::string campo;    // "PROF", "ASIG", "CODGRUPO" or "AULA"
  std::string escrito;  // as SOLUC writes it in its code page, in UTF-8
  std::string leido;    // as read and compared (windows-1252): the closest letters, or "?"
};

// The codes of SOLUC that windows-1252 cannot represent, each once per field in SOLUC order.
struct CodigosNoRepresentables {
  std::size_t filas = 0;  // SOLUC rows with at least one
  std::vector<CodigoNoRepresentable> codigos;
};

// What a run wrote, what it passed over and which look-ups found nothing. It never changes the
// result document.
struct Resumen {
  std::filesystem::path resultado;  // where the result document was saved
  std::size_t profesores = 0;       // teacher entries written (one per PROFT row)
  std::size_t lecciones = 0;        // lesson entries written
  // SOLUC rows read, and those that gave lesson entries (once each, however many teachers share
  // the row's PROF). filas == filas_con_sesion + sin_dia + sin_profesor + the blank rows.
  std::size_t filas = 0;
  std::size_t filas_con_sesion = 0;
  std::size_t sin_dia = 0;       // SOLUC rows of a teacher not placed (DIA 0): no lesson entry
  std::size_t sin_profesor = 0;  // SOLUC rows whose PROF is the ABREV of no PROFT row
  // Those PROF codes (windows-1252, as read), each with its number of rows, in the order met.
  std::vector<std::pair<std::string, std::size_t>> profesores_desconocidos;
  // ABREV codes that more than one PROFT row has, each with its number of rows: the code's
  // lessons go to each of them.
  std::vector<std::pair<std::string, std::size_t>> profesores_repetidos;
  // Employee codes (X_EMPLEADO, not empty) that more than one PROFT row has, in the order first
  // met: the result gives the code to the entry of each, and the administration system would
  // credit one teacher's lessons to another.
  struct EmpleadoRepetido {
    std::string codigo;  // windows-1252, as read
    // Each row that has it, from 1 among PROFT's records (the n of its entry EMP_n), with its
    // ABREV (windows-1252).
    std::vector<std::pair<std::size_t, std::string>> filas;
  };
  std::vector<EmpleadoRepetido> empleados_repetidos;
  // SOLUC rows of a teacher passed over because DIA is blank, or HORA is blank on a placed row
  // (DIA not 0): no lesson entry. Row numbers are positions in the file, from 1, in file order.
  std::vector<std::size_t> dia_en_blanco;
  std::vector<std::size_t> hora_en_blanco;
  CodigosNoRepresentables no_representables;
  BusquedaFallida sin_asignacion;  // ASIG and CODGRUPO with no ASIGT row
  BusquedaFallida sin_tramo;       // day and slot with no DIASHORAST row
  BusquedaFallida sin_aula;        // AULA with no AULAT row
  BusquedaFallida sin_grupo;       // CODGRUPO with no GRUPOST row
  // The kept set SOLUC was made on, when it predates the tables in force and every code it uses
  // means the same in both.
  std::optional<tables::Conjunto> tablas_del_horario;

  // Whether anything passed over or looked up needs the user's eye; lessons not placed yet do
  // not.
  bool HayProblemas() const;
  // Spanish, UTF-8, several lines; shown by the front ends after the closing message: what was
  // written, what is normal for the data, then what to look at, every code and row named.
  std::string Texto() const;
  // The same as a JSON object, for scripts: "resultado", "profesores", "sesiones", "cuentas"
  // (the SOLUC ledger) and "partidas" (each row or code to look at, with "lista", "fila",
  // "motivo" and "valor").
  std::string Json() const;
  // The first thing passed over or not found, in one line of Spanish, UTF-8, for the run log;
  // empty when every lesson was written with all its values.
  std::string PrimerProblema() const;
};

// The run log's line of an outbound run on `documento` that went through: the teachers and
// lessons written and the summary's first problem.
tables::Anotacion Anotacion(const std::filesystem::path& documento, const Resumen& resumen);

// "ResultadoQuimbar" followed by the file name of `ArchivoActual`, in its folder.
std::filesystem::path RutaResultado(const std::filesystem::path& ArchivoActual);

// What the front ends say once the command has saved the result, before its summary.
inline constexpr std::string_view kProcesoTerminado = "Proceso Terminado";

// The outbound command: reads the eight working tables of `carpeta`, loads the exchange document
// `documento` without its output block, and saves the result at RutaResultado(documento): the
// document as it was, with a new output block written straight from SOLUC and the tables. Throws
// puentia::Error on any failure; nothing is saved then. The exchange document itself is never
// written. The working folder must have been put in order by a run that has its turn at it
// (ordenes/ordenes.h). The document must be the exchange document the tables came from: a result
// document is refused, and so is one whose teachers list holds fewer than half the employee codes
// of PROFT (another school's). Every file access goes through `env`. A look-up table that lacks a
// field fails the run (NoExiste, naming the table and the field) only when a lesson needs that
// field's value.
// `al_avanzar`, when given, is told how far the run has got: "Leyendo el documento…" while the
// document loads, "Solución" with the rows of SOLUC read of its records, then "Profesores" with
// the teachers written of PROFT's, then "Resultado" while the result document is completed.
Resumen Importar(const std::filesystem::path& documento, const std::filesystem::path& carpeta,
                 Env& env, const AlAvanzar& al_avanzar = {});

}  // namespace puentia::outbound
