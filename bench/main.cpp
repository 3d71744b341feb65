// puentia-bench: times both transfers on a synthetic school, each against libxml2's bare parse of
// the same file (xmllint --noout) and against the least work any program doing the same job must
// do (its floor), their peak memory per MiB read, and how the time grows with the school.
//
// The floor of exportar is libxml2's SAX2 parse of its document with empty handlers, one durable
// write of the seven tables' bytes (each flushed, then the folder) and the start of a process:
// exportar is timed as a process of its own. The floor of importar is the SAX2 parse of its
// document and one durable write of its result's bytes; importar is timed in a child.
//
//   puentia-bench [--escala S]... [--repeticiones N] [--filas-soluc N] [--conservar]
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
#include "base/env.h"
#include "bench/escuela.h"
#include "bench/medida.h"
#include "bench/suelo.h"
#ifdef PUENTIA_BENCH_VENTANA
#include "bench/ventana.h"
#endif
#include "inbound/inbound.h"
#include "ordenes/ordenes.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;
using puentia::Error;
using puentia::ErrorKind;
using puentia::bench::Dimensiones;
using puentia::bench::Medida;
using puentia::bench::MedirEnHijo;

// Each transfer against xmllint --noout of the file it is about: the inbound transfer and its
// document, the outbound transfer and the result document it writes.
constexpr double kObjetivoEntrada = 2.0;
constexpr double kObjetivoSalida = 1.5;
// The ratios are targets for a big school: at S = 1 the command's start and the flushes of the
// tables weigh more than a parse of a 0.1 MiB document.
constexpr double kEscalaDelObjetivo = 10;
constexpr double kCrecimientoHolgura = 1.05;  // ten times the data in at most 10.5 times the time
// Each transfer against its floor, at any scale for importar and from S = 10 for exportar.
constexpr double kObjetivoSueloExportar = 2.5;
constexpr double kObjetivoSueloImportar = 3.0;

constexpr std::string_view kUso =
    "Uso: puentia-bench [--escala S]... [--repeticiones N] [--filas-soluc N] [--conservar]\n"
    "\n"
    "  Genera un centro sintético a escala S (S = 1: 150 profesores, 60 grupos, 400 materias,\n"
    "  8 intervalos y unas 10.000 lecciones colocadas), mide las transferencias de entrada y de\n"
    "  salida frente al análisis de libxml2 del mismo archivo (xmllint --noout) y frente a su\n"
    "  suelo (el análisis SAX2 de libxml2 del documento sin manejadores y una escritura duradera\n"
    "  de las tablas o del resultado; para exportar, además, el arranque de un proceso) e imprime\n"
    "  tiempos, memoria máxima por MiB leído, proporciones y el crecimiento del tiempo entre\n"
    "  escalas.\n"
    "\n"
    "  --escala S        escala a medir; se puede repetir (por defecto: 1 y 10)\n"
    "  --repeticiones N  repeticiones de cada medida; cuenta la mejor (por defecto: 3)\n"
    "  --filas-soluc N   mide además la salida con un SOLUC de N lecciones sobre el centro de la\n"
    "                    escala menor (por ejemplo 1000000)\n"
    "  --conservar       no borra la carpeta temporal con los archivos generados\n"
    "  --ventana         solo la memoria de exportar desde la ventana frente a la orden por\n"
    "                    lotes, en el documento de cada escala (300: unos 40 MB)\n"
    "  --help            muestra esta ayuda\n";

// The first argument that makes this program run one command as a process of its own, for the
// measure of exportar: "--orden exportar DOCUMENTO CARPETA", or "--orden nada" for the start of a
// process alone.
constexpr std::string_view kOrden = "--orden";

struct Opciones {
  std::vector<double> escalas;
  int repeticiones = 3;
  std::size_t filas_soluc = 0;  // 0: no SOLUC of its own size
  bool conservar = false;
  bool ventana = false;  // only the window's export against the batch command's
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
    } else if (arg == "--ventana") {
      opciones.ventana = true;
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
    } else if (arg.starts_with("--filas-soluc")) {
      const auto texto = valor("--filas-soluc");
      const auto n = texto ? Numero(*texto) : std::nullopt;
      if (!n || *n != static_cast<double>(static_cast<std::size_t>(*n))) {
        std::cerr << "--filas-soluc necesita un número entero mayor que cero\n";
        return std::nullopt;
      }
      opciones.filas_soluc = static_cast<std::size_t>(*n);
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
  if (!resultado)
    throw Error(ErrorKind::Incoherente, std::string("No se pudo evaluar ") + expresion);
  return xmlXPathCastToNumber(resultado.get());
}

