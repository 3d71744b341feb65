// The one door every command goes through, from the batch command and from the window alike:
// the run takes its turn at the working folder, puts right what a dead run left, checks its
// document, runs, and notes itself in the run log, in that order and once each.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/env.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace puentia::ordenes {

// What a front end gives every command besides its own arguments.
struct Opciones {
  // How long to wait while another run of this program has the folder.
  std::chrono::seconds espera = tables::kEsperaPorDefecto;
  // The run's progress, the wait for its turn included (tables::kEsperandoTurno).
  AlAvanzar al_avanzar;
  // Called once the run has its turn and the folder is in order, before its own work (for an
  // export, once its document has been read).
  std::function<void()> al_empezar;
};

// What a command that is noted in the run log did, and, when its line could not be written, what
// the front end says of that (tables::NoAnotado) besides its summary.
// Also, when the working folder holds entries under names this program keeps for its own folders
// that are not folders (tables::ForeignEntries), the line that names them: they were left alone.
template <typename T>
struct Hecho {
  T resultado;
  std::optional<std::string> no_anotado;
  std::optional<std::string> ajenas;
};

// What every command that takes a document says when it is not there.
std::string NoExisteElDocumento(const std::filesystem::path& documento);

// The inbound command (inbound::Exportar) on `documento` into the working folder `carpeta`, alone
// at the folder. Throws puentia::Error as the command does, after noting the failure in the log;
// also when `carpeta` is not a folder (before anything else, and noting nothing) and when
// `documento` does not exist.
Hecho<inbound::Resumen> Exportar(const std::filesystem::path& documento,
                                 const std::filesystem::path& carpeta, Env& env,
                                 const Opciones& opciones = {});

// The outbound command (outbound::Importar), beside other readers of the folder; a folder a dead
// run left to put right is put right first, alone at it. Throws as Exportar does.
Hecho<outbound::Resumen> Importar(const std::filesystem::path& documento,
                                  const std::filesystem::path& carpeta, Env& env,
                                  const Opciones& opciones = {});

// The undo (tables::Deshacer) of the kept set `numero`, alone at the folder. Nothing in
// `resultado` when there is no kept set, which is noted in the log as a run that did not do its
// job. Throws as Exportar does.
Hecho<std::optional<tables::Deshecho>> Deshacer(const std::filesystem::path& carpeta, Env& env,
                                                std::size_t numero, const Opciones& opciones = {});

// The dry run (inbound::Comprobar), beside other readers; it changes nothing, not even the log,
// and puts nothing right. Throws as the dry run does.
inbound::Comprobacion Comprobar(const std::filesystem::path& documento,
                                const std::filesystem::path& carpeta, Env& env,
                                const Opciones& opciones = {});

// The kept sets of `carpeta`, newest first (tables::ConjuntosGuardados), beside other readers; a
// folder a dead run left to put right is put right first. Not noted in the log.
Hecho<std::vector<tables::Conjunto>> Guardados(const std::filesystem::path& carpeta, Env& env,
                                               const Opciones& opciones = {});

}  // namespace puentia::ordenes
