// The inbound transfer: the exchange document's lists into the seven working tables.
#pragma once

#include <filesystem>
#include <string>

#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace puentia::inbound {

// What a run wrote and what it passed over. It never changes what is written.
struct Resumen {
  // Spanish, UTF-8, several lines: rows written per table, rows skipped per list and why, and so
  // on. Shown by the front ends after the closing message.
  std::string Texto() const;
};

// The six steps, in the order the command runs them. Each re-creates its tables in `staging`,
// reads its list(s) from `DocumentoXML`, and adds what it skipped to `resumen`. Any failure throws
// puentia::Error saying which list, row, value and text.
void ExportarMaterias(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                      Resumen& resumen);
void ExportarProfesores(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                        Resumen& resumen);
void ExportarAulas(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                   Resumen& resumen);
void ExportarCursosGrupos(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                          Resumen& resumen);
// Reads the groups ExportarCursosGrupos staged, through the groups table component.
void ExportarAsignaciones(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                          Resumen& resumen);
void ExportarTramos(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                    Resumen& resumen);

// The whole command on a loaded document: the six steps in order into a staging folder of
// `carpeta`, committed only when all have succeeded. On any failure it throws and the working
// folder is left byte-identical.
Resumen EjecutarExportacion(const xmldoc::Document& DocumentoXML,
                            const std::filesystem::path& carpeta);

}  // namespace puentia::inbound
