// puentia-cli: the two transfers for scripts and batch use, on the same core code as the window,
// with the undoing of the last inbound run and a dry run of one.
//
//   puentia-cli exportar DOCUMENTO [--directorio CARPETA]
//   puentia-cli importar DOCUMENTO [--directorio CARPETA]
//   puentia-cli comprobar DOCUMENTO [--directorio CARPETA]
//   puentia-cli deshacer [--directorio CARPETA]
//
// Every run but a dry run adds a line to the working folder's log, puentia.log.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "base/env.h"
#include "cli/consola.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;
using puentia::consola::Argumento;
using puentia::consola::Errores;
using puentia::consola::Salida;

constexpr int kFallo = 1;
constexpr int kUsoIncorrecto = 2;

constexpr std::string_view kUso =
    "Uso: puentia-cli exportar DOCUMENTO [--directorio CARPETA]\n"
    "     puentia-cli importar DOCUMENTO [--directorio CARPETA]\n"
    "     puentia-cli comprobar DOCUMENTO [--directorio CARPETA]\n"
    "     puentia-cli deshacer [--directorio CARPETA]\n"
    "\n"
    "  exportar   lleva el documento de intercambio de Dalmora a las tablas de Vexlora\n"
    "             (ASIGNOMT, PROFT, AULAT, CURSOST, GRUPOST, ASIGT, DIASHORAST).\n"
    "  importar   escribe, junto al documento, el resultado ResultadoQuimbar<DOCUMENTO>\n"
    "             con el horario de la tabla SOLUC.\n"
    "  comprobar  dice qué haría exportar, sin cambiar nada: el resumen, los registros\n"
    "             de cada tabla antes y después, y los códigos que aparecerían o\n"
    "             desaparecerían; termina con 0 si el documento pasaría y 1 si no.\n"
    "  deshacer   devuelve las tablas a como estaban antes del último exportar.\n"
    "\n"
    "  Cada orden, salvo comprobar, anota una línea en puentia.log, en la carpeta de trabajo.\n"
    "\n"
    "  --directorio CARPETA  carpeta de trabajo de Vexlora (por defecto: ";

std::string Usage() {
  return std::string(kUso) + puentia::NameOfPath(puentia::tables::DefaultWorkingFolder()) + ")\n" +
         "  --help                muestra esta ayuda\n"
         "  --version             muestra la versión\n";
}

struct Orden {
  std::string comando;
  fs::path documento;
  std::optional<fs::path> carpeta;
};

// Parses the arguments; returns nothing (after printing why) on a usage error.
std::optional<Orden> Analizar(const std::vector<Argumento>& args) {
  constexpr std::string_view kDirectorioIgual = "--directorio=";
  Orden orden;
  std::vector<const Argumento*> posicionales;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view texto = args[i].texto;
    if (texto == "--directorio") {
      if (i + 1 >= args.size()) {
        Errores("Falta la carpeta tras --directorio\n");
        return std::nullopt;
      }
      orden.carpeta = args[++i].ruta;
    } else if (texto.starts_with(kDirectorioIgual)) {
      // The path keeps what the system gave: only the option's ASCII name is cut off.
      orden.carpeta = fs::path(args[i].ruta.native().substr(kDirectorioIgual.size()));
    } else if (texto.starts_with("-") && texto != "-") {
      Errores("Opción desconocida: " + args[i].texto + "\n");
      return std::nullopt;
    } else {
      posicionales.push_back(&args[i]);
    }
  }
  if (posicionales.size() == 1 && posicionales[0]->texto == "deshacer") {
    orden.comando = posicionales[0]->texto;
    return orden;
  }
  if (posicionales.size() != 2 ||
      (posicionales[0]->texto != "exportar" && posicionales[0]->texto != "importar" &&
       posicionales[0]->texto != "comprobar")) {
    Errores("Hay que indicar exportar, importar o comprobar y un documento, o deshacer\n");
    return std::nullopt;
  }
  orden.comando = posicionales[0]->texto;
  orden.documento = posicionales[1]->ruta;
  return orden;
}

