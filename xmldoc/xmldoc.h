// The exchange document: loading it safely, reading its lists, rebuilding its output block and
// saving the result. A layer of our own over libxml2; no libxml2 type shows here.
//
// Texts handed in and out are windows-1252 (see base/base.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "base/env.h"

struct _xmlDoc;
struct _xmlNode;

namespace puentia::xmldoc {

class Element;

// The largest document Load and Lists::Read read: a school's exchange document is a few hundred
// kilobytes, and a loaded document takes twelve to twenty times its size in memory, by the shape
// of its markup (its lists read in one pass, four to nine times).
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{50} << 20;

// A loaded exchange document. Moving only.
class Document {
 public:
  // Loads a local file without network access, DTD loading or entity substitution. Accepts UTF-8
  // (with or without BOM), UTF-16 with BOM and any declared encoding libxml2 knows (ISO-8859-1,
  // windows-1252). A file without declaration is UTF-8 when it holds any UTF-8 sequence of two
  // bytes or more, and a byte that is not UTF-8 in it is refused; one with none is read as
  // windows-1252 (see GuessedWindows1252), refusing the five bytes that page leaves undefined.
  // Throws puentia::Error naming the file, line, column and cause when the file does not load,
  // and refuses a document whose DOCTYPE declares entities.
  // The file is read through `env`.
  static Document Load(const std::filesystem::path& file, Env& env);

  // Loads `file` as Load does, less the document element's first child element named `block`
  // (in no namespace) with all below it: what Load and then removing that element give, without
  // the time and memory of ever building it. With `kept`, the element itself stays, holding only
  // those of its child elements whose attribute `kept->attribute` (in no namespace) has the
  // value `kept->value` (and any whose value is written with a reference), each with all below
  // it. Refuses what Load refuses, but for what only the tree of the part left out would refuse
  // (an xml:id given twice in it).
  struct Kept {
    std::string_view attribute;
    std::string_view value;
  };
  static Document LoadWithout(const std::filesystem::path& file, std::string_view block, Env& env,
                              const std::optional<Kept>& kept = std::nullopt);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  const std::filesystem::path& File() const { return file_; }
  // Whether the document, declaring no encoding and not being UTF-8, was read as windows-1252:
  // a guess the user should know of, since a document in another page would read as other letters.
  bool GuessedWindows1252() const { return guessed_windows_1252_; }

  // The document element; throws when the document has none.
  Element Root() const;

  // Saves the document to `file` in the encoding it declares (UTF-8 when none); a character that
  // encoding cannot hold becomes a character reference. Writes a temporary file in the same
  // folder and renames it into place: a failed save leaves no half file and no damaged old one.
  void Save(const std::filesystem::path& file, Env& env) const;

  // Writes the children of a block as markup, straight to the file; see SaveStreaming. Texts
  // are windows-1252 and are stored as text, never as markup, escaped as Save escapes them; a
  // control character XML cannot hold becomes "?", as in Element::SetText. Names are plain: ASCII
  // letters, digits and "_". Throws puentia::Error for any other name, for misplaced calls and
  // when the file cannot be written.
  class Stream {
   public:
    // Starts an element, a child of the one started last and not ended (of the block when none).
    void Start(std::string_view name);
    // Gives the element started last an attribute; only before its content.
    void Attribute(std::string_view name, std::string_view value);
    // Adds a text to the element started last; an empty text adds nothing.
    void Text(std::string_view text);
    // Ends the element started last; one that got no content is written empty ("<a/>").
    void End();

   private:
    friend class Document;
    struct Impl;
    explicit Stream(Impl& impl) : impl_(impl) {}
    Impl& impl_;
  };

  // Saves the document as Save does, byte for byte, with the children of `block`, an element of
  // this document, written by `fill` as markup: what a tree with those children would give, made
  // without one, so that a big block is never held whole. `fill` must end every element it
  // starts. A block that has children already keeps them, and gets the new ones after them. On
  // any failure (of `fill` too) nothing is saved, as with Save.
  void SaveStreaming(const std::filesystem::path& file, Element block,
                     const std::function<void(Stream&)>& fill, Env& env) const;

