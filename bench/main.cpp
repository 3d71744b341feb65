// puentia-bench: times both transfers on a synthetic school, each against the least work any
// program doing the same job must do (its floor), and how the time grows with the school.
//
//   puentia-bench [--escala S]... [--repeticiones N] [--conservar]
//
// Every transfer and floor runs in a child process of its own; the best time of the repetitions
// counts. The figures are printed; missing a target is reported, not an error.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "bench/escuela.h"
#include "bench/medida.h"
#include "bench/suelo.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;
using puentia::Error;
using puentia::ErrorKind;
using puentia::bench::Dimensiones;
using puentia::bench::Medida;
using puentia::bench::MedirEnHijo;

constexpr double kRatioMaximo = 2.0;         // each transfer at most twice its floor
constexpr double kCrecimientoHolgura = 1.1;  // ten times the data in at most eleven times the time

constexpr std::string_view kUso =
    "Uso: puentia-bench [--escala S]... [--repeticiones N] [--conservar]\n"
    "\n"
    "  Genera un centro sintético a escala S (S = 1: 150 profesores, 60 grupos, 400 materias,\n"
    "  8 intervalos y unas 10.000 lecciones colocadas), mide las transferencias de entrada y de\n"
    "  salida frente a su suelo (libxml2 y escritura o lectura directa de las tablas) e imprime\n"
    "  tiempos, memoria máxima, proporciones y el crecimiento del tiempo entre escalas.\n"
    "\n"
    "  --escala S        escala a medir; se puede repetir (por defecto: 1 y 10)\n"
    "  --repeticiones N  repeticiones de cada medida; cuenta la mejor (por defecto: 3)\n"
    "  --conservar       no borra la carpeta temporal con los archivos generados\n"
    "  --help            muestra esta ayuda\n";

struct Opciones {
  std::vector<double> escalas;
  int repeticiones = 3;
  bool conservar = false;
};

std::optional<double> Numero(std::string_view texto) {
  const std::string copia(texto);
  char* fin = nullptr;
  const double valor = std::strtod(copia.c_str(), &fin);
  if (copia.empty() || *fin != '\0' || !(valor > 0)) return std::nullopt;
  return valor;
}

// Parses the arguments; returns nothing (after saying why) on a usage error.
std::optional<Opciones> Analizar(const std::vector<std::string_view>& args) {
  Opciones opciones;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto valor = [&](std::string_view nombre) -> std::optional<std::string_view> {
      const std::string con_igual = std::string(nombre) + "=";
      if (arg.starts_with(con_igual)) return arg.substr(con_igual.size());
      if (arg == nombre && i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    if (arg == "--conservar") {
      opciones.conservar = true;
    } else if (arg.starts_with("--escala")) {
      const auto texto = valor("--escala");
      const auto escala = texto ? Numero(*texto) : std::nullopt;
      if (!escala) {
        std::cerr << "--escala necesita un número mayor que cero\n";
        return std::nullopt;
      }
      opciones.escalas.push_back(*escala);
    } else if (arg.starts_with("--repeticiones")) {
      const auto texto = valor("--repeticiones");
      const auto n = texto ? Numero(*texto) : std::nullopt;
      if (!n || *n != static_cast<int>(*n)) {
        std::cerr << "--repeticiones necesita un número entero mayor que cero\n";
        return std::nullopt;
      }
      opciones.repeticiones = static_cast<int>(*n);
    } else {
      std::cerr << "Opción desconocida: " << arg << "\n";
      return std::nullopt;
    }
  }
  if (opciones.escalas.empty()) opciones.escalas = {1, 10};
  std::sort(opciones.escalas.begin(), opciones.escalas.end());
  opciones.escalas.erase(std::unique(opciones.escalas.begin(), opciones.escalas.end()),
                         opciones.escalas.end());
  return opciones;
}

// A fresh folder under the system's temporary folder, removed with all it holds at the end
// unless asked to keep it.
class CarpetaTemporal {
 public:
  explicit CarpetaTemporal(bool conservar) : conservar_(conservar) {
    const auto marca = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int intento = 0;; ++intento) {
      ruta_ = fs::temp_directory_path() / ("puentia-bench-" + std::to_string(getpid()) + "-" +
                                           std::to_string(marca) + "-" + std::to_string(intento));
      if (fs::create_directory(ruta_)) break;
    }
  }
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
  ~CarpetaTemporal() {
    if (conservar_) return;
    std::error_code ec;
    fs::remove_all(ruta_, ec);
  }
  const fs::path& Ruta() const { return ruta_; }

 private:
  fs::path ruta_;
  bool conservar_;
};

std::string Texto(double valor, const char* formato = "%g") {
  char texto[32];
  std::snprintf(texto, sizeof texto, formato, valor);
  return texto;
}

double MiB(double bytes) {
  return bytes / (1024.0 * 1024.0);
}

