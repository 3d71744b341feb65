// The summary of an inbound run: in short Spanish lines for people, and as JSON for scripts.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/base.h"
#include "inbound/inbound.h"

namespace puentia::inbound {

namespace {

using Motivo = Resumen::Motivo;
using Omision = Resumen::Omision;

// A subject list gives a subject once per course: its repeated codes are how it is made.
bool EsNormal(Motivo motivo) {
  return motivo == Motivo::CodigoRepetido;
}

// The key position left empty, or the field cut, tells rows of one reason apart; for any other
// reason the field is a detail.
std::string CampoQueSepara(const Omision& o) {
  const bool por_campo = o.motivo == Motivo::SinClave || o.motivo == Motivo::Recortada;
  return por_campo ? o.campo : std::string();
}

// Rows of one list with one reason (and one key position or field), and the tables they concern.
struct Grupo {
  std::string lista;
  Motivo motivo;
  std::string campo;
  std::vector<std::string> tablas;
  std::vector<const Omision*> filas;
};

std::string Descripcion(const Grupo& grupo) {
  const std::size_t n = grupo.filas.size();
  switch (grupo.motivo) {
    case Motivo::MenosDeDosValores:
      return Counted(n, "fila con menos de dos valores", "filas con menos de dos valores");
    case Motivo::CodigoRepetido:
      return Counted(n, "fila repite", "filas repiten") + " el código de una materia ya anotada";
    case Motivo::SinClave:
      return Counted(n, "fila", "filas") + " sin " + grupo.campo;
    case Motivo::CursoSinGrupos:
      return Counted(n, "fila cuyo curso no tiene grupos", "filas cuyo curso no tiene grupos");
    case Motivo::OrdenNoValido:
      return Counted(n, "intervalo", "intervalos") +
             " sin un ORDEN de 1 a 40 escrito sin ceros delante";
    case Motivo::CursoNoEncontrado:
      return Counted(n, "grupo cuyo curso no está en CURSOS, guardado",
                     "grupos cuyo curso no está en CURSOS, guardados") +
             " sin NIVEL ni CURSO";
    case Motivo::ClaveRepetida:
      return Counted(n, "fila repite", "filas repiten") +
             " el código de un profesor ya anotado: las sesiones de ese código irán a los dos";
    case Motivo::Recortada:
      return Counted(n, "valor más largo que el campo " + grupo.campo + ", guardado recortado",
                     "valores más largos que el campo " + grupo.campo + ", guardados recortados");
    case Motivo::LetrasSustituidas:
      return Counted(n, "texto con letras que windows-1252 no tiene, guardado",
                     "textos con letras que windows-1252 no tiene, guardados") +
             " con las más parecidas o \"?\"";
  }
  return {};
}

std::string Fila(const Omision& o) {
  std::string texto = std::to_string(o.fila);
  switch (o.motivo) {
    case Motivo::CursoSinGrupos:
      return texto + " (curso " + Quoted(o.valor) + ")";
    case Motivo::OrdenNoValido:
      return texto + (o.campo.empty() ? " (ORDEN " + Quoted(o.valor) + ")" : " (sin ORDEN)");
    case Motivo::CursoNoEncontrado:
      return texto +
             (o.valor.empty() ? " (sin clave de curso)" : " (curso " + Quoted(o.valor) + ")");
    case Motivo::ClaveRepetida:
      return texto + " (" + Quoted(o.otro) + ", como la fila " + std::to_string(o.fila_anterior) +
             ")";
    case Motivo::Recortada:
      return texto + " (" + Quoted(o.valor) + " → " + Quoted(o.otro) + ")";
    case Motivo::LetrasSustituidas:
      // As the document writes it, UTF-8 already; as stored, windows-1252.
      return texto + " (\"" + o.otro + "\" → " + Quoted(o.valor) + ")";
    default:
      return texto;
  }
}

// Every row, so that each can be found in the document.
std::string Filas(const Grupo& grupo) {
  std::vector<std::string> filas;
  for (const Omision* o : grupo.filas) filas.push_back(Fila(*o));
  return (filas.size() == 1 ? "fila " : "filas ") + Enumerated(filas);
}

// The rows said in one line share their list, reason, key position and table; a reason two
// steps meet in the same rows of MATERIAS is one line for both tables.
std::vector<Grupo> Agrupar(const std::vector<const Omision*>& partidas) {
  std::vector<Grupo> por_tabla;
  for (const Omision* o : partidas) {
    const std::string campo = CampoQueSepara(*o);
    auto grupo = std::find_if(por_tabla.begin(), por_tabla.end(), [&](const Grupo& g) {
      return g.lista == o->lista && g.motivo == o->motivo && g.campo == campo &&
             g.tablas.front() == o->tabla;
    });
    if (grupo == por_tabla.end()) {
      por_tabla.push_back({o->lista, o->motivo, campo, {o->tabla}, {}});
      grupo = std::prev(por_tabla.end());
    }
    grupo->filas.push_back(o);
  }
  const auto mismas_filas = [](const Grupo& a, const Grupo& b) {
    return std::equal(a.filas.begin(), a.filas.end(), b.filas.begin(), b.filas.end(),
                      [](const Omision* x, const Omision* y) { return x->fila == y->fila; });
  };
  std::vector<Grupo> grupos;
  for (auto& grupo : por_tabla) {
    auto igual = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo& g) {
      return g.lista == grupo.lista && g.motivo == grupo.motivo && g.campo == grupo.campo &&
             mismas_filas(g, grupo);
    });
    if (igual != grupos.end()) {
      igual->tablas.push_back(grupo.tablas.front());
    } else {
      grupos.push_back(std::move(grupo));
    }
  }
  return grupos;
}

