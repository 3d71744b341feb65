// puentia-cli: the two transfers for scripts and batch use, on the same core code as the window,
// with the undoing of the last inbound run and a dry run of one.
//
//   puentia-cli exportar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]
//   puentia-cli importar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]
//   puentia-cli comprobar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]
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
    "Uso: puentia-cli exportar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]\n"
    "     puentia-cli importar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]\n"
    "     puentia-cli comprobar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]\n"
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
    "  --directorio CARPETA    carpeta de trabajo de Vexlora (por defecto: ";

std::string Usage() {
  return std::string(kUso) + puentia::NameOfPath(puentia::tables::DefaultWorkingFolder()) + ")\n" +
         "  --resumen-json ARCHIVO  escribe además el resumen de la orden en ARCHIVO, en JSON\n"
         "  --help, /?              muestra esta ayuda\n"
         "  --version               muestra la versión\n";
}

struct Orden {
  std::string comando;
  fs::path documento;
  std::optional<fs::path> carpeta;
  std::optional<fs::path> resumen_json;
};

// Parses the arguments; on a usage error returns nothing, and `error` says why.
std::optional<Orden> Analizar(const std::vector<Argumento>& args, std::string& error) {
  struct ConRuta {
    std::string_view nombre;  // "--directorio"
    std::string_view que;     // what follows it, for the message
    std::optional<fs::path> Orden::*destino;
  };
  const ConRuta opciones[] = {{"--directorio", "la carpeta", &Orden::carpeta},
                              {"--resumen-json", "el archivo", &Orden::resumen_json}};
  Orden orden;
  std::vector<const Argumento*> posicionales;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view texto = args[i].texto;
    const ConRuta* opcion = nullptr;
    bool junta = false;  // "--opcion=RUTA"
    for (const ConRuta& o : opciones) {
      if (texto == o.nombre) opcion = &o;
      if (texto.starts_with(std::string(o.nombre) + "=")) opcion = &o, junta = true;
    }
    if (opcion != nullptr && junta) {
      // The path keeps what the system gave: only the option's ASCII name is cut off.
      orden.*opcion->destino = fs::path(args[i].ruta.native().substr(opcion->nombre.size() + 1));
    } else if (opcion != nullptr) {
      if (i + 1 >= args.size()) {
        error = "Falta " + std::string(opcion->que) + " tras " + std::string(opcion->nombre) + "\n";
        return std::nullopt;
      }
      orden.*opcion->destino = args[++i].ruta;
    } else if (texto.starts_with("-") && texto != "-") {
      error = "Opción desconocida: " + args[i].texto + "\n";
      return std::nullopt;
    } else {
      posicionales.push_back(&args[i]);
    }
  }
  if (posicionales.size() == 1 && posicionales[0]->texto == "deshacer") {
    if (orden.resumen_json) {
      error = "deshacer no tiene resumen que escribir con --resumen-json\n";
      return std::nullopt;
    }
    orden.comando = posicionales[0]->texto;
    return orden;
  }
  if (posicionales.size() != 2 ||
      (posicionales[0]->texto != "exportar" && posicionales[0]->texto != "importar" &&
       posicionales[0]->texto != "comprobar")) {
    error = "Hay que indicar exportar, importar o comprobar y un documento, o deshacer\n";
    return std::nullopt;
  }
  orden.comando = posicionales[0]->texto;
  orden.documento = posicionales[1]->ruta;
  return orden;
}

// Writes `texto` as the whole of `archivo`, in one step: a script never reads half a summary.
void Escribir(const fs::path& archivo, std::string_view texto) {
  puentia::Env& env = puentia::Env::Default();
  const std::string que = "No se pudo escribir el resumen en " + puentia::PathText(archivo);
  fs::path temporal = archivo;
  temporal += ".puentia-temporal";
  env.Remove(temporal);  // a leftover of a run that died
  puentia::Status s = puentia::WriteWholeFile(env, temporal, puentia::OpenMode::kCreateNew, texto,
                                              /*durable=*/false);
  if (s.ok()) s = env.Replace(temporal, archivo);
  if (!s.ok()) {
    env.Remove(temporal);
    throw puentia::ErrorFrom(que, s);
  }
}

// The summary for scripts of a run that failed: what the user was told.
std::string JsonDelFallo(const Orden& orden, std::string_view mensaje) {
  return "{\n  \"orden\": " + puentia::JsonText(orden.comando) +
         ",\n  \"error\": " + puentia::JsonText(mensaje) + "\n}\n";
}

