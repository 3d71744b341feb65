// The summary of an inbound run: in short Spanish lines for people, and as JSON for scripts.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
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
  // Only this reason is normal. HayProblemas ignores it, Texto counts it in the "Normal en estos
  // datos" paragraph, and the JSON marks it "normal": true.
  return motivo == Motivo::CodigoRepetido;
}

// A list that left its tables empty has no row to name.
bool EsDeLaLista(Motivo motivo) {
  // These warnings carry row 0. Lineas prints no row list for them, the JSON leaves out "fila",
  // and Texto puts them under the lists that are missing or have no rows.
  return motivo == Motivo::SinLista || motivo == Motivo::ListaVacia;
}

// The key position left empty, or the field cut, tells rows of one reason apart; for any other
// reason the field is a detail.
std::string CampoQueSepara(const Omision& o) {
  // For SinClave, campo is the name of the empty key position; for Recortada it is "TABLA.CAMPO".
  // Any other campo, such as the "salida 2" of a control-character change, does not split groups.
  const bool por_campo = o.motivo == Motivo::SinClave || o.motivo == Motivo::Recortada;
  return por_campo ? o.campo : std::string();
}

// Rows of one list with one reason (and one key position or field), and the tables they concern.
struct Grupo {
  std::string lista;
  Motivo motivo;
  std::string campo;
  // The first table is the one the group was formed from; Agrupar adds others when their rows read
  // the same.
  std::vector<std::string> tablas;
  // These point into the summary's vectors, so they are valid only while the summary is unchanged.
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
      // campo holds a key position such as kCodigoDeMateria, so the text reads "filas sin código
      // de materia".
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
    case Motivo::EmpleadoRepetido:
      return Counted(n, "fila repite", "filas repiten") +
             " el código de empleado de otro profesor: Dalmora daría las sesiones de uno al otro";
    case Motivo::Recortada:
      return Counted(n, "valor más largo que el campo " + grupo.campo + ", guardado recortado",
                     "valores más largos que el campo " + grupo.campo + ", guardados recortados");
    case Motivo::LetrasSustituidas:
      return Counted(n, "texto con letras que windows-1252 no tiene, guardado",
                     "textos con letras que windows-1252 no tiene, guardados") +
             " con las más parecidas o \"?\"";
    case Motivo::CaracteresDeControl:
      return Counted(n, "texto con tabuladores o saltos de línea dentro, guardado",
                     "textos con tabuladores o saltos de línea dentro, guardados") +
             " con un espacio en lugar de cada uno";
    case Motivo::SinLista:
    case Motivo::ListaVacia:
      // Both reasons are said per list, and the number of tables merged into the group chooses
      // singular or plural.
      return std::string(grupo.motivo == Motivo::SinLista ? "la lista no está en el documento"
                                                          : "la lista no tiene filas") +
             (grupo.tablas.size() == 1 ? ": la tabla ha quedado vacía"
                                       : ": las tablas han quedado vacías");
  }
  // Reached only by a reason no case names, which gives an empty description.
  return {};
}

// A windows-1252 text between double quotes, as UTF-8, its control characters written as
// escapes: a tab or a line break would not show, or would break the summary's line.
std::string ConControlesVisibles(std::string_view texto) {
  std::string visible;
  for (const char c : texto) {
    // Bytes of 0x80 and above are not below 0x20 and are copied as they are.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') {
      visible += "\\t";
    } else if (c == '\n') {
      visible += "\\n";
    } else if (c == '\r') {
      visible += "\\r";
    } else if (u < 0x20) {
      constexpr char kCifras[] = "0123456789ABCDEF";
      // For example, byte 0x1B is written "\x1B": the high half picks '1' and the low half picks
      // 'B'.
      visible += "\\x";
      visible += kCifras[u >> 4];
      visible += kCifras[u & 0xF];
    } else {
      visible += c;
    }
  }
  return Quoted(visible);
}

