#include "ordenes/ordenes.h"

#include <exception>
#include <utility>

namespace puentia::ordenes {

namespace fs = std::filesystem;

namespace {

using tables::Turno;
using tables::Uso;

// The folder before its turn: a lock file cannot be taken in a folder that is not there, and the
// message says which folder it is.
Turno TomarTurno(const fs::path& carpeta, Env& env, Uso uso, const Opciones& opciones) {
  tables::RequireWorkingFolder(env, carpeta);
  return Turno(carpeta, env, uso, opciones.espera, opciones.al_avanzar);
}

// A reader's turn: a folder a dead run left to put right is put right first, alone at it, and
// the run reads beside other readers afterwards.
void PonerEnOrdenParaLeer(const fs::path& carpeta, Env& env, Turno& turno) {
  if (!tables::RecoveryPending(carpeta, env)) return;
  turno.Cambiar(Uso::kCambiar);
  tables::RecoverWorkingFolder(carpeta, env);
  turno.Cambiar(Uso::kLeer);
}

// The line naming what has a name of ours in the folder and is none of ours.
std::optional<std::string> Ajenas(const fs::path& carpeta, Env& env) {
  const std::vector<std::string> ajenas = tables::ForeignEntries(carpeta, env);
  if (ajenas.empty()) return std::nullopt;
  return tables::ForeignEntriesLine(ajenas);
}

// Runs `orden`, which has its turn, noting in the log what `anotacion` makes of its outcome, or
// the failure it throws (then thrown on). The line is written before the turn ends.
template <typename T, typename Orden, typename DeAnotacion>
Hecho<T> Anotada(std::string_view nombre, const fs::path& documento, const fs::path& carpeta,
                 Env& env, Orden&& orden, DeAnotacion&& anotacion) {
  try {
    Hecho<T> hecho{orden(), std::nullopt, Ajenas(carpeta, env)};
    if (!tables::Anotar(carpeta, anotacion(hecho.resultado), env)) {
      hecho.no_anotado = tables::NoAnotado(carpeta);
    }
    return hecho;
  } catch (const std::exception& e) {
    const bool anotado =
        tables::Anotar(carpeta, {std::string(nombre), documento, false, {}, e.what()}, env);
    const auto* error = dynamic_cast<const Error*>(&e);
    if (!anotado && error != nullptr) {
      throw Error(error->kind(), std::string(e.what()) + "\n" + tables::NoAnotado(carpeta));
    }
    throw;
  }
}

// A reader's run: `leer` once more, in turn, when it read in a folder no run had changed while a
// run that changes it began (Turno::Interrumpido).
template <typename Leer>
auto Leyendo(Turno& turno, Leer&& leer) {
  for (;;) {
    auto leido = leer();
    if (!turno.Interrumpido()) return leido;
    turno.Cambiar(Uso::kLeer);
  }
}

void ExigirDocumento(Env& env, const fs::path& documento) {
  if (!tables::DocumentExists(env, documento)) {
    throw Error(ErrorKind::NoExiste, NoExisteElDocumento(documento));
  }
}

void Empezar(const Opciones& opciones) {
  if (opciones.al_empezar) opciones.al_empezar();
}

}  // namespace

std::string NoExisteElDocumento(const fs::path& documento) {
  return "No existe el documento " + PathText(documento) + ".";
}

Hecho<inbound::Resumen> Exportar(const fs::path& documento, const fs::path& carpeta, Env& env,
                                 const Opciones& opciones) {
  Turno turno = TomarTurno(carpeta, env, Uso::kCambiar, opciones);
  return Anotada<inbound::Resumen>(
      "exportar", documento, carpeta, env,
      [&] {
        tables::RecoverWorkingFolder(carpeta, env);
        ExigirDocumento(env, documento);
        return inbound::Exportar(documento, carpeta, env, opciones.al_avanzar, opciones.al_empezar);
      },
      [&](const inbound::Resumen& resumen) { return inbound::Anotacion(documento, resumen); });
}

Hecho<outbound::Resumen> Importar(const fs::path& documento, const fs::path& carpeta, Env& env,
                                  const Opciones& opciones) {
  Turno turno = TomarTurno(carpeta, env, Uso::kLeer, opciones);
  return Anotada<outbound::Resumen>(
      "importar", documento, carpeta, env,
      [&] {
        return Leyendo(turno, [&] {
          PonerEnOrdenParaLeer(carpeta, env, turno);
          ExigirDocumento(env, documento);
          Empezar(opciones);
          return outbound::Importar(documento, carpeta, env, opciones.al_avanzar);
        });
      },
      [&](const outbound::Resumen& resumen) { return outbound::Anotacion(documento, resumen); });
}

Hecho<std::optional<tables::Deshecho>> Deshacer(const fs::path& carpeta, Env& env,
                                                std::size_t numero, const Opciones& opciones) {
  Turno turno = TomarTurno(carpeta, env, Uso::kCambiar, opciones);
  return Anotada<std::optional<tables::Deshecho>>(
      "deshacer", {}, carpeta, env,
      [&] {
        tables::RecoverWorkingFolder(carpeta, env);
        Empezar(opciones);
        return tables::Deshacer(carpeta, env, numero);
      },
      [](const std::optional<tables::Deshecho>& deshecho) -> tables::Anotacion {
        if (!deshecho) {
          return {"deshacer", {}, false, {}, std::string(tables::kNadaQueDeshacer)};
        }
        return {"deshacer", deshecho->documento, true, deshecho->Anotacion(), {}};
      });
}

inbound::Comprobacion Comprobar(const fs::path& documento, const fs::path& carpeta, Env& env,
                                const Opciones& opciones) {
  Turno turno = TomarTurno(carpeta, env, Uso::kLeer, opciones);
  return Leyendo(turno, [&] {
    ExigirDocumento(env, documento);
    Empezar(opciones);
    return inbound::Comprobar(documento, carpeta, env, opciones.al_avanzar);
  });
}

Hecho<std::vector<tables::Conjunto>> Guardados(const fs::path& carpeta, Env& env,
                                               const Opciones& opciones) {
  Turno turno = TomarTurno(carpeta, env, Uso::kLeer, opciones);
  auto conjuntos = Leyendo(turno, [&] {
    PonerEnOrdenParaLeer(carpeta, env, turno);
    Empezar(opciones);
    return tables::ConjuntosGuardados(carpeta, env);
  });
  return {std::move(conjuntos), std::nullopt, Ajenas(carpeta, env)};
}

}  // namespace puentia::ordenes