void Lineas(std::string& texto, const std::vector<const Omision*>& partidas) {
  for (const Grupo& grupo : Agrupar(partidas)) {
    std::string tablas;
    for (const auto& tabla : grupo.tablas) tablas += (tablas.empty() ? "" : ", ") + tabla;
    texto += "    " + grupo.lista + " (" + tablas + "): " + Descripcion(grupo) + ": " +
             Filas(grupo) + ".\n";
  }
}

// Each reason's name for scripts, and its short words in the ledger (the reasons of records
// written never stand there).
struct NombresDelMotivo {
  Motivo motivo;
  std::string_view identificador;
  std::string_view en_la_cuenta;
};
constexpr NombresDelMotivo kNombres[] = {
    {Motivo::MenosDeDosValores, "menos_de_dos_valores", "con menos de dos valores"},
    {Motivo::CodigoRepetido, "codigo_repetido", "con un código ya anotado"},
    {Motivo::SinClave, "sin_clave", "sin clave"},
    {Motivo::CursoSinGrupos, "curso_sin_grupos", "de un curso sin grupos"},
    {Motivo::OrdenNoValido, "orden_no_valido", "sin ORDEN válido"},
    {Motivo::CursoNoEncontrado, "curso_no_encontrado", ""},
    {Motivo::ClaveRepetida, "clave_repetida", ""},
    {Motivo::Recortada, "recortada", ""},
    {Motivo::LetrasSustituidas, "letras_sustituidas", ""},
};

const NombresDelMotivo& Nombres(Motivo motivo) {
  return *std::find_if(std::begin(kNombres), std::end(kNombres),
                       [motivo](const NombresDelMotivo& n) { return n.motivo == motivo; });
}

std::string_view EnLaCuenta(Motivo motivo) {
  return Nombres(motivo).en_la_cuenta;
}

std::string_view Identificador(Motivo motivo) {
  return Nombres(motivo).identificador;
}

