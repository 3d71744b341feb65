#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base.h"
#include "base/env.h"
#include "xmldoc/input.h"
#include "xmldoc/windows1252.h"
#include "xmldoc/xml_errors.h"
#include "xmldoc/xml_names.h"
#include "xmldoc/xmldoc.h"

namespace puentia::xmldoc {
namespace {

namespace fs = std::filesystem;

// Whether `rest`, all that is left of the text, is the start of a UTF-8 character cut short.
bool CutCharacter(std::string_view rest) {
  if (rest.empty()) return false;
  const auto lead = static_cast<unsigned char>(rest.front());
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return rest.size() < length;
}

void OnParserError(void* parser_context, ReportedError error) {
  ParseState& state = StateOf(parser_context);
  state.reported = true;
  // The text around where the parser stopped tells apart reports that share a code.
  const auto* ctxt = static_cast<xmlParserCtxtPtr>(parser_context);
  const xmlParserInput* in = ctxt->input;
  Stop stop;
  if (in != nullptr && in->cur != nullptr && in->base != nullptr && in->end != nullptr &&
      in->base <= in->cur && in->cur <= in->end) {
    constexpr std::ptrdiff_t kAround = 16;
    const auto* cur = reinterpret_cast<const char*>(in->cur);
    const auto* base = reinterpret_cast<const char*>(in->base);
    const auto* end = reinterpret_cast<const char*>(in->end);
    const char* from = cur - std::min(kAround, cur - base);
    stop.before = std::string_view(from, static_cast<std::size_t>(cur - from));
    stop.after = std::string_view(cur, static_cast<std::size_t>(std::min(kAround, end - cur)));
    // A document in an encoding libxml2 converts is converted piece by piece: the end of what
    // has been converted is the end of the text only when nothing is left to convert.
    stop.at_end = (cur == end || CutCharacter(stop.after)) &&
                  (in->buf == nullptr || in->buf->raw == nullptr || xmlBufUse(in->buf->raw) == 0);
  }
  stop.in_dtd = ctxt->inSubset != 0;
  state.first.Keep(error, stop);
}

// Stops the parser with our own cause, made by `cause`, at the place it has reached; the first
// refusal is kept. Called from within libxml2, which no exception may cross: a cause that cannot
// be made for want of memory is that cause.
template <typename Cause>
void Refuse(void* parser_context, Cause&& cause) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(parser_context);
  ParseState& state = StateOf(parser_context);
  if (state.refused.empty()) {
    try {
      state.refused = cause();
      state.refused_line = xmlSAX2GetLineNumber(ctxt);
      state.refused_column = xmlSAX2GetColumnNumber(ctxt);
    } catch (const std::bad_alloc&) {
      state.out_of_memory = true;
    }
  }
  xmlStopParser(ctxt);
}

// Entity declarations are refused outright: even with substitution off, the text of an element
// that references a large internal entity many times would be built in full when read, so a
// small file could claim gigabytes. Stopping at the declaration keeps every such file cheap.
void RefuseEntities(void* parser_context) {
  Refuse(parser_context, [] {
    return std::string(
        "declara entidades en su DOCTYPE, que no se admiten; un documento de intercambio no las "
        "usa: borre el DOCTYPE");
  });
}

void OnEntityDecl(void* parser_context, const xmlChar*, int, const xmlChar*, const xmlChar*,
                  xmlChar*) {
  RefuseEntities(parser_context);
}

void OnUnparsedEntityDecl(void* parser_context, const xmlChar*, const xmlChar*, const xmlChar*,
                          const xmlChar*) {
  RefuseEntities(parser_context);
}

// The longest text node: libxml2's own limit on the text it gathers into one node, kept here for
// every piece of it (libxml2 lets a first piece of any length through) and in both readings, and
// for comments and attribute values.
constexpr std::size_t kMaxText = XML_MAX_TEXT_LENGTH;

// The cause for `what` ("un texto") past kMaxText.
std::string TooLong(std::string_view what) {
  return std::string(what) +
         " mide más de 10 MB, y ninguno de un documento de intercambio llega a tanto; el archivo "
         "está dañado o no es el documento de intercambio";
}

// The deepest nesting read: an exchange document nests five levels. libxml2 keeps a limit of its
// own one level further on; ours is the one its message names.
constexpr std::size_t kMaxDepth = 256;
// The limits every reading keeps, checked before the handlers (the tree's or the one-pass
// reading's) see an event. A text node is what the tree makes of adjacent pieces of one kind:
// text and references to the five predefined entities, or CDATA sections.
void LimitedStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                  int nb_namespaces, const xmlChar** namespaces, int nb_attributes,
                  int nb_defaulted, const xmlChar** attributes) {
  ParseState& state = StateOf(ctx);
  state.text_run = 0;
  if (static_cast<std::size_t>(static_cast<xmlParserCtxtPtr>(ctx)->nameNr) + 1 > kMaxDepth) {
    Refuse(ctx, [] {
      return "anida los elementos a más de " + std::to_string(kMaxDepth) +
             " niveles, y ningún documento de intercambio llega a tanto; compruebe que cada "
             "<etiqueta> tiene su </etiqueta>";
    });
    return;
  }
  if (state.next.startElementNs != nullptr) {
    state.next.startElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                              nb_defaulted, attributes);
  }
}

void LimitedEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  ParseState& state = StateOf(ctx);
  state.text_run = 0;
  if (state.next.endElementNs != nullptr) state.next.endElementNs(ctx, localname, prefix, uri);
}

