// The window's one door into the core: every call the controller makes into the commands and the
// working folder's notes goes through here, on the Env it was given.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/controlador.h"
#include "app/disposicion.h"
#include "base/env.h"
#include "inbound/inbound.h"
#include "ordenes/ordenes.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace puentia::ventana {

namespace {

namespace fs = std::filesystem;

// Counts what an export's summary leaves to look at: zero when HayProblemas is false, otherwise
// the omissions other than repeated codes, plus the warnings and the changed codes, raised to at
// least one. For example, a summary with problems whose only omissions are repeated codes still
// counts 1, so it never reads as clean.
std::size_t AvisosDe(const inbound::Resumen& resumen) {
  if (!resumen.HayProblemas()) return 0;
  const auto problemas = std::count_if(
      resumen.omisiones.begin(), resumen.omisiones.end(), [](const inbound::Resumen::Omision& o) {
        return o.motivo != inbound::Resumen::Motivo::CodigoRepetido;
      });
  return std::max<std::size_t>(1, static_cast<std::size_t>(problemas) + resumen.avisos.size() +
                                      resumen.codigos_cambiados.size());
}

// Same rule for an import's summary: every listed shortfall is added up, and the total is never
// below one once HayProblemas holds.
std::size_t AvisosDe(const outbound::Resumen& resumen) {
  if (!resumen.HayProblemas()) return 0;
  return std::max<std::size_t>(1, resumen.sin_profesor + resumen.profesores_repetidos.size() +
                                      resumen.dia_en_blanco.size() + resumen.hora_en_blanco.size() +
                                      resumen.no_representables.filas +
                                      resumen.sin_asignacion.total + resumen.sin_tramo.total +
                                      resumen.sin_aula.total + resumen.sin_grupo.total);
}

// The core as the window runs it.
class NucleoReal final : public Nucleo {
 public:
  explicit NucleoReal(Env& env) : env_(env) {}

  Resultado Exportar(const fs::path& documento, const fs::path& carpeta,
                     const std::function<void()>& al_empezar,
                     const AlAvanzar& al_avanzar) override {
    // Runs with the object's wait, espera_, and passes the window's progress and start callbacks
    // through to the command.
    const auto hecho =
        ordenes::Exportar(documento, carpeta, env_, {espera_, al_avanzar, al_empezar});
    const inbound::Resumen& resumen = hecho.resultado;
    // The export fills the third field with whether tables were saved and the last with the
    // summary's Advertencia. Importar leaves those as false and empty and puts its summary's
    // resultado in the fourth instead.
    return {resumen.Texto() + NoAnotado(hecho),
            AvisosDe(resumen),
            resumen.tablas_guardadas,
            {},
            {},
            resumen.Advertencia()};
  }

  Resultado Importar(const fs::path& documento, const fs::path& carpeta,
                     const std::function<void()>& al_empezar,
                     const AlAvanzar& al_avanzar) override {
    const auto hecho =
        ordenes::Importar(documento, carpeta, env_, {espera_, al_avanzar, al_empezar});
    const outbound::Resumen& resumen = hecho.resultado;
    return {
        resumen.Texto() + NoAnotado(hecho), AvisosDe(resumen), false, resumen.resultado, {}, {}};
  }

  std::string Comprobar(const fs::path& documento, const fs::path& carpeta,
                        const AlAvanzar& al_avanzar) override {
    return ordenes::Comprobar(documento, carpeta, env_, {espera_, al_avanzar, {}}).Texto();
  }

  std::vector<std::string> Guardados(const fs::path& carpeta) override {
    std::vector<std::string> lineas;
    // Read on the window's own thread: a folder another run has is said at once, never waited
    // for with the window frozen.
    for (const tables::Conjunto& conjunto :
         ordenes::Guardados(carpeta, env_, {std::chrono::seconds(0), {}, {}}).resultado) {
      lineas.push_back(conjunto.Linea());
    }
    return lineas;
  }

  std::optional<std::string> Deshacer(const fs::path& carpeta, std::size_t cual,
                                      const AlAvanzar& al_avanzar) override {
    // cual counts from zero, as the lines of Guardados do, and is passed plus one, so choosing the
    // first line (0) asks for set 1.
    const auto hecho = ordenes::Deshacer(carpeta, env_, cual + 1, {espera_, al_avanzar, {}});
    // No resultado means nothing was undone; the caller gets nullopt rather than a summary.
    if (!hecho.resultado) return std::nullopt;
    return hecho.resultado->Texto() + NoAnotado(hecho);
  }

  bool Existe(const fs::path& documento) override {
    return tables::DocumentExists(env_, documento);
  }

  fs::path RutaResultado(const fs::path& documento) override {
    return outbound::RutaResultado(documento);
  }

  std::optional<std::pair<fs::path, std::string>> Origen(const fs::path& carpeta) override {
    std::optional<tables::Origen> origen;
    std::optional<std::int64_t> desde;
    // A note being replaced by another run's commit reads as none for a moment: the window reads
    // it again a few seconds later.
    if (!tables::ReadOrigen(env_, carpeta / std::string(tables::kArchivoOrigen), origen, desde)
             .ok() ||
        !origen) {
      return std::nullopt;
    }
    // The note's document name is turned back into a path; its date is passed on as stored.
    return std::make_pair(PathOfName(origen->documento), origen->fecha);
  }

  std::optional<fs::path> CarpetaFijada() override {
    // A folder fixed in the machine's settings is returned as a path; with no such setting there
    // is nothing fixed.
    if (auto fijada = env_.MachineSetting(tables::kPreferenciaMaquinaCarpeta)) {
      return PathOfName(*fijada);
    }
    return std::nullopt;
  }

 private:
  // What the summary adds when the log could not note the run.
  template <typename T>
  static std::string NoAnotado(const ordenes::Hecho<T>& hecho) {
    // Each note present ends with a newline, foreign notes before the unlogged one. With neither
    // present the result is empty, so the summary text is left unchanged.
    return (hecho.ajenas ? *hecho.ajenas + "\n" : std::string()) +
           (hecho.no_anotado ? *hecho.no_anotado + "\n" : std::string());
  }

  Env& env_;
  // Every command except Guardados waits up to this long for the working folder.
  std::chrono::seconds espera_ = tables::kEsperaPorDefecto;
};

}  // namespace

std::unique_ptr<Nucleo> NucleoDePuentia(Env& env) {
  return std::make_unique<NucleoReal>(env);
}

fs::path CarpetaDelDialogoPorDefecto(Env& env) {
  // The entry named kCarpetaDialogo inside the default working folder, matched without regard to
  // case.
  return tables::EntryIgnoringCase(env, tables::DefaultWorkingFolder(env),
                                   disposicion::kCarpetaDialogo);
}

}  // namespace puentia::ventana
