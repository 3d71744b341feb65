// puentia-cli: the two transfers for scripts and batch use, on the same core code as the window,
// with the undoing of the last inbound run and a dry run of one.
//
//   puentia-cli exportar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]
//   puentia-cli importar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]
//   puentia-cli comprobar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]
//   puentia-cli deshacer [--lista | --conjunto N] [--directorio CARPETA]
//
// Every run but a dry run adds a line to the working folder's log, puentia.log.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "base/env.h"
#include "cli/consola.h"
#include "cli/textos.h"
#include "inbound/inbound.h"
#include "ordenes/ordenes.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;
using puentia::consola::Argumento;
using puentia::consola::Errores;
using puentia::consola::Salida;
namespace textos = puentia::consola;

constexpr int kFallo = 1;
constexpr int kUsoIncorrecto = 2;

// The help, with the working folder `env` gives by default.
std::string Usage(puentia::Env& env) {
  return std::string(textos::kUso) +
         puentia::NameOfPath(puentia::tables::DefaultWorkingFolder(env)) +
         textos::UsoOpciones(puentia::tables::kEsperaPorDefecto.count());
}

struct Orden {
  std::string comando;
  fs::path documento;
  std::optional<fs::path> carpeta;
  std::optional<fs::path> resumen_json;
  bool lista = false;                   // deshacer --lista
  std::optional<std::size_t> conjunto;  // deshacer --conjunto N
  // --espera S: how long to wait while another run has the working folder
  std::chrono::seconds espera = puentia::tables::kEsperaPorDefecto;
  bool espera_dada = false;
};

// A usage error: what is wrong, and where to read how the command is used, in two lines.
void MalUso(puentia::Env& env, std::string_view que) {
  // Started from Explorer (double-clicked, or a file dropped on it), the program says why in a
  // box that stays, with how it is used, rather than in a console that closes at once.
  if (!puentia::consola::VentanaDeAviso(std::string(que) + "\n\n" + Usage(env))) {
    Errores(std::string(que) + std::string(textos::kVerUso));
  }
}

// Parses the arguments; returns nothing (after saying what is wrong) on a usage error.
std::optional<Orden> Analizar(puentia::Env& env, const std::vector<Argumento>& args) {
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
    if (texto == "--lista") {
      orden.lista = true;
      continue;
    }
    if (texto == "--espera") {
      if (orden.espera_dada) {
        MalUso(env, textos::kEsperaDosVeces);
        return std::nullopt;
      }
      const std::string_view segundos =
          i + 1 < args.size() ? std::string_view(args[i + 1].texto) : std::string_view();
      std::size_t n = 0;
      const auto [fin, error] =
          std::from_chars(segundos.data(), segundos.data() + segundos.size(), n);
      if (segundos.empty() || error != std::errc() || fin != segundos.data() + segundos.size() ||
          n > 86400) {
        MalUso(env, textos::kEsperaMala);
        return std::nullopt;
      }
      ++i;
      orden.espera = std::chrono::seconds(n);
      orden.espera_dada = true;
      continue;
    }
    if (texto == "--conjunto") {
      if (orden.conjunto) {
        MalUso(env, textos::kConjuntoDosVeces);
        return std::nullopt;
      }
      // What follows is the number, unless nothing or another option does.
      if (i + 1 >= args.size() || args[i + 1].texto.starts_with("--")) {
        MalUso(env, textos::kFaltaConjunto);
        return std::nullopt;
      }
      const std::string_view numero = args[++i].texto;
      std::size_t n = 0;
      const auto [fin, error] = std::from_chars(numero.data(), numero.data() + numero.size(), n);
      if (numero.empty() || error != std::errc() || fin != numero.data() + numero.size() ||
          n == 0) {
        MalUso(env, textos::ConjuntoMalo(numero));
        return std::nullopt;
      }
      orden.conjunto = n;
      continue;
    }
    if (opcion != nullptr && orden.*opcion->destino) {
      MalUso(env, textos::OpcionDosVeces(opcion->nombre, opcion->que));
      return std::nullopt;
    }
    if (opcion != nullptr && junta) {
      // The path keeps what the system gave: only the option's ASCII name is cut off.
      orden.*opcion->destino = fs::path(args[i].ruta.native().substr(opcion->nombre.size() + 1));
    } else if (opcion != nullptr) {
      if (i + 1 >= args.size()) {
        MalUso(env, textos::FaltaTras(opcion->que, opcion->nombre));
        return std::nullopt;
      }
      orden.*opcion->destino = args[++i].ruta;
    } else if (texto.starts_with("-") && texto != "-") {
      MalUso(env, textos::OpcionQueNoExiste(texto));
      return std::nullopt;
    } else {
      posicionales.push_back(&args[i]);
    }
  }
  if (posicionales.empty()) {
    MalUso(env, textos::kFaltaOrden);
    return std::nullopt;
  }
  orden.comando = posicionales[0]->texto;
  const bool con_documento =
      orden.comando == "exportar" || orden.comando == "importar" || orden.comando == "comprobar";
  if (!con_documento && orden.comando != "deshacer") {
    MalUso(env, textos::OrdenQueNoExiste(orden.comando));
    return std::nullopt;
  }
  const std::size_t esperados = con_documento ? 2 : 1;
  if (posicionales.size() > esperados) {
    MalUso(env, textos::Sobra(posicionales[esperados]->texto));
    return std::nullopt;
  }
  if (posicionales.size() < esperados) {
    MalUso(env, textos::kFaltaDocumento);
    return std::nullopt;
  }
  if (!con_documento && orden.resumen_json) {
    MalUso(env, textos::kResumenConDeshacer);
    return std::nullopt;
  }
  if (orden.lista && orden.conjunto) {
    MalUso(env, textos::kListaYConjunto);
    return std::nullopt;
  }
  if (con_documento && (orden.lista || orden.conjunto)) {
    MalUso(env, textos::kListaSinDeshacer);
    return std::nullopt;
  }
  if (con_documento) orden.documento = posicionales[1]->ruta;
  return orden;
}