 private:
  friend class Lists;  // selects its rows on the libxml2 tree
  Document(_xmlDoc* doc, std::filesystem::path file, bool guessed_windows_1252);
  _xmlDoc* doc_ = nullptr;
  std::filesystem::path file_;
  bool guessed_windows_1252_ = false;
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

// Some lists of an exchange document, each a list of rows with their values (the direct
// "salida" children of the row's element): what the inbound command reads. Moving only.
class Lists {
 public:
  // Reads the lists `selections` select (windows-1252) straight from `file`, in one pass that
  // builds no tree: a fraction of the time and memory Load takes. Accepts and refuses the same
  // documents as Load, with the same messages. Each selection is a path of child steps from the
  // root, such as /SERVICIO/SALIDAS/listasal[@seq="MATERIAS"]/listasal: element names in no
  // namespace, each with at most one condition on an attribute's text. Throws puentia::Error for
  // any other selection, and for more than 64 of them.
  static Lists Read(const std::filesystem::path& file, std::span<const std::string_view> selections,
                    Env& env);

  // The same lists of a loaded document, selected by any XPath location path. Throws when a
  // selection is not one.
  static Lists Of(const Document& document, std::span<const std::string_view> selections);

  Lists(Lists&&) noexcept;
  Lists& operator=(Lists&&) noexcept;
  ~Lists();

  const std::filesystem::path& File() const { return file_; }
  // As Document::GuessedWindows1252, for the document the lists were read from.
  bool GuessedWindows1252() const { return guessed_windows_1252_; }
  // The document element's name, without any prefix, and its namespace URI ("" for none); UTF-8.
  const std::string& RootName() const { return root_name_; }
  const std::string& RootNamespace() const { return root_namespace_; }

 private:
  friend class ListReader;
  friend struct ListsBuilder;
  static constexpr std::uint32_t kNoName = UINT32_MAX;
  struct Value {
    std::uint32_t text_at = 0;  // the text: all text and CDATA below the element, trimmed
    std::uint32_t text_size = 0;
    std::uint32_t name_at = kNoName;  // the "dato" attribute, when the element has one
    std::uint32_t name_size = 0;
  };
  struct List {
    std::string selection;            // as given
    std::vector<std::uint32_t> rows;  // each row's first value
    std::vector<Value> values;        // every row's values, one row after another
    std::string text;                 // the values' texts and names, one after another (UTF-8)
  };
  Lists() = default;
  std::filesystem::path file_;
  bool guessed_windows_1252_ = false;
  std::string root_name_;
  std::string root_namespace_;
  std::vector<List> lists_;
};

// Reads one list by its selection string. Holds the reading state under the names the exchange
// format gives it: the selected rows, the current row, its value elements and the current value
// element.
class ListReader {
 public:
  // Reads the list `selection` of `lists`; throws when `lists` were not read with it.
  ListReader(const Lists& lists, std::string_view selection);
  // Selects the rows of a loaded document (an XPath location path such as
  // /SERVICIO/SALIDAS/listasal[@seq="MATERIAS"]/listasal), in document order. Throws when the
  // selection is not a valid location path.
  ListReader(const Document& document, std::string_view selection);
  ListReader(const ListReader&) = delete;
  ListReader& operator=(const ListReader&) = delete;
  ~ListReader();

  std::size_t RowCount() const;

  // Makes row `index` (from 0) current and takes its value elements: its direct "salida" children.
  // Throws when the list has no such row.
  void SelectRow(std::size_t index);
  std::size_t ValueCount() const { return ListaValores.size(); }
  // The current row, from 1.
  std::size_t Fila() const { return NodoFila + 1; }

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
  std::unique_ptr<Lists> propias_;  // the list read from a loaded document
  const Lists::List* ListaFilas = nullptr;
  std::size_t NodoFila = 0;  // the current row, from 0
  std::span<const Lists::Value> ListaValores;
  const Lists::Value* NodoValor = nullptr;
  std::vector<Sustitucion> sustituciones_;
  std::string_view Texto(std::uint32_t at, std::uint32_t size) const;
  void Anotar(std::string original, const std::string& leido);
};

}  // namespace puentia::xmldoc