std::size_t Registros(const fs::path& carpeta, const puentia::tables::TableDef& tabla) {
  return puentia::tables::Table::Open(
             puentia::tables::TableFile(puentia::Env::Default(), carpeta, tabla.name),
             puentia::tables::Access::Shared, puentia::Env::Default())
      .RecordCount();
}

// Makes sure the runs did the whole job, so that the figures measure a real round trip: every
// teacher and every placed lesson in the result, and every look-up of every lesson found.
void Comprobar(const fs::path& carpeta, const fs::path& resultado, const Dimensiones& d) {
  if (Registros(carpeta, puentia::tables::PROFT::kTabla) != d.profesores) {
    throw Error(ErrorKind::Incoherente,
                "PROFT no tiene los " + std::to_string(d.profesores) + " profesores del documento");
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
    throw Error(ErrorKind::Incoherente, "El resultado no es el esperado: " + Texto(profesores) +
                                            " profesores (" + std::to_string(d.profesores) +
                                            " esperados), " + Texto(lecciones) + " lecciones (" +
                                            std::to_string(d.lecciones) + " esperadas), " +
                                            Texto(vacios) + " valores vacíos (ninguno esperado)");
  }
}

// xmllint --noout of one file, less what xmllint takes to start (measured on a one-element
// document): libxml2's parse of the file, its tree built and freed, as the transfers are timed.
struct Xmllint {
  Medida arranque;

  Medida Analizar(const fs::path& archivo) const {
    Medida m = puentia::bench::MedirPrograma("xmllint", {"xmllint", "--noout", archivo.string()});
    m.segundos = std::max(1e-6, m.segundos - arranque.segundos);
    m.cpu_segundos = std::max(1e-6, m.cpu_segundos - arranque.cpu_segundos);
    return m;
  }
};

double MiBDe(const fs::path& archivo) {
  return MiB(double(fs::file_size(archivo)));
}

struct Fila {
  double escala = 0;
  std::size_t filas_soluc = 0;  // SOLUC of its own size, 0 when the scale's
  std::string transferencia;
  Medida medida;
  Medida suelo;
  std::optional<Medida> xmllint;
  double entrada_mib = 0;  // what the transfer reads: the document, and the tables for "salida"
};

// The inbound command on the school at `escala`, run as the batch command runs it and as the
// window runs it (through its controller): their peaks, which the window keeps within 1.5 times.
void MedirVentana(double escala, const fs::path& raiz) {
#ifdef PUENTIA_BENCH_VENTANA
  const Dimensiones d = puentia::bench::DimensionesPara(escala);
  const fs::path carpeta = raiz / ("ventana-" + Texto(escala));
  const fs::path documento = carpeta / "dalmora" / "escuela.xml";
  fs::create_directories(carpeta / "lotes");
  fs::create_directories(carpeta / "ventana");
  MedirEnHijo("la generación del documento",
              [&] { puentia::bench::EscribirDocumento(documento, d); });
  const Medida lotes = MedirEnHijo("la orden por lotes", [&] {
    puentia::inbound::Exportar(documento, carpeta / "lotes", puentia::Env::Default());
  });
  const Medida ventana = MedirEnHijo("la exportación de la ventana", [&] {
    const long tras = puentia::bench::ExportarComoLaVentana(documento, carpeta / "ventana");
    std::cout << "Exportar desde la ventana: " << Texto(tras / 1024.0, "%.1f")
              << " MiB residentes una vez acabada la orden\n"
              << std::flush;
  });
  std::cout << "S=" << Texto(escala) << ", documento " << Texto(MiBDe(documento), "%.1f")
            << " MiB: exportar desde la ventana, pico " << Texto(ventana.pico_kib / 1024.0, "%.1f")
            << " MiB; la orden por lotes, " << Texto(lotes.pico_kib / 1024.0, "%.1f") << " MiB ("
            << Texto(double(ventana.pico_kib) / double(lotes.pico_kib), "%.2f")
            << " veces; objetivo: 1,5 como mucho)\n";
#else
  (void)escala;
  (void)raiz;
  std::cout << "Esta compilación no tiene la ventana (PUENTIA_BUILD_APP).\n";
#endif
}

