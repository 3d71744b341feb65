// The run log of a working folder: one line per run of a command.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/env.h"

namespace puentia::tables {

// The log (kRegistro) is kept under kTopeRegistro bytes: past it, it becomes the older half
// (kRegistroAnterior, in place of the one before) and a new log begins.
inline constexpr std::size_t kTopeRegistro = 1 << 20;

// One run, as the log notes it.
struct Anotacion {
  std::string orden;                // "exportar", "importar", "deshacer"...
  std::filesystem::path documento;  // empty when the command takes none
  bool correcta = false;            // whether the run did its job
  std::string cuentas;              // UTF-8: what it wrote ("ASIGNOMT 14, PROFT 20...")
  std::string problema;             // UTF-8: the failure, or the summary's first problem
};

// The local date and time now, as the log and the kept sets write it: "2026-12-13 09:41:07".
std::string DateTimeNow(Env& env);

// Adds `anotacion` to the log of `carpeta` as one whole line (date and time, command, document,
// result, counts, problem, separated by " | "), in one write at the end of the file, so that runs
// at the same time each add their whole line. Never through a symbolic link. Never throws: a log
// that cannot be written must not fail the run it notes; false then.
bool Anotar(const std::filesystem::path& carpeta, const Anotacion& anotacion, Env& env) noexcept;

// What a front end says, in one line of Spanish (UTF-8), when Anotar could not note a run: the
// run itself stands as it ended.
std::string NoAnotado(const std::filesystem::path& carpeta);

}  // namespace puentia::tables
