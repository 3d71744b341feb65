#include "xmldoc/xml_errors.h"

#include <new>
#include <string_view>
#include <utility>

#include "base/base.h"

namespace puentia::xmldoc {
namespace {

// libxml2 ends its messages with a line break and sometimes splits them over two lines.
std::string OneLine(std::string_view message) {
  std::string line;
  for (char c : TrimControls(message)) {
    line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  }
  // Quoted bytes of a badly encoded document may make the message itself invalid UTF-8.
  return IsValidUtf8(line) ? line : Utf8FromCp1252(Cp1252FromUtf8(line));
}

std::string Text(const char* text) {
  return OneLine(text != nullptr ? text : "");
}

// The cause in Spanish for the mistakes a hand-edited or cut document shows; any other in
// libxml2's own words.
constexpr std::string_view kSinMemoria =
    "no hay memoria suficiente para leerlo; cierre otros programas y vuelva a intentarlo";

std::string Cause(const xmlError& error) {
  const std::string first = Text(error.str1);
  const std::string line = std::to_string(error.int1);
  switch (error.code) {
    case XML_ERR_DOCUMENT_EMPTY:
      return "no empieza por un elemento: no es un documento XML";
    case XML_ERR_DOCUMENT_END:
      return "hay más contenido después del elemento raíz";
    case XML_ERR_INVALID_CHAR:
      if (first.starts_with("Bytes:")) {
        return "el texto no está en la codificación que declara el documento (UTF-8 si no declara "
               "ninguna): bytes" +
               first.substr(6);
      }
      return "contiene un carácter que XML no admite (código " + line + ")";
    case XML_ERR_UNDECLARED_ENTITY:
      return "usa la entidad &" + first + "; sin declararla";
    case XML_ERR_UNSUPPORTED_ENCODING:
      return "declara la codificación \"" + first + "\", que no se conoce";
    case XML_ERR_ATTRIBUTE_REDEFINED:
      return "repite el atributo \"" + first + "\" en un mismo elemento";
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
      return "un valor de atributo no va entre comillas";
    case XML_ERR_NAME_REQUIRED:
      return "una etiqueta tiene un nombre no válido";
    case XML_ERR_GT_REQUIRED:
      return "la etiqueta <" + first + "> no está terminada";
    case XML_ERR_TAG_NAME_MISMATCH:
      return "la etiqueta de cierre </" + Text(error.str2) + "> no corresponde a <" + first +
             ">, abierta en la línea " + line;
    case XML_ERR_TAG_NOT_FINISHED:
      return "el documento acaba sin cerrar <" + first + ">, abierta en la línea " + line;
    case XML_ERR_NO_MEMORY:
      return std::string(kSinMemoria);
    default:
      break;
  }
  // The limits libxml2 keeps are reported with codes that differ between its versions; their
  // words do not.
  const std::string words = Text(error.message);
  const std::pair<std::string_view, std::string_view> limits[] = {
      {"Excessive depth", "anida los elementos a más de 256 niveles, y ningún documento de "
                          "intercambio llega a tanto"},
      {"AttValue length too long", "un valor de atributo mide más de 10 MB"},
      {"Comment too big", "un comentario mide más de 10 MB"},
      {"huge text", "un texto mide más de 10 MB"},
      {"Name too long", "un nombre de etiqueta o de atributo es demasiado largo"},
      {"Huge input lookup", "una parte del documento es demasiado grande para leerla"},
      {"Memory allocation failed", kSinMemoria},
      {"out of memory", kSinMemoria},
  };
  for (const auto& [english, spanish] : limits) {
    if (words.find(english) != std::string::npos) return std::string(spanish);
  }
  // Anything else is rare enough to show as libxml2 words it, after our own.
  return "no es un documento XML correcto (" + words + ")";
}

void KeepUnbound(void* sink, ReportedError error) {
  static_cast<FirstError*>(sink)->Keep(error);
}

}  // namespace

std::string NoMemoryText() {
  return std::string(kSinMemoria);
}

void FirstError::Keep(const xmlError* error) {
  if (error == nullptr || error->level < XML_ERR_ERROR || error->domain == XML_FROM_NAMESPACE) {
    return;
  }
  // A report without words is one libxml2 had no memory to put into words.
  if (error->code == XML_ERR_NO_MEMORY || error->code == XML_XPATH_MEMORY_ERROR ||
      error->message == nullptr) {
    out_of_memory_ = true;
  }
  if (!seen_) {
    seen_ = true;
    // Called from within libxml2, which no exception may cross: a message that cannot be made
    // for want of memory is that cause.
    try {
      message_ = out_of_memory_ ? std::string(kSinMemoria) : Cause(*error);
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;
    }
  }
  // A conversion error comes without a position; the parser's next report says where it stopped.
  if (line_ == 0 && error->line > 0) {
    line_ = error->line;
    column_ = error->int2;
  }
}

std::string FirstError::Describe() const {
  std::string cause = seen_ && !message_.empty() ? message_ : "no es un documento XML correcto";
  if (line_ > 0) {
    return " (línea " + std::to_string(line_) + ", columna " + std::to_string(column_) +
           "): " + cause;
  }
  return ": " + cause;
}

CatchUnboundErrors::CatchUnboundErrors(FirstError& sink)
    : previous_handler_(xmlStructuredError), previous_context_(xmlStructuredErrorContext) {
  xmlSetStructuredErrorFunc(&sink, &KeepUnbound);
}

CatchUnboundErrors::~CatchUnboundErrors() {
  xmlSetStructuredErrorFunc(previous_context_, previous_handler_);
}

}  // namespace puentia::xmldoc