// Generates the school at `escala` (with a SOLUC of `filas_soluc` rows when not 0), measures both
// transfers, xmllint on their files and their floors, and checks the result. Adds one row per
// transfer to `filas`.
// exportar runs as a process of its own, this program started again as `yo`; `arranque` is what
// such a process takes to start and end doing nothing, part of exportar's floor.
void MedirEscala(double escala, std::size_t filas_soluc, const Opciones& opciones,
                 const std::optional<Xmllint>& xmllint, const fs::path& yo, const Medida& arranque,
                 const fs::path& raiz, std::vector<Fila>& filas) {
  Dimensiones d = puentia::bench::DimensionesPara(escala);
  if (filas_soluc > 0) d.lecciones = filas_soluc;
  const fs::path carpeta =
      raiz / ("escala-" + Texto(escala) +
              (filas_soluc > 0 ? "-soluc-" + std::to_string(filas_soluc) : std::string()));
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

  std::optional<Medida> entrada, suelo_entrada, salida, suelo_salida, xml_entrada, xml_salida;
  for (int r = 0; r < opciones.repeticiones; ++r) {
    QuedarseConLaMejor(entrada,
                       puentia::bench::MedirPrograma("la transferencia de entrada",
                                                     {yo.string(), std::string(kOrden), "exportar",
                                                      documento.string(), trabajo.string()}));
    if (r == 0) {
      MedirEnHijo("la generación del horario", [&] { puentia::bench::EscribirSoluc(trabajo, d); });
    } else {
      // The same timetable, stored again on the tables this export wrote (the same codes), as
      // the timetabler would: importar then reads it as made on them.
      std::string soluc;
      puentia::Env& env = puentia::Env::Default();
      if (puentia::ReadWholeFile(env, trabajo / "SOLUC.DBF", std::size_t{1} << 30, soluc).ok()) {
        puentia::WriteWholeFile(env, trabajo / "SOLUC.DBF", puentia::OpenMode::kCreate, soluc,
                                false);
      }
    }
    if (xmllint) QuedarseConLaMejor(xml_entrada, xmllint->Analizar(documento));
    std::vector<puentia::bench::Archivo> tablas;
    Medida suelo_exportar = MedirEnHijo(
        "el suelo de entrada",
        [&] { tablas = puentia::bench::LeerTablas(trabajo, puentia::tables::kTablasExportadas); },
        [&] { puentia::bench::SueloExportar(documento, tablas, suelo); });
    suelo_exportar.segundos += arranque.segundos;
    suelo_exportar.cpu_segundos += arranque.cpu_segundos;
    QuedarseConLaMejor(suelo_entrada, suelo_exportar);
    QuedarseConLaMejor(salida, MedirEnHijo("la transferencia de salida", [&] {
                         puentia::ordenes::Importar(documento, trabajo, puentia::Env::Default());
                       }));
    if (xmllint) QuedarseConLaMejor(xml_salida, xmllint->Analizar(resultado));
    std::string bytes_resultado;
    QuedarseConLaMejor(
        suelo_salida,
        MedirEnHijo(
            "el suelo de salida", [&] { bytes_resultado = puentia::bench::LeerBytes(resultado); },
            [&] {
              puentia::bench::SueloImportar(documento, bytes_resultado, suelo / "resultado.xml");
            }));
  }
  MedirEnHijo("la comprobación del resultado", [&] { Comprobar(trabajo, resultado, d); });

  double tablas_mib = 0;  // what the outbound transfer reads: the working tables and SOLUC
  for (const auto& tabla : puentia::tables::kTablasDeTrabajo) {
    tablas_mib += MiBDe(puentia::tables::TableFile(puentia::Env::Default(), trabajo, tabla.name));
  }
  std::cout << "S=" << Texto(escala) << ": " << d.profesores << " profesores, " << d.grupos
            << " grupos, " << d.cursos << " cursos, " << d.materias << " materias, " << d.aulas
            << " aulas, " << d.intervalos << " intervalos, "
            << Registros(trabajo, puentia::tables::ASIGT::kTabla) << " asignaciones; SOLUC con "
            << d.lecciones << " lecciones colocadas y " << d.sin_dia << " sin día; documento "
            << Texto(MiBDe(documento), "%.2f") << " MiB, tablas " << Texto(tablas_mib, "%.2f")
            << " MiB, resultado " << Texto(MiBDe(resultado), "%.2f") << " MiB\n";
  filas.push_back(
      {escala, filas_soluc, "entrada", *entrada, *suelo_entrada, xml_entrada, MiBDe(documento)});
  filas.push_back({escala, filas_soluc, "salida", *salida, *suelo_salida, xml_salida,
                   MiBDe(documento) + tablas_mib});
}

// `texto` (UTF-8) filled with blanks to `ancho` characters: printf pads by bytes.
std::string Ajustado(std::string texto, std::size_t ancho) {
  std::size_t caracteres = 0;
  for (const char c : texto) caracteres += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (caracteres < ancho) texto.append(ancho - caracteres, ' ');
  return texto;
}

