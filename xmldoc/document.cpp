#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "base/base.h"
#include "base/env.h"
#include "xmldoc/windows1252.h"
#include "xmldoc/xml_errors.h"
#include "xmldoc/xmldoc.h"

namespace puentia::xmldoc {
namespace {

namespace fs = std::filesystem;

// What went wrong while parsing: the first error, and whether the DOCTYPE declared entities.
struct LoadState {
  FirstError first;
  bool declares_entities = false;
  int entity_line = 0;
  int entity_column = 0;
};

LoadState& StateOf(void* parser_context) {
  return *static_cast<LoadState*>(static_cast<xmlParserCtxtPtr>(parser_context)->_private);
}

void OnParserError(void* parser_context, ReportedError error) {
  StateOf(parser_context).first.Keep(error);
}

// Entity declarations are refused outright: even with substitution off, the text of an element
// that references a large internal entity many times would be built in full when read, so a
// small file could claim gigabytes. Stopping at the declaration keeps every such file cheap.
void RefuseEntities(void* parser_context) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(parser_context);
  LoadState& state = StateOf(parser_context);
  if (!state.declares_entities) {
    state.declares_entities = true;
    state.entity_line = xmlSAX2GetLineNumber(ctxt);
    state.entity_column = xmlSAX2GetColumnNumber(ctxt);
  }
  xmlStopParser(ctxt);
}

void OnEntityDecl(void* parser_context, const xmlChar*, int, const xmlChar*, const xmlChar*,
                  xmlChar*) {
  RefuseEntities(parser_context);
}

void OnUnparsedEntityDecl(void* parser_context, const xmlChar*, const xmlChar*, const xmlChar*,
                          const xmlChar*) {
  RefuseEntities(parser_context);
}

std::string ReadBytes(const fs::path& file, Env& env) {
  const std::string where = "No se pudo abrir el documento " + PathText(file);
  std::unique_ptr<File> in;
  if (Status s = env.Open(file, OpenMode::kRead, in); !s.ok()) throw ErrorFrom(where, s);
  // Loading takes about a dozen times the document's size in memory; a document past the limit
  // is no school's exchange document and is refused before anything is read. The limit is also
  // kept while reading, for a file that grows meanwhile.
  std::string bytes;
  const Status s = in->ReadAll(kMaxDocumentBytes, bytes);
  if (s.cause() == Cause::kTooLarge) {
    std::uint64_t size = 0;
    in->Size(size);
    constexpr std::uint64_t kMiB = 1 << 20;
    size = std::max<std::uint64_t>(size, kMaxDocumentBytes + 1);
    throw Error(ErrorKind::DemasiadoGrande,
                "No se pudo leer el documento " + PathText(file) + ": ocupa " +
                    std::to_string((size + kMiB - 1) / kMiB) + " MB, más de los " +
                    std::to_string(kMaxDocumentBytes / kMiB) + " MB que se admiten");
  }
  if (!s.ok()) throw ErrorFrom("No se pudo leer el documento " + PathText(file), s);
  return bytes;
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding named in the XML declaration of an 8-bit document, if it names one.
std::optional<std::string> DeclaredEncoding(std::string_view bytes) {
  if (bytes.size() < 6 || !bytes.starts_with("<?xml") || !IsXmlSpace(bytes[5])) {
    return std::nullopt;
  }
  const std::size_t end = bytes.find("?>");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = bytes.substr(5, end - 5);
  std::size_t pos = declaration.find("encoding");
  if (pos == std::string_view::npos) return std::nullopt;
  pos += 8;
  while (pos < declaration.size() && IsXmlSpace(declaration[pos])) ++pos;
  if (pos >= declaration.size() || declaration[pos] != '=') return std::nullopt;
  ++pos;
  while (pos < declaration.size() && IsXmlSpace(declaration[pos])) ++pos;
  if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) {
    return std::nullopt;
  }
  const char quote = declaration[pos++];
  const std::size_t close = declaration.find(quote, pos);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(declaration.substr(pos, close - pos));
}

bool NamesWindows1252(std::string_view encoding) {
  return EqualsIgnoreCase1252(encoding, "windows-1252") || EqualsIgnoreCase1252(encoding, "cp1252");
}

bool StartsWithBom(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
         bytes.starts_with("\xFE\xFF");
}

// How the bytes are handed to the parser. windows-1252 is decoded here rather than by iconv,
// which refuses the five bytes the page leaves undefined; Windows reads them as C1 controls.
struct Decoding {
  std::string own_utf8;                 // the document decoded by us, when `decoded`
  bool decoded = false;                 // parse own_utf8 with the declaration ignored
  std::optional<std::string> declared;  // the declared encoding to keep for saving
};

Decoding PlanDecoding(std::string_view bytes) {
  Decoding plan;
  // A BOM, or the zero bytes of UTF-16/UCS-4, leave the detection to the parser.
  if (StartsWithBom(bytes) || bytes.find('\0') != std::string_view::npos) return plan;
  const auto declared = DeclaredEncoding(bytes);
  // The administration system is Spanish: an undeclared document that is not UTF-8 comes from a
  // Windows machine and is windows-1252.
  if ((declared && NamesWindows1252(*declared)) || (!declared && !IsValidUtf8(bytes))) {
    plan.own_utf8 = Utf8FromCp1252(bytes);
    plan.decoded = true;
    plan.declared = declared;
  }
  return plan;
}

}  // namespace