// The best of the repetitions: the least of each figure; the peak hardly varies.
void QuedarseConLaMejor(std::optional<Medida>& mejor, const Medida& nueva) {
  if (!mejor) {
    mejor = nueva;
    return;
  }
  mejor->segundos = std::min(mejor->segundos, nueva.segundos);
  mejor->cpu_segundos = std::min(mejor->cpu_segundos, nueva.cpu_segundos);
  mejor->pico_kib = std::min(mejor->pico_kib, nueva.pico_kib);
}

double Contar(xmlXPathContext* contexto, const char* expresion) {
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> resultado(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expresion), contexto),
      &xmlXPathFreeObject);
  if (!resultado) throw Error(ErrorKind::Incoherente, std::string("No se pudo evaluar ") + expresion);
  return xmlXPathCastToNumber(resultado.get());
}

std::size_t Registros(const fs::path& carpeta, const puentia::tables::TableDef& tabla) {
  return puentia::tables::Table::Open(puentia::tables::TableFile(carpeta, tabla.name))
      .RecordCount();
}

// Makes sure the runs did the whole job, so that the figures measure a real round trip: every
// teacher and every placed lesson in the result, and every look-up of every lesson found.
void Comprobar(const fs::path& carpeta, const fs::path& resultado, const Dimensiones& d) {
  if (Registros(carpeta, puentia::tables::PROFT::kTabla) != d.profesores) {
    throw Error(ErrorKind::Incoherente, "PROFT no tiene los " + std::to_string(d.profesores) + " profesores del documento");
  }
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> arbol(
      xmlReadFile(resultado.c_str(), nullptr, XML_PARSE_NONET), &xmlFreeDoc);
  if (!arbol) throw Error(ErrorKind::DocumentoMalo, "libxml2 no pudo leer el resultado");
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> contexto(
      xmlXPathNewContext(arbol.get()), &xmlXPathFreeContext);
  const double profesores = Contar(contexto.get(), "count(/*/SALIDAS/listasal)");
  const double lecciones = Contar(contexto.get(), "count(/*/SALIDAS/listasal/listasal)");
  const double vacios =
      Contar(contexto.get(), "count(/*/SALIDAS/listasal/listasal/salida[string-length(.)=0])");
  if (profesores != static_cast<double>(d.profesores) ||
      lecciones != static_cast<double>(d.lecciones) || vacios != 0) {
    throw Error(ErrorKind::Incoherente, "El resultado no es el esperado: " + Texto(profesores) + " profesores (" +
                std::to_string(d.profesores) + " esperados), " + Texto(lecciones) + " lecciones (" +
                std::to_string(d.lecciones) + " esperadas), " + Texto(vacios) +
                " valores vacíos (ninguno esperado)");
  }
}

struct Fila {
  double escala = 0;
  std::string transferencia;
  Medida medida;
  Medida suelo;
};

// Generates the school at `escala`, measures both transfers and their floors, and checks the
// result. Adds one row per transfer to `filas`.
void MedirEscala(double escala, const Opciones& opciones, const fs::path& raiz,
                 std::vector<Fila>& filas) {
  const Dimensiones d = puentia::bench::DimensionesPara(escala);
  const fs::path carpeta = raiz / ("escala-" + Texto(escala));
  const fs::path documento = carpeta / "dalmora" / "escuela.xml";
  const fs::path trabajo = carpeta / "trabajo";
  const fs::path suelo = carpeta / "suelo";
  const fs::path resultado = puentia::outbound::RutaResultado(documento);
  fs::create_directories(trabajo);
  fs::create_directories(suelo);

  // The generators run in children too, so that the benchmark's own process stays small and
  // every child starts from the same memory.
  MedirEnHijo("la generación del documento",
              [&] { puentia::bench::EscribirDocumento(documento, d); });

  std::optional<Medida> entrada, suelo_entrada, salida, suelo_salida;
  for (int r = 0; r < opciones.repeticiones; ++r) {
    QuedarseConLaMejor(entrada, MedirEnHijo("la transferencia de entrada", [&] {
                         puentia::inbound::Exportar(documento, trabajo);
                       }));
    if (r == 0) {
      MedirEnHijo("la generación del horario", [&] { puentia::bench::EscribirSoluc(trabajo, d); });
    }
    std::vector<puentia::bench::Archivo> tablas;
    QuedarseConLaMejor(suelo_entrada,
                       MedirEnHijo(
                           "el suelo de entrada",
                           [&] {
                             tablas = puentia::bench::LeerTablas(
                                 trabajo, puentia::tables::kTablasExportadas);
                           },
                           [&] { puentia::bench::SueloEntrada(documento, tablas, suelo); }));
    QuedarseConLaMejor(salida, MedirEnHijo("la transferencia de salida", [&] {
                         puentia::outbound::Importar(documento, trabajo);
                       }));
    QuedarseConLaMejor(suelo_salida, MedirEnHijo("el suelo de salida", [&] {
                         puentia::bench::SueloSalida(trabajo, resultado, suelo / "resultado.xml");
                       }));
  }
  MedirEnHijo("la comprobación del resultado", [&] { Comprobar(trabajo, resultado, d); });

  std::uintmax_t bytes_tablas = 0;
  for (const auto& entrada_dir : fs::directory_iterator(trabajo)) {
    if (entrada_dir.is_regular_file()) bytes_tablas += entrada_dir.file_size();
  }
  std::cout << "S=" << Texto(escala) << ": " << d.profesores << " profesores, " << d.grupos
            << " grupos, " << d.cursos << " cursos, " << d.materias << " materias, " << d.aulas
            << " aulas, " << d.intervalos << " intervalos, "
            << Registros(trabajo, puentia::tables::ASIGT::kTabla) << " asignaciones; SOLUC con "
            << d.lecciones << " lecciones colocadas y " << d.sin_dia << " sin día; documento "
            << Texto(MiB(double(fs::file_size(documento))), "%.2f") << " MiB, tablas "
            << Texto(MiB(double(bytes_tablas)), "%.2f") << " MiB, resultado "
            << Texto(MiB(double(fs::file_size(resultado))), "%.2f") << " MiB\n";
  filas.push_back({escala, "entrada", *entrada, *suelo_entrada});
  filas.push_back({escala, "salida", *salida, *suelo_salida});
}