bool TextWithinLimit(void* ctx, int size, bool cdata) {
  ParseState& state = StateOf(ctx);
  if (state.in_cdata != cdata) state.text_run = 0;
  state.in_cdata = cdata;
  state.text_run += static_cast<std::size_t>(size);
  if (state.text_run <= kMaxText) return true;
  Refuse(ctx, [] { return TooLong("un texto"); });
  return false;
}

void LimitedCharacters(void* ctx, const xmlChar* text, int size) {
  if (!TextWithinLimit(ctx, size, false)) return;
  if (StateOf(ctx).next.characters != nullptr) StateOf(ctx).next.characters(ctx, text, size);
}

void LimitedBlanks(void* ctx, const xmlChar* text, int size) {
  if (!TextWithinLimit(ctx, size, false)) return;
  if (StateOf(ctx).next.ignorableWhitespace != nullptr) {
    StateOf(ctx).next.ignorableWhitespace(ctx, text, size);
  }
}

void LimitedCdata(void* ctx, const xmlChar* text, int size) {
  if (!TextWithinLimit(ctx, size, true)) return;
  if (StateOf(ctx).next.cdataBlock != nullptr) StateOf(ctx).next.cdataBlock(ctx, text, size);
}

void LimitedComment(void* ctx, const xmlChar* text) {
  StateOf(ctx).text_run = 0;
  if (StateOf(ctx).next.comment != nullptr) StateOf(ctx).next.comment(ctx, text);
}

void LimitedInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  StateOf(ctx).text_run = 0;
  if (StateOf(ctx).next.processingInstruction != nullptr) {
    StateOf(ctx).next.processingInstruction(ctx, target, data);
  }
}

void LimitedReference(void* ctx, const xmlChar* name) {
  StateOf(ctx).text_run = 0;
  if (StateOf(ctx).next.reference != nullptr) StateOf(ctx).next.reference(ctx, name);
}

// Puts the limits in front of the handlers `sax` has.
void KeepLimits(xmlSAXHandler& sax, ParseState& state) {
  state.next = sax;
  sax.startElementNs = &LimitedStart;
  sax.endElementNs = &LimitedEnd;
  sax.characters = &LimitedCharacters;
  sax.ignorableWhitespace = &LimitedBlanks;
  sax.cdataBlock = &LimitedCdata;
  sax.comment = &LimitedComment;
  sax.processingInstruction = &LimitedInstruction;
  sax.reference = &LimitedReference;
}

std::string ReadBytes(const fs::path& file, Env& env) {
  const std::string where = "No se pudo abrir el documento " + PathText(file);
  std::unique_ptr<File> in;
  if (Status s = env.Open(file, OpenMode::kRead, in); !s.ok()) throw ErrorFrom(where, s);
  // Loading takes several times the document's size in memory; a document past the limit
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

bool NamesOneOf(std::string_view encoding, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (EqualsIgnoreCase1252(encoding, name)) return true;
  }
  return false;
}

bool NamesUtf8(std::string_view encoding) {
  return NamesOneOf(encoding, {"UTF-8", "UTF8"});
}

bool NamesUtf16(std::string_view encoding) {
  return NamesOneOf(encoding, {"UTF-16", "UTF16", "UTF-16LE", "UTF-16BE"});
}

// The encodings read the same with or without iconv, on every platform.
bool Supported(std::string_view encoding) {
  return NamesUtf8(encoding) || NamesUtf16(encoding) || NamesWindows1252(encoding) ||
         NamesOneOf(encoding, {"ISO-8859-1", "ISO_8859-1", "ISO8859-1", "LATIN1", "ISO-LATIN-1",
                               "US-ASCII", "ASCII", "ISO-8859-15", "ISO_8859-15", "LATIN-9"});
}

// Where byte `at` stands, as " (línea L, columna C)". Columns count bytes, or characters in a
// text that is UTF-8 up to `at` (`utf8`), as an editor shows them.
std::string Position(std::string_view text, std::size_t at, bool utf8 = false) {
  const std::string_view before = text.substr(0, at);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::string_view on_line =
      line_start == std::string_view::npos ? before : before.substr(line_start + 1);
  std::size_t column = 1 + on_line.size();
  if (utf8) {
    // Each character has one byte that is no continuation byte (10xxxxxx).
    column -= static_cast<std::size_t>(std::count_if(on_line.begin(), on_line.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    }));
  }
  return " (línea " + std::to_string(line) + ", columna " + std::to_string(column) + ")";
}

