#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/base.h"
#include "outbound/outbound.h"
#include "tables/componentes.h"
#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace puentia::outbound {
namespace {

namespace fs = std::filesystem;
namespace ASIGT = tables::ASIGT;
namespace AULAT = tables::AULAT;
namespace DIASHORAST = tables::DIASHORAST;
namespace GRUPOST = tables::GRUPOST;
namespace PROFT = tables::PROFT;
namespace SOLUC = tables::SOLUC;
using tables::Table;
using xmldoc::Element;
using Stream = xmldoc::Document::Stream;

struct Profesor {
  std::string x_empleado;
  std::string f_tomapos;
  std::string abrev;
};

// A look-up table from a code (or a pair of codes) to the texts of the first row that has it. Each
// key and its texts lie one after another in one text, each after its length, and the slots in one
// array: a look-up touches two cache lines, or three. A school's ASIGT has tens of thousands of
// rows, looked up once per lesson, and a map of nodes and strings does not fit the caches.
class Indice {
 public:
  static constexpr std::uint32_t kNinguna = UINT32_MAX;

  // Adds `clave` with `textos` unless the key is there already: the first row's texts stay.
  void Agregar(std::string_view clave, std::initializer_list<std::string_view> textos) {
    if (2 * (entradas_ + 1) > huecos_.size()) Crecer();
    const std::uint64_t h = Hash(clave);
    std::size_t i = h & (huecos_.size() - 1);
    for (; huecos_[i].entrada != kNinguna; i = (i + 1) & (huecos_.size() - 1)) {
      if (huecos_[i].hash == static_cast<std::uint32_t>(h) && Parte(huecos_[i].entrada) == clave) {
        return;
      }
    }
    if (texto_.size() >= kNinguna / 2) {
      throw Error(ErrorKind::DemasiadoGrande, "Las tablas tienen demasiados códigos");
    }
    huecos_[i] = {static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(texto_.size())};
    ++entradas_;
    Poner(clave);
    for (const std::string_view texto : textos) Poner(texto);
  }

  // The entry of `clave`, or kNinguna.
  std::uint32_t Buscar(std::string_view clave) const {
    if (huecos_.empty()) return kNinguna;
    const std::uint64_t h = Hash(clave);
    for (std::size_t i = h & (huecos_.size() - 1); huecos_[i].entrada != kNinguna;
         i = (i + 1) & (huecos_.size() - 1)) {
      if (huecos_[i].hash == static_cast<std::uint32_t>(h) && Parte(huecos_[i].entrada) == clave) {
        return huecos_[i].entrada;
      }
    }
    return kNinguna;
  }

  // Text `k` (from 0) of `entrada`; the empty text for kNinguna.
  std::string_view Texto(std::uint32_t entrada, std::size_t k) const {
    if (entrada == kNinguna) return {};
    std::size_t at = entrada;
    for (std::size_t n = 0; n <= k; ++n) at += sizeof(std::uint32_t) + Parte(at).size();
    return Parte(at);
  }

 private:
  struct Hueco {
    std::uint32_t hash = 0;  // the key's hash, its low half: most misses end without a compare
    std::uint32_t entrada = kNinguna;  // where the key's length lies in texto_
  };

  static std::uint64_t Hash(std::string_view clave) { return std::hash<std::string_view>()(clave); }

  void Poner(std::string_view parte) {
    const auto n = static_cast<std::uint32_t>(parte.size());
    texto_.append(reinterpret_cast<const char*>(&n), sizeof n);
    texto_.append(parte);
  }

  // The key or text whose length lies at `at`.
  std::string_view Parte(std::size_t at) const {
    std::uint32_t n = 0;
    std::memcpy(&n, texto_.data() + at, sizeof n);
    return std::string_view(texto_).substr(at + sizeof n, n);
  }