// Runs the command; `anotacion` gets what the log says of a run that ends without an error, and
// `json` the summary for scripts.
int Correr(const Orden& orden, const fs::path& carpeta, puentia::tables::Anotacion& anotacion,
           std::string& json) {
  if (orden.comando == "deshacer") {
    const auto deshecho = puentia::tables::Deshacer(carpeta);
    if (!deshecho) {
      Errores(std::string(puentia::tables::kNadaQueDeshacer) + "\n");
      anotacion.problema = puentia::tables::kNadaQueDeshacer;
      return kFallo;
    }
    Salida(deshecho->Texto());
    anotacion.documento = deshecho->documento;
    anotacion.cuentas = "exportar del " + deshecho->fecha +
                        " deshecho: " + std::to_string(deshecho->repuestas.size()) +
                        " tablas devueltas, " + std::to_string(deshecho->quitadas.size()) +
                        " quitadas";
    return 0;
  }
  if (!puentia::tables::DocumentExists(orden.documento)) {
    // The window's own words, as they are.
    Errores(std::string(puentia::tables::kNoExisteArchivo) + "\n");
    anotacion.problema = puentia::tables::kNoExisteArchivo;
    json = JsonDelFallo(orden, puentia::tables::kNoExisteArchivo);
    return kFallo;
  }
  const fs::path documento = fs::absolute(orden.documento);
  anotacion.documento = documento;
  // Progress on a terminal only, cleared before the summary or an error is written.
  puentia::consola::LineaDeAvance avance;
  std::optional<puentia::xmldoc::Document> DocumentoXML;
  if (orden.comando == "comprobar") {
    const auto comprobacion = puentia::inbound::Comprobar(documento, carpeta);
    json = comprobacion.resumen.Json();
    Salida("El documento se puede exportar: nada ha cambiado todavía.\n" + comprobacion.Texto());
  } else if (orden.comando == "exportar") {
    const auto resumen = puentia::inbound::Exportar(documento, carpeta, avance.Funcion());
    avance.Borrar();
    json = resumen.Json();
    anotacion = puentia::inbound::Anotacion(documento, resumen);
    Salida(std::string(puentia::inbound::kProcesoFinalizado) + "\n" + resumen.Texto() +
           std::string(puentia::tables::kTablasAnterioresGuardadas) + "\n");
  } else {
    const auto resumen =
        puentia::outbound::Importar(documento, carpeta, DocumentoXML, {}, avance.Funcion());
    avance.Borrar();
    json = resumen.Json();
    anotacion = puentia::outbound::Anotacion(documento, resumen);
    Salida(std::string(puentia::outbound::kProcesoTerminado) + "\n" + resumen.Texto());
  }
  return 0;
}

// Runs the command and notes it in the log, whether it succeeds or fails (a dry run changes
// nothing, not even the log); writes the summary for scripts when asked, after a failure too.
int Ejecutar(const Orden& orden) {
  const fs::path carpeta = orden.carpeta ? *orden.carpeta : puentia::tables::DefaultWorkingFolder();
  puentia::tables::Anotacion anotacion;
  anotacion.orden = orden.comando;
  anotacion.documento = orden.documento;
  const bool anotar = orden.comando != "comprobar";
  std::string json;
  int codigo = kFallo;
  std::string error;
  try {
    codigo = Correr(orden, carpeta, anotacion, json);
    anotacion.correcta = codigo == 0;
  } catch (const puentia::Error& e) {
    error = e.what();
  } catch (const std::exception& e) {
    error = std::string("Error inesperado: ") + e.what();
  }
  if (!error.empty()) {
    Errores(error + "\n");
    anotacion.problema = error;
    json = JsonDelFallo(orden, error);
  }
  if (anotar) puentia::tables::Anotar(carpeta, anotacion);
  if (orden.resumen_json && !json.empty()) Escribir(*orden.resumen_json, json);
  return codigo;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Argumento> args = puentia::consola::Argumentos(argc, argv);
  for (const Argumento& arg : args) {
    if (arg.texto == "--help" || arg.texto == "-h" || arg.texto == "/?") {
      if (!puentia::consola::VentanaDeAviso(Usage())) Salida(Usage());
      return 0;
    }
    if (arg.texto == "--version") {
      Salida("puentia-cli " PUENTIA_VERSION "\n");
      return 0;
    }
  }
  std::string error;
  const auto orden = Analizar(args, error);
  if (!orden) {
    // Started from Explorer (double-clicked, or a file dropped on it), the program says why in a
    // box that stays, rather than in a console that closes at once.
    if (!puentia::consola::VentanaDeAviso(error + Usage())) Errores(error + Usage());
    return kUsoIncorrecto;
  }
  try {
    return Ejecutar(*orden);
  } catch (const puentia::Error& e) {
    // The summary for scripts could not be written.
    Errores(std::string(e.what()) + "\n");
  } catch (const std::exception& e) {
    Errores(std::string("Error inesperado: ") + e.what() + "\n");
  }
  return kFallo;
}