std::string HexByte(unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

// The five bytes windows-1252 leaves undefined.
constexpr std::string_view kUndefinedIn1252 = "\x81\x8D\x8F\x90\x9D";

enum class Wide { kNone, kUtf16Le, kUtf16Be, kUtf32 };

// Whether the bytes are in a 16- or 32-bit encoding, from the mark or, without one, from the
// zero bytes around the first "<"; `mark` is the mark's length.
Wide WideEncoding(std::string_view bytes, std::size_t& mark) {
  mark = 0;
  using namespace std::string_view_literals;
  if (bytes.starts_with("\x00\x00\xFE\xFF"sv) || bytes.starts_with("\xFF\xFE\x00\x00"sv) ||
      bytes.starts_with("<\0\0\0"sv) || bytes.starts_with("\0\0\0<"sv)) {
    return Wide::kUtf32;
  }
  if (bytes.starts_with("\xFF\xFE")) {
    mark = 2;
    return Wide::kUtf16Le;
  }
  if (bytes.starts_with("\xFE\xFF")) {
    mark = 2;
    return Wide::kUtf16Be;
  }
  if (bytes.starts_with("<\0"sv)) return Wide::kUtf16Le;
  if (bytes.starts_with("\0<"sv)) return Wide::kUtf16Be;
  return Wide::kNone;
}

// Decides how the bytes read into `plan` are handed to the parser. windows-1252 is decoded here
// rather than by iconv, which refuses the five bytes the page leaves undefined (Windows reads them
// as C1 controls), and UTF-16 too, so that every document reaches the parser, and the checks
// before it, as 8-bit text.
void PlanDecoding(Input& plan) {
  const std::string_view bytes = plan.bytes;
  const std::string& where = plan.where;
  const auto refuse = [&where](const std::string& why) {
    return Error(ErrorKind::DocumentoMalo, where + why);
  };
  const auto check_declared = [&](const std::optional<std::string>& declared) {
    if (declared && !Supported(*declared)) {
      throw refuse(": declara la codificación " + NameText(*declared) +
                   ", que no se admite (se admiten UTF-8, UTF-16, ISO-8859-1, ISO-8859-15 y "
                   "windows-1252)");
    }
  };
  std::size_t mark = 0;
  switch (WideEncoding(bytes, mark)) {
    case Wide::kUtf32:
      throw refuse(": está en UTF-32, que no se admite; guárdelo en UTF-8");
    case Wide::kUtf16Le:
    case Wide::kUtf16Be: {
      auto text = Utf8FromUtf16(bytes.substr(mark), WideEncoding(bytes, mark) == Wide::kUtf16Be);
      if (!text) throw refuse(": empieza como UTF-16 pero no es UTF-16 válido");
      // NUL is no XML character in any encoding; the parser would take it for the text's end.
      if (const std::size_t nul = text->find('\0'); nul != std::string::npos) {
        throw refuse(Position(*text, nul) +
                     ": contiene un carácter nulo; el archivo está dañado o no es un documento de "
                     "texto");
      }
      plan.own_utf8 = std::move(*text);
      plan.decoded = true;
      plan.declared = DeclaredEncoding(plan.own_utf8);
      check_declared(plan.declared);
      // A document that says it is UTF-16 is saved as UTF-16 again; the mark decides over any
      // other declaration.
      if (plan.declared && NamesUtf16(*plan.declared)) plan.declared = "UTF-16";
      return;
    }
    case Wide::kNone:
      break;
  }
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    throw refuse(Position(bytes, nul) +
                 ": contiene un byte nulo; el archivo está dañado o no es un documento de texto");
  }
  const bool bom = bytes.starts_with("\xEF\xBB\xBF");
  const std::string_view body = bom ? bytes.substr(3) : bytes;
  const auto declared = DeclaredEncoding(body);
  check_declared(declared);
  if (bom) {
    // An editor's "save as UTF-8" of an old document keeps its old declaration: the mark, which
    // the editor wrote, says what the bytes are.
    if (declared && !NamesUtf8(*declared)) {
      plan.own_utf8 = std::string(body);
      plan.decoded = true;
      plan.declared = declared;
    }
    return;
  }
  if (!declared) {
    const Utf8Evidence utf8 = ScanUtf8(bytes);
    if (utf8.first_invalid == std::string_view::npos) return;
    // Letters written as UTF-8 sequences say how the document was saved: a byte that breaks one
    // is a slip in a UTF-8 document, and reading the whole as windows-1252 would garble every
    // accented name in it.
    if (utf8.multibyte) {
      const auto stray = static_cast<unsigned char>(bytes[utf8.first_invalid]);
      throw refuse(Position(bytes, utf8.first_invalid, /*utf8=*/true) +
                   ": no declara su codificación y está escrito en UTF-8, pero el byte " +
                   HexByte(stray) +
                   " no es UTF-8; corrija ese carácter y guarde el documento en UTF-8, o, si "
                   "está escrito en otra codificación, declárela en la primera línea: <?xml "
                   "version=\"1.0\" encoding=\"windows-1252\"?>");
    }
    // No trace of UTF-8: the administration system is Spanish, and a document saved as "ANSI"
    // on a Windows machine is windows-1252. A byte that page leaves undefined says the guess is
    // wrong; read, it would reach the tables as a character no program shows.
    if (const std::size_t undefined = bytes.find_first_of(kUndefinedIn1252);
        undefined != std::string_view::npos) {
      throw refuse(Position(bytes, undefined) +
                   ": no declara su codificación y no está en UTF-8 ni en windows-1252 (la de "
                   "Windows en español), donde el byte " +
                   HexByte(static_cast<unsigned char>(bytes[undefined])) +
                   " no es ningún carácter; guárdelo en UTF-8, o declare en la primera línea la "
                   "codificación en que está escrito: <?xml version=\"1.0\" encoding=\"…\"?>");
    }
    plan.guessed_windows_1252 = true;
  }
  if (plan.guessed_windows_1252 || NamesWindows1252(*declared)) {
    plan.own_utf8 = Utf8FromCp1252(bytes);
    plan.decoded = true;
    plan.declared = declared;
  }
}

