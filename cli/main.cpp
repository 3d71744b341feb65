// puentia-cli: the two transfers for scripts and batch use, on the same core code as the window.
//
//   puentia-cli exportar DOCUMENTO [--directorio CARPETA]
//   puentia-cli importar DOCUMENTO [--directorio CARPETA]
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;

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

void PrintUsage(std::ostream& out) {
  out << kUso << puentia::tables::DefaultWorkingFolder().string() << ")\n"
      << "  --help                muestra esta ayuda\n"
      << "  --version             muestra la versión\n";
}

struct Orden {
  std::string comando;
  fs::path documento;
  std::optional<fs::path> carpeta;
};

// Parses the arguments; returns nothing (after printing why) on a usage error.
std::optional<Orden> Analizar(const std::vector<std::string_view>& args) {
  Orden orden;
  std::vector<std::string_view> posicionales;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--directorio") {
      if (i + 1 >= args.size()) {
        std::cerr << "Falta la carpeta tras --directorio\n";
        return std::nullopt;
      }
      orden.carpeta = fs::path(args[++i]);
    } else if (args[i].starts_with("--directorio=")) {
      orden.carpeta = fs::path(args[i].substr(std::string_view("--directorio=").size()));
    } else if (args[i].starts_with("-") && args[i] != "-") {
      std::cerr << "Opción desconocida: " << args[i] << "\n";
      return std::nullopt;
    } else {
      posicionales.push_back(args[i]);
    }
  }
  if (posicionales.size() != 2 ||
      (posicionales[0] != "exportar" && posicionales[0] != "importar")) {
    std::cerr << "Hay que indicar exportar o importar y un documento\n";
    return std::nullopt;
  }
  orden.comando = posicionales[0];
  orden.documento = fs::path(posicionales[1]);
  return orden;
}

int Ejecutar(const Orden& orden) {
  if (!puentia::tables::DocumentExists(orden.documento)) {
    std::cerr << puentia::tables::kNoExisteArchivo << "\n";
    return kFallo;
  }
  const fs::path documento = fs::absolute(orden.documento);
  const fs::path carpeta = orden.carpeta ? *orden.carpeta : puentia::tables::DefaultWorkingFolder();
  if (orden.comando == "exportar") {
    const auto resumen = puentia::inbound::Exportar(documento, carpeta);
    std::cout << puentia::inbound::kProcesoFinalizado << "\n" << resumen.Texto();
  } else {
    const auto resumen = puentia::outbound::Importar(documento, carpeta);
    std::cout << puentia::outbound::kProcesoTerminado << "\n" << resumen.Texto();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (auto arg : args) {
    if (arg == "--help" || arg == "-h") {
      PrintUsage(std::cout);
      return 0;
    }
    if (arg == "--version") {
      std::cout << "puentia-cli " PUENTIA_VERSION "\n";
      return 0;
    }
  }
  const auto orden = Analizar(args);
  if (!orden) {
    PrintUsage(std::cerr);
    return kUsoIncorrecto;
  }
  try {
    return Ejecutar(*orden);
  } catch (const puentia::Error& e) {
    std::cerr << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "Error inesperado: " << e.what() << "\n";
  }
  return kFallo;
}