// Runs the command; `anotacion` gets what the log says of a run that ends without an error.
int Correr(const Orden& orden, const fs::path& carpeta, puentia::tables::Anotacion& anotacion) {
  if (orden.comando == "deshacer") {
    const auto deshecho = puentia::tables::Deshacer(carpeta);
    if (!deshecho) {
      Errores(std::string(puentia::tables::kNadaQueDeshacer) + "\n");
      anotacion.problema = puentia::tables::kNadaQueDeshacer;
      return kFallo;
    }
    Salida(deshecho->Texto());
    anotacion.documento = deshecho->documento;
    anotacion.cuentas = "exportar del " + deshecho->fecha + " deshecho: " +
                        std::to_string(deshecho->repuestas.size()) + " tablas devueltas, " +
                        std::to_string(deshecho->quitadas.size()) + " quitadas";
    return 0;
  }
  if (!puentia::tables::DocumentExists(orden.documento)) {
    Errores(std::string(puentia::tables::kNoExisteArchivo) + "\n");
    anotacion.problema = puentia::tables::kNoExisteArchivo;
    return kFallo;
  }
  const fs::path documento = fs::absolute(orden.documento);
  anotacion.documento = documento;
  if (orden.comando == "comprobar") {
    const auto comprobacion = puentia::inbound::Comprobar(documento, carpeta);
    Salida("El documento se puede exportar: nada ha cambiado todavía.\n" + comprobacion.Texto());
  } else if (orden.comando == "exportar") {
    const auto resumen = puentia::inbound::Exportar(documento, carpeta);
    Salida(std::string(puentia::inbound::kProcesoFinalizado) + "\n" + resumen.Texto() +
           std::string(puentia::tables::kTablasAnterioresGuardadas) + "\n");
    anotacion = puentia::inbound::Anotacion(documento, resumen);
  } else {
    const auto resumen = puentia::outbound::Importar(documento, carpeta);
    Salida(std::string(puentia::outbound::kProcesoTerminado) + "\n" + resumen.Texto());
    anotacion = puentia::outbound::Anotacion(documento, resumen);
  }
  return 0;
}

// Runs the command and notes it in the log, whether it succeeds or fails; a dry run changes
// nothing, not even the log.
int Ejecutar(const Orden& orden) {
  const fs::path carpeta = orden.carpeta ? *orden.carpeta : puentia::tables::DefaultWorkingFolder();
  puentia::tables::Anotacion anotacion;
  anotacion.orden = orden.comando;
  anotacion.documento = orden.documento;
  const bool anotar = orden.comando != "comprobar";
  try {
    const int codigo = Correr(orden, carpeta, anotacion);
    anotacion.correcta = codigo == 0;
    if (anotar) puentia::tables::Anotar(carpeta, anotacion);
    return codigo;
  } catch (const std::exception& e) {
    anotacion.problema = e.what();
    if (anotar) puentia::tables::Anotar(carpeta, anotacion);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Argumento> args = puentia::consola::Argumentos(argc, argv);
  for (const Argumento& arg : args) {
    if (arg.texto == "--help" || arg.texto == "-h") {
      Salida(Usage());
      return 0;
    }
    if (arg.texto == "--version") {
      Salida("puentia-cli " PUENTIA_VERSION "\n");
      return 0;
    }
  }
  const auto orden = Analizar(args);
  if (!orden) {
    Errores(Usage());
    return kUsoIncorrecto;
  }
  try {
    return Ejecutar(*orden);
  } catch (const puentia::Error& e) {
    Errores(std::string(e.what()) + "\n");
  } catch (const std::exception& e) {
    Errores(std::string("Error inesperado: ") + e.what() + "\n");
  }
  return kFallo;
}