// Writes `texto` as the whole of `archivo`, in one step: a script never reads half a summary.
void Escribir(puentia::Env& env, const fs::path& archivo, std::string_view texto) {
  if (const puentia::Status s = puentia::ReplaceWholeFile(env, archivo, texto); !s.ok()) {
    throw puentia::ErrorFrom(std::string(textos::kNoSePudoEscribir) + puentia::PathText(archivo),
                             s);
  }
}

// Throws when the summary for scripts could not be written to `archivo`: its folder must exist
// and take new files. Asked before the command changes anything, so that a run never changes the
// tables and then fails for want of a place for its summary.
void ComprobarDestino(puentia::Env& env, const fs::path& archivo) {
  const fs::path carpeta = archivo.has_parent_path() ? archivo.parent_path() : fs::path(".");
  const std::string que = std::string(textos::kNoSePodraEscribir) + puentia::PathText(archivo);
  puentia::EntryType tipo = puentia::EntryType::kMissing;
  if (puentia::Status s = env.TypeOf(archivo, puentia::Links::kFollow, tipo); !s.ok()) {
    throw puentia::ErrorFrom(que, s);
  }
  if (puentia::Status s = env.CanWriteIn(carpeta); !s.ok()) throw puentia::ErrorFrom(que, s);
}

fs::path CarpetaDeTrabajo(puentia::Env& env, const Orden& orden) {
  return orden.carpeta ? *orden.carpeta : puentia::tables::DefaultWorkingFolder(env);
}

// `ruta` absolute and lexically normal; through its links too (`real`) as far as it exists.
fs::path Absoluta(const fs::path& ruta, bool real) {
  std::error_code error;
  fs::path absoluta = fs::absolute(ruta, error);
  if (error) absoluta = ruta;
  if (real) {
    fs::path canonica = fs::weakly_canonical(absoluta, error);
    if (!error) return canonica;
  }
  return absoluta.lexically_normal();
}

// Whether `a` and `b` name the same entry: the same path once absolute and normal, through links
// or not, or (both existing) the same file.
bool MismoArchivo(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return Absoluta(a, false) == Absoluta(b, false) || Absoluta(a, true) == Absoluta(b, true) ||
         fs::equivalent(a, b, error);
}

// Whether `ruta` is `carpeta` or lies anywhere beneath it, written as it is or through links.
bool Dentro(const fs::path& ruta, const fs::path& carpeta) {
  for (const bool real : {false, true}) {
    const fs::path relativa = Absoluta(ruta, real).lexically_relative(Absoluta(carpeta, real));
    if (!relativa.empty() && *relativa.begin() != "..") return true;
  }
  return false;
}

// Whether `ruta` is a dBase table or index by its name, whatever the case of its extension.
bool EsTabla(const fs::path& ruta) {
  const std::string extension = puentia::NameOfPath(ruta.extension());
  return puentia::EqualsIgnoreCase1252(extension, ".dbf") ||
         puentia::EqualsIgnoreCase1252(extension, ".mdx");
}

