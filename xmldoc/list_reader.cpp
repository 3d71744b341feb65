#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/base.h"
#include "xmldoc/xml_errors.h"
#include "xmldoc/xml_names.h"
#include "xmldoc/xmldoc.h"

namespace puentia::xmldoc {
namespace {

void KeepXPathError(void* sink, ReportedError error) {
  static_cast<FirstError*>(sink)->Keep(error);
}

// The node's text (all text and CDATA below it), as libxml2 gives it in UTF-8. libxml2 answers
// an empty text for an empty node: no answer at all means it ran out of memory.
std::string ContentOf(xmlNodePtr node) {
  const std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(node),
                                                          [](void* p) { xmlFree(p); });
  if (!content) {
    throw Error(ErrorKind::Sistema, "No se pudo leer un valor del documento: " + NoMemoryText());
  }
  return std::string(reinterpret_cast<const char*>(content.get()));
}

// The text below a value element when it lies in the tree as one piece: no child at all, or one
// text or CDATA child. That is every value an exchange document writes, and it is read where it
// lies; anything else (comments, several pieces, entity references) is gathered by ContentOf.
std::optional<std::string_view> TextInPlace(xmlNodePtr node) {
  const xmlNode* child = node->children;
  if (child == nullptr) return std::string_view();
  if (child->next != nullptr ||
      (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)) {
    return std::nullopt;
  }
  if (child->content == nullptr) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(child->content));
}

}  // namespace

struct ListReader::XPathResult {
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> object{nullptr,
                                                                        &xmlXPathFreeObject};
  std::size_t Count() const {
    return object && object->nodesetval ? static_cast<std::size_t>(object->nodesetval->nodeNr) : 0;
  }
};

ListReader::ListReader(const Document& document, std::string_view selection)
    : ListaFilas(std::make_unique<XPathResult>()) {
  const std::string where = "No se pudo seleccionar la lista " + Quoted(selection) +
                            " del documento " + PathText(document.File());
  if (document.doc_ == nullptr)
    throw Error(ErrorKind::Incoherente, where + ": no hay documento cargado");
  const std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
      xmlXPathNewContext(document.doc_), &xmlXPathFreeContext);
  if (!context) throw Error(ErrorKind::Sistema, where + ": " + NoMemoryText());
  FirstError first;
  context->error = &KeepXPathError;
  context->userData = &first;
  const std::string expression = Utf8FromCp1252(selection);
  ListaFilas->object.reset(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context.get()));
  // A selection that ran out of memory while it gathered rows may hand back only some of them.
  // A selection that fails without a word is one libxml2 had no memory to evaluate.
  if (first.OutOfMemory() || (!ListaFilas->object && !first.Seen())) {
    throw Error(ErrorKind::Sistema, where + ": " + NoMemoryText());
  }
  if (!ListaFilas->object || ListaFilas->object->type != XPATH_NODESET) {
    throw Error(ErrorKind::Incoherente,
                where + (first.Seen() ? ": " + first.Message() : ": no selecciona elementos"));
  }
}

ListReader::~ListReader() = default;

std::size_t ListReader::RowCount() const {
  return ListaFilas->Count();
}

void ListReader::SelectRow(std::size_t index) {
  if (index >= RowCount()) {
    throw Error(ErrorKind::Incoherente, "La fila " + std::to_string(index) +
                                            " no existe en la lista, que tiene " +
                                            std::to_string(RowCount()));
  }
  NodoFila = ListaFilas->object->nodesetval->nodeTab[index];
  fila_ = index + 1;
  ListaValores.clear();
  NodoValor = nullptr;
  // Only an element row has values (a selection may also match attributes or namespaces, whose
  // structures differ), and only its direct children count: a nested "salida" has no position.
  if (NodoFila->type != XML_ELEMENT_NODE) return;
  for (xmlNodePtr child = NodoFila->children; child != nullptr; child = child->next) {
    if (IsElementNamed(child, "salida")) ListaValores.push_back(child);
  }
}

std::size_t ListReader::ValueCount() const {
  return ListaValores.size();
}

std::string ListReader::Value(std::size_t position) {
  if (position >= ListaValores.size()) return std::string();
  NodoValor = ListaValores[position];
  // Code units below 33 are all ASCII, so trimming the UTF-8 bytes trims the same characters.
  std::size_t replaced = 0;
  std::string contenido;
  std::optional<std::string_view> texto = TextInPlace(NodoValor);
  if (!texto) texto = contenido = ContentOf(NodoValor);
  const std::string_view original = TrimControls(*texto);
  std::string text = Cp1252FromUtf8(original, replaced);
  if (replaced > 0) Anotar(std::string(original), text);
  return text;
}

std::optional<std::string> ListReader::ValueName(std::size_t position) {
  if (position >= ListaValores.size()) return std::nullopt;
  NodoValor = ListaValores[position];
  // The element's own attributes only: xmlGetProp would also answer with a default from the DTD.
  for (xmlAttrPtr attribute = NodoValor->properties; attribute != nullptr;
       attribute = attribute->next) {
    if (HasPlainName(attribute->name, attribute->ns, "dato")) {
      std::size_t replaced = 0;
      std::string original = ContentOf(reinterpret_cast<xmlNodePtr>(attribute));
      std::string name = Cp1252FromUtf8(original, replaced);
      if (replaced > 0) Anotar(std::move(original), name);
      return name;
    }
  }
  return std::nullopt;
}

void ListReader::Anotar(std::string original, const std::string& leido) {
  // A step may read one value twice: it is one text of the document.
  for (auto it = sustituciones_.rbegin(); it != sustituciones_.rend() && it->fila == fila_; ++it) {
    if (it->original == original) return;
  }
  sustituciones_.push_back({fila_, std::move(original), leido});
}

}  // namespace puentia::xmldoc