  void Crecer() {
    std::vector<Hueco> nuevos(std::max<std::size_t>(16, 2 * huecos_.size()));
    for (const Hueco& hueco : huecos_) {
      if (hueco.entrada == kNinguna) continue;
      std::size_t i = Hash(Parte(hueco.entrada)) & (nuevos.size() - 1);
      while (nuevos[i].entrada != kNinguna) i = (i + 1) & (nuevos.size() - 1);
      nuevos[i] = hueco;
    }
    huecos_ = std::move(nuevos);
  }

  std::size_t entradas_ = 0;   // keys
  std::vector<Hueco> huecos_;  // a power of two, at most half of them taken
  std::string texto_;          // each key and its texts, each after its length
};

// The key of an assignment: ASIG and CODGRUPO, the first preceded by its length so that no two
// pairs give one key.
std::string_view ClaveAsignacion(std::string& clave, std::string_view casig,
                                 std::string_view cgrup) {
  clave.clear();
  const auto n = static_cast<std::uint32_t>(casig.size());
  clave.append(reinterpret_cast<const char*>(&n), sizeof n);
  clave.append(casig);
  clave.append(cgrup);
  return clave;
}

// The fields a look-up reads of its table, checked once. A field the table lacks is not read: the
// first lesson that needs its value fails the run, naming the table and the field, and a run
// that needs none (no lesson, or none that finds its row) never fails for it. A table written by
// another tool may well lack a field only some runs need.
class Campos {
 public:
  Campos(const Table& tabla, std::initializer_list<const tables::FieldDef*> campos)
      : tabla_(&tabla) {
    for (const tables::FieldDef* campo : campos) {
      if (!tabla.HasField(campo->name)) ausentes_.push_back(campo);
    }
  }

  bool Tiene(const tables::FieldDef& campo) const {
    for (const tables::FieldDef* ausente : ausentes_) {
      if (ausente->name == campo.name) return false;
    }
    return true;
  }
  bool TieneTodos(std::initializer_list<const tables::FieldDef*> campos) const {
    for (const tables::FieldDef* campo : campos) {
      if (!Tiene(*campo)) return false;
    }
    return true;
  }

  // The field's text in the table's current row; empty when the table lacks the field.
  std::string Leer(const tables::FieldDef& campo) const {
    return Tiene(campo) ? tabla_->AsString(campo) : std::string();
  }

  // Throws when the table lacks `campo`, as reading it would.
  void Exigir(const tables::FieldDef& campo) const {
    if (!Tiene(campo)) tabla_->RequireField(campo);
  }

