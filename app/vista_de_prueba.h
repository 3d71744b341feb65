// A window with no screen, for the controller's tests and the benchmark: the dialogs answer from
// what the caller put in, every call is noted in order (one line each), and the tasks a command's
// thread sends wait until Bombear runs them, as a window's event loop would.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/controlador.h"

namespace puentia::ventana {

class VistaDePrueba : public Vista {
 public:
  // The file dialog answers the next of `archivos` (none left: cancelled), the folder dialog
  // `carpeta_elegida`, a choice `eleccion`, a question `respuesta_si`, a closing message its
  // folder button when `pulsar_abrir`.
  std::optional<std::filesystem::path> PedirArchivo(const std::filesystem::path& propuesto,
                                                    const std::filesystem::path& carpeta) override {
    propuestos.push_back(propuesto);
    carpetas_del_dialogo.push_back(carpeta);
    llamadas.push_back("PedirArchivo");
    if (archivos.empty()) return std::nullopt;
    auto respuesta = archivos.front();
    archivos.pop_front();
    return respuesta;
  }
  std::optional<std::filesystem::path> PedirCarpeta(
      const std::filesystem::path&, const std::vector<std::filesystem::path>&) override {
    llamadas.push_back("PedirCarpeta");
    return carpeta_elegida;
  }
  std::optional<std::size_t> Elegir(const std::string&, const std::vector<std::string>&) override {
    llamadas.push_back("Elegir");
    return eleccion;
  }
  bool Informar(const Cierre& cierre) override {
    llamadas.push_back("Informar");
    cierres.push_back(cierre);
    return pulsar_abrir && !cierre.abrir.empty();
  }
  void MostrarError(const std::string& texto) override {
    llamadas.push_back("MostrarError");
    errores.push_back(texto);
  }
  bool Preguntar(const std::string& texto) override {
    llamadas.push_back("Preguntar");
    preguntas.push_back(texto);
    if (al_preguntar) al_preguntar();
    return respuesta_si;
  }
  void Ocupada(bool ocupada) override {
    llamadas.push_back(ocupada ? "Ocupada" : "Libre");
    ocupada_ = ocupada;
  }
  void Reloj() override { llamadas.push_back("Reloj"); }
  void MostrarAvance(const std::string& paso, std::size_t, std::size_t) override {
    avances.push_back(paso);
  }
  void MostrarNota(const std::string& texto) override {
    nota = texto;
    notas.push_back(texto);
  }
  void MostrarCarpeta(const std::string& texto) override { linea_carpeta = texto; }
  bool AbrirCarpeta(const std::filesystem::path& carpeta) override {
    llamadas.push_back("AbrirCarpeta");
    carpetas_abiertas.push_back(carpeta);
    return se_abren_carpetas;
  }
  void Enfocar(Orden orden) override {
    llamadas.push_back(orden == Orden::Exportar ? "Enfocar BExportar" : "Enfocar BImportar");
  }
  void Cerrar() override { llamadas.push_back("Cerrar"); }
  void Despachar(std::function<void()> tarea) override {
    const std::lock_guard<std::mutex> cerrojo(mutex_);
    cola_.push_back(std::move(tarea));
    hay_.notify_one();
  }

  // Runs what the command's thread sent, in order, until `hasta` holds.
  void Bombear(const std::function<bool()>& hasta) {
    while (!hasta()) {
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

  std::deque<std::filesystem::path> archivos;
  std::optional<std::filesystem::path> carpeta_elegida;
  std::optional<std::size_t> eleccion = 0;
  bool respuesta_si = true;
  bool pulsar_abrir = false;      // a closing message is left through its folder button
  bool se_abren_carpetas = true;  // the system has a file manager

  std::vector<std::string> llamadas;
  std::vector<std::string> avances;    // the steps the progress showed, in order
  std::function<void()> al_preguntar;  // run as a question is asked, before it is answered
  std::vector<std::filesystem::path> propuestos, carpetas_del_dialogo;
  std::vector<Cierre> cierres;
  std::vector<std::string> errores, preguntas;
  std::string nota, linea_carpeta;
  std::vector<std::string> notas;  // each note shown, in order
  std::vector<std::filesystem::path> carpetas_abiertas;
  bool ocupada_ = false;

 private:
  std::mutex mutex_;
  std::condition_variable hay_;
  std::deque<std::function<void()>> cola_;
};

}  // namespace puentia::ventana
