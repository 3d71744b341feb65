// A synthetic school for the benchmark: its exchange document and the timetabler's solution.
//
// Everything is drawn from a fixed seed, so one scale always gives the same bytes.
#pragma once

#include <cstddef>
#include <filesystem>

namespace puentia::bench {

// The size of a school at one scale factor. Scale 1 is a very large secondary school.
struct Dimensiones {
  std::size_t profesores = 0;  // PROFESORES rows
  std::size_t grupos = 0;      // GRUPOS rows
  std::size_t cursos = 0;      // CURSOS rows; each course holds about five groups
  std::size_t materias = 0;    // MATERIAS rows (subject and course pairs)
  std::size_t aulas = 0;       // AULAS rows
  std::size_t intervalos = 0;  // INTERVALOS rows; the same at every scale
  std::size_t lecciones = 0;   // placed SOLUC rows (day 1 to 5)
  std::size_t sin_dia = 0;     // SOLUC rows with day 0, spread among the placed ones
};

// Scale 1: 150 teachers, 60 groups, 400 subject rows, 8 intervals, 10,000 placed lessons; every
// count but the intervals grows with `escala` (at least 1 of each).
Dimensiones DimensionesPara(double escala);

// Writes the exchange document of the school: root SERVICIO, a small header, and in SALIDAS the
// lists MATERIAS, PROFESORES, AULAS, CURSOS, GRUPOS and INTERVALOS, declared ISO-8859-1 and
// indented. Creates the folder of `documento`. Throws puentia::Error when it cannot write.
void EscribirDocumento(const std::filesystem::path& documento, const Dimensiones& dimensiones);

// Plays the timetabler on a working folder the inbound transfer has written: creates SOLUC.DBF
// (PROF, DIA, HORA, ASIG, CODGRUPO, AULA) with `lecciones` placed rows drawn from ASIGT, PROFT,
// AULAT and DIASHORAST, and `sin_dia` rows with day 0 among them. Throws puentia::Error.
void EscribirSoluc(const std::filesystem::path& carpeta, const Dimensiones& dimensiones);

}  // namespace puentia::bench