std::string Etiqueta(const Fila& f) {
  std::string etiqueta = Texto(f.escala);
  if (f.filas_soluc > 0) etiqueta += " +" + std::to_string(f.filas_soluc);
  return etiqueta;
}

void Imprimir(const std::vector<Fila>& filas, const Opciones& opciones) {
  std::printf(
      "\nTiempo frente a xmllint --noout del mismo archivo (entrada: su documento; salida: su "
      "resultado)\ny frente al suelo; objetivo a escala %g o más (y para la salida con un SOLUC "
      "grande): entrada <= %.1f,\nsalida <= %.1f veces xmllint. Entrada: exportar, medido como un "
      "proceso; su suelo, el análisis SAX2\ndel documento, la escritura duradera de las siete "
      "tablas y el arranque de un proceso. Salida:\nimportar; su suelo, el análisis SAX2 del "
      "documento y la escritura duradera del resultado.\n",
      kEscalaDelObjetivo, kObjetivoEntrada, kObjetivoSalida);
  std::printf("\n%-14s %-8s %9s %8s | %9s %8s | %7s %7s %-20s | %9s %8s | %7s %7s %s\n", "Escala",
              "Transf.", "Tiempo s", "CPU s", "xmllint s", "CPU s", "T/xml", "CPU/xml",
              "Objetivo (T, CPU)", "Suelo s", "CPU s", "T/suelo", "CPU/s.", "Objetivo T/suelo");
  for (const auto& f : filas) {
    std::string xml = "-", cpu_xml = "-", objetivo = "sin xmllint";
    if (f.xmllint) {
      const double limite = f.transferencia == "entrada" ? kObjetivoEntrada : kObjetivoSalida;
      const double t = f.medida.segundos / f.xmllint->segundos;
      const double cpu = f.medida.cpu_segundos / f.xmllint->cpu_segundos;
      xml = Texto(t, "%.2f");
      cpu_xml = Texto(cpu, "%.2f");
      const bool grande =
          f.escala >= kEscalaDelObjetivo || (f.transferencia == "salida" && f.filas_soluc > 0);
      objetivo =
          !grande ? "no se aplica"
                  : std::string(t <= limite ? "sí" : "NO") + ", " + (cpu <= limite ? "sí" : "NO");
    }
    const bool exportar = f.transferencia == "entrada";
    const double t_suelo = f.medida.segundos / f.suelo.segundos;
    const double limite_suelo = exportar ? kObjetivoSueloExportar : kObjetivoSueloImportar;
    const std::string objetivo_suelo = exportar && f.escala < kEscalaDelObjetivo
                                           ? "no se aplica"
                                           : std::string(t_suelo <= limite_suelo ? "sí" : "NO") +
                                                 " (<= " + Texto(limite_suelo, "%.1f") + ")";
    std::printf("%-14s %-8s %9.4f %8.4f | %9s %8s | %7s %7s %s | %9.4f %8.4f | %7.2f %7.2f %s\n",
                Etiqueta(f).c_str(), f.transferencia.c_str(), f.medida.segundos,
                f.medida.cpu_segundos, f.xmllint ? Texto(f.xmllint->segundos, "%.4f").c_str() : "-",
                f.xmllint ? Texto(f.xmllint->cpu_segundos, "%.4f").c_str() : "-", xml.c_str(),
                cpu_xml.c_str(), Ajustado(objetivo, 20).c_str(), f.suelo.segundos,
                f.suelo.cpu_segundos, t_suelo, f.medida.cpu_segundos / f.suelo.cpu_segundos,
                objetivo_suelo.c_str());
  }
  std::printf(
      "\nMemoria (pico de RSS del hijo) por MiB leído (entrada: el documento; salida: el "
      "documento y las tablas):\n");
  std::printf("\n%-14s %-8s %9s %11s %9s | %9s %9s\n", "Escala", "Transf.", "Mem MiB", "Leído MiB",
              "MiB/MiB", "Suelo MiB", "M/suelo");
  for (const auto& f : filas) {
    std::printf("%-14s %-8s %9.1f %11.2f %9.1f | %9.1f %9.2f\n", Etiqueta(f).c_str(),
                f.transferencia.c_str(), f.medida.pico_kib / 1024.0, f.entrada_mib,
                f.medida.pico_kib / 1024.0 / f.entrada_mib, f.suelo.pico_kib / 1024.0,
                double(f.medida.pico_kib) / double(f.suelo.pico_kib));
  }
  if (opciones.escalas.size() < 2) return;
  const double menor = opciones.escalas.front();
  const double mayor = opciones.escalas.back();
  const double datos = mayor / menor;
  const double limite = kCrecimientoHolgura * datos;
  std::printf("\nCrecimiento de S=%s a S=%s (datos x%s, objetivo <= x%s):\n", Texto(menor).c_str(),
              Texto(mayor).c_str(), Texto(datos).c_str(), Texto(limite).c_str());
  for (const auto* transferencia : {"entrada", "salida"}) {
    const Fila* antes = nullptr;
    const Fila* despues = nullptr;
    for (const auto& f : filas) {
      if (f.transferencia != transferencia || f.filas_soluc > 0) continue;
      if (f.escala == menor) antes = &f;
      if (f.escala == mayor) despues = &f;
    }
    const double crecimiento = despues->medida.segundos / antes->medida.segundos;
    const double memoria = double(despues->medida.pico_kib) / double(antes->medida.pico_kib);
    std::printf("  %-8s tiempo x%.2f (CPU x%.2f)  %s; memoria x%.2f  %s\n", transferencia,
                crecimiento, despues->medida.cpu_segundos / antes->medida.cpu_segundos,
                crecimiento <= limite ? "cumplido" : "NO CUMPLIDO", memoria,
                memoria <= limite ? "cumplido" : "NO CUMPLIDO");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // This program started again to run one command as a process of its own, as a user runs it.
  if (!args.empty() && args[0] == kOrden) {
    try {
      if (args.size() == 4 && args[1] == "exportar") {
        puentia::ordenes::Exportar(fs::path(args[2]), fs::path(args[3]), puentia::Env::Default());
      } else if (args.size() != 2 || args[1] != "nada") {
        std::cerr << "Orden desconocida\n";
        return 2;
      }
      return 0;
    } catch (const Error& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
  }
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
    std::optional<Xmllint> xmllint;
    if (puentia::bench::EnElPath("xmllint")) {
      const fs::path minimo = raiz.Ruta() / "minimo.xml";
      if (const puentia::Status s = puentia::WriteWholeFile(
              puentia::Env::Default(), minimo, puentia::OpenMode::kCreate, "<SERVICIO/>\n",
              /*durable=*/false);
          !s.ok()) {
        throw puentia::ErrorFrom("No se pudo escribir " + puentia::PathText(minimo), s);
      }
      std::optional<Medida> arranque;
      for (int r = 0; r < std::max(3, opciones->repeticiones); ++r) {
        QuedarseConLaMejor(arranque, puentia::bench::MedirPrograma(
                                         "xmllint", {"xmllint", "--noout", minimo.string()}));
      }
      xmllint = Xmllint{*arranque};
      std::cout << "xmllint --noout: se descuenta su arranque ("
                << Texto(xmllint->arranque.segundos * 1000, "%.1f") << " ms, CPU "
                << Texto(xmllint->arranque.cpu_segundos * 1000, "%.1f") << " ms).\n";
    } else {
      std::cout << "Aviso: no se encuentra xmllint (paquete libxml2-utils); no se comparan las "
                   "transferencias con el análisis de libxml2.\n";
    }
    if (opciones->ventana) {
      for (double escala : opciones->escalas) MedirVentana(escala, raiz.Ruta());
      return 0;
    }
    const fs::path yo = fs::read_symlink("/proc/self/exe");
    std::optional<Medida> arranque;
    for (int r = 0; r < std::max(3, opciones->repeticiones); ++r) {
      QuedarseConLaMejor(arranque,
                         puentia::bench::MedirPrograma("un proceso vacío",
                                                       {yo.string(), std::string(kOrden), "nada"}));
    }
    std::cout << "Arranque de un proceso (parte del suelo de exportar): "
              << Texto(arranque->segundos * 1000, "%.1f") << " ms, CPU "
              << Texto(arranque->cpu_segundos * 1000, "%.1f") << " ms.\n";
    std::vector<Fila> filas;
    for (double escala : opciones->escalas) {
      MedirEscala(escala, 0, *opciones, xmllint, yo, *arranque, raiz.Ruta(), filas);
    }
    if (opciones->filas_soluc > 0) {
      MedirEscala(opciones->escalas.front(), opciones->filas_soluc, *opciones, xmllint, yo,
                  *arranque, raiz.Ruta(), filas);
    }
    Imprimir(filas, *opciones);
    return 0;
  } catch (const Error& e) {
    std::cerr << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "Error inesperado: " << e.what() << "\n";
  }
  return 1;
}