Document Document::Load(const fs::path& file, Env& env) {
  const std::string bytes = ReadBytes(file, env);
  if (TrimControls(bytes).empty()) {
    throw Error(ErrorKind::DocumentoMalo,
                "No se pudo leer el documento " + PathText(file) + ": está vacío");
  }
  xmlInitParser();
  EnsureWindows1252();
  const Decoding plan = PlanDecoding(bytes);
  const std::string_view input = plan.decoded ? std::string_view(plan.own_utf8) : bytes;
  // windows-1252 decoded to UTF-8 takes at most three bytes per byte: still far below INT_MAX.
  static_assert(3 * kMaxDocumentBytes < static_cast<std::size_t>(INT_MAX));

  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(),
                                                                    &xmlFreeParserCtxt);
  if (!ctxt) {
    throw Error(ErrorKind::Sistema, "No hay memoria para leer el documento " + PathText(file));
  }
  LoadState state;
  ctxt->_private = &state;
  ctxt->sax->serror = &OnParserError;
  ctxt->sax->entityDecl = &OnEntityDecl;
  ctxt->sax->unparsedEntityDecl = &OnUnparsedEntityDecl;
  // No network, no DTD loading, no entity substitution, no recovery: the safe defaults.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  if (plan.decoded) options |= XML_PARSE_IGNORE_ENC;

  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(nullptr, &xmlFreeDoc);
  {
    const CatchUnboundErrors unbound(state.first);
    doc.reset(xmlCtxtReadMemory(ctxt.get(), input.data(), static_cast<int>(input.size()), nullptr,
                                nullptr, options));
  }
  const std::string where = "No se pudo leer el documento " + PathText(file);
  if (state.declares_entities) {
    throw Error(ErrorKind::DocumentoMalo, where + " (línea " + std::to_string(state.entity_line) + ", columna " +
                std::to_string(state.entity_column) +
                "): declara entidades en su DOCTYPE, que no se admiten");
  }
  if (!doc) {
    throw Error(ErrorKind::DocumentoMalo, where + state.first.Describe());
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) {
    throw Error(ErrorKind::DocumentoMalo, where + ": no tiene elemento raíz");
  }
  if (plan.declared) {
    if (doc->encoding != nullptr) xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(plan.declared->c_str()));
  }
  return Document(doc.release(), file);
}

Document::Document(_xmlDoc* doc, fs::path file) : doc_(doc), file_(std::move(file)) {}

Document::Document(Document&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)), file_(std::move(other.file_)) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    if (doc_ != nullptr) xmlFreeDoc(doc_);
    doc_ = std::exchange(other.doc_, nullptr);
    file_ = std::move(other.file_);
  }
  return *this;
}

Document::~Document() {
  if (doc_ != nullptr) xmlFreeDoc(doc_);
}

Element Document::Root() const {
  xmlNodePtr root = doc_ != nullptr ? xmlDocGetRootElement(doc_) : nullptr;
  if (root == nullptr) {
    throw Error(ErrorKind::DocumentoMalo, "El documento " + PathText(file_) + " no tiene elemento raíz");
  }
  return Element(root);
}

namespace {

// A temporary file beside the target, removed again unless it was put into place.
class TemporaryFile {
 public:
  TemporaryFile(Env& env, const fs::path& target, const std::string& where) : env_(env) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      fs::path name(".");
      name += target.filename();
      name += ".tmp" + std::to_string(counter++) + "-" + std::to_string(random() % 1000000);
      path_ = folder / name;
      const Status s = env_.Open(path_, OpenMode::kCreateNew, file_);
      if (s.ok()) break;
      if (s.cause() != Cause::kExists || attempt == 100) throw ErrorFrom(where, s);
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (file_) file_->Close();
    if (!committed_) env_.Remove(path_);
  }

  void Write(std::string_view data, const std::string& where) {
    if (Status s = file_->WriteAll({data}); !s.ok()) throw ErrorFrom(where, s);
  }

  // Makes the content durable, then puts it in place of `target` in one step.
  void Commit(const fs::path& target, const std::string& where) {
    if (Status s = file_->Flush(); !s.ok()) throw ErrorFrom(where, s);
    const Status closed = file_->Close();
    file_.reset();
    if (!closed.ok()) throw ErrorFrom(where, closed);
    if (Status s = env_.Replace(path_, target); !s.ok()) throw ErrorFrom(where, s);
    committed_ = true;
    // The replacement itself lasts once the folder is on disk; failing here loses nothing written.
    env_.FlushFolder(target.has_parent_path() ? target.parent_path() : fs::path("."));
  }

 private:
  Env& env_;
  fs::path path_;
  std::unique_ptr<File> file_;
  bool committed_ = false;
};

}  // namespace

void Document::Save(const fs::path& file, Env& env) const {
  const std::string where = "No se pudo guardar el documento en " + PathText(file);
  if (doc_ == nullptr) throw Error(ErrorKind::Incoherente, where + ": no hay documento cargado");
  EnsureWindows1252();
  const char* encoding =
      doc_->encoding != nullptr ? reinterpret_cast<const char*>(doc_->encoding) : "UTF-8";
  xmlChar* text = nullptr;
  int size = 0;
  FirstError first;
  {
    const CatchUnboundErrors unbound(first);
    xmlDocDumpMemoryEnc(doc_, &text, &size, encoding);
  }
  const std::unique_ptr<xmlChar, void (*)(void*)> owned(text, [](void* p) { xmlFree(p); });
  if (text == nullptr || size < 0) {
    throw Error(ErrorKind::DatoIlegible,
                where + ": no se puede escribir en la codificación \"" + encoding + "\"" +
                (first.Seen() ? " (" + first.Message() + ")" : ""));
  }
  TemporaryFile temporary(env, file, where);
  temporary.Write(std::string_view(reinterpret_cast<const char*>(text), size), where);
  temporary.Commit(file, where);
}

}  // namespace puentia::xmldoc