// Says why the summary for scripts may not go to the file `--resumen-json` names, as a usage
// error, and returns false; true when it may. The summary replaces its file whole, so it must
// never take the place of the document, its result, a table or anything in the working folder
// (the tables, the log, the kept sets), nor go to what is not a regular file. Asked before any
// work, and only the first reason is given.
bool DestinoDelResumen(puentia::Env& env, const Orden& orden) {
  if (!orden.resumen_json) return true;
  const fs::path& archivo = *orden.resumen_json;
  if (archivo.empty()) {
    MalUso(env, textos::kFaltaResumen);
    return false;
  }
  const std::string no = std::string(textos::kResumenNoAqui) + puentia::PathText(archivo) + ": ";
  const fs::path carpeta = CarpetaDeTrabajo(env, orden);
  puentia::EntryType tipo = puentia::EntryType::kMissing;
  // A failed look is left to the check of the place before the run, which names the cause.
  if (!env.TypeOf(archivo, puentia::Links::kFollow, tipo).ok()) tipo = puentia::EntryType::kMissing;
  std::string porque;
  if (tipo == puentia::EntryType::kFolder) {
    porque = textos::kEsCarpeta;
  } else if (tipo == puentia::EntryType::kOther) {
    porque = textos::kNoEsArchivoNormal;
  } else if (MismoArchivo(archivo, orden.documento)) {
    porque = textos::kEsElDocumento;
  } else if (MismoArchivo(archivo,
                          puentia::outbound::RutaResultado(Absoluta(orden.documento, false)))) {
    porque = std::string(textos::kEsElResultadoDe) + puentia::PathText(orden.documento) + ".";
  } else if (EsTabla(archivo) || EsTabla(Absoluta(archivo, true))) {
    porque = textos::kEsUnaTabla;
  } else if (Dentro(archivo, carpeta)) {
    porque = textos::DentroDeLaCarpeta(puentia::PathText(carpeta));
  } else {
    return true;
  }
  MalUso(env, no + porque);
  return false;
}

// The summary for scripts of a run that failed: what the user was told.
std::string JsonDelFallo(const Orden& orden, std::string_view mensaje) {
  return "{\n  \"orden\": " + puentia::JsonText(orden.comando) +
         ",\n  \"error\": " + puentia::JsonText(mensaje) + "\n}\n";
}

// The run's progress: on a terminal, one line rewritten in place; elsewhere, only the wait for
// another run's turn, said once, so that a script's log tells why the run took long.
puentia::AlAvanzar Avance(puentia::consola::LineaDeAvance& linea) {
  const puentia::AlAvanzar en_terminal = linea.Funcion();
  if (en_terminal) return en_terminal;
  return [dicho = false](const puentia::Avance& avance) mutable {
    if (dicho || avance.paso != puentia::tables::kEsperandoTurno) return;
    dicho = true;
    Errores(textos::Esperando(avance.paso, static_cast<long long>(avance.total)));
  };
}

// The line naming entries of the folder that have a name of ours and are none of ours, if any.
template <typename T>
std::string Ajenas(const puentia::ordenes::Hecho<T>& hecho) {
  return hecho.ajenas ? *hecho.ajenas + "\n" : std::string();
}