// The most attributes one element may have. An exchange document's elements have one or two;
// libxml2 checks each new attribute against all the earlier ones of its element, so tens of
// thousands of them would keep it busy for minutes.
constexpr std::size_t kMaxAttributes = 256;

// Refuses, before the parser sees them, an element with more than kMaxAttributes attributes and
// a comment, CDATA section or attribute value past kMaxText: libxml2 refuses the last three with
// reports of a missing end, which would send the user looking for a mistake that is not there.
// Reads 8-bit text: the markup, the quotes and "=" are ASCII in every encoding that reaches here.
void RefuseOutsizedMarkup(std::string_view text, const std::string& where) {
  std::size_t at = 0;
  const auto too_long = [&](std::size_t start, std::string_view what) {
    return Error(ErrorKind::DocumentoMalo, where + Position(text, start) + ": " + TooLong(what));
  };
  // Skips past `end`; refuses what lies before it when longer than kMaxText.
  const auto skip_past = [&](std::size_t open, std::string_view end, std::string_view what) {
    const std::size_t start = at;
    const std::size_t found = text.find(end, at + open);
    at = found == std::string_view::npos ? text.size() : found + end.size();
    const std::size_t inside = (found == std::string_view::npos ? text.size() : found) - start;
    if (!what.empty() && inside > open + kMaxText) throw too_long(start, what);
  };
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      skip_past(4, "-->", "un comentario");
    } else if (rest.starts_with("<![CDATA[")) {
      skip_past(9, "]]>", "un texto");
    } else if (rest.starts_with("<?")) {
      skip_past(2, "?>", {});
    } else if (rest.starts_with("</")) {
      skip_past(2, ">",
                {});  // an end tag has no attributes; one with anything but its name is refused
    } else {
      // A start tag, or a DOCTYPE with its internal subset between brackets: each ends at the
      // first ">" outside quotes (and, for the DOCTYPE, outside brackets).
      const bool element = !rest.starts_with("<!");
      const std::size_t start = at;
      std::size_t attributes = 0;
      std::size_t value_start = 0;
      int depth = 0;
      char quote = 0;
      for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
          if (c != quote) continue;
          quote = 0;
          if (element && at - value_start > kMaxText) {
            throw too_long(value_start, "un valor de atributo");
          }
        } else if (c == '"' || c == '\'') {
          quote = c;
          value_start = at + 1;
        } else if (!element && (c == '[' || c == ']')) {
          depth += c == '[' ? 1 : -1;
        } else if (element && c == '=' && ++attributes > kMaxAttributes) {
          throw Error(ErrorKind::DocumentoMalo,
                      where + Position(text, start) + ": un elemento tiene más de " +
                          std::to_string(kMaxAttributes) +
                          " atributos, y ningún documento de intercambio tiene tantos");
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      if (element && quote != 0 && at - value_start > kMaxText) {
        throw too_long(value_start, "un valor de atributo");
      }
    }
  }
}

}  // namespace

ParseState& StateOf(void* parser_context) {
  return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(parser_context)->_private);
}

Input ReadInput(const fs::path& file, Env& env) {
  Input input;
  input.file = file;
  input.bytes = ReadBytes(file, env);
  if (TrimControls(input.bytes).empty()) {
    throw Error(ErrorKind::DocumentoMalo,
                "No se pudo leer el documento " + PathText(file) + ": está vacío");
  }
  input.where = "No se pudo leer el documento " + PathText(file);
  xmlInitParser();
  EnsureWindows1252();
  PlanDecoding(input);
  RefuseOutsizedMarkup(input.Text(), input.where);
  return input;
}

DocPtr Parse(const Input& input, ParseState& state,
             const std::function<void(xmlSAXHandler&)>& handlers) {
  // windows-1252 decoded to UTF-8 takes at most three bytes per byte: still far below INT_MAX.
  static_assert(3 * kMaxDocumentBytes < static_cast<std::size_t>(INT_MAX));
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(),
                                                                    &xmlFreeParserCtxt);
  if (!ctxt) {
    throw Error(ErrorKind::Sistema, SinMemoria("leer el documento " + PathText(input.file), true));
  }
  ctxt->_private = &state;
  ctxt->sax->serror = &OnParserError;
  ctxt->sax->entityDecl = &OnEntityDecl;
  ctxt->sax->unparsedEntityDecl = &OnUnparsedEntityDecl;
  if (handlers) handlers(*ctxt->sax);
  KeepLimits(*ctxt->sax, state);
  // No network, no DTD loading, no entity substitution, no recovery: the safe defaults. Short
  // texts (most values of a list, and the blanks between elements) are kept inside their node
  // rather than in a block of their own: the same tree, in far fewer allocations.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
  if (input.decoded) options |= XML_PARSE_IGNORE_ENC;

  DocPtr doc(nullptr, &xmlFreeDoc);
  const std::string_view text = input.Text();
  {
    const CatchUnboundErrors unbound(state.first);
    doc.reset(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                nullptr, options));
  }
  state.well_formed = ctxt->wellFormed != 0;
  state.out_of_memory =
      state.out_of_memory || state.first.OutOfMemory() || ctxt->errNo == XML_ERR_NO_MEMORY;
  return doc;
}

