// The exchange document: loading it safely, reading its lists, rebuilding its output block and
// saving the result. A layer of our own over libxml2; no libxml2 type shows here.
//
// Texts handed in and out are windows-1252 (see base/base.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "base/env.h"

struct _xmlDoc;
struct _xmlNode;

namespace puentia::xmldoc {

class Element;

// The largest document Load reads: a school's exchange document is a few hundred kilobytes, and
// a loaded document takes twelve to twenty times its size in memory, by the shape of its markup.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{50} << 20;

// A loaded exchange document. Moving only.
class Document {
 public:
  // Loads a local file without network access, DTD loading or entity substitution. Accepts UTF-8
  // (with or without BOM), UTF-16 with BOM and any declared encoding libxml2 knows (ISO-8859-1,
  // windows-1252); a file without declaration that is not valid UTF-8 is read as windows-1252.
  // Throws puentia::Error naming the file, line, column and cause when the file does not load,
  // and refuses a document whose DOCTYPE declares entities.
  // The file is read through `env`.
  static Document Load(const std::filesystem::path& file, Env& env = Env::Default());

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  const std::filesystem::path& File() const { return file_; }

  // The document element; throws when the document has none.
  Element Root() const;

  // Saves the document to `file` in the encoding it declares (UTF-8 when none); a character that
  // encoding cannot hold becomes a character reference. Writes a temporary file in the same
  // folder and renames it into place: a failed save leaves no half file and no damaged old one.
  void Save(const std::filesystem::path& file, Env& env = Env::Default()) const;

  // Hands the children of a block to the file as they are made; see SaveStreaming.
  class Stream {
   public:
    // Writes every child the block has now, in order, and frees them: the block is empty again.
    // Throws puentia::Error when the file cannot be written.
    void Flush();

   private:
    friend class Document;
    struct Impl;
    explicit Stream(Impl& impl) : impl_(impl) {}
    Impl& impl_;
  };

  // Saves the document as Save does, byte for byte, while `fill` makes the children of `block`,
  // an element of this document (one that has children already is simply made whole first): `fill` appends them and calls Stream::Flush whenever the
  // ones made so far may go, so that a big block never has to be held whole. Whatever `fill`
  // leaves in the block is written at its end. On any failure (of `fill` too) nothing is saved,
  // as with Save, and the block may have lost the children written so far.
  void SaveStreaming(const std::filesystem::path& file, Element block,
                     const std::function<void(Stream&)>& fill, Env& env = Env::Default()) const;

 private:
  friend class ListReader;  // selects its rows on the libxml2 tree
  Document(_xmlDoc* doc, std::filesystem::path file);
  _xmlDoc* doc_ = nullptr;
  std::filesystem::path file_;
};

// A non-owning handle on an element of a Document; empty when no element was found. Every
// operation on an empty handle throws puentia::Error.
class Element {
 public:
  Element() = default;
  explicit Element(_xmlNode* node) : node_(node) {}
  explicit operator bool() const { return node_ != nullptr; }

  // The element's name as written in the document, without any namespace prefix (UTF-8).
  std::string Name() const;
  // The URI of the element's namespace, or the empty text when it has none.
  std::string Namespace() const;

  // The first child element with exactly this name, or an empty handle.
  Element FirstChild(std::string_view name) const;

  // Unlinks this element (and all below it) from the tree and frees it; the handle empties.
  void Remove();

  // Creates an element named `name` and appends it as the last child; returns it.
  Element Append(std::string_view name);

  // Sets an attribute / replaces the element's content with a text. The text is stored as text,
  // never parsed as markup; a control character XML cannot hold (below 32 but tab, line feed and
  // carriage return) becomes "?".
  void SetAttribute(std::string_view name, std::string_view value);
  void SetText(std::string_view text);

 private:
  friend class Document;  // streams a block's children
  _xmlNode* node_ = nullptr;
};

// Reads one list of the document by its selection string. Holds the reading state under the
// names the exchange format gives it: the selected rows, the current row, its value elements and
// the current value element.
class ListReader {
 public:
  // Selects the rows (an XPath location path such as
  // /SERVICIO/SALIDAS/listasal[@seq="MATERIAS"]/listasal), in document order. The document must
  // outlive the reader. Throws when the selection is not a valid location path.
  ListReader(const Document& document, std::string_view selection);
  ListReader(const ListReader&) = delete;
  ListReader& operator=(const ListReader&) = delete;
  ~ListReader();

  std::size_t RowCount() const;

  // Makes row `index` (from 0) current and takes its value elements: its direct "salida" children.
  // Throws when the list has no such row.
  void SelectRow(std::size_t index);
  std::size_t ValueCount() const;

  // Text of value element `position` of the current row: all text and CDATA below it, code units
  // below 33 trimmed at both ends, converted to windows-1252 ("?" for characters it lacks).
  // A position the row lacks reads as the empty text.
  std::string Value(std::size_t position);

  // The "dato" attribute of value element `position` (the element's own attribute, untrimmed,
  // windows-1252), or nothing when the element has none.
  std::optional<std::string> ValueName(std::size_t position);

  // A text read with characters windows-1252 lacks, given with the closest letters it has.
  struct Sustitucion {
    std::size_t fila = 0;  // from 1
    std::string original;  // as the document writes it (UTF-8)
    std::string leido;     // as given (windows-1252)
  };
  // The texts read so far whose letters were replaced, each once per row, in the order read.
  const std::vector<Sustitucion>& Sustituciones() const { return sustituciones_; }

 private:
  struct XPathResult;
  std::unique_ptr<XPathResult> ListaFilas;
  _xmlNode* NodoFila = nullptr;
  std::vector<_xmlNode*> ListaValores;
  _xmlNode* NodoValor = nullptr;
  std::size_t fila_ = 0;  // the current row, from 1
  std::vector<Sustitucion> sustituciones_;
  void Anotar(std::string original, const std::string& leido);
};

}  // namespace puentia::xmldoc