// Runs the command through the door every front end uses; `json` gets the summary for scripts,
// and `no_anotado` what to say when the log could not note the run.
int Correr(puentia::Env& env, const Orden& orden, const fs::path& carpeta, std::string& json,
           std::optional<std::string>& no_anotado) {
  // Progress on a terminal only, cleared before the summary or an error is written.
  puentia::consola::LineaDeAvance linea;
  puentia::ordenes::Opciones opciones;
  opciones.espera = orden.espera;
  opciones.al_avanzar = Avance(linea);
  if (orden.comando == "deshacer" && orden.lista) {
    const auto hecho = puentia::ordenes::Guardados(carpeta, env, opciones);
    linea.Borrar();
    std::string texto;
    if (hecho.resultado.empty()) {
      texto = std::string(puentia::tables::kNadaQueDeshacer) + "\n";
    } else {
      texto = textos::kJuegosGuardados;
      for (const auto& conjunto : hecho.resultado) texto += "  " + conjunto.Linea() + "\n";
    }
    Salida(texto + Ajenas(hecho));
    return 0;
  }
  if (orden.comando == "deshacer") {
    const auto hecho =
        puentia::ordenes::Deshacer(carpeta, env, orden.conjunto.value_or(1), opciones);
    linea.Borrar();
    no_anotado = hecho.no_anotado;
    if (!hecho.resultado) {
      Errores(std::string(puentia::tables::kNadaQueDeshacer) + "\n");
      return kFallo;
    }
    Salida(hecho.resultado->Texto() + Ajenas(hecho));
    return 0;
  }
  const fs::path documento = fs::absolute(orden.documento);
  if (orden.comando == "comprobar") {
    const auto comprobacion = puentia::ordenes::Comprobar(documento, carpeta, env, opciones);
    linea.Borrar();
    json = comprobacion.Json();
    Salida(std::string(textos::kSePuedeExportar) + comprobacion.Texto());
  } else if (orden.comando == "exportar") {
    const auto hecho = puentia::ordenes::Exportar(documento, carpeta, env, opciones);
    linea.Borrar();
    no_anotado = hecho.no_anotado;
    json = hecho.resultado.Json();
    Salida(std::string(puentia::inbound::kProcesoFinalizado) + "\n" + hecho.resultado.Texto() +
           (hecho.resultado.tablas_guardadas
                ? std::string(puentia::tables::kTablasAnterioresGuardadas) + "\n"
                : std::string()) +
           Ajenas(hecho));
  } else {
    const auto hecho = puentia::ordenes::Importar(documento, carpeta, env, opciones);
    linea.Borrar();
    no_anotado = hecho.no_anotado;
    json = hecho.resultado.Json();
    Salida(std::string(puentia::outbound::kProcesoTerminado) + "\n" + hecho.resultado.Texto());
  }
  return 0;
}

// Runs the command (the door notes it in the log, whether it succeeds or fails); writes the
// summary for scripts when asked, after a failure too.
int Ejecutar(puentia::Env& env, const Orden& orden) {
  const fs::path carpeta = CarpetaDeTrabajo(env, orden);
  std::string json;
  std::optional<std::string> no_anotado;
  int codigo = kFallo;
  std::string error;
  try {
    if (orden.resumen_json) ComprobarDestino(env, *orden.resumen_json);
    codigo = Correr(env, orden, carpeta, json, no_anotado);
  } catch (const puentia::Error& e) {
    error = e.what();
  } catch (const std::exception& e) {
    error = std::string(textos::kErrorInesperado) + e.what();
  }
  if (!error.empty()) {
    Errores(error + "\n");
    json = JsonDelFallo(orden, error);
  }
  if (no_anotado) Errores(*no_anotado + "\n");
  if (orden.resumen_json && !json.empty()) {
    try {
      Escribir(env, *orden.resumen_json, json);
    } catch (const puentia::Error& e) {
      // Checked before the run, the place was lost meanwhile. A run that went through stays a
      // success: its tables or its result are there, and the status says so.
      Errores((codigo == 0 ? std::string(textos::kAvisoCompletada) : std::string()) + e.what() +
              "\n");
    }
  }
  return codigo;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Argumento> args = puentia::consola::Argumentos(argc, argv);
  puentia::Env& env = puentia::Env::Default();
  // Asking for help is never an error, whatever else is written; the version has nothing to go
  // with, and a word beside it is a mistake to point out.
  for (const Argumento& arg : args) {
    if (arg.texto == "--help" || arg.texto == "-h" || arg.texto == "/?") {
      const std::string uso = Usage(env);
      if (!puentia::consola::VentanaDeAviso(uso)) Salida(uso);
      return 0;
    }
  }
  const auto version = std::find_if(args.begin(), args.end(),
                                    [](const Argumento& arg) { return arg.texto == "--version"; });
  if (version != args.end()) {
    if (args.size() > 1) {
      MalUso(env, textos::SobraConVersion(args[version == args.begin() ? 1 : 0].texto));
      return kUsoIncorrecto;
    }
    Salida("puentia-cli " PUENTIA_VERSION "\n");
    return 0;
  }
  const auto orden = Analizar(env, args);
  if (!orden) return kUsoIncorrecto;
  try {
    if (!DestinoDelResumen(env, *orden)) return kUsoIncorrecto;
    return Ejecutar(env, *orden);
  } catch (const puentia::Error& e) {
    // The summary for scripts could not be written.
    Errores(std::string(e.what()) + "\n");
  } catch (const std::exception& e) {
    Errores(std::string(textos::kErrorInesperado) + e.what() + "\n");
  }
  return kFallo;
}