DocPtr ParseTree(const Input& input, const std::function<void(xmlSAXHandler&)>& handlers,
                 void* reader) {
  ParseState state;
  state.reader = reader;
  DocPtr doc = Parse(input, state, handlers);
  const std::string& where = input.where;
  if (!state.refused.empty()) {
    throw Error(ErrorKind::DocumentoMalo, where + " (línea " + std::to_string(state.refused_line) +
                                              ", columna " + std::to_string(state.refused_column) +
                                              "): " + state.refused);
  }
  // libxml2 may hand back the part it read before running out of memory, without saying the
  // document was not well formed: a tree is only whole when nothing at all went wrong.
  if (!doc || !state.well_formed || state.out_of_memory || state.first.Seen()) {
    if (state.out_of_memory) throw Error(ErrorKind::Sistema, where + ": " + NoMemoryText());
    throw Error(ErrorKind::DocumentoMalo, where + state.first.Describe());
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) {
    throw Error(ErrorKind::DocumentoMalo, where + ": no tiene elemento raíz");
  }
  if (input.declared) {
    if (doc->encoding != nullptr) xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(input.declared->c_str()));
  }
  return doc;
}

Document Document::Load(const fs::path& file, Env& env) {
  const Input input = ReadInput(file, env);
  return Document(ParseTree(input).release(), file, input.guessed_windows_1252);
}

namespace {

// The tree builder's handlers, told to build nothing of the document element's first child
// element named `name`, or, with a kept attribute, only that element and those of its children
// that have the attribute with the kept value: every other event from its start to its end, all
// below it included, is dropped.
struct LeftOut {
  std::string_view name;
  std::optional<Document::Kept> kept;
  xmlSAXHandler tree{};   // the tree builder's own handlers
  std::size_t depth = 0;  // of the element open, the document element being 1
  bool inside = false;    // within the element
  bool keeping = false;   // within one of its children that is kept
  bool done = false;

  static LeftOut& Of(void* ctx) { return *static_cast<LeftOut*>(StateOf(ctx).reader); }

  bool Dropping() const { return inside && !keeping; }

  // Whether a child of the element with these attributes is kept. A value written with a
  // reference reads as something else than its bytes: such a child is kept, and the reader of
  // the tree decides.
  bool Kept(int nb_attributes, const xmlChar** attributes) const {
    for (int i = 0; i < nb_attributes; ++i) {
      const xmlChar** a = attributes + 5 * i;
      if (a[1] != nullptr ||
          std::string_view(reinterpret_cast<const char*>(a[0])) != kept->attribute) {
        continue;
      }
      const std::string_view value(reinterpret_cast<const char*>(a[3]),
                                   static_cast<std::size_t>(a[4] - a[3]));
      return value == kept->value || value.find('&') != std::string_view::npos;
    }
    return false;
  }

  static void Handlers(xmlSAXHandler& sax) {
    sax.startElementNs = [](void* ctx, const xmlChar* localname, const xmlChar* prefix,
                            const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                            int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
      LeftOut& l = Of(ctx);
      ++l.depth;
      if (l.inside) {
        if (!l.keeping && l.kept && l.depth == 3) l.keeping = l.Kept(nb_attributes, attributes);
        if (!l.keeping) return;
      } else if (!l.done && l.depth == 2 && uri == nullptr &&
                 std::string_view(reinterpret_cast<const char*>(localname)) == l.name) {
        l.inside = true;
        l.done = true;
        if (!l.kept) {
          // The text before it and the text after it become one node, as they do in a tree the
          // element is taken from; no shortcut of the builder's may assume its own last text.
          static_cast<xmlParserCtxtPtr>(ctx)->nodemem = 0;
          return;
        }
      }
      l.tree.startElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                            nb_defaulted, attributes);
    };
    sax.endElementNs = [](void* ctx, const xmlChar* localname, const xmlChar* prefix,
                          const xmlChar* uri) {
      LeftOut& l = Of(ctx);
      bool build = !l.Dropping();
      if (l.inside && l.depth == 2) {
        l.inside = false;
        build = l.kept.has_value();
      } else if (l.keeping && l.depth == 3) {
        l.keeping = false;
      }
      --l.depth;
      if (build) l.tree.endElementNs(ctx, localname, prefix, uri);
    };
    sax.characters = [](void* ctx, const xmlChar* text, int size) {
      const LeftOut& l = Of(ctx);
      if (!l.Dropping() && l.tree.characters != nullptr) l.tree.characters(ctx, text, size);
    };
    sax.ignorableWhitespace = [](void* ctx, const xmlChar* text, int size) {
      const LeftOut& l = Of(ctx);
      if (!l.Dropping() && l.tree.ignorableWhitespace != nullptr) {
        l.tree.ignorableWhitespace(ctx, text, size);
      }
    };
    sax.cdataBlock = [](void* ctx, const xmlChar* text, int size) {
      const LeftOut& l = Of(ctx);
      if (!l.Dropping() && l.tree.cdataBlock != nullptr) l.tree.cdataBlock(ctx, text, size);
    };
    sax.comment = [](void* ctx, const xmlChar* text) {
      const LeftOut& l = Of(ctx);
      if (!l.Dropping() && l.tree.comment != nullptr) l.tree.comment(ctx, text);
    };
    sax.processingInstruction = [](void* ctx, const xmlChar* target, const xmlChar* data) {
      const LeftOut& l = Of(ctx);
      if (!l.Dropping() && l.tree.processingInstruction != nullptr) {
        l.tree.processingInstruction(ctx, target, data);
      }
    };
    sax.reference = [](void* ctx, const xmlChar* entity) {
      const LeftOut& l = Of(ctx);
      if (!l.Dropping() && l.tree.reference != nullptr) l.tree.reference(ctx, entity);
    };
  }
};

}  // namespace