std::string Fila(const Omision& o) {
  std::string texto = std::to_string(o.fila);
  switch (o.motivo) {
    case Motivo::CursoSinGrupos:
      return texto + " (curso " + Quoted(o.valor) + ")";
    case Motivo::OrdenNoValido:
      // An empty campo means ORDEN had a value, which is then shown; a non-empty campo means there
      // was none.
      return texto + (o.campo.empty() ? " (ORDEN " + Quoted(o.valor) + ")" : " (sin ORDEN)");
    case Motivo::CursoNoEncontrado:
      return texto +
             (o.valor.empty() ? " (sin clave de curso)" : " (curso " + Quoted(o.valor) + ")");
    case Motivo::ClaveRepetida:
      return texto + " (" + Quoted(o.otro) + ", como la fila " + std::to_string(o.fila_anterior) +
             ")";
    case Motivo::EmpleadoRepetido:
      return texto + " (" + Quoted(o.otro) + " con el código " + Quoted(o.valor) + ", como " +
             Quoted(o.otro_anterior) + " en la fila " + std::to_string(o.fila_anterior) + ")";
    case Motivo::Recortada:
      return texto + " (" + Quoted(o.valor) + " → " + Quoted(o.otro) + ")";
    case Motivo::LetrasSustituidas:
      // As the document writes it, UTF-8 already; as stored, windows-1252.
      return texto + " (\"" + o.otro + "\" → " + Quoted(o.valor) + ")";
    case Motivo::CaracteresDeControl:
      // For example, the test case gives: 1 (salida 3: "Núñez\tPérez, Íñigo" → "Núñez Pérez,
      // Íñigo").
      return texto + " (" + o.campo + ": " + ConControlesVisibles(o.otro) + " → " +
             Quoted(o.valor) + ")";
    default:
      return texto;
  }
}

// Every row, so that each can be found in the document.
std::string Filas(const Grupo& grupo) {
  std::vector<std::string> filas;
  for (const Omision* o : grupo.filas) filas.push_back(Fila(*o));
  // One row gives "fila " and more give "filas ", followed by the rows as Enumerated joins them.
  return (filas.size() == 1 ? "fila " : "filas ") + Enumerated(filas);
}

// The rows said in one line share their list, reason, key position and table; a reason two
// steps meet in the same rows of MATERIAS is one line for both tables.
std::vector<Grupo> Agrupar(const std::vector<const Omision*>& partidas) {
  std::vector<Grupo> por_tabla;
  for (const Omision* o : partidas) {
    const std::string campo = CampoQueSepara(*o);
    auto grupo = std::find_if(por_tabla.begin(), por_tabla.end(), [&](const Grupo& g) {
      // The first pass groups by list, reason, separating field and table, in order of first
      // appearance.
      return g.lista == o->lista && g.motivo == o->motivo && g.campo == campo &&
             g.tablas.front() == o->tabla;
    });
    if (grupo == por_tabla.end()) {
      por_tabla.push_back({o->lista, o->motivo, campo, {o->tabla}, {}});
      // push_back may invalidate earlier iterators, so the iterator is taken again from the vector
      // just grown.
      grupo = std::prev(por_tabla.end());
    }
    grupo->filas.push_back(o);
  }
  // Rows said the same way: two values of one row stay two lines.
  const auto mismas_filas = [](const Grupo& a, const Grupo& b) {
    // Rows match by their printed text, which includes values for some reasons, so the same row
    // numbers with different values stay in different groups.
    return std::equal(a.filas.begin(), a.filas.end(), b.filas.begin(), b.filas.end(),
                      [](const Omision* x, const Omision* y) { return Fila(*x) == Fila(*y); });
  };
  std::vector<Grupo> grupos;
  for (auto& grupo : por_tabla) {
    auto igual = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo& g) {
      // The second pass merges groups of different tables that share list, reason and field and
      // print the same rows. For example, ASIGNOMT and ASIGT passing over rows 4 and 7 of MATERIAS
      // for one reason give one line "MATERIAS (ASIGNOMT, ASIGT): …".
      return g.lista == grupo.lista && g.motivo == grupo.motivo && g.campo == grupo.campo &&
             mismas_filas(g, grupo);
    });
    if (igual != grupos.end()) {
      // The kept group keeps its own rows; the merged one adds only its table, since its rows read
      // the same.
      igual->tablas.push_back(grupo.tablas.front());
    } else {
      // por_tabla is not read after this loop, so its groups can be moved.
      grupos.push_back(std::move(grupo));
    }
  }
  return grupos;
}

