/*
 * Holds a run's lock on the folder's turn file, shared for reading and exclusive for changing, and
 * retries every 100 ms until the wait runs out. A reader that finds no lock file goes on without a
 * lock and notes it, so Interrumpido can later tell whether a changer has made the file since.
 * Cambiar drops the held lock before asking for the new kind.
 */
#include "tables/turno.h"

#include <string>

#include "tables/carpeta.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kIntento{100};

}  // namespace

Turno::Turno(const fs::path& carpeta, Env& env, Uso uso, std::chrono::seconds espera,
             const AlAvanzar& al_avanzar)
    : archivo_(carpeta / std::string(kArchivoTurno)),
      env_(env),
      espera_(espera),
      al_avanzar_(al_avanzar) {
  Tomar(uso);
}

Turno::~Turno() = default;

void Turno::Cambiar(Uso uso) {
  cerrojo_.reset();
  // Cleared so that a reader which now takes a lock is not later taken for one that runs without a
  // lock.
  sin_cerrojo_ = false;
  Tomar(uso);
}

void Turno::Tomar(Uso uso) {
  const bool exclusivo = uso == Uso::kCambiar;
  std::chrono::milliseconds esperado{0};
  for (;;) {
    const Status s = env_.HoldLock(archivo_, exclusivo, cerrojo_);
    if (s.ok()) return;
    // Only a reader may go on when the file is missing; for a changer kNotFound is not kInUse, so
    // it reaches the throw below.
    if (!exclusivo && s.cause() == Cause::kNotFound) {
      sin_cerrojo_ = true;
      return;
    }
    if (s.cause() != Cause::kInUse) {
      throw ErrorFrom("No se pudo tomar el turno de la carpeta de trabajo en " + PathText(archivo_),
                      s);
    }
    // Checked before pausing: with a wait of 0 a conflict throws at once, and with 60 s it throws
    // after the 600th pause.
    if (esperado >= espera_) {
      throw Error(ErrorKind::EnUso,
                  "Otra ejecución de Puentia está usando la carpeta de trabajo " +
                      PathText(archivo_.parent_path()) + " y no ha terminado en " +
                      std::to_string(espera_.count()) +
                      (espera_.count() == 1 ? " segundo" : " segundos") +
                      ". No se ha cambiado nada: vuelva a intentarlo cuando termine");
    }
    // Reports whenever the time waited is a whole second (0, 1000, 2000 ms), that is every tenth
    // try, the first straight away.
    if (al_avanzar_ && esperado.count() % 1000 == 0) {
      const auto segundos = static_cast<std::size_t>(esperado.count() / 1000);
      al_avanzar_({kEsperandoTurno, segundos, static_cast<std::size_t>(espera_.count())});
    }
    env_.Pause(kIntento);
    esperado += kIntento;
  }
}

bool Turno::Interrumpido() const {
  if (!sin_cerrojo_) return false;
  EntryType tipo = EntryType::kMissing;
  // A failed look is taken for a writer: reading again under a lock costs only time.
  return !env_.TypeOf(archivo_, Links::kKeep, tipo).ok() || tipo != EntryType::kMissing;
}

}  // namespace puentia::tables
