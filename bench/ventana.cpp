/*
 * Runs exportar through the window's controller on a test view with no screen, pumping the view
 * until the controller stops, then reads the resident set from /proc.
 */
#include "bench/ventana.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "app/controlador.h"
#include "app/vista_de_prueba.h"
#include "base/base.h"

namespace puentia::bench {

namespace fs = std::filesystem;

namespace {

// The process's resident set now, in KiB.
long ResidenteKiB() {
  std::ifstream estado("/proc/self/status");
  for (std::string linea; std::getline(estado, linea);) {
    // The number after "VmRSS:" is in kB; stol skips the leading blanks and stops at the unit.
    if (linea.starts_with("VmRSS:")) return std::stol(linea.substr(6));
  }
  return 0;
}

}  // namespace

long ExportarComoLaVentana(const fs::path& documento, const fs::path& carpeta) {
  ventana::VistaDePrueba vista;
  vista.archivos.push_back(documento);
  ventana::Controlador controlador(vista, Env::Default(), carpeta, {});
  controlador.Pulsar(ventana::Orden::Exportar);
  // Waiting for the end means the resident set is read only after the run is over.
  vista.Bombear([&] { return !controlador.EnMarcha(); });
  if (!vista.errores.empty()) throw Error(ErrorKind::Sistema, vista.errores.front());
  return ResidenteKiB();
}

}  // namespace puentia::bench