void Lineas(std::string& texto, const std::vector<const Omision*>& partidas) {
  for (const Grupo& grupo : Agrupar(partidas)) {
    std::string tablas;
    for (const auto& tabla : grupo.tablas) tablas += (tablas.empty() ? "" : ", ") + tabla;
    // Each line is "    LISTA (T1, T2): description: rows." List-level reasons stop after the
    // description.
    texto += "    " + grupo.lista + " (" + tablas + "): " + Descripcion(grupo) +
             (EsDeLaLista(grupo.motivo) ? "" : ": " + Filas(grupo)) + ".\n";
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
    {Motivo::EmpleadoRepetido, "empleado_repetido", ""},
    {Motivo::Recortada, "recortada", ""},
    {Motivo::LetrasSustituidas, "letras_sustituidas", ""},
    {Motivo::CaracteresDeControl, "caracteres_de_control", ""},
    {Motivo::SinLista, "sin_lista", ""},
    {Motivo::ListaVacia, "lista_vacia", ""},
};

const NombresDelMotivo& Nombres(Motivo motivo) {
  // Every Motivo needs an entry in kNombres, because the result of find_if is used without a check
  // against end.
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
  // For example: "    MATERIAS → ASIGNOMT: 10 = 7 con registro", followed by one " + n words" part
  // per reason.
  std::string texto = "    " + cuenta.lista + " → " + cuenta.tabla + ": " +
                      std::to_string(cuenta.leidas) + " = " + std::to_string(cuenta.con_registro) +
                      " con registro";
  std::vector<std::pair<Motivo, std::size_t>> por_motivo;
  for (const Omision& o : omisiones) {
    // Only omissions of this list and table count. The reasons are kept in order of first
    // appearance, each with its own count.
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
    // Texto passes only omissions here, so the empty words of warning reasons do not appear.
    texto += " + " + std::to_string(n) + " " + std::string(EnLaCuenta(motivo));
  }
  return texto + "\n";
}

// Said once the records are counted: no row was lost, but the letters rest on a guess.
constexpr std::string_view kLeidoComoWindows1252 =
    "El documento no declara su codificación y no está en UTF-8: se ha leído como windows-1252, "
    "la de los archivos guardados como «ANSI» en Windows. Si algún nombre con tilde no sale bien, "
    "guarde el documento en UTF-8 y vuelva a exportar.";

}  // namespace

