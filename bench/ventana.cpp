#include "bench/ventana.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/controlador.h"
#include "base/base.h"

namespace puentia::bench {

namespace {

namespace fs = std::filesystem;

// A window with no screen: the file dialog answers `documento`, the tasks the command's thread
// sends run when Esperar pumps them, and a failure is kept.
class VistaSinPantalla final : public ventana::Vista {
 public:
  explicit VistaSinPantalla(fs::path documento) : documento_(std::move(documento)) {}

  std::optional<fs::path> PedirArchivo(const fs::path&, const fs::path&) override {
    return documento_;
  }
  std::optional<fs::path> PedirCarpeta(const fs::path&, const std::vector<fs::path>&) override {
    return std::nullopt;
  }
  std::optional<std::size_t> Elegir(const std::string&, const std::vector<std::string>&) override {
    return std::nullopt;
  }
  void Informar(const ventana::Cierre&) override {}
  void MostrarError(const std::string& texto) override { error = texto; }
  bool Preguntar(const std::string&) override { return false; }
  void Ocupada(bool) override {}
  void Reloj() override {}
  void MostrarAvance(const std::string&, std::size_t, std::size_t) override {}
  void MostrarNota(const std::string&) override {}
  void Enfocar(ventana::Orden) override {}
  void Cerrar() override {}
  void Despachar(std::function<void()> tarea) override {
    const std::lock_guard<std::mutex> cerrojo(mutex_);
    cola_.push_back(std::move(tarea));
    hay_.notify_one();
  }

  void Esperar(const ventana::Controlador& controlador) {
    while (controlador.EnMarcha()) {
      std::function<void()> tarea;
      {
        std::unique_lock<std::mutex> cerrojo(mutex_);
        hay_.wait(cerrojo, [this] { return !cola_.empty(); });
        tarea = std::move(cola_.front());
        cola_.pop_front();
      }
      tarea();
    }
  }

  std::optional<std::string> error;

 private:
  fs::path documento_;
  std::mutex mutex_;
  std::condition_variable hay_;
  std::deque<std::function<void()>> cola_;
};

}  // namespace

void ExportarComoLaVentana(const fs::path& documento, const fs::path& carpeta) {
  VistaSinPantalla vista(documento);
  ventana::Controlador controlador(vista, carpeta, {});
  controlador.Pulsar(ventana::Orden::Exportar);
  vista.Esperar(controlador);
  if (vista.error) throw Error(ErrorKind::Sistema, *vista.error);
}

}  // namespace puentia::bench
