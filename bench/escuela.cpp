/*
 * Builds a synthetic school for the benchmark. DimensionesPara turns a scale factor into row
 * counts, and both writers take those counts. EscribirDocumento fills an Escritor with an indented
 * XML exchange document whose names and codes come from fixed lists indexed by row number,
 * converted to windows-1252 by L1, and writes it in one piece. EscribirSoluc reads the working
 * tables the inbound transfer wrote and appends random lessons to a new SOLUC table, drawn from a
 * Sorteo with a fixed seed. The same dimensions therefore give the same document, and the same
 * tables give the same SOLUC.
 */
#include "bench/escuela.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "base/env.h"
#include "tables/tables.h"

namespace puentia::bench {

namespace {

namespace fs = std::filesystem;

// SplitMix64: tiny, and the same sequence on every platform and standard library (the standard
// distributions are not).
class Sorteo {
 public:
  explicit Sorteo(std::uint64_t semilla) : estado_(semilla) {}
  std::uint64_t Siguiente() {
    // Each call advances the state by a fixed increment and mixes it with two xor-shift-multiply
    // rounds, so the value depends only on the seed and how many calls came before.
    std::uint64_t z = (estado_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, n); n > 0.
  std::size_t Menor(std::size_t n) { return static_cast<std::size_t>(Siguiente() % n); }

 private:
  std::uint64_t estado_;
};

std::size_t AEscala(double base, double escala) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(base * escala)));
}

// `n` in base 36 with exactly `cifras` digits: distinct numbers give distinct texts, so the four
// first characters of the names built on them, and hence their short codes, never collide.
std::string Base36(std::size_t n, int cifras) {
  static constexpr std::string_view kCifras = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Digits are filled from the right, so Base36(37, 3) gives "011".
  std::string texto(static_cast<std::size_t>(cifras), '0');
  for (int i = cifras - 1; i >= 0; --i) {
    texto[static_cast<std::size_t>(i)] = kCifras[n % 36];
    n /= 36;
  }
  return texto;
}

std::string Numerado(char letra, std::size_t n) {
  char texto[24];  // room for any size_t
  // A letter and the number padded to seven digits: Numerado('M', 1) gives "M0000001".
  std::snprintf(texto, sizeof texto, "%c%07zu", letra, n);
  return texto;
}

// Sources are written in UTF-8; the document carries windows-1252 bytes (Latin-1 for these).
std::string L1(std::string_view utf8) {
  return Cp1252FromUtf8(utf8);
}

// Accumulates the document in memory. Abre writes its line and then indents what follows; Cierra
// unindents first, so a closing tag lines up with its opening one, and each Abre needs a matching
// Cierra.
class Escritor {
 public:
  void Abre(std::string_view linea) {
    Linea(linea);
    ++nivel_;
  }
  void Cierra(std::string_view linea) {
    --nivel_;
    Linea(linea);
  }
  void Linea(std::string_view linea) {
    texto_.append(2 * nivel_, ' ');
    texto_ += linea;
    texto_ += '\n';
  }
  void Valor(std::string_view valor) {
    texto_.append(2 * nivel_, ' ');
    texto_ += "<salida>";
    Escapado(valor);
    texto_ += "</salida>\n";
  }
  void ValorNombrado(std::string_view dato, std::string_view valor) {
    texto_.append(2 * nivel_, ' ');
    texto_ += "<salida dato=\"";
    Escapado(dato);
    texto_ += "\">";
    Escapado(valor);
    texto_ += "</salida>\n";
  }
  void Fila(std::initializer_list<std::string_view> valores) {
    Abre("<listasal>");
    for (auto valor : valores) Valor(valor);
    Cierra("</listasal>");
  }
  const std::string& Texto() const { return texto_; }

 private:
  // Escapes only these four characters; an apostrophe passes through unchanged, which is how the
  // O' codes reach the document as they are.
  void Escapado(std::string_view texto) {
    for (char c : texto) {
      switch (c) {
        case '&':
          texto_ += "&amp;";
          break;
        case '<':
          texto_ += "&lt;";
          break;
        case '>':
          texto_ += "&gt;";
          break;
        case '"':
          texto_ += "&quot;";
          break;
        default:
          texto_ += c;
      }
    }
  }
  std::string texto_;
  // Number of Abre calls not yet closed; each level is two spaces.
  std::size_t nivel_ = 0;
};

struct Curso {
  std::string nivel;
  std::string numero;
  std::string nombre;
};