std::string LineaDeCuenta(const Resumen::Cuenta& cuenta, const std::vector<Omision>& omisiones) {
  std::string texto = "    " + cuenta.lista + " → " + cuenta.tabla + ": " +
                      std::to_string(cuenta.leidas) + " = " + std::to_string(cuenta.con_registro) +
                      " con registro";
  std::vector<std::pair<Motivo, std::size_t>> por_motivo;
  for (const Omision& o : omisiones) {
    if (o.lista != cuenta.lista || o.tabla != cuenta.tabla) continue;
    auto dado = std::find_if(por_motivo.begin(), por_motivo.end(),
                             [&](const auto& p) { return p.first == o.motivo; });
    if (dado == por_motivo.end()) {
      por_motivo.emplace_back(o.motivo, 1);
    } else {
      ++dado->second;
    }
  }
  for (const auto& [motivo, n] : por_motivo) {
    texto += " + " + std::to_string(n) + " " + std::string(EnLaCuenta(motivo));
  }
  return texto + "\n";
}

}  // namespace

bool Resumen::HayProblemas() const {
  return !avisos.empty() || std::any_of(omisiones.begin(), omisiones.end(),
                                        [](const Omision& o) { return !EsNormal(o.motivo); });
}

std::string Resumen::Texto(bool simulado) const {
  std::string texto = simulado ? "Registros que se escribirían:\n" : "Registros escritos:\n";
  for (const auto& [tabla, n] : registros) {
    std::string linea = "  " + tabla;
    linea.resize(std::max<std::size_t>(linea.size() + 1, 14), ' ');
    texto += linea + std::to_string(n) + "\n";
  }

  std::vector<const Omision*> perdidas;
  std::size_t repetidas = 0;
  for (const Omision& o : omisiones) {
    if (EsNormal(o.motivo)) {
      ++repetidas;
    } else {
      perdidas.push_back(&o);
    }
  }
  if (repetidas > 0) {
    std::size_t materias = 0;
    for (const auto& [tabla, n] : registros) {
      if (tabla == "ASIGNOMT") materias = n;
    }
    texto += "Normal en estos datos:\n  MATERIAS: " + Counted(materias, "materia", "materias") +
             " de " + Counted(materias + repetidas, "fila", "filas") +
             ": una materia por código.\n";
  }
  if (!HayProblemas()) {
    texto += "Todas las filas del documento han pasado a las tablas.\n";
    return texto;
  }

  texto += "A revisar:\n  Filas leídas = con registro + omitidas, por lista y tabla:\n";
  for (const Cuenta& cuenta : cuentas) texto += LineaDeCuenta(cuenta, omisiones);
  if (!perdidas.empty()) {
    texto += "  Filas del documento que no han dado registro:\n";
    Lineas(texto, perdidas);
  }
  if (!avisos.empty()) {
    std::vector<const Omision*> escritas;
    for (const Omision& o : avisos) escritas.push_back(&o);
    texto += "  Filas guardadas que conviene revisar:\n";
    Lineas(texto, escritas);
  }
  return texto;
}