namespace {

// The codes that change meaning, first of what to look at: a timetable stored on the tables
// replaced would come back wrong.
std::string CodigosCambiados(const Resumen& r) {
  std::string texto;
  // Failing to compare is said first, even when no changed code is known.
  if (!r.codigos_sin_comparar.empty()) {
    texto +=
        "  No se han podido comparar los códigos de las tablas anteriores con los de las "
        "nuevas: " +
        r.codigos_sin_comparar + "\n";
  }
  if (r.codigos_cambiados.empty()) return texto;
  // The SOLUC warning needs a known count above zero; an empty optional or zero leaves it out.
  if (r.sesiones_de_soluc && *r.sesiones_de_soluc > 0) {
    texto += "  El horario guardado en SOLUC tiene " +
             Counted(*r.sesiones_de_soluc, "sesión", "sesiones") +
             " con códigos que cambian de significado: importarlo sin que Vexlora lo vuelva a "
             "guardar sobre estas tablas daría un horario equivocado (importar lo rechazará).\n";
  }
  texto += "  Códigos que cambian de significado respecto de las tablas anteriores: " +
           Miles(r.codigos_cambiados.size()) + "\n";
  texto += tables::LineasDeCodigos(r.codigos_cambiados, tables::kCodigosMostrados, "    ");
  texto +=
      "  Un horario hecho sobre las tablas anteriores debe volver a guardarse en Vexlora, "
      "sobre estas tablas, antes de importarlo.\n";
  return texto;
}

const char* TipoJson(tables::TipoDeCodigo tipo) {
  switch (tipo) {
    case tables::TipoDeCodigo::kProfesor:
      return "profesor";
    case tables::TipoDeCodigo::kAula:
      return "aula";
    case tables::TipoDeCodigo::kGrupo:
      return "grupo";
    case tables::TipoDeCodigo::kMateria:
      return "materia";
    case tables::TipoDeCodigo::kMateriaDelGrupo:
      return "materia_del_grupo";
    case tables::TipoDeCodigo::kTramo:
      return "tramo";
  }
  // A value no case names gives an empty type.
  return "";
}

}  // namespace

bool Resumen::HayProblemas() const {
  // Any warning counts as a problem, but omissions count only when their reason is not
  // CodigoRepetido.
  return !codigos_cambiados.empty() || !codigos_sin_comparar.empty() || !avisos.empty() ||
         std::any_of(omisiones.begin(), omisiones.end(),
                     [](const Omision& o) { return !EsNormal(o.motivo); });
}