// The courses of a secondary school, repeated as often as the scale asks.
Curso CursoNumero(std::size_t c) {
  struct Etapa {
    const char* nivel;
    int cursos;
    const char* nombre;
  };
  static constexpr std::array<Etapa, 5> kEtapas = {{
      {"ESO", 4, "Educación Secundaria Obligatoria"},
      {"BACH", 2, "Bachillerato"},
      {"FPB", 2, "Formación Profesional Básica"},
      {"CFGM", 2, "Ciclo Formativo de Grado Medio"},
      {"CFGS", 2, "Ciclo Formativo de Grado Superior"},
  }};
  // The five stages hold 4+2+2+2+2 = 12 courses, so any c maps to one: c = 17 gives i = 5, which
  // is past the 4 of ESO and leaves 1, so the result is BACH, course "2".
  std::size_t i = c % 12;
  for (const auto& etapa : kEtapas) {
    if (i < static_cast<std::size_t>(etapa.cursos)) {
      const std::string numero = std::to_string(i + 1);
      return {etapa.nivel, numero, L1(numero + "º de " + etapa.nombre)};
    }
    i -= static_cast<std::size_t>(etapa.cursos);
  }
  return {};
}

// A subject row takes its name from m divided by the course count, so each name fills one row per
// course before the next name starts.
constexpr std::array<std::string_view, 34> kMaterias = {
    "Matemáticas",
    "Lengua Castellana y Literatura",
    "Primera Lengua Extranjera: Inglés",
    "Segunda Lengua Extranjera: Francés",
    "Geografía e Historia",
    "Biología y Geología",
    "Física y Química",
    "Educación Física",
    "Música",
    "Educación Plástica, Visual y Audiovisual",
    "Tecnología y Digitalización",
    "Religión Católica",
    "Atención Educativa",
    "Guardia",
    "Economía",
    "Filosofía",
    "Latín",
    "Griego",
    "Dibujo Técnico",
    "Historia de España",
    "Biblioteca",
    "Tutoría",
    "Guardia de recreo",
    "Química",
    "Física",
    "Programación",
    "Sistemas Informáticos",
    "Bases de Datos",
    "Formación y Orientación Laboral",
    "Empresa e Iniciativa Emprendedora",
    "Proyecto Intermodular",
    "Cultura Clásica",
    "Refuerzo de Matemáticas",
    "Guardia de biblioteca",
};
// Cycled through by subject row, with one empty value among them.
constexpr std::array<std::string_view, 8> kMinutos = {"60", "120", "180", "240",
                                                      "90", "",    "45",  "960"};
constexpr std::array<std::string_view, 16> kApellidos = {
    "García", "Fernández", "González", "Rodríguez", "López",     "Martínez", "Sánchez", "Pérez",
    "Gómez",  "Martín",    "Jiménez",  "Ruiz",      "Hernández", "Díaz",     "Moreno",  "Muñoz"};
constexpr std::array<std::string_view, 12> kNombres = {"María",  "José",  "Ángeles", "Antonio",
                                                       "Carmen", "Jesús", "Inés",    "Íñigo",
                                                       "Lucía",  "Rocío", "Begoña",  "Ramón"};

}  // namespace

Dimensiones DimensionesPara(double escala) {
  Dimensiones d;
  d.profesores = AEscala(150, escala);
  d.grupos = AEscala(60, escala);
  // Five groups per course, rounded up: 60 groups give (60+4)/5 = 12 courses.
  d.cursos = std::max<std::size_t>(1, (d.grupos + 4) / 5);
  d.materias = AEscala(400, escala);
  d.aulas = AEscala(80, escala);
  d.intervalos = 8;
  d.lecciones = AEscala(10000, escala);
  // One day-0 row per 500 placed lessons, at least one: 10,000 lessons give 20.
  d.sin_dia = std::max<std::size_t>(1, d.lecciones / 500);
  return d;
}

