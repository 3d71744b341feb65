// Runs of this program take turns at a working folder: one that changes it works alone, ones that
// only read it work side by side.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/base.h"
#include "base/env.h"

namespace puentia::tables {

// What a run does with the working folder.
enum class Uso {
  kLeer,     // reads the tables: beside other readers, never beside a run that changes them
  kCambiar,  // changes the folder (tables, kept sets, a dead run's leftovers): alone
};

// How long a run waits for another one's turn to end unless told otherwise, and the step its
// progress shows meanwhile.
inline constexpr std::chrono::seconds kEsperaPorDefecto{60};
inline constexpr std::string_view kEsperandoTurno =
    "Otra ejecución de Puentia está usando la carpeta de trabajo; esperando a que termine";

// One run's turn at the working folder, held until it is destroyed (or its process ends, however
// it ends): the lock of kArchivoTurno, exclusive for kCambiar, shared for kLeer.
class Turno {
 public:
  // Waits up to `espera` while another run holds a turn that conflicts, telling `al_avanzar` the
  // seconds waited about once a second (as an Avance of kEsperandoTurno); then throws EnUso, and
  // nothing has changed. Throws with the system's cause when the lock cannot be taken for any
  // other reason. A reader in a folder no run has ever changed (no lock file) takes no lock, and
  // makes none: see Interrumpido.
  Turno(const std::filesystem::path& carpeta, Env& env, Uso uso, std::chrono::seconds espera,
        const AlAvanzar& al_avanzar);
  ~Turno();
  Turno(const Turno&) = delete;
  Turno& operator=(const Turno&) = delete;

  // Gives up this turn and waits, as the constructor does, for one of `uso`: for a reader that
  // finds the folder must be put in order first, and goes back to reading once it is.
  void Cambiar(Uso uso);

  // For a reader that took no lock: whether a run that changes the folder has begun since, so
  // that what was read may be a mix and must be read again (the lock file exists then, and a new
  // Turno takes it).
  bool Interrumpido() const;

 private:
  void Tomar(Uso uso);

  std::filesystem::path archivo_;
  Env& env_;
  std::chrono::seconds espera_;
  AlAvanzar al_avanzar_;
  std::unique_ptr<File> cerrojo_;
  bool sin_cerrojo_ = false;
};

}  // namespace puentia::tables
