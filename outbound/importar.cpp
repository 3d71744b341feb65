#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct Profesor {
  std::string x_empleado;
  std::string f_tomapos;
  std::string abrev;
};

// A SOLUC row of a teacher that PROFT knows, with what a lesson entry needs of it.
struct FilaSoluc {
  long long dia = 0;
  LeccionSinFila leccion;  // filled only when `dia` is not 0
  // A DIA or HORA that is not an integer. It is raised when the run reaches this row in teacher
  // order, so that the run fails on the same row as a per-teacher pass over SOLUC would.
  std::exception_ptr error;
};

struct Asignacion {
  std::string clave;
  std::string tarea;
};

struct Tramo {
  std::string dia;
  std::string coddiho;
};

struct ClaveAsignacion {
  std::string casig;
  std::string cgrup;
  bool operator==(const ClaveAsignacion&) const = default;
};

struct HashClaveAsignacion {
  std::size_t operator()(const ClaveAsignacion& c) const {
    const std::hash<std::string> h;
    return h(c.casig) * 31 + h(c.cgrup);
  }
};

// Each look-up keeps, for each key, the first row in table order (try_emplace never replaces):
// later rows with the same key are never seen, as in a walk from the first row that stops at the
// first match. Keys are the texts as read, compared exactly, case included.
struct Busquedas {
  std::unordered_map<ClaveAsignacion, Asignacion, HashClaveAsignacion> asignaciones;
  std::unordered_map<std::string, Tramo> tramos;
  std::unordered_map<std::string, std::string> aulas;   // ABREV -> DEPCENTRO
  std::unordered_map<std::string, std::string> grupos;  // ABREV -> CLAVE
};