std::string Resumen::Texto(bool simulado) const {
  std::string texto = simulado ? "Registros que se escribirían:\n" : "Registros escritos:\n";
  for (const auto& [tabla, n] : registros) {
    std::string linea = "  " + tabla;
    // The name is padded with spaces to at least 14 characters, and always by at least one. "
    // ASIGT" becomes 14 characters, so the count starts in column 15; a longer name gets one
    // space.
    linea.resize(std::max<std::size_t>(linea.size() + 1, 14), ' ');
    texto += linea + std::to_string(n) + "\n";
  }
  if (leido_como_windows_1252) texto += std::string(kLeidoComoWindows1252) + "\n";

  std::vector<const Omision*> perdidas;
  std::size_t repetidas = 0;
  // Omissions are split: normal ones are only counted, and all others are listed as rows lost.
  for (const Omision& o : omisiones) {
    if (EsNormal(o.motivo)) {
      ++repetidas;
    } else {
      perdidas.push_back(&o);
    }
  }
  // What is normal in these data, said after what is to be looked at.
  std::string normal;
  if (repetidas > 0) {
    std::size_t materias = 0;
    for (const auto& [tabla, n] : registros) {
      // The number of subjects is ASIGNOMT's record count, or 0 if it is absent.
      if (tabla == "ASIGNOMT") materias = n;
    }
    // For example, 12 subjects and 30 repeated rows give 12 subjects out of 42 rows.
    normal += "Normal en estos datos:\n  MATERIAS: " + Counted(materias, "materia", "materias") +
              " de " + Counted(materias + repetidas, "fila", "filas") +
              ": una materia por código.\n";
  }
  if (!HayProblemas()) {
    // Without problems, only the record counts, the encoding note and the normal paragraph are
    // given, with no "A revisar" section.
    return texto + normal +
           (simulado ? "Todas las filas del documento pasarían a las tablas.\n"
                     : "Todas las filas del documento han pasado a las tablas.\n");
  }

  std::vector<const Omision*> vacias;
  std::vector<const Omision*> escritas;
  // Warnings split into list-level ones and those about rows that were stored.
  for (const Omision& o : avisos) (EsDeLaLista(o.motivo) ? vacias : escritas).push_back(&o);
  texto += "A revisar:\n";
  if (!vacias.empty()) {
    texto += "  Listas que faltan o no tienen filas:\n";
    Lineas(texto, vacias);
  }
  // The sections come in this order: lists missing or empty, codes that change meaning, counts,
  // rows lost, rows to review, then what is normal.
  texto += CodigosCambiados(*this);
  texto += "  Filas leídas = con registro + omitidas, por lista y tabla:\n";
  for (const Cuenta& cuenta : cuentas) texto += LineaDeCuenta(cuenta, omisiones);
  if (!perdidas.empty()) {
    texto += "  Filas del documento que no han dado registro:\n";
    Lineas(texto, perdidas);
  }
  if (!escritas.empty()) {
    texto += "  Filas guardadas que conviene revisar:\n";
    Lineas(texto, escritas);
  }
  return texto + normal;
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
  // The JSON members come in a fixed order: registros, leido_como_windows_1252, cuentas,
  // hay_problemas, codigos_cambiados, sesiones_de_soluc_afectadas, partidas.
  json += "},\n  \"leido_como_windows_1252\": " +
          std::string(resumen.leido_como_windows_1252 ? "true" : "false") + ",\n  \"cuentas\": [";
  for (std::size_t i = 0; i < cuentas.size(); ++i) {
    const Resumen::Cuenta& c = cuentas[i];
    // omitidas counts every omission of this list and table, normal ones included.
    const auto omitidas = std::count_if(omisiones.begin(), omisiones.end(), [&](const Omision& o) {
      return o.lista == c.lista && o.tabla == c.tabla;
    });
    json += std::string(i > 0 ? "," : "") + "\n    {\"lista\": " + JsonText(c.lista) +
            ", \"tabla\": " + JsonText(c.tabla) + ", \"leidas\": " + std::to_string(c.leidas) +
            ", \"con_registro\": " + std::to_string(c.con_registro) +
            ", \"omitidas\": " + std::to_string(omitidas) + "}";
  }
  json += "\n  ],\n  \"hay_problemas\": " + std::string(resumen.HayProblemas() ? "true" : "false") +
          ",\n  \"codigos_cambiados\": [";
  for (std::size_t i = 0; i < resumen.codigos_cambiados.size(); ++i) {
    const tables::CodigoCambiado& c = resumen.codigos_cambiados[i];
    const auto significado = [](const std::optional<tables::Significado>& s) {
      return s ? JsonText(Utf8FromCp1252(s->texto)) : std::string("null");
    };
    json += std::string(i > 0 ? "," : "") + "\n    {\"tipo\": \"" + TipoJson(c.tipo) +
            "\", \"linea\": " + JsonText(c.Linea()) + ", \"antes\": " + significado(c.antes) +
            ", \"ahora\": " + significado(c.ahora) + "}";
  }
  // The array closes on a new line only when it has entries; an empty one gives "[]".
  json += std::string(resumen.codigos_cambiados.empty() ? "" : "\n  ") +
          "],\n  \"sesiones_de_soluc_afectadas\": " +
          (resumen.sesiones_de_soluc ? std::to_string(*resumen.sesiones_de_soluc)
                                     : std::string("null")) +
          ",\n  \"partidas\": [";
  // primera is shared by both loops below, so the comma rule holds across omissions and warnings
  // together.
  bool primera = true;
  const auto partida = [&](const Omision& o, bool omitida) {
    // "valor" as the document writes it; "guardado" as the table holds it, when that differs.
    std::string valor = Utf8FromCp1252(o.valor);
    std::string guardado;
    if (o.motivo == Motivo::Recortada) guardado = Utf8FromCp1252(o.otro);
    if (o.motivo == Motivo::LetrasSustituidas) {
      // For LetrasSustituidas, valor holds the stored text and otro the document's UTF-8 text, so
      // the two trade places.
      guardado = std::move(valor);
      valor = o.otro;
    }
    if (o.motivo == Motivo::CaracteresDeControl) {
      // For CaracteresDeControl, valor holds the replaced text and otro the original, both
      // windows-1252. The test shows "valor": "M\t1" and "guardado": "M 1".
      guardado = std::move(valor);
      valor = Utf8FromCp1252(o.otro);
    }
    json += std::string(primera ? "" : ",") + "\n    {\"lista\": " + JsonText(o.lista) +
            ", \"tabla\": " + JsonText(o.tabla);
    if (!EsDeLaLista(o.motivo)) json += ", \"fila\": " + std::to_string(o.fila);
    json += ", \"motivo\": " + JsonText(Identificador(o.motivo)) +
            ", \"omitida\": " + (omitida ? "true" : "false") +
            ", \"normal\": " + (EsNormal(o.motivo) ? "true" : "false") +
            ", \"valor\": " + JsonText(valor);
    if (!o.campo.empty()) json += ", \"campo\": " + JsonText(o.campo);
    // A cut text always has "guardado", even when the cut leaves it empty.
    if (!guardado.empty() || o.motivo == Motivo::Recortada) {
      json += ", \"guardado\": " + JsonText(guardado);
    }
    // Rows count from 1, so 0 means there is no earlier row.
    if (o.fila_anterior > 0) json += ", \"fila_anterior\": " + std::to_string(o.fila_anterior);
    if (o.motivo == Motivo::EmpleadoRepetido) {
      json += ", \"nombre\": " + JsonText(Utf8FromCp1252(o.otro)) +
              ", \"nombre_anterior\": " + JsonText(Utf8FromCp1252(o.otro_anterior));
    }
    json += "}";
    primera = false;
  };
  // Omissions come before warnings; "omitida" tells them apart.
  for (const Omision& o : omisiones) partida(o, true);
  for (const Omision& o : avisos) partida(o, false);
  return json + "\n  ]";
}

}  // namespace

