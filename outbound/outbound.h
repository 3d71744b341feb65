// The outbound transfer: the timetabler's solution back into a result document.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "xmldoc/xmldoc.h"

namespace puentia::outbound {

// What a run wrote and which look-ups found nothing. It never changes the result document.
struct Resumen {
  std::filesystem::path resultado;  // where the result document was saved
  // Spanish, UTF-8, several lines; shown by the front ends after the closing message.
  std::string Texto() const;
};

// "ResultadoQuimbar" followed by the file name of `ArchivoActual`, in its folder.
std::filesystem::path RutaResultado(const std::filesystem::path& ArchivoActual);

// Opens the eight working tables of `carpeta` exclusively, loads `ArchivoActual` anew (into
// `DocumentoXML`, replacing what it held), rebuilds its output block from SOLUC and the tables,
// closes the tables and saves the result at RutaResultado. Throws puentia::Error on any failure;
// nothing is saved then. The exchange document itself is never written.
Resumen ImportarSolucion(const std::filesystem::path& ArchivoActual,
                         const std::filesystem::path& carpeta,
                         std::optional<xmldoc::Document>& DocumentoXML);

}  // namespace puentia::outbound