namespace {

// The members of a summary for scripts after "orden", from "registros" to "partidas", without
// the braces: an export's whole summary, or the larger part of a dry run's.
std::string JsonDeResumen(const Resumen& resumen) {
  const auto& registros = resumen.registros;
  const auto& cuentas = resumen.cuentas;
  const auto& omisiones = resumen.omisiones;
  const auto& avisos = resumen.avisos;
  std::string json = "  \"registros\": {";
  for (std::size_t i = 0; i < registros.size(); ++i) {
    json += (i > 0 ? ", " : "") + JsonText(registros[i].first) + ": " +
            std::to_string(registros[i].second);
  }
  json += "},\n  \"cuentas\": [";
  for (std::size_t i = 0; i < cuentas.size(); ++i) {
    const Resumen::Cuenta& c = cuentas[i];
    const auto omitidas = std::count_if(omisiones.begin(), omisiones.end(), [&](const Omision& o) {
      return o.lista == c.lista && o.tabla == c.tabla;
    });
    json += std::string(i > 0 ? "," : "") + "\n    {\"lista\": " + JsonText(c.lista) +
            ", \"tabla\": " + JsonText(c.tabla) + ", \"leidas\": " + std::to_string(c.leidas) +
            ", \"con_registro\": " + std::to_string(c.con_registro) +
            ", \"omitidas\": " + std::to_string(omitidas) + "}";
  }
  json += "\n  ],\n  \"hay_problemas\": " + std::string(resumen.HayProblemas() ? "true" : "false") +
          ",\n  \"partidas\": [";
  bool primera = true;
  const auto partida = [&](const Omision& o, bool omitida) {
    // "valor" as the document writes it; "guardado" as the table holds it, when that differs.
    std::string valor = Utf8FromCp1252(o.valor);
    std::string guardado;
    if (o.motivo == Motivo::Recortada) guardado = Utf8FromCp1252(o.otro);
    if (o.motivo == Motivo::LetrasSustituidas) {
      guardado = std::move(valor);
      valor = o.otro;
    }
    json += std::string(primera ? "" : ",") + "\n    {\"lista\": " + JsonText(o.lista) +
            ", \"tabla\": " + JsonText(o.tabla) + ", \"fila\": " + std::to_string(o.fila) +
            ", \"motivo\": " + JsonText(Identificador(o.motivo)) +
            ", \"omitida\": " + (omitida ? "true" : "false") +
            ", \"normal\": " + (EsNormal(o.motivo) ? "true" : "false") +
            ", \"valor\": " + JsonText(valor);
    if (!o.campo.empty()) json += ", \"campo\": " + JsonText(o.campo);
    if (!guardado.empty() || o.motivo == Motivo::Recortada) {
      json += ", \"guardado\": " + JsonText(guardado);
    }
    if (o.fila_anterior > 0) json += ", \"fila_anterior\": " + std::to_string(o.fila_anterior);
    json += "}";
    primera = false;
  };
  for (const Omision& o : omisiones) partida(o, true);
  for (const Omision& o : avisos) partida(o, false);
  return json + "\n  ]";
}

}  // namespace

std::string Resumen::Json() const {
  return "{\n  \"orden\": \"exportar\",\n" + JsonDeResumen(*this) + "\n}\n";
}

std::string Comprobacion::Json() const {
  std::string json =
      "{\n  \"orden\": \"comprobar\",\n" + JsonDeResumen(resumen) + ",\n  \"tablas\": [";
  for (std::size_t i = 0; i < tablas.size(); ++i) {
    const Tabla& t = tablas[i];
    json += std::string(i > 0 ? "," : "") + "\n    {\"nombre\": " + JsonText(t.nombre) +
            ", \"ahora\": " + (t.ahora ? std::to_string(*t.ahora) : std::string("null")) +
            ", \"despues\": " + std::to_string(t.despues) + "}";
  }
  json += "\n  ],\n  \"codigos\": [";
  const auto lista = [](const std::vector<std::string>& de) {
    std::string texto;
    for (const std::string& codigo : de) {
      texto += (texto.empty() ? "" : ", ") + JsonText(Utf8FromCp1252(codigo));
    }
    return "[" + texto + "]";
  };
  for (std::size_t i = 0; i < codigos.size(); ++i) {
    const Codigos& c = codigos[i];
    json += std::string(i > 0 ? "," : "") + "\n    {\"tabla\": " + JsonText(c.tabla) +
            ", \"campo\": " + JsonText(c.campo) + ", \"aparecen\": " + lista(c.aparecen) +
            ", \"desaparecen\": " + lista(c.desaparecen) + "}";
  }
  return json + "\n  ]\n}\n";
}

std::string Resumen::PrimerProblema() const {
  const auto linea = [](const Omision& o) {
    const Grupo grupo{o.lista, o.motivo, CampoQueSepara(o), {o.tabla}, {&o}};
    return grupo.lista + " (" + o.tabla + "): " + Descripcion(grupo) + ": " + Filas(grupo);
  };
  for (const Omision& o : omisiones) {
    if (!EsNormal(o.motivo)) return linea(o);
  }
  if (!avisos.empty()) return linea(avisos.front());
  return {};
}

}  // namespace puentia::inbound