 private:
  const Table* tabla_;
  std::vector<const tables::FieldDef*> ausentes_;
};

// Each look-up keeps, for each key, the first row in table order (try_emplace never replaces):
// later rows with the same key are never seen, as in a walk from the first row that stops at the
// first match. Keys are the texts as read, compared exactly, case included. A table that lacks a
// key field gives no row at all.
struct Busquedas {
  Campos asigt;
  Campos diashorast;
  Campos aulat;
  Campos grupost;
  Indice asignaciones{};  // ClaveAsignacion(CASIG, CGRUP) -> TAREA, CLAVE
  Indice tramos{};        // DIHO -> DIA, CODDIHO
  Indice aulas{};         // ABREV -> DEPCENTRO
  Indice grupos{};        // ABREV -> CLAVE
};

Busquedas LeerBusquedas(Table& asigt, Table& diashorast, Table& aulat, Table& grupost) {
  Busquedas b{
      .asigt = Campos(asigt, {&ASIGT::CASIG, &ASIGT::CGRUP, &ASIGT::CLAVE, &ASIGT::TAREA}),
      .diashorast = Campos(diashorast, {&DIASHORAST::DIHO, &DIASHORAST::DIA, &DIASHORAST::CODDIHO}),
      .aulat = Campos(aulat, {&AULAT::ABREV, &AULAT::DEPCENTRO}),
      .grupost = Campos(grupost, {&GRUPOST::ABREV, &GRUPOST::CLAVE}),
  };
  if (b.asigt.TieneTodos({&ASIGT::CASIG, &ASIGT::CGRUP})) {
    std::string clave;
    for (asigt.First(); !asigt.Eof(); asigt.Next()) {
      b.asignaciones.Agregar(
          ClaveAsignacion(clave, asigt.AsString(ASIGT::CASIG), asigt.AsString(ASIGT::CGRUP)),
          {b.asigt.Leer(ASIGT::TAREA), b.asigt.Leer(ASIGT::CLAVE)});
    }
  }
  if (b.diashorast.Tiene(DIASHORAST::DIHO)) {
    for (diashorast.First(); !diashorast.Eof(); diashorast.Next()) {
      b.tramos.Agregar(
          diashorast.AsString(DIASHORAST::DIHO),
          {b.diashorast.Leer(DIASHORAST::DIA), b.diashorast.Leer(DIASHORAST::CODDIHO)});
    }
  }
  if (b.aulat.Tiene(AULAT::ABREV)) {
    for (aulat.First(); !aulat.Eof(); aulat.Next()) {
      b.aulas.Agregar(aulat.AsString(AULAT::ABREV), {b.aulat.Leer(AULAT::DEPCENTRO)});
    }
  }
  if (b.grupost.Tiene(GRUPOST::ABREV)) {
    for (grupost.First(); !grupost.Eof(); grupost.Next()) {
      b.grupos.Agregar(grupost.AsString(GRUPOST::ABREV), {b.grupost.Leer(GRUPOST::CLAVE)});
    }
  }
  return b;
}

std::vector<Profesor> LeerProfesores(Table& proft) {
  std::vector<Profesor> profesores;
  for (proft.First(); !proft.Eof(); proft.Next()) {
    profesores.push_back({proft.AsString(PROFT::X_EMPLEADO), proft.AsString(PROFT::F_TOMAPOS),
                          proft.AsString(PROFT::ABREV)});
  }
  return profesores;
}

// The codes more than one teacher has, with how many: each of them is given the code's lessons.
void AnotarRepetidos(const std::vector<Profesor>& profesores,
                     std::vector<std::pair<std::string, std::size_t>>& repetidos) {
  std::unordered_map<std::string, std::size_t> veces;
  for (const Profesor& p : profesores) ++veces[p.abrev];
  for (const Profesor& p : profesores) {
    const auto n = veces.find(p.abrev);
    if (n == veces.end() || n->second < 2) continue;
    repetidos.emplace_back(p.abrev, n->second);
    veces.erase(n);  // once, where first met
  }
}

// The employee codes more than one teacher has, with the teachers that have each: the result
// gives every one of them the code, and the administration system would take them for one.
// Teachers without a code share none.
void AnotarEmpleadosRepetidos(const std::vector<Profesor>& profesores,
                              std::vector<Resumen::EmpleadoRepetido>& repetidos) {
  std::vector<Resumen::EmpleadoRepetido> codigos;
  std::unordered_map<std::string, std::size_t> posicion;  // code -> its place in `codigos`
  for (std::size_t i = 0; i < profesores.size(); ++i) {
    const Profesor& p = profesores[i];
    if (p.x_empleado.empty()) continue;
    const auto [dado, nuevo] = posicion.try_emplace(p.x_empleado, codigos.size());
    if (nuevo) codigos.push_back({p.x_empleado, {}});
    codigos[dado->second].filas.emplace_back(i + 1, p.abrev);
  }
  for (Resumen::EmpleadoRepetido& codigo : codigos) {
    if (codigo.filas.size() > 1) repetidos.push_back(std::move(codigo));
  }
}

// The rows of each teacher in SOLUC order, keyed by PROF exactly as read: those that give a
// lesson entry, and those whose DIA or HORA is no integer. Rows of a PROF that is no teacher's
// ABREV are only counted: their DIA and HORA are never converted. Rows are kept by their record
// number and read again as their lessons are written, so that a big timetable is held once, in
// its table.
struct Solucion {
  std::unordered_map<std::string, std::vector<std::size_t>> por_profesor;
  // A DIA or HORA that is no integer, by record number. It is raised when the run reaches the row
  // in teacher order, so that the run fails on the same row as a per-teacher pass over SOLUC
  // would.
  std::unordered_map<std::size_t, std::exception_ptr> errores;
};

// Notes the codes of the current SOLUC row that windows-1252 cannot represent: they were read
// with other letters, and may have matched another code or none.
void AnotarNoRepresentables(const Table& soluc, const std::vector<const tables::FieldDef*>& campos,
                            CodigosNoRepresentables& no_representables) {
  bool en_la_fila = false;
  for (const tables::FieldDef* campo : campos) {
    std::optional<std::string> escrito = soluc.UnrepresentableText(*campo);
    if (!escrito) continue;
    en_la_fila = true;
    std::vector<CodigoNoRepresentable>& codigos = no_representables.codigos;
    const bool visto = std::any_of(codigos.begin(), codigos.end(), [&](const auto& c) {
      return c.campo == campo->name && c.escrito == *escrito;
    });
    if (!visto) {
      codigos.push_back({std::string(campo->name), std::move(*escrito), soluc.AsString(*campo)});
    }
  }
  if (en_la_fila) ++no_representables.filas;
}

Solucion LeerSolucion(Table& soluc, const std::vector<Profesor>& profesores, Resumen& resumen,
                      Avisador& avisador) {
  Solucion s;
  avisador.Paso("Solución", soluc.RecordCount());
  for (const auto& p : profesores) s.por_profesor.try_emplace(p.abrev);
  // The codes of every row are checked, of the fields SOLUC has: a row whose code reads as
  // another may well be one that finds no teacher. A windows-1252 table, the usual one, reads
  // every code as written: nothing to check.
  std::vector<const tables::FieldDef*> codigos;
  if (soluc.CodePage() != 1252) {
    for (const tables::FieldDef* campo :
         {&SOLUC::PROF, &SOLUC::ASIG, &SOLUC::CODGRUPO, &SOLUC::AULA}) {
      if (soluc.HasField(campo->name)) codigos.push_back(campo);
    }
  }
  // Where each PROF that is no teacher's stands in resumen.profesores_desconocidos.
  std::unordered_map<std::string, std::size_t> posicion_desconocido;
  for (soluc.First(); !soluc.Eof(); soluc.Next()) {
    avisador.Hechos(resumen.filas++);
    AnotarNoRepresentables(soluc, codigos, resumen.no_representables);
    std::string prof = soluc.AsString(SOLUC::PROF);
    const auto grupo = s.por_profesor.find(prof);
    if (grupo == s.por_profesor.end()) {
      ++resumen.sin_profesor;
      auto& desconocidos = resumen.profesores_desconocidos;
      const auto [visto, nuevo] = posicion_desconocido.try_emplace(prof, desconocidos.size());
      if (nuevo) {
        desconocidos.emplace_back(std::move(prof), 1);
      } else {
        ++desconocidos[visto->second].second;
      }
      continue;
    }
    try {
      // A blank is no number: as 0 it would pass for "not placed", or place a lesson nowhere.
      if (soluc.AsString(SOLUC::DIA).empty()) {
        resumen.dia_en_blanco.push_back(soluc.RecordNumber());
      } else if (soluc.AsInteger(SOLUC::DIA) == 0) {
        ++resumen.sin_dia;
      } else if (soluc.AsString(SOLUC::HORA).empty()) {
        resumen.hora_en_blanco.push_back(soluc.RecordNumber());
      } else {
        soluc.AsInteger(SOLUC::HORA);
        grupo->second.push_back(soluc.RecordNumber());
        ++resumen.filas_con_sesion;
      }
    } catch (const Error&) {
      grupo->second.push_back(soluc.RecordNumber());
      s.errores.emplace(soluc.RecordNumber(), std::current_exception());
    }
  }
  return s;
}

// A value element; an empty value gives one without text.
void AgregarSalida(Stream& salida, std::string_view dato, std::string_view valor) {
  salida.Start("salida");
  salida.Attribute("dato", dato);
  salida.Text(valor);
  salida.End();
}

// The lesson of SOLUC's current row, a placed row with nothing blank.
void LeerLeccion(const Table& soluc, LeccionSinFila& leccion) {
  leccion.asig = soluc.AsString(SOLUC::ASIG);
  leccion.codgrupo = soluc.AsString(SOLUC::CODGRUPO);
  leccion.dia = soluc.AsString(SOLUC::DIA);
  leccion.hora = soluc.AsInteger(SOLUC::HORA);
  leccion.aula = soluc.AsString(SOLUC::AULA);
  leccion.profesor = soluc.AsString(SOLUC::PROF);
  leccion.fila = soluc.RecordNumber();
}

void AgregarLeccion(Stream& salida, long long m, const LeccionSinFila& leccion, const Busquedas& b,
                    std::string& clave, Resumen& resumen) {
  // Each look-up needs its key fields; the fields of its values only when it finds a row.
  b.asigt.Exigir(ASIGT::CASIG);
  b.asigt.Exigir(ASIGT::CGRUP);
  const std::uint32_t asignacion =
      b.asignaciones.Buscar(ClaveAsignacion(clave, leccion.asig, leccion.codgrupo));
  if (asignacion != Indice::kNinguna) {
    b.asigt.Exigir(ASIGT::TAREA);
    b.asigt.Exigir(ASIGT::CLAVE);
  } else {
    resumen.sin_asignacion.Anotar(
        "materia " + Quoted(leccion.asig) + ", grupo " + Quoted(leccion.codgrupo), leccion.fila);
  }
  b.diashorast.Exigir(DIASHORAST::DIHO);
  clave.assign(leccion.dia);
  char hora[24];
  clave.append(hora, std::to_chars(hora, hora + sizeof hora, leccion.hora).ptr);
  const std::uint32_t tramo = b.tramos.Buscar(clave);
  if (tramo != Indice::kNinguna) {
    b.diashorast.Exigir(DIASHORAST::DIA);
    b.diashorast.Exigir(DIASHORAST::CODDIHO);
  } else {
    resumen.sin_tramo.Anotar(
        "día " + Quoted(leccion.dia) + ", hora " + std::to_string(leccion.hora), leccion.fila);
  }
  b.aulat.Exigir(AULAT::ABREV);
  const std::uint32_t aula = b.aulas.Buscar(leccion.aula);
  if (aula != Indice::kNinguna) {
    b.aulat.Exigir(AULAT::DEPCENTRO);
  } else {
    resumen.sin_aula.Anotar("aula " + Quoted(leccion.aula), leccion.fila);
  }
  b.grupost.Exigir(GRUPOST::ABREV);
  const std::uint32_t grupo = b.grupos.Buscar(leccion.codgrupo);
  if (grupo != Indice::kNinguna) {
    b.grupost.Exigir(GRUPOST::CLAVE);
  } else {
    resumen.sin_grupo.Anotar("grupo " + Quoted(leccion.codgrupo), leccion.fila);
  }

  // A look-up that found nothing gives empty values.
  salida.Start("listasal");
  salida.Attribute("seq", "TRAMO_" + std::to_string(m));
  AgregarSalida(salida, "X_ACTIVIDAD", b.asignaciones.Texto(asignacion, 0));
  AgregarSalida(salida, "N_DIASEMANA", b.tramos.Texto(tramo, 0));
  AgregarSalida(salida, "X_TRAMO", b.tramos.Texto(tramo, 1));
  AgregarSalida(salida, "X_DEPCENTRO", b.aulas.Texto(aula, 0));
  AgregarSalida(salida, "X_MATERIAOMC", b.asignaciones.Texto(asignacion, 1));
  AgregarSalida(salida, "X_UNIDAD", b.grupos.Texto(grupo, 0));
  salida.End();
  ++resumen.lecciones;
}

}  // namespace

