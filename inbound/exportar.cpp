// The inbound command: the document loaded, the six steps into one staging, then the commit.
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace {

// Every list lies under SERVICIO, in no namespace. Any other document would read as six empty
// lists and leave the timetabler seven empty tables: it is the wrong file (most likely the result
// document that lies beside the exchange document), and nothing is touched.
void ComprobarIntercambio(const xmldoc::Lists& DocumentoXML) {
  const std::string otro =
      "El documento " + PathText(DocumentoXML.File()) + " no es un documento de intercambio: ";
  if (DocumentoXML.RootName() != "SERVICIO") {
    throw Error(ErrorKind::DocumentoMalo,
                NingunaTablaCambiada(otro + "su elemento raíz es <" + DocumentoXML.RootName() +
                                     "> y debería ser <SERVICIO>"));
  }
  if (const std::string& espacio = DocumentoXML.RootNamespace(); !espacio.empty()) {
    throw Error(ErrorKind::DocumentoMalo,
                NingunaTablaCambiada(otro +
                                     "su elemento raíz <SERVICIO> pertenece al espacio de "
                                     "nombres " +
                                     NameText(espacio) + ", y debería no tener ninguno"));
  }
  for (const std::string_view lista : kSeleccionesDeListas) {
    if (xmldoc::ListReader(DocumentoXML, lista).RowCount() > 0) return;
  }
  throw Error(
      ErrorKind::DocumentoMalo,
      NingunaTablaCambiada(otro + "no tiene ninguna de las listas MATERIAS, PROFESORES, AULAS, "
                                  "CURSOS, GRUPOS e INTERVALOS"));
}

[[noreturn]] void NoHayMemoria() {
  // The new tables are dropped on the way out, like on any other failure.
  throw Error(ErrorKind::Sistema, NingunaTablaCambiada(SinMemoria("terminar la orden", true)));
}

}  // namespace

void CompararCodigos(const std::filesystem::path& nuevas, Env& env_nuevas,
                     const std::filesystem::path& carpeta, Env& env, Resumen& resumen) {
  // Each folder is looked at once for all its tables.
  const tables::TableFiles en_nuevas(env_nuevas, nuevas);
  const tables::TableFiles en_carpeta(env, carpeta);
  // A table both folders hold byte for byte gives no code another meaning: neither is read.
  const std::vector<std::string_view> iguales =
      tables::Significados::Iguales(env_nuevas, en_nuevas, env, en_carpeta);
  const auto despues = tables::Significados::Leer(env_nuevas, en_nuevas, iguales);
  try {
    const auto antes = tables::Significados::Leer(env, en_carpeta, iguales);
    resumen.codigos_cambiados = tables::CodigosCambiados(antes, despues);
    if (resumen.codigos_cambiados.empty()) return;
    const std::filesystem::path soluc = en_carpeta(tables::SOLUC::kTabla.name);
    EntryType tipo = EntryType::kMissing;
    if (Status s = env.TypeOf(soluc, Links::kFollow, tipo); !s.ok()) {
      throw ErrorFrom("No se pudo consultar la tabla " + PathText(soluc), s);
    }
    if (tipo != EntryType::kFile) return;
    tables::Table t = tables::Table::Open(soluc, tables::Access::Shared, env);
    resumen.sesiones_de_soluc = tables::CodigosCambiadosEnSoluc(t, antes, despues).sesiones;
  } catch (const Error& e) {
    resumen.codigos_sin_comparar = e.what();
  }
}

Resumen ExportarListas(const xmldoc::Lists& DocumentoXML, const std::filesystem::path& carpeta,
                       Env& env, const AlAvanzar& al_avanzar) {
  ComprobarIntercambio(DocumentoXML);
  // The working tables change only at the commit, once all six steps have succeeded: a failure
  // anywhere leaves the timetabler the previous run's tables, never a mix of two documents.
  tables::Staging staging(carpeta, env);
  Resumen resumen;
  resumen.leido_como_windows_1252 = DocumentoXML.GuessedWindows1252();
  using Paso = void (*)(const xmldoc::Lists&, tables::Staging&, Resumen&);
  static constexpr std::pair<std::string_view, Paso> kPasos[] = {
      {"materias", &ExportarMaterias},
      {"profesores", &ExportarProfesores},
      {"aulas", &ExportarAulas},
      {"cursos y grupos", &ExportarCursosGrupos},
      {"asignaciones", &ExportarAsignaciones},
      {"intervalos", &ExportarTramos},
  };
  Avisador avisador(al_avanzar);
  for (std::size_t i = 0; i < std::size(kPasos); ++i) {
    avisador.PasoDeLaOrden(kPasos[i].first, i, std::size(kPasos));
    kPasos[i].second(DocumentoXML, staging, resumen);
  }
  // Codes are derived afresh by every run: say which ones now mean something else.
  CompararCodigos(staging.Folder(), staging.Platform(), carpeta, env, resumen);
  // What these tables replace stays in the working folder, so that the run can be undone.
  staging.KeepReplaced(DocumentoXML.File());
  staging.Commit();
  resumen.tablas_guardadas = staging.ReplacedTables();
  return resumen;
}

Resumen Exportar(const std::filesystem::path& documento, const std::filesystem::path& carpeta,
                 Env& env, const AlAvanzar& al_avanzar, const std::function<void()>& al_empezar) {
  try {
    Avisador(al_avanzar).Paso(kLeyendoElDocumento, 0);
    // Only the lists are read, as the document is parsed: no tree of the whole document.
    const xmldoc::Lists listas = xmldoc::Lists::Read(documento, kSeleccionesLeidas, env);
    if (al_empezar) al_empezar();
    return ExportarListas(listas, carpeta, env, al_avanzar);
  } catch (const std::bad_alloc&) {
    NoHayMemoria();
  }
}

tables::Anotacion Anotacion(const std::filesystem::path& documento, const Resumen& resumen) {
  tables::Anotacion anotacion{"exportar", documento, true, {}, resumen.PrimerProblema()};
  for (const auto& [tabla, n] : resumen.registros) {
    anotacion.cuentas += (anotacion.cuentas.empty() ? "" : ", ") + tabla + " " + std::to_string(n);
  }
  return anotacion;
}

}  // namespace puentia::inbound
