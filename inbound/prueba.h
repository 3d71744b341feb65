// Test support for the inbound steps: tiny exchange documents, and the tables read back.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inbound/inbound.h"
#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace puentia::inbound::prueba {

namespace fs = std::filesystem;

using Fila = std::vector<std::string>;
using FilaConNombres = std::vector<std::pair<std::string, std::string>>;  // (dato, value)

// A positional list element <listasal seq="..."> with one row element per Fila; values are UTF-8
// and escaped.
std::string Lista(std::string_view seq, const std::vector<Fila>& filas);

// A named list element: each value carries its dato attribute, or none when the dato is empty.
std::string ListaConNombres(std::string_view seq, const std::vector<FilaConNombres>& filas);

// A whole exchange document, UTF-8, whose output block holds `listas`.
std::string Documento(std::string_view listas);

// Writes `xml` into `carpeta` as a file of its own; returns its path.
fs::path Escribir(const fs::path& carpeta, std::string_view xml);

// Writes `xml` into `carpeta` as a file of its own and reads its lists, as the command does.
xmldoc::Lists Cargar(const fs::path& carpeta, std::string_view xml);

using Paso = void (*)(const xmldoc::Lists&, tables::Staging&, Resumen&);

// Runs `pasos` in order on one staging of `carpeta` and commits it.
Resumen Ejecutar(const xmldoc::Lists& documento, const fs::path& carpeta,
                 const std::vector<Paso>& pasos);

// Every record of `tabla` in `carpeta`, in table order, as the texts of `campos` (converted to
// UTF-8 so that tests can write accents).
std::vector<Fila> Registros(const fs::path& carpeta, const tables::TableDef& tabla,
                            const std::vector<tables::FieldDef>& campos);

// The same with every field of `tabla`, in file order.
std::vector<Fila> Registros(const fs::path& carpeta, const tables::TableDef& tabla);

}  // namespace puentia::inbound::prueba
