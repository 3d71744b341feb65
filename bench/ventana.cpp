#include "bench/ventana.h"

#include <filesystem>

#include "app/controlador.h"
#include "app/vista_de_prueba.h"
#include "base/base.h"

namespace puentia::bench {

namespace fs = std::filesystem;

void ExportarComoLaVentana(const fs::path& documento, const fs::path& carpeta) {
  ventana::VistaDePrueba vista;
  vista.archivos.push_back(documento);
  ventana::Controlador controlador(vista, carpeta, {});
  controlador.Pulsar(ventana::Orden::Exportar);
  vista.Bombear([&] { return !controlador.EnMarcha(); });
  if (!vista.errores.empty()) throw Error(ErrorKind::Sistema, vista.errores.front());
}

}  // namespace puentia::bench