void EscribirDocumento(const fs::path& documento, const Dimensiones& d) {
  Escritor x;
  x.Linea(R"(<?xml version="1.0" encoding="ISO-8859-1"?>)");
  x.Abre(R"(<SERVICIO modulo="HORARIOS" tipo="O" autor="puentia-bench">)");
  x.Abre("<DATOS_GENERALES>");
  x.ValorNombrado("CENTRO", L1("IES Sintético de Referencia"));
  x.ValorNombrado("ANNO", "2024");
  x.Cierra("</DATOS_GENERALES>");
  x.Abre("<SALIDAS>");

  // Each subject row names the course it is taught in, so that it pairs with that course's groups.
  x.Abre(R"(<listasal seq="MATERIAS">)");
  for (std::size_t m = 0; m < d.materias; ++m) {
    // With 12 courses, rows 0 to 11 are all "Matemáticas", one per course, rows 12 to 23 the next
    // name, and after 34 names the list starts over.
    const std::size_t curso = m % d.cursos;
    const std::string nombre = L1(kMaterias[(m / d.cursos) % kMaterias.size()]);
    // Base36 of the row number keeps codes distinct up to 36^3 rows.
    const std::string codigo = "S" + Base36(m, 3) + "LC";
    x.Fila({nombre, Numerado('M', m + 1), codigo, Numerado('C', curso + 1),
            kMinutos[m % kMinutos.size()]});
  }
  x.Cierra("</listasal>");

  x.Abre(R"(<listasal seq="PROFESORES">)");
  for (std::size_t p = 0; p < d.profesores; ++p) {
    // Two surnames and a first name, each picked with a different stride so the combinations vary
    // from row to row.
    const std::string nombre = L1(std::string(kApellidos[p % kApellidos.size()]) + " " +
                                  std::string(kApellidos[(p / 16 + 3) % kApellidos.size()]) + ", " +
                                  std::string(kNombres[(p / 7) % kNombres.size()]));
    // A few codes carry a quote, as O'Neill would, which the outbound filter must double.
    const std::string abrev = p % 97 == 7 ? "O'" + Base36(p, 2) : "P" + Base36(p, 3);
    x.Fila({Numerado('E', p + 1), "01/09/2015", nombre, abrev});
  }
  x.Cierra("</listasal>");

  x.Abre(R"(<listasal seq="AULAS">)");
  for (std::size_t a = 0; a < d.aulas; ++a) {
    // Every fifth room, those with a % 5 == 4, is a laboratory.
    const std::string nombre =
        a % 5 == 4 ? L1("Laboratorio " + std::to_string(a)) : L1("Aula " + std::to_string(a));
    // Some rooms come without a code and take it from their identifier.
    const std::string codigo = a % 17 == 5 ? "" : "A" + Base36(a, 3);
    x.Fila({Numerado('R', a + 1), nombre, codigo});
  }
  x.Cierra("</listasal>");

  x.Abre(R"(<listasal seq="CURSOS">)");
  for (std::size_t c = 0; c < d.cursos; ++c) {
    const Curso curso = CursoNumero(c);
    x.Fila(
        {Numerado('C', c + 1), curso.nombre, L1("Enseñanza ordinaria"), curso.nivel, curso.numero});
  }
  x.Cierra("</listasal>");

  x.Abre(R"(<listasal seq="GRUPOS">)");
  for (std::size_t g = 0; g < d.grupos; ++g) {
    // Spreads groups evenly over the courses in order: 60 groups over 12 courses put groups 0 to 4
    // in course 0. Both counts are at least 1, so the division is defined.
    const std::size_t c = g * d.cursos / d.grupos;
    const Curso curso = CursoNumero(c);
    // The group letters cycle A to E.
    const char letra = static_cast<char>('A' + g % 5);
    const std::string nombre =
        "G" + Base36(g, 3) + " " + curso.numero + L1("º") + curso.nivel + " " + letra;
    x.Fila({Numerado('G', g + 1), nombre, Numerado('C', c + 1)});
  }
  x.Cierra("</listasal>");

  // Intervals come in the reverse of their order, the values of each in a shuffled order: the
  // reader must go by ORDEN and by the names, not by position.
  x.Abre(R"(<listasal seq="INTERVALOS">)");
  // Counts down from intervalos - 1 to 0; testing before decrementing keeps the unsigned index
  // from wrapping.
  for (std::size_t i = d.intervalos; i-- > 0;) {
    // Starts at 8:00 plus an hour per interval, half an hour later from the fourth on: i = 3 gives
    // 690 minutes, 11:30 to 12:30.
    const int inicio = 8 * 60 + static_cast<int>(i) * 60 + (i >= 3 ? 30 : 0);
    char desde[16];
    char hasta[16];
    // The start hour has no leading zero and the end hour has one, so the first interval reads
    // "8:00" to "09:00".
    std::snprintf(desde, sizeof desde, "%d:%02d", inicio / 60, inicio % 60);
    std::snprintf(hasta, sizeof hasta, "%02d:%02d", (inicio + 60) / 60, (inicio + 60) % 60);
    const std::string orden = std::to_string(i + 1);
    x.Abre("<listasal>");
    x.ValorNombrado("NOMBRE", L1(orden + "ª hora"));
    x.ValorNombrado("ORDEN", orden);
    x.ValorNombrado("FIN", hasta);
    x.ValorNombrado("CODIGO_DALMORA", std::to_string(1000 + i));
    x.ValorNombrado("INICIO", desde);
    x.Cierra("</listasal>");
  }
  x.Cierra("</listasal>");

  x.Cierra("</SALIDAS>");
  x.Cierra("</SERVICIO>");

  std::error_code ec;
  // The error code is ignored, so an existing folder does not throw; a folder that cannot be made
  // shows up as the write failing.
  fs::create_directories(documento.parent_path(), ec);
  const Status s =
      WriteWholeFile(Env::Default(), documento, OpenMode::kCreate, x.Texto(), /*durable=*/false);
  if (!s.ok())
    throw ErrorFrom("No se pudo escribir el documento de prueba " + PathText(documento), s);
}

