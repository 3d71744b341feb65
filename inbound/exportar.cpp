// The inbound command: the document loaded, the six steps into one staging, then the commit.
#include <utility>

#include "inbound/inbound.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace {

Resumen ExportarCargado(const xmldoc::Document& DocumentoXML,
                        const std::filesystem::path& carpeta) {
  // Every list lies under SERVICIO. Any other document would read as six empty lists and leave
  // the timetabler seven empty tables: it is the wrong file, and nothing is touched.
  if (const std::string raiz = DocumentoXML.Root().Name(); raiz != "SERVICIO") {
    throw Error(ErrorKind::DocumentoMalo, "El documento " + PathText(DocumentoXML.File()) +
                " no es un documento de intercambio: su elemento raíz es <" + raiz +
                "> y debería ser <SERVICIO>. No se ha cambiado ninguna tabla.");
  }
  tables::RequireWorkingFolder(carpeta);
  // The working tables change only at the commit, once all six steps have succeeded: a failure
  // anywhere leaves the timetabler the previous run's tables, never a mix of two documents.
  tables::Staging staging(carpeta);
  Resumen resumen;
  ExportarMaterias(DocumentoXML, staging, resumen);
  ExportarProfesores(DocumentoXML, staging, resumen);
  ExportarAulas(DocumentoXML, staging, resumen);
  ExportarCursosGrupos(DocumentoXML, staging, resumen);
  ExportarAsignaciones(DocumentoXML, staging, resumen);
  ExportarTramos(DocumentoXML, staging, resumen);
  staging.Commit();
  return resumen;
}

}  // namespace

Resumen Exportar(const std::filesystem::path& documento, const std::filesystem::path& carpeta) {
  return ExportarCargado(xmldoc::Document::Load(documento), carpeta);
}

Resumen Exportar(const std::filesystem::path& documento, const std::filesystem::path& carpeta,
                 std::optional<xmldoc::Document>& DocumentoXML,
                 const std::function<void()>& al_empezar) {
  // The document held before goes once the new one is in place, or, when the new one does not
  // load, all the same.
  auto anterior = std::exchange(DocumentoXML, std::nullopt);
  DocumentoXML.emplace(xmldoc::Document::Load(documento));
  anterior.reset();
  if (al_empezar) al_empezar();
  return ExportarCargado(*DocumentoXML, carpeta);
}

}  // namespace puentia::inbound
