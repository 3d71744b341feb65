// puentia-cli: the two transfers for scripts and batch use, on the same core code as the window.
//
//   puentia-cli exportar DOCUMENTO [--directorio CARPETA]
//   puentia-cli importar DOCUMENTO [--directorio CARPETA]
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
    "\n"
    "  exportar  lleva el documento de intercambio de Dalmora a las tablas de Vexlora\n"
    "            (ASIGNOMT, PROFT, AULAT, CURSOST, GRUPOST, ASIGT, DIASHORAST).\n"
    "  importar  escribe, junto al documento, el resultado ResultadoQuimbar<DOCUMENTO>\n"
    "            con el horario de la tabla SOLUC.\n"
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
  if (posicionales.size() != 2 ||
      (posicionales[0]->texto != "exportar" && posicionales[0]->texto != "importar")) {
    Errores("Hay que indicar exportar o importar y un documento\n");
    return std::nullopt;
  }
  orden.comando = posicionales[0]->texto;
  orden.documento = posicionales[1]->ruta;
  return orden;
}

int Ejecutar(const Orden& orden) {
  if (!puentia::tables::DocumentExists(orden.documento)) {
    Errores(std::string(puentia::tables::kNoExisteArchivo) + "\n");
    return kFallo;
  }
  const fs::path documento = fs::absolute(orden.documento);
  const fs::path carpeta = orden.carpeta ? *orden.carpeta : puentia::tables::DefaultWorkingFolder();
  // Progress on a terminal only, cleared before the summary or an error is written.
  puentia::consola::LineaDeAvance avance;
  std::optional<puentia::xmldoc::Document> DocumentoXML;
  if (orden.comando == "exportar") {
    const auto resumen =
        puentia::inbound::Exportar(documento, carpeta, DocumentoXML, {}, avance.Funcion());
    avance.Borrar();
    Salida(std::string(puentia::inbound::kProcesoFinalizado) + "\n" + resumen.Texto());
  } else {
    const auto resumen =
        puentia::outbound::Importar(documento, carpeta, DocumentoXML, {}, avance.Funcion());
    avance.Borrar();
    Salida(std::string(puentia::outbound::kProcesoTerminado) + "\n" + resumen.Texto());
  }
  return 0;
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