void EscribirSoluc(const fs::path& carpeta, const Dimensiones& d) {
  struct Asignacion {
    std::string asig;
    std::string grupo;
  };
  std::vector<Asignacion> asignaciones;
  std::vector<std::string> profesores;
  std::vector<std::string> aulas;
  long long horas = 0;
  {
    // The four tables are opened inside this block, so their objects' lifetimes end before SOLUC
    // is created.
    auto asigt = tables::Table::Open(
        tables::TableFile(puentia::Env::Default(), carpeta, tables::ASIGT::kTabla.name),
        puentia::tables::Access::Shared, puentia::Env::Default());
    for (; !asigt.Eof(); asigt.Next()) {
      asignaciones.push_back(
          {asigt.AsString(tables::ASIGT::CASIG), asigt.AsString(tables::ASIGT::CGRUP)});
    }
    auto proft = tables::Table::Open(
        tables::TableFile(puentia::Env::Default(), carpeta, tables::PROFT::kTabla.name),
        puentia::tables::Access::Shared, puentia::Env::Default());
    for (; !proft.Eof(); proft.Next()) profesores.push_back(proft.AsString(tables::PROFT::ABREV));
    auto aulat = tables::Table::Open(
        tables::TableFile(puentia::Env::Default(), carpeta, tables::AULAT::kTabla.name),
        puentia::tables::Access::Shared, puentia::Env::Default());
    for (; !aulat.Eof(); aulat.Next()) aulas.push_back(aulat.AsString(tables::AULAT::ABREV));
    auto tramos = tables::Table::Open(
        tables::TableFile(puentia::Env::Default(), carpeta, tables::DIASHORAST::kTabla.name),
        puentia::tables::Access::Shared, puentia::Env::Default());
    for (; !tramos.Eof(); tramos.Next()) {
      // The largest HORA in the time slots; placed lessons draw their hour from 1 to this value.
      horas = std::max(horas, tramos.AsInteger(tables::DIASHORAST::HORA));
    }
  }
  // Every draw below needs a non-empty range, because Menor requires n > 0.
  if (asignaciones.empty() || profesores.empty() || aulas.empty() || horas == 0) {
    throw Error(ErrorKind::Incoherente,
                "Las tablas de trabajo de " + PathText(carpeta) +
                    " no tienen asignaciones, profesores, aulas o tramos con que hacer un horario");
  }

  namespace SOLUC = tables::SOLUC;
  auto soluc = tables::Table::Create(
      tables::TableFile(puentia::Env::Default(), carpeta, SOLUC::kTabla.name), SOLUC::kTabla.fields,
      puentia::tables::Access::Shared, puentia::Env::Default());
  // A fixed seed, so the same working tables always give the same SOLUC rows.
  Sorteo sorteo(0x50554E54);
  const std::size_t total = d.lecciones + d.sin_dia;
  // Spaces the day-0 rows evenly: 10,000 lessons and 20 day-0 rows give total 10,020 and step 477,
  // so rows 477, 954, and so on up to 9,540 (counted from 1) get day 0.
  const std::size_t paso = std::max<std::size_t>(1, total / (d.sin_dia + 1));
  std::size_t sin_dia = 0;
  for (std::size_t i = 0; i < total; ++i) {
    // The counter stops day-0 rows once sin_dia of them are written, even if more rows fall on the
    // step.
    const bool cero = sin_dia < d.sin_dia && (i + 1) % paso == 0;
    // The order of the draws fixes the output. A day-0 row skips the day and hour draws, so it
    // shifts every value that follows.
    const auto& asignacion = asignaciones[sorteo.Menor(asignaciones.size())];
    soluc.Append();
    soluc.SetString(SOLUC::PROF, profesores[sorteo.Menor(profesores.size())]);
    // Placed lessons fall on days 1 to 5; day-0 rows also get hour 0.
    soluc.SetInteger(SOLUC::DIA, cero ? 0 : 1 + static_cast<long long>(sorteo.Menor(5)));
    soluc.SetInteger(
        SOLUC::HORA,
        cero ? 0 : 1 + static_cast<long long>(sorteo.Menor(static_cast<std::size_t>(horas))));
    soluc.SetString(SOLUC::ASIG, asignacion.asig);
    soluc.SetString(SOLUC::CODGRUPO, asignacion.grupo);
    soluc.SetString(SOLUC::AULA, aulas[sorteo.Menor(aulas.size())]);
    soluc.Post();
    if (cero) ++sin_dia;
  }
  soluc.Close();
}

}  // namespace puentia::bench