Document Document::LoadWithout(const fs::path& file, std::string_view block, Env& env,
                               const std::optional<Kept>& kept) {
  const Input input = ReadInput(file, env);
  LeftOut left_out;
  left_out.name = block;
  left_out.kept = kept;
  const auto handlers = [&left_out](xmlSAXHandler& sax) {
    left_out.tree = sax;
    LeftOut::Handlers(sax);
  };
  return Document(ParseTree(input, handlers, &left_out).release(), file,
                  input.guessed_windows_1252);
}

Document::Document(_xmlDoc* doc, fs::path file, bool guessed_windows_1252)
    : doc_(doc), file_(std::move(file)), guessed_windows_1252_(guessed_windows_1252) {}

Document::Document(Document&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)),
      file_(std::move(other.file_)),
      guessed_windows_1252_(other.guessed_windows_1252_) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    if (doc_ != nullptr) xmlFreeDoc(doc_);
    doc_ = std::exchange(other.doc_, nullptr);
    file_ = std::move(other.file_);
    guessed_windows_1252_ = other.guessed_windows_1252_;
  }
  return *this;
}

Document::~Document() {
  if (doc_ != nullptr) xmlFreeDoc(doc_);
}

Element Document::Root() const {
  xmlNodePtr root = doc_ != nullptr ? xmlDocGetRootElement(doc_) : nullptr;
  if (root == nullptr) {
    throw Error(ErrorKind::DocumentoMalo,
                "El documento " + PathText(file_) + " no tiene elemento raíz");
  }
  return Element(root);
}

namespace {

// The new content of a saved document, in place of `target` once it is whole (ReplacingFile);
// each failure thrown with `where` in front of its cause.
class TemporaryFile {
 public:
  TemporaryFile(Env& env, const fs::path& target, const std::string& where) : file_(env, target) {
    if (Status s = file_.Open(); !s.ok()) throw ErrorFrom(where, s);
  }

  void Write(std::string_view data, const std::string& where) {
    if (Status s = file_.Write(data); !s.ok()) throw ErrorFrom(where, s);
  }

  // Adds `data` after what the file holds.
  void Append(std::string_view data, const std::string& where) {
    if (Status s = file_.Append(data); !s.ok()) throw ErrorFrom(where, s);
  }

  // Makes the content durable, then puts it in place of the target in one step.
  void Commit(const std::string& where) {
    if (Status s = file_.Commit(); !s.ok()) throw ErrorFrom(where, s);
  }

 private:
  ReplacingFile file_;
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
    throw Error(ErrorKind::DatoIlegible, where + ": no se puede escribir en la codificación \"" +
                                             encoding + "\"" +
                                             (first.Seen() ? " (" + first.Message() + ")" : ""));
  }
  TemporaryFile temporary(env, file, where);
  temporary.Write(std::string_view(reinterpret_cast<const char*>(text), size), where);
  temporary.Commit(where);
}