std::string Resumen::Json() const {
  // An export's summary is the shared members under "orden": "exportar".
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
      // Codes are converted from windows-1252 before they are written as JSON.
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

std::string Resumen::Advertencia() const {
  // Without changed codes, there is no warning.
  if (codigos_cambiados.empty()) return {};
  // The SOLUC wording is used only when the number of affected sessions is known and above zero.
  if (sesiones_de_soluc && *sesiones_de_soluc > 0) {
    return "El horario guardado en SOLUC tiene " +
           Counted(*sesiones_de_soluc, "sesión", "sesiones") +
           " con códigos que ahora significan otra cosa: vuelva a guardarlo en Vexlora sobre "
           "estas tablas antes de importar.";
  }
  return Counted(codigos_cambiados.size(), "código cambia", "códigos cambian") +
         " de significado: un horario hecho sobre las tablas anteriores debe volver a "
         "guardarse en Vexlora antes de importar.";
}

std::string Resumen::PrimerProblema() const {
  const auto linea = [](const Omision& o) {
    // A one-row group gives the same line Lineas would print, without the final period, as the
    // test compares.
    const Grupo grupo{o.lista, o.motivo, CampoQueSepara(o), {o.tabla}, {&o}};
    return grupo.lista + " (" + o.tabla + "): " + Descripcion(grupo) +
           (EsDeLaLista(o.motivo) ? "" : ": " + Filas(grupo));
  };
  // A table left empty loses more than any row.
  for (const Omision& o : avisos) {
    // The first list-level warning comes before anything else.
    if (EsDeLaLista(o.motivo)) return linea(o);
  }
  if (!codigos_cambiados.empty()) {
    return "Códigos que cambian de significado: " + Miles(codigos_cambiados.size()) + " (" +
           codigos_cambiados.front().Linea() + ")";
  }
  // The priority is: empty or missing lists, changed codes, codes not compared, rows lost to
  // reasons other than CodigoRepetido, and then the first warning.
  if (!codigos_sin_comparar.empty()) return codigos_sin_comparar;
  for (const Omision& o : omisiones) {
    if (!EsNormal(o.motivo)) return linea(o);
  }
  // A list-level warning would have returned above, so this is the first warning about a stored
  // row.
  if (!avisos.empty()) return linea(avisos.front());
  // With no problem at all, the result is empty.
  return {};
}

}  // namespace puentia::inbound
