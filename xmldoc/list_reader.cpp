/*
 * Gives row-by-row, positional access to one list held in Lists, converting each value and name
 * from UTF-8 to windows-1252 as it is read. A reader either borrows a list from a Lists the caller
 * keeps alive, or reads its one selection from a Document into Lists it owns. SelectRow must come
 * before Value or ValueName, because it narrows ListaValores to that row's values. Reads whose
 * conversion replaced characters are recorded in sustituciones_.
 */
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/base.h"
#include "xmldoc/xmldoc.h"

namespace puentia::xmldoc {

ListReader::ListReader(const Lists& lists, std::string_view selection) {
  for (const Lists::List& list : lists.lists_) {
    if (list.selection == selection) {
      ListaFilas = &list;
      return;
    }
  }
  throw Error(ErrorKind::Incoherente, "La lista " + Quoted(selection) +
                                          " no se leyó del documento " + PathText(lists.File()));
}

// ListaFilas's initializer dereferences propias_, so propias_ must be declared before it; with a
// single selection, front() is the only list.
ListReader::ListReader(const Document& document, std::string_view selection)
    : propias_(std::make_unique<Lists>(Lists::Of(document, std::span(&selection, 1)))),
      ListaFilas(&propias_->lists_.front()) {}

ListReader::~ListReader() = default;

std::size_t ListReader::RowCount() const {
  return ListaFilas->rows.size();
}

// Each row holds the offset of its first value, so a row ends where the next row starts, or at the
// end of values for the last row. With rows {0, 4, 5} and 7 values, row 1 has one value and row 2
// has two.
void ListReader::SelectRow(std::size_t index) {
  if (index >= RowCount()) {
    throw Error(ErrorKind::Incoherente, "La fila " + std::to_string(index) +
                                            " no existe en la lista, que tiene " +
                                            std::to_string(RowCount()));
  }
  NodoFila = index;
  const std::size_t first = ListaFilas->rows[index];
  const std::size_t end =
      index + 1 < RowCount() ? ListaFilas->rows[index + 1] : ListaFilas->values.size();
  ListaValores = std::span(ListaFilas->values).subspan(first, end - first);
  NodoValor = nullptr;
}

std::string_view ListReader::Texto(std::uint32_t at, std::uint32_t size) const {
  return std::string_view(ListaFilas->text).substr(at, size);
}

std::string ListReader::Value(std::size_t position) {
  if (position >= ListaValores.size()) return std::string();
  NodoValor = &ListaValores[position];
  const std::string_view original = Texto(NodoValor->text_at, NodoValor->text_size);
  std::size_t replaced = 0;
  std::string text = Cp1252FromUtf8(original, replaced);
  if (replaced > 0) Anotar(std::string(original), text);
  return text;
}

std::optional<std::string> ListReader::ValueName(std::size_t position) {
  if (position >= ListaValores.size()) return std::nullopt;
  NodoValor = &ListaValores[position];
  if (NodoValor->name_at == Lists::kNoName) return std::nullopt;
  const std::string_view original = Texto(NodoValor->name_at, NodoValor->name_size);
  std::size_t replaced = 0;
  std::string name = Cp1252FromUtf8(original, replaced);
  if (replaced > 0) Anotar(std::string(original), name);
  return name;
}

// Only the newest entries whose fila equals Fila() are searched, so a text already recorded for
// this row is not recorded again.
void ListReader::Anotar(std::string original, const std::string& leido) {
  // A step may read one value twice: it is one text of the document.
  for (auto it = sustituciones_.rbegin(); it != sustituciones_.rend() && it->fila == Fila(); ++it) {
    if (it->original == original) return;
  }
  sustituciones_.push_back({Fila(), std::move(original), leido});
}

}  // namespace puentia::xmldoc