namespace {

// What libxml2 writes into a fresh output in `encoding` when `write` puts its content there: the
// bytes of a serialisation in that encoding, with the character references it gives characters
// the encoding lacks. Empty when the output fails.
template <typename Write>
std::string Encoded(const char* encoding, Write&& write) {
  struct Sink {
    std::string bytes;
    bool out_of_memory = false;
  } sink;
  // No exception may cross libxml2's frames: it would leave the output buffer behind.
  const auto append = [](void* context, const char* buffer, int len) {
    auto& into = *static_cast<Sink*>(context);
    try {
      into.bytes.append(buffer, static_cast<std::size_t>(len));
      return len;
    } catch (const std::bad_alloc&) {
      into.out_of_memory = true;
      return -1;
    }
  };
  xmlOutputBufferPtr out =
      xmlOutputBufferCreateIO(append, nullptr, &sink, xmlFindCharEncodingHandler(encoding));
  if (out == nullptr) throw std::bad_alloc();
  write(out);
  const bool failed = out->error != 0;
  const bool closed = xmlOutputBufferClose(out) >= 0;
  if (sink.out_of_memory) throw std::bad_alloc();
  if (!closed || failed) return std::string();
  return std::move(sink.bytes);
}

// What libxml2 writes of `node` (nothing when null) into a fresh output in `encoding`, exactly as
// the serialisation of a whole document does.
std::string Encoded(xmlDocPtr doc, xmlNodePtr node, const char* encoding) {
  return Encoded(encoding, [&](xmlOutputBufferPtr out) {
    if (node != nullptr) xmlNodeDumpOutput(out, doc, node, 0, 0, encoding);
  });
}

// The bytes of `node` alone, less `start`, what the encoder puts first in any output (the
// byte-order mark of UTF-16); empty when they cannot be told.
std::string EncodedAlone(xmlDocPtr doc, xmlNodePtr node, const char* encoding,
                         const std::string& start) {
  const std::string bytes = Encoded(doc, node, encoding);
  if (bytes.size() <= start.size() || bytes.compare(0, start.size(), start) != 0) return {};
  return bytes.substr(start.size());
}

// Whether libxml2 writes each character in `encoding` without regard to the ones before it, so
// that the bytes of a text are those of its characters one after another: the encodings of
// the Latin alphabets and the Unicode forms. Any other goes through libxml2's own output.
bool EncodesCharacterByCharacter(std::string_view encoding) {
  std::string name;
  for (const char c : encoding) {
    if (c != '-' && c != '_') name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  for (const std::string_view prefix :
       {"UTF8", "UTF16", "ISO8859", "LATIN", "WINDOWS125", "CP125", "USASCII", "ASCII"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

// Control characters XML cannot hold, not even as character references (all below 32 but tab,
// line feed and carriage return): they become "?", as Element::SetText stores them.
bool IsForbiddenControl(unsigned char c) {
  return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

}  // namespace

// Markup is made from windows-1252 texts through three tables of the bytes each of the 256
// windows-1252 characters gives in the output: as it is (names and markup), in the text of an
// element and in an attribute's value (escaped as libxml2 escapes each). They are made once by
// libxml2's own encoder, so that the bytes are those a saved tree would have, character
// references included.
struct Document::Stream::Impl {
  // The bytes each windows-1252 character gives in the output, and whether they are its own byte.
  struct Table {
    std::array<std::string, 256> bytes;
    std::array<bool, 256> same{};
  };
  Table raw;                    // as it is: names and markup
  Table text;                   // in the text of an element
  Table attribute;              // in the value of an attribute
  bool ascii_as_it_is = false;  // whether every ASCII character is its own byte in the output

  std::string markup;  // made, not yet handed on
  std::string names;   // the names of the elements open, one after another
  std::vector<std::size_t> name_sizes;
  bool in_start_tag = false;  // the last element started has had no content yet

  // Where the markup goes. With no file it is kept, in UTF-8, to be saved with the document.
  const std::string* where = nullptr;
  TemporaryFile* file = nullptr;
  const std::string* head = nullptr;  // the document before the block's first child
  bool started = false;               // whether the head has been written

  // Markup is handed on in pieces of about this size.
  static constexpr std::size_t kPiece = std::size_t{64} << 10;

  // The tables for `output`, the encoding of the markup as made: the document's encoding, whose
  // output starts with `start`, or UTF-8. Text and attribute values are escaped as libxml2
  // escapes them when it saves a tree.
  void MakeTables(const char* output, const std::string& start) {
    for (int c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      const std::string utf8 = Utf8FromCp1252(std::string(1, static_cast<char>(c)));
      std::string in_text = IsForbiddenControl(byte) ? std::string("?") : utf8;
      if (c == '<') in_text = "&lt;";
      if (c == '>') in_text = "&gt;";
      if (c == '&') in_text = "&amp;";
      if (c == '\r') in_text = "&#13;";
      std::string in_attribute = in_text;
      if (c == '"') in_attribute = "&quot;";
      if (c == '\n') in_attribute = "&#10;";
      if (c == '\t') in_attribute = "&#9;";
      const auto encode = [&](Table& table, const std::string& from) {
        std::string bytes = Encoded(output, [&](xmlOutputBufferPtr o) {
          xmlOutputBufferWrite(o, static_cast<int>(from.size()), from.c_str());
        });
        if (bytes.size() <= start.size() || bytes.compare(0, start.size(), start) != 0) {
          throw Error(ErrorKind::DatoIlegible,
                      *where + ": no se puede escribir en la codificación \"" + output + "\"");
        }
        bytes.erase(0, start.size());
        table.same[byte] = bytes.size() == 1 && bytes[0] == static_cast<char>(c);
        table.bytes[byte] = std::move(bytes);
      };
      encode(raw, utf8);
      encode(text, in_text);
      encode(attribute, in_attribute);
    }
    ascii_as_it_is =
        std::all_of(raw.same.begin(), raw.same.begin() + 0x80, [](bool b) { return b; });
    markup.reserve(kPiece + kPiece / 4);
  }

  // Names and markup, all ASCII: as they are in the encodings that write ASCII as it is.
  void Markup(std::string_view ascii) {
    if (ascii_as_it_is) {
      markup.append(ascii);
    } else {
      Append(raw, ascii);
    }
  }

  void Append(const Table& table, std::string_view from) {
    std::size_t i = 0;
    while (i < from.size()) {
      std::size_t run = i;
      while (run < from.size() && table.same[static_cast<unsigned char>(from[run])]) ++run;
      markup.append(from.data() + i, run - i);
      if (run == from.size()) break;
      markup += table.bytes[static_cast<unsigned char>(from[run])];
      i = run + 1;
    }
  }

  void CloseStartTag() {
    if (in_start_tag) Markup(">");
    in_start_tag = false;
  }

  void Start(std::string_view name) {
    if (!IsPlainName(name)) {
      throw Error(ErrorKind::DatoIlegible,
                  "Nombre no válido para el documento XML: " + Quoted(name));
    }
    CloseStartTag();
    Markup("<");
    Markup(name);
    names.append(name);
    name_sizes.push_back(name.size());
    in_start_tag = true;
  }

  void Attribute(std::string_view name, std::string_view value) {
    if (!in_start_tag) {
      throw Error(ErrorKind::Incoherente,
                  "Atributo " + Quoted(name) + " fuera de la etiqueta de inicio de un elemento");
    }
    if (!IsPlainName(name)) {
      throw Error(ErrorKind::DatoIlegible,
                  "Nombre no válido para el documento XML: " + Quoted(name));
    }
    Markup(" ");
    Markup(name);
    Markup("=\"");
    Append(attribute, value);
    Markup("\"");
  }

  void Text(std::string_view value) {
    if (value.empty()) return;
    CloseStartTag();
    Append(text, value);
  }

  void End() {
    if (name_sizes.empty()) {
      throw Error(ErrorKind::Incoherente, "Fin de un elemento que no se ha empezado");
    }
    const std::size_t size = name_sizes.back();
    if (in_start_tag) {
      Markup("/>");
    } else {
      Markup("</");
      Markup(std::string_view(names).substr(names.size() - size));
      Markup(">");
    }
    names.resize(names.size() - size);
    name_sizes.pop_back();
    in_start_tag = false;
    if (markup.size() >= kPiece) HandOn();
  }

  // Writes the markup made so far to the file, after the head.
  void HandOn() {
    if (file == nullptr || markup.empty()) return;
    if (!started) {
      file->Append(*head, *where);
      started = true;
    }
    file->Append(markup, *where);
    markup.clear();
  }

  // Ends the block's children: all elements started have been ended.
  void Finish() {
    if (!name_sizes.empty()) {
      throw Error(ErrorKind::Incoherente,
                  "El elemento " +
                      Quoted(std::string_view(names).substr(names.size() - name_sizes.back())) +
                      " no se ha terminado");
    }
  }
};

void Document::Stream::Start(std::string_view name) {
  impl_.Start(name);
}

void Document::Stream::Attribute(std::string_view name, std::string_view value) {
  impl_.Attribute(name, value);
}

void Document::Stream::Text(std::string_view text) {
  impl_.Text(text);
}

void Document::Stream::End() {
  impl_.End();
}

void Document::SaveStreaming(const fs::path& file, Element block,
                             const std::function<void(Stream&)>& fill, Env& env) const {
  const std::string where = "No se pudo guardar el documento en " + PathText(file);
  if (doc_ == nullptr) throw Error(ErrorKind::Incoherente, where + ": no hay documento cargado");
  if (!block || block.node_->doc != doc_) {
    throw Error(ErrorKind::Incoherente, where + ": el bloque no es un elemento del documento");
  }
  EnsureWindows1252();
  const char* encoding =
      doc_->encoding != nullptr ? reinterpret_cast<const char*>(doc_->encoding) : "UTF-8";

  // The document around the block: serialised whole with a mark of our own as the block's only
  // child, and cut at the mark. A document that happened to hold the mark's text elsewhere, or an
  // encoding that cannot be cut so, has its block made whole and saved with it instead.
  // A block that has children already is made whole too.
  const std::string start = Encoded(doc_, nullptr, encoding);
  std::string head;
  std::string tail;
  bool cut = false;
  if (block.node_->children == nullptr) {
    FirstError first;
    const CatchUnboundErrors unbound(first);
    const std::string text =
        "puentia:bloque:" + std::to_string(reinterpret_cast<std::uintptr_t>(block.node_));
    const std::unique_ptr<xmlNode, void (*)(xmlNodePtr)> mark(
        xmlNewDocComment(doc_, reinterpret_cast<const xmlChar*>(text.c_str())),
        [](xmlNodePtr node) {
          xmlUnlinkNode(node);
          xmlFreeNode(node);
        });
    if (!mark) throw std::bad_alloc();
    xmlAddChild(block.node_, mark.get());
    xmlChar* whole = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc_, &whole, &size, encoding);
    const std::unique_ptr<xmlChar, void (*)(void*)> owned(whole, [](void* p) { xmlFree(p); });
    const std::string encoded_mark = EncodedAlone(doc_, mark.get(), encoding, start);
    if (whole != nullptr && size >= 0 && !encoded_mark.empty()) {
      const std::string_view all(reinterpret_cast<const char*>(whole),
                                 static_cast<std::size_t>(size));
      const std::size_t at = all.find(encoded_mark);
      if (at != std::string_view::npos &&
          all.find(encoded_mark, at + 1) == std::string_view::npos) {
        head = all.substr(0, at);
        tail = all.substr(at + encoded_mark.size());
        cut = true;
      }
    }
  }

  // The markup is made in the document's encoding and written as it is made, after the head; an
  // encoding that is not written character by character (none that Load accepts) has its block
  // made whole instead.
  Stream::Impl impl;
  impl.where = &where;
  Stream stream(impl);
  if (!cut || !EncodesCharacterByCharacter(encoding)) {
    // The markup goes into the block as a text written as it is, and the document is saved whole.
    impl.MakeTables("UTF-8", Encoded("UTF-8", [](xmlOutputBufferPtr) {}));
    fill(stream);
    impl.Finish();
    if (!impl.markup.empty()) {
      xmlNodePtr markup =
          xmlNewDocTextLen(doc_, reinterpret_cast<const xmlChar*>(impl.markup.data()),
                           static_cast<int>(impl.markup.size()));
      if (markup == nullptr) throw std::bad_alloc();
      markup->name = xmlStringTextNoenc;
      if (xmlAddChild(block.node_, markup) == nullptr) {
        xmlFreeNode(markup);
        throw std::bad_alloc();
      }
    }
    Save(file, env);
    return;
  }
  impl.MakeTables(encoding, start);
  TemporaryFile temporary(env, file, where);
  impl.file = &temporary;
  impl.head = &head;
  fill(stream);
  impl.Finish();
  impl.HandOn();
  if (!impl.started) {
    // Nothing in the block: it is written as an empty element, as Save writes it.
    Save(file, env);
    return;
  }
  temporary.Append(tail, where);
  temporary.Commit(where);
}

}  // namespace puentia::xmldoc