void Imprimir(const std::vector<Fila>& filas, const Opciones& opciones) {
  std::printf("\n%-7s %-8s %9s %8s %8s | %9s %8s %8s | %7s %7s %7s | %s\n", "Escala", "Transf.",
              "Tiempo s", "CPU s", "Mem MiB", "Suelo s", "CPU s", "Mem MiB", "T/suelo", "CPU/s.",
              "M/suelo", "Objetivo T/suelo <= 2");
  for (const auto& f : filas) {
    const double ratio = f.medida.segundos / f.suelo.segundos;
    std::printf("%-7s %-8s %9.4f %8.4f %8.1f | %9.4f %8.4f %8.1f | %7.2f %7.2f %7.2f | %s\n",
                Texto(f.escala).c_str(), f.transferencia.c_str(), f.medida.segundos,
                f.medida.cpu_segundos, f.medida.pico_kib / 1024.0, f.suelo.segundos,
                f.suelo.cpu_segundos, f.suelo.pico_kib / 1024.0, ratio,
                f.medida.cpu_segundos / f.suelo.cpu_segundos,
                double(f.medida.pico_kib) / double(f.suelo.pico_kib),
                ratio <= kRatioMaximo ? "cumplido" : "NO CUMPLIDO");
  }
  if (opciones.escalas.size() < 2) return;
  const double menor = opciones.escalas.front();
  const double mayor = opciones.escalas.back();
  const double datos = mayor / menor;
  const double limite = kCrecimientoHolgura * datos;
  std::printf("\nCrecimiento del tiempo de S=%s a S=%s (datos x%s, objetivo <= x%s):\n",
              Texto(menor).c_str(), Texto(mayor).c_str(), Texto(datos).c_str(),
              Texto(limite).c_str());
  for (const auto* transferencia : {"entrada", "salida"}) {
    const Fila* antes = nullptr;
    const Fila* despues = nullptr;
    for (const auto& f : filas) {
      if (f.transferencia != transferencia) continue;
      if (f.escala == menor) antes = &f;
      if (f.escala == mayor) despues = &f;
    }
    const double crecimiento = despues->medida.segundos / antes->medida.segundos;
    std::printf("  %-8s x%.2f (CPU x%.2f)  %s\n", transferencia, crecimiento,
                despues->medida.cpu_segundos / antes->medida.cpu_segundos,
                crecimiento <= limite ? "cumplido" : "NO CUMPLIDO");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (auto arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kUso;
      return 0;
    }
  }
  const auto opciones = Analizar(args);
  if (!opciones) {
    std::cerr << kUso;
    return 2;
  }
  try {
    xmlInitParser();
    CarpetaTemporal raiz(opciones->conservar);
#ifndef NDEBUG
    std::cout << "Aviso: compilación sin optimizar (sin NDEBUG); las cifras no son las de una "
                 "compilación de publicación.\n";
#endif
    const Medida vacio = MedirEnHijo("un proceso vacío", [] {});
    std::cout << "Cada medida en un proceso hijo propio; cuenta la mejor de "
              << opciones->repeticiones << ". Memoria: pico de RSS del hijo (un hijo vacío: "
              << Texto(vacio.pico_kib / 1024.0, "%.1f") << " MiB).\n";
    if (opciones->conservar) std::cout << "Archivos en " << raiz.Ruta().string() << "\n";
    std::vector<Fila> filas;
    for (double escala : opciones->escalas) MedirEscala(escala, *opciones, raiz.Ruta(), filas);
    Imprimir(filas, *opciones);
    return 0;
  } catch (const Error& e) {
    std::cerr << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "Error inesperado: " << e.what() << "\n";
  }
  return 1;
}