fs::path RutaResultado(const fs::path& ArchivoActual) {
  fs::path nombre("ResultadoQuimbar");
  nombre += ArchivoActual.filename();
  return ArchivoActual.parent_path() / nombre;
}

namespace {

// The rows of the exchange document's teachers list, and the teacher entries of a result document.
constexpr std::string_view kSeleccionProfesores =
    "/SERVICIO/SALIDAS/listasal[@seq=\"PROFESORES\"]/listasal";
constexpr std::string_view kSeleccionEntradasDeResultado =
    "/SERVICIO/SALIDAS/listasal[starts-with(@seq, \"EMP_\")]";

// The result goes back to the administration system under the document's name: it must be the
// exchange document the working tables came from. A result document has no teachers list but
// teacher entries; another school's document lists few of the teachers of PROFT, by the employee
// codes both carry. A newer document of the same school keeps most of its teachers.
// `DocumentoXML` holds of its first output block only the teachers list; the document is loaded
// whole only when it has none, to tell a result document.
void ComprobarMismaEscuela(const xmldoc::Document& DocumentoXML, const fs::path& carpeta,
                           const std::vector<Profesor>& profesores, Env& env) {
  const std::string nada = " No se ha guardado ningún resultado.";
  xmldoc::ListReader lista(DocumentoXML, kSeleccionProfesores);
  if (lista.RowCount() == 0) {
    if (xmldoc::ListReader(xmldoc::Document::Load(DocumentoXML.File(), env),
                           kSeleccionEntradasDeResultado)
            .RowCount() > 0) {
      throw Error(ErrorKind::DocumentoMalo,
                  "El documento " + PathText(DocumentoXML.File()) +
                      " es un documento de resultado, no el documento de intercambio de Dalmora: "
                      "dé el documento de intercambio del que salieron las tablas." +
                      nada);
    }
    return;  // nothing to compare with
  }
  const std::size_t ancho = static_cast<std::size_t>(tables::PROFT::X_EMPLEADO.width);
  std::unordered_set<std::string> del_documento;
  for (std::size_t i = 0; i < lista.RowCount(); ++i) {
    lista.SelectRow(i);
    del_documento.insert(lista.Value(0).substr(0, ancho));
  }
  std::unordered_set<std::string> de_proft;
  for (const Profesor& profesor : profesores) {
    if (!profesor.x_empleado.empty()) de_proft.insert(profesor.x_empleado);
  }
  std::size_t encontrados = 0;
  for (const std::string& codigo : de_proft) encontrados += del_documento.count(codigo);
  if (de_proft.empty() || encontrados * 2 >= de_proft.size()) return;
  throw Error(ErrorKind::Incoherente,
              "El documento " + PathText(DocumentoXML.File()) +
                  " no parece el de la escuela cuyas tablas hay en la carpeta de trabajo " +
                  PathText(carpeta) + ": de los " + std::to_string(de_proft.size()) +
                  " profesores de la tabla PROFT (por su código de empleado), " +
                  (encontrados == 0 ? std::string("ninguno está")
                                    : "solo " + std::to_string(encontrados) +
                                          (encontrados == 1 ? " está" : " están")) +
                  " en su lista PROFESORES. Dé el documento de intercambio del que salieron las "
                  "tablas, o exporte antes este documento." +
                  nada);
}

// A timetable is read against the tables it was made on. The timetabler stores SOLUC on the tables
// in force then; an inbound run or an undo since may have given its codes other meanings (the
// codes are derived afresh from each document). When SOLUC predates the tables in force, it is
// compared, code by code, with the kept set that was in force when it was stored: it goes through
// only when every code it uses means the same now, and is refused otherwise, or when those tables
// are no longer kept. Nothing is guessed.
void ComprobarTablasDelHorario(const fs::path& carpeta, Env& env, Resumen& resumen) {
  const fs::path archivo = tables::TableFile(env, carpeta, SOLUC::kTabla.name);
  std::int64_t guardado = 0;
  if (Status s = env.ModifiedTime(archivo, guardado); !s.ok()) {
    if (s.cause() == Cause::kNotFound) return;  // opening it says so
    throw ErrorFrom("No se pudo saber cuándo se guardó la tabla " + PathText(archivo), s);
  }
  const tables::TablasDelHorario tablas = tables::TablasDeUnHorario(carpeta, env, guardado);
  const std::string nada = "No se ha guardado ningún resultado";
  const std::string de_nuevo =
      "abra en Vexlora las tablas de ahora, vuelva a guardar el horario y ejecute importar de "
      "nuevo";
  using Cuales = tables::TablasDelHorario::Cuales;
  if (tablas.cuales == Cuales::kActuales) return;
  if (tablas.cuales == Cuales::kNoGuardadas) {
    throw Error(ErrorKind::Incoherente,
                "El horario de SOLUC se guardó antes de que entraran en vigor las tablas de la "
                "carpeta de trabajo " +
                    PathText(carpeta) +
                    ", y las tablas sobre las que se hizo ya no están entre los juegos guardados: "
                    "no se puede saber qué significaban sus códigos. " +
                    nada + ". Para importarlo, " + de_nuevo +
                    " (\"puentia-cli deshacer --lista\" muestra los juegos guardados).");
  }
  const tables::Conjunto& conjunto = *tablas.conjunto;
  const auto antes = tables::Significados::Leer(
      env, [&](std::string_view tabla) { return conjunto.Archivo(tabla); });
  const auto ahora = tables::Significados::Leer(
      env, [&](std::string_view tabla) { return tables::TableFile(env, carpeta, tabla); });
  Table soluc = Table::Open(archivo, tables::Access::Shared, env);
  const tables::UsoDeCodigosCambiados uso = tables::CodigosCambiadosEnSoluc(soluc, antes, ahora);
  soluc.Close();
  if (uso.codigos.empty()) {
    resumen.tablas_del_horario = conjunto;
    return;
  }
  const std::string n = std::to_string(conjunto.numero);
  throw Error(
      ErrorKind::Incoherente,
      "El horario de SOLUC se guardó sobre unas tablas anteriores a las de ahora (" +
          conjunto.QueTablas() + ", el juego guardado " + n + "), y " +
          Counted(uso.codigos.size(), "código que usa ha", "códigos que usa han") +
          " cambiado de significado desde entonces, en " +
          Counted(uso.sesiones, "sesión", "sesiones") + ":\n" +
          tables::LineasDeCodigos(uso.codigos, tables::kCodigosMostrados) + nada +
          ": con las tablas de ahora, esas sesiones irían a otros profesores, materias, grupos, "
          "aulas o tramos. Hay dos salidas:\n"
          "  - vuelva a las tablas sobre las que se hizo el horario con \"puentia-cli deshacer "
          "--conjunto " +
          n + "\" (en la ventana, \"Deshacer la última exportación…\" y el juego " + n +
          ") y ejecute importar de nuevo;\n  - o " + de_nuevo + ".");
}

Resumen ImportarConMemoria(const fs::path& documento, const fs::path& carpeta, Env& env,
                           const AlAvanzar& al_avanzar) {
  Avisador avisador(al_avanzar);
  Resumen resumen;
  ComprobarTablasDelHorario(carpeta, env, resumen);
  // The components close their tables when this goes out of scope, on every way out.
  tables::FormTables form(carpeta, env);
  tables::TableComponent* const componentes[] = {
      &form.wwTableSoluc, &form.wwTableGrupos, &form.wwTableCursos, &form.wwTableProfesor,
      &form.wwTableAulas, &form.wwTableNomAsg, &form.wwTableTramos, &form.wwTableAsig};
  for (auto* componente : componentes) componente->Open();

  avisador.Paso(kLeyendoElDocumento, 0);
  Table& proft = form.wwTableProfesor.table();
  const std::size_t registros = proft.RecordCount();
  const std::vector<Profesor> profesores = LeerProfesores(proft);
  // The old output block, the bulk of the document, is never built but for its teachers list:
  // the result replaces it.
  const xmldoc::Document DocumentoXML = xmldoc::Document::LoadWithout(
      documento, "SALIDAS", env, xmldoc::Document::Kept{"seq", "PROFESORES"});
  ComprobarMismaEscuela(DocumentoXML, carpeta, profesores, env);
  AnotarRepetidos(profesores, resumen.profesores_repetidos);
  AnotarEmpleadosRepetidos(profesores, resumen.empleados_repetidos);
  const Busquedas busquedas = LeerBusquedas(form.wwTableAsig.table(), form.wwTableTramos.table(),
                                            form.wwTableAulas.table(), form.wwTableGrupos.table());
  const Solucion solucion = LeerSolucion(form.wwTableSoluc.table(), profesores, resumen, avisador);

  Element NodoRaiz = DocumentoXML.Root();
  // Only the first output block goes; with two, the old second one is found again below and
  // receives the content while the new block stays empty.
  if (Element viejo = NodoRaiz.FirstChild("SALIDAS")) viejo.Remove();
  NodoRaiz.Append("SALIDAS");
  Element bloque = NodoRaiz.FirstChild("SALIDAS");

  // The new block is written as markup straight to the file as it is made: a big timetable is
  // never held as a tree. A failure anywhere saves nothing.
  resumen.resultado = RutaResultado(documento);
  Table& soluc = form.wwTableSoluc.table();
  DocumentoXML.SaveStreaming(
      resumen.resultado, bloque,
      [&](Stream& salida) {
        salida.Start("ERROR");
        AgregarSalida(salida, "CN_ERROR", "0");
        AgregarSalida(salida, "TE_ERROR", "Servicio finalizado Correctamente");
        AgregarSalida(salida, "REGISTROS RECUPERADOS", std::to_string(registros));
        salida.End();

        avisador.Paso("Profesores", profesores.size());
        long long n = 1;
        LeccionSinFila leccion;
        std::string clave;
        for (const Profesor& profesor : profesores) {
          avisador.Hechos(static_cast<std::size_t>(n - 1));
          salida.Start("listasal");
          salida.Attribute("seq", "EMP_" + std::to_string(n++));
          AgregarSalida(salida, "X_EMPLEADO", profesor.x_empleado);
          AgregarSalida(salida, "F_TOMAPOS", profesor.f_tomapos);
          ++resumen.profesores;

          long long m = 1;
          for (const std::size_t registro : solucion.por_profesor.at(profesor.abrev)) {
            if (const auto error = solucion.errores.find(registro);
                error != solucion.errores.end()) {
              std::rethrow_exception(error->second);
            }
            soluc.Go(registro);
            LeerLeccion(soluc, leccion);
            AgregarLeccion(salida, m++, leccion, busquedas, clave, resumen);
          }
          salida.End();
        }
        avisador.Paso("Resultado", 0);
      },
      env);
  for (auto* componente : componentes) componente->Close();
  return resumen;
}

}  // namespace

Resumen Importar(const fs::path& documento, const fs::path& carpeta, Env& env,
                 const AlAvanzar& al_avanzar) {
  try {
    return ImportarConMemoria(documento, carpeta, env, al_avanzar);
  } catch (const std::bad_alloc&) {
    throw Error(ErrorKind::Sistema,
                SinMemoria("terminar la orden", true) + ". No se ha guardado ningún resultado");
  }
}

tables::Anotacion Anotacion(const std::filesystem::path& documento, const Resumen& resumen) {
  return {"importar", documento, true,
          "profesores " + std::to_string(resumen.profesores) + ", sesiones " +
              std::to_string(resumen.lecciones),
          resumen.PrimerProblema()};
}

}  // namespace puentia::outbound
