// The inbound command on a loaded document: the six steps into one staging, then the commit.
#include "inbound/inbound.h"
#include "tables/tables.h"

namespace puentia::inbound {

Resumen EjecutarExportacion(const xmldoc::Document& DocumentoXML,
                            const std::filesystem::path& carpeta) {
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

}  // namespace puentia::inbound