Busquedas LeerBusquedas(Table& asigt, Table& diashorast, Table& aulat, Table& grupost) {
  Busquedas b;
  for (asigt.First(); !asigt.Eof(); asigt.Next()) {
    b.asignaciones.try_emplace(
        ClaveAsignacion{asigt.AsString(ASIGT::CASIG), asigt.AsString(ASIGT::CGRUP)},
        Asignacion{asigt.AsString(ASIGT::CLAVE), asigt.AsString(ASIGT::TAREA)});
  }
  for (diashorast.First(); !diashorast.Eof(); diashorast.Next()) {
    b.tramos.try_emplace(
        diashorast.AsString(DIASHORAST::DIHO),
        Tramo{diashorast.AsString(DIASHORAST::DIA), diashorast.AsString(DIASHORAST::CODDIHO)});
  }
  for (aulat.First(); !aulat.Eof(); aulat.Next()) {
    b.aulas.try_emplace(aulat.AsString(AULAT::ABREV), aulat.AsString(AULAT::DEPCENTRO));
  }
  for (grupost.First(); !grupost.Eof(); grupost.Next()) {
    b.grupos.try_emplace(grupost.AsString(GRUPOST::ABREV), grupost.AsString(GRUPOST::CLAVE));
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

// The rows of each teacher in SOLUC order, keyed by PROF exactly as read. Rows of a PROF that is
// no teacher's ABREV are only counted: their DIA and HORA are never converted.
struct Solucion {
  std::vector<FilaSoluc> filas;
  std::unordered_map<std::string, std::vector<std::size_t>> por_profesor;
};

Solucion LeerSolucion(Table& soluc, const std::vector<Profesor>& profesores, Resumen& resumen) {
  Solucion s;
  for (const auto& p : profesores) s.por_profesor.try_emplace(p.abrev);
  for (soluc.First(); !soluc.Eof(); soluc.Next()) {
    std::string prof = soluc.AsString(SOLUC::PROF);
    const auto grupo = s.por_profesor.find(prof);
    if (grupo == s.por_profesor.end()) {
      ++resumen.sin_profesor;
      continue;
    }
    FilaSoluc fila;
    try {
      fila.dia = soluc.AsInteger(SOLUC::DIA);
      if (fila.dia != 0) {
        fila.leccion.asig = soluc.AsString(SOLUC::ASIG);
        fila.leccion.codgrupo = soluc.AsString(SOLUC::CODGRUPO);
        fila.leccion.dia = soluc.AsString(SOLUC::DIA);
        fila.leccion.hora = soluc.AsInteger(SOLUC::HORA);
        fila.leccion.aula = soluc.AsString(SOLUC::AULA);
        fila.leccion.profesor = std::move(prof);
      }
    } catch (const Error&) {
      fila.error = std::current_exception();
    }
    grupo->second.push_back(s.filas.size());
    s.filas.push_back(std::move(fila));
  }
  return s;
}

void Anotar(BusquedaFallida& busqueda, const LeccionSinFila& leccion) {
  ++busqueda.total;
  if (busqueda.primeras.size() < BusquedaFallida::kEjemplos) busqueda.primeras.push_back(leccion);
}

// A value element; an empty value gives one without text.
void AgregarSalida(Element padre, std::string_view dato, std::string_view valor) {
  Element salida = padre.Append("salida");
  salida.SetAttribute("dato", dato);
  if (!valor.empty()) salida.SetText(valor);
}

void AgregarLeccion(Element entrada, long long m, const LeccionSinFila& leccion, const Busquedas& b,
                    Resumen& resumen) {
  Element entrada_leccion = entrada.Append("listasal");
  entrada_leccion.SetAttribute("seq", "TRAMO_" + std::to_string(m));

  const Asignacion* asignacion = nullptr;
  if (auto it = b.asignaciones.find({leccion.asig, leccion.codgrupo}); it != b.asignaciones.end()) {
    asignacion = &it->second;
  } else {
    Anotar(resumen.sin_asignacion, leccion);
  }
  const Tramo* tramo = nullptr;
  if (auto it = b.tramos.find(leccion.dia + std::to_string(leccion.hora)); it != b.tramos.end()) {
    tramo = &it->second;
  } else {
    Anotar(resumen.sin_tramo, leccion);
  }
  const std::string* depcentro = nullptr;
  if (auto it = b.aulas.find(leccion.aula); it != b.aulas.end()) {
    depcentro = &it->second;
  } else {
    Anotar(resumen.sin_aula, leccion);
  }
  const std::string* clave_grupo = nullptr;
  if (auto it = b.grupos.find(leccion.codgrupo); it != b.grupos.end()) {
    clave_grupo = &it->second;
  } else {
    Anotar(resumen.sin_grupo, leccion);
  }

  AgregarSalida(entrada_leccion, "X_ACTIVIDAD", asignacion ? asignacion->tarea : std::string());
  AgregarSalida(entrada_leccion, "N_DIASEMANA", tramo ? tramo->dia : std::string());
  AgregarSalida(entrada_leccion, "X_TRAMO", tramo ? tramo->coddiho : std::string());
  AgregarSalida(entrada_leccion, "X_DEPCENTRO", depcentro ? *depcentro : std::string());
  AgregarSalida(entrada_leccion, "X_MATERIAOMC", asignacion ? asignacion->clave : std::string());
  AgregarSalida(entrada_leccion, "X_UNIDAD", clave_grupo ? *clave_grupo : std::string());
  ++resumen.lecciones;
}

}  // namespace

fs::path RutaResultado(const fs::path& ArchivoActual) {
  fs::path nombre("ResultadoQuimbar");
  nombre += ArchivoActual.filename();
  return ArchivoActual.parent_path() / nombre;
}

namespace {

Resumen ImportarConMemoria(const fs::path& documento, const fs::path& carpeta,
                           std::optional<xmldoc::Document>& DocumentoXML,
                           const std::function<void()>& al_empezar) {
  if (al_empezar) al_empezar();
  tables::RequireWorkingFolder(carpeta);
  // A replacement of the tables that a dead run left half done is put back before anything is
  // read: the timetable must not be read against a mix of two documents' tables.
  tables::RecoverWorkingFolder(carpeta);
  // The components close their tables when this goes out of scope, on every way out.
  tables::FormTables form(carpeta);
  tables::TableComponent* const componentes[] = {
      &form.wwTableSoluc, &form.wwTableGrupos, &form.wwTableCursos, &form.wwTableProfesor,
      &form.wwTableAulas, &form.wwTableNomAsg, &form.wwTableTramos, &form.wwTableAsig};
  for (auto* componente : componentes) componente->Open();

  DocumentoXML.reset();
  DocumentoXML.emplace(xmldoc::Document::Load(documento));

  Resumen resumen;
  Table& proft = form.wwTableProfesor.table();
  const std::size_t registros = proft.RecordCount();
  const std::vector<Profesor> profesores = LeerProfesores(proft);
  const Busquedas busquedas = LeerBusquedas(form.wwTableAsig.table(), form.wwTableTramos.table(),
                                            form.wwTableAulas.table(), form.wwTableGrupos.table());
  const Solucion solucion = LeerSolucion(form.wwTableSoluc.table(), profesores, resumen);

  Element NodoRaiz = DocumentoXML->Root();
  // Only the first output block goes; with two, the old second one is found again below and
  // receives the content while the new block stays empty.
  if (Element viejo = NodoRaiz.FirstChild("SALIDAS")) viejo.Remove();
  NodoRaiz.Append("SALIDAS");
  Element bloque = NodoRaiz.FirstChild("SALIDAS");

  Element estado = bloque.Append("ERROR");
  AgregarSalida(estado, "CN_ERROR", "0");
  AgregarSalida(estado, "TE_ERROR", "Servicio finalizado Correctamente");
  AgregarSalida(estado, "REGISTROS RECUPERADOS", std::to_string(registros));

  long long n = 1;
  for (const Profesor& profesor : profesores) {
    Element entrada = bloque.Append("listasal");
    entrada.SetAttribute("seq", "EMP_" + std::to_string(n++));
    AgregarSalida(entrada, "X_EMPLEADO", profesor.x_empleado);
    AgregarSalida(entrada, "F_TOMAPOS", profesor.f_tomapos);
    ++resumen.profesores;

    long long m = 1;
    for (std::size_t indice : solucion.por_profesor.at(profesor.abrev)) {
      const FilaSoluc& fila = solucion.filas[indice];
      if (fila.error) std::rethrow_exception(fila.error);
      if (fila.dia == 0) {
        ++resumen.sin_dia;
        continue;
      }
      AgregarLeccion(entrada, m++, fila.leccion, busquedas, resumen);
    }
  }

  for (auto* componente : componentes) componente->Close();
  resumen.resultado = RutaResultado(documento);
  DocumentoXML->Save(resumen.resultado);
  return resumen;
}

}  // namespace

Resumen Importar(const fs::path& documento, const fs::path& carpeta) {
  std::optional<xmldoc::Document> DocumentoXML;
  return Importar(documento, carpeta, DocumentoXML, {});
}

Resumen Importar(const fs::path& documento, const fs::path& carpeta,
                 std::optional<xmldoc::Document>& DocumentoXML,
                 const std::function<void()>& al_empezar) {
  try {
    return ImportarConMemoria(documento, carpeta, DocumentoXML, al_empezar);
  } catch (const std::bad_alloc&) {
    throw Error(ErrorKind::Sistema,
                "No hay memoria suficiente para terminar la orden; cierre otros programas y vuelva "
                "a intentarlo. No se ha guardado ningún resultado");
  }
}


}  // namespace puentia::outbound
