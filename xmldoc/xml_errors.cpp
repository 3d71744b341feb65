#include "xmldoc/xml_errors.h"

#include <libxml/xmlstring.h>

#include <algorithm>
#include <cstdio>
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

// A character by its Unicode number, as an editor's "go to character" shows it.
std::string CharacterCode(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

// A name or value libxml2 quotes, as data between double quotes; empty when it gave none.
std::string Data(const char* text) {
  const std::string line = Text(text);
  return line.empty() ? std::string() : "\"" + line + "\"";
}

constexpr std::string_view kSinDoctype =
    "; un documento de intercambio no necesita DOCTYPE: bórrelo o corríjalo";

// The cause of a report of the DOCTYPE's declarations, which an exchange document does not have.
std::string InDoctype(std::string_view what) {
  return "la declaración DOCTYPE del principio está mal escrita (" + std::string(what) + ")" +
         std::string(kSinDoctype);
}

// The character that starts `text`, as an editor's "go to character" shows it; empty when there
// is none.
std::string FirstCharacter(std::string_view text) {
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  const int code = xmlGetUTF8Char(reinterpret_cast<const xmlChar*>(text.data()), &length);
  return CharacterCode(code >= 0 ? code : static_cast<unsigned char>(text.front()));
}

// What a document that stops short says: where it ends, and the element it leaves open (with
// the line of its start tag) when the parser named one.
std::string EndsEarly(const char* open_element = nullptr, int line = 0) {
  if (open_element == nullptr || *open_element == '\0') {
    return "el documento acaba antes de tiempo: puede que esté cortado; pida a Dalmora el "
           "documento entero";
  }
  return "el documento acaba sin cerrar <" + Text(open_element) + ">, abierta en la línea " +
         std::to_string(line) + ": puede que esté cortado; pida a Dalmora el documento entero";
}

// Whether a report of `code` made at the very end of the text means only that the text stopped
// there, in the middle of a tag, of the XML declaration, of a reference or of a character (which
// libxml2 calls an internal error): what the parser still expected (a name, a value, a ">")
// never came. A comment, an instruction or a CDATA section left open runs to the end whatever
// follows it: that is its own mistake, and keeps its cause, as do a character that XML does not
// admit and an undeclared entity.
bool EndsEarlyAtTheEnd(int code) {
  switch (code) {
    case XML_ERR_INTERNAL_ERROR:
    case XML_ERR_GT_REQUIRED:
    case XML_ERR_NAME_REQUIRED:
    case XML_ERR_SPACE_REQUIRED:
    case XML_ERR_EQUAL_REQUIRED:
    case XML_ERR_LT_REQUIRED:
    case XML_ERR_LTSLASH_REQUIRED:
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_PI_NOT_STARTED:
    case XML_ERR_RESERVED_XML_NAME:
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_XMLDECL_NOT_FINISHED:
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED:
    case XML_ERR_VERSION_MISSING:
    case XML_ERR_ENCODING_NAME:
    case XML_ERR_MISSING_ENCODING:
    case XML_ERR_ENTITYREF_NO_NAME:
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
    case XML_ERR_CHARREF_AT_EOF:
    case XML_ERR_ENTITYREF_AT_EOF:
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF:
      return true;
    default:
      return false;
  }
}

// Whether the end tag just read, "</" NAME blanks ">", had no name: libxml2 then reports it as
// one named "unparsable".
bool EndTagWithoutName(std::string_view before) {
  if (before.ends_with('>')) before.remove_suffix(1);
  while (!before.empty() && (before.back() == ' ' || before.back() == '\t' ||
                             before.back() == '\r' || before.back() == '\n')) {
    before.remove_suffix(1);
  }
  return before.ends_with("</");
}

// The cause, in the words of someone who edits the file by hand, of every report libxml2 makes
// while it reads a document: what is wrong and what to do. Chosen by the report's code (its
// English words differ between versions); the names and values it quotes are given as data.
// The text around where the parser stopped tells apart reports that share a code: a name missing
// after "&" is a bare ampersand, after "<" a bad tag name, after "<!" a badly written CDATA
// section.
std::string Cause(const xmlError& error, const Stop& stop) {
  const std::string first = Data(error.str1);
  const std::string line = std::to_string(error.int1);
  const char before = stop.before.empty() ? '\0' : stop.before.back();
  switch (error.code) {
    case XML_DTD_ID_REDEFINED:
      return "el identificador " + first +
             " (un atributo xml:id o de tipo ID) se repite, y cada uno debe ser único en el "
             "documento; cambie o quite uno de los dos";
    case XML_DTD_XMLID_VALUE:
      return "el valor " + first +
             " de un atributo xml:id no es un nombre válido (empieza por una letra o «_» y no "
             "lleva espacios ni «:»); corríjalo o quite el atributo";
    default:
      break;
  }
  if (error.domain == XML_FROM_VALID) {
    return "el contenido no cumple lo que declara el DOCTYPE del principio" +
           std::string(kSinDoctype);
  }
  if (error.domain == XML_FROM_I18N) {
    return "el texto no está en la codificación que declara el documento (UTF-8 si no declara "
           "ninguna); guárdelo de nuevo en UTF-8 o corrija la declaración <?xml … encoding=…?>";
  }
  if (error.domain == XML_FROM_IO) {
    return "se refiere a otro archivo, que no se lee; un documento de intercambio no lo necesita";
  }
  switch (error.code) {
    case XML_ERR_NO_MEMORY:
      return SinMemoria("leerlo");
    case XML_ERR_DOCUMENT_START:
    case XML_ERR_DOCUMENT_EMPTY:
      return "no empieza por un elemento: no es un documento XML; compruebe que ha elegido el "
             "documento de intercambio";
    case XML_ERR_DOCUMENT_END:
      return "hay más contenido después del elemento raíz: tras la etiqueta que lo cierra solo "
             "pueden ir comentarios y blancos; quite lo que sobra";
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF:
      return "una referencia a carácter está mal escrita: se escribe &#NÚMERO; o &#xHEXADECIMAL; "
             "(por ejemplo, &#233; o &#xE9;); si el «&» es parte del texto, escríbalo &amp;";
    case XML_ERR_INVALID_CHAR:
      if (Text(error.str1).starts_with("Bytes:")) {
        return "el texto no está en la codificación que declara el documento (UTF-8 si no declara "
               "ninguna): bytes" +
               Text(error.str1).substr(6) +
               "; guárdelo de nuevo en UTF-8 o corrija la declaración <?xml … encoding=…?>";
      }
      return "contiene un carácter que XML no admite (" + CharacterCode(error.int1) +
             "), escrito tal cual o como referencia &#…;; bórrelo";
    case XML_ERR_CHARREF_AT_EOF:
    case XML_ERR_CHARREF_IN_PROLOG:
    case XML_ERR_CHARREF_IN_EPILOG:
    case XML_ERR_CHARREF_IN_DTD:
    case XML_ERR_ENTITYREF_AT_EOF:
    case XML_ERR_ENTITYREF_IN_PROLOG:
    case XML_ERR_ENTITYREF_IN_EPILOG:
    case XML_ERR_ENTITYREF_IN_DTD:
    case XML_ERR_PEREF_AT_EOF:
    case XML_ERR_PEREF_IN_PROLOG:
    case XML_ERR_PEREF_IN_EPILOG:
    case XML_ERR_PEREF_IN_INT_SUBSET:
      return "hay una referencia (&…; o %…;) fuera del elemento raíz, donde XML no la admite; "
             "bórrela";
    case XML_ERR_ENTITYREF_NO_NAME:
      return "hay un «&» suelto: en un texto o en un atributo, el signo & se escribe &amp; (por "
             "ejemplo, «Física &amp; Química»)";
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
      return "un «&» no forma una referencia acabada en «;»: si es parte del texto, escríbalo "
             "&amp; (por ejemplo, «I+D&amp;i»); si es una referencia, termínela con «;»";
    case XML_ERR_PEREF_NO_NAME:
    case XML_ERR_PEREF_SEMICOL_MISSING:
      return InDoctype("una referencia %…; sin nombre o sin «;»");
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
      return "usa la entidad &" + Text(error.str1) +
             "; sin declararla: XML solo conoce &amp;, &lt;, &gt;, &quot; y &apos;; si el «&» es "
             "parte del texto, escríbalo &amp;";
    case XML_ERR_UNPARSED_ENTITY:
    case XML_ERR_ENTITY_IS_EXTERNAL:
    case XML_ERR_ENTITY_IS_PARAMETER:
    case XML_ERR_ENTITY_PE_INTERNAL:
    case XML_ERR_ENTITY_LOOP:
    case XML_ERR_ENTITY_BOUNDARY:
    case XML_ERR_ENTITY_PROCESSING:
    case XML_ERR_NOT_WELL_BALANCED:
    case XML_ERR_EXTRA_CONTENT:
    case XML_ERR_EXT_ENTITY_STANDALONE:
      return "usa una entidad " + (first.empty() ? std::string() : first + " ") +
             "que no se puede leer como texto; un documento de intercambio no usa entidades: "
             "escriba el texto en su lugar";
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
    case XML_ERR_INVALID_ENCODING:
      return "declara una codificación " + (first.empty() ? std::string() : first + " ") +
             "que no se conoce; guárdelo en UTF-8 y declare encoding=\"UTF-8\"";
    case XML_ERR_ENCODING_NAME:
    case XML_ERR_MISSING_ENCODING:
      return "el nombre de la codificación de la declaración <?xml …?> no es válido; escriba "
             "encoding=\"UTF-8\" o encoding=\"windows-1252\", según cómo se guardó";
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED:
      return "un valor de la declaración <?xml …?> no va entre comillas o no las cierra; "
             "escríbala así: <?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_XMLDECL_NOT_FINISHED:
      return "la declaración <?xml …?> del principio está mal escrita o no acaba en «?>»; "
             "escríbala así: <?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    case XML_ERR_VERSION_MISSING:
      return "la declaración <?xml …?> del principio no dice su versión; escríbala así: "
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    case XML_ERR_UNKNOWN_VERSION:
    case XML_ERR_VERSION_MISMATCH:
    case XML_WAR_UNKNOWN_VERSION:
      return "declara una versión de XML " + (first.empty() ? std::string() : first + " ") +
             "que no se conoce; escriba version=\"1.0\"";
    case XML_ERR_STANDALONE_VALUE:
      return "en la declaración <?xml …?>, standalone solo puede valer \"yes\" o \"no\"";
    case XML_ERR_NS_DECL_ERROR:
      return "una declaración de espacio de nombres (xmlns) está mal escrita; un documento de "
             "intercambio no las usa: bórrela";
    case XML_ERR_LT_IN_ATTRIBUTE:
      return "hay un «<» dentro del valor de un atributo: lo más probable es que falte la comilla "
             "que cierra ese valor, antes del «<»; si el «<» es parte del valor, escríbalo &lt;";
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
      return "un valor de atributo no va entre comillas; escríbalo así: nombre=\"valor\"";
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
      return "a un valor de atributo le falta la comilla que lo cierra";
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
      return "el atributo " + first + " no tiene valor; escríbalo así: nombre=\"valor\"";
    case XML_ERR_ATTRIBUTE_REDEFINED:
      return "repite el atributo " + first + " en un mismo elemento; quite uno de los dos";
    case XML_ERR_EQUAL_REQUIRED:
      return "falta «=» entre el nombre de un atributo y su valor; escríbalo así: "
             "nombre=\"valor\"";
    case XML_ERR_COMMENT_NOT_FINISHED:
      return "un comentario que empieza por «<!--» no se cierra con «-->»";
    case XML_ERR_HYPHEN_IN_COMMENT:
      return "un comentario lleva «--» dentro, y XML solo lo admite en su final «-->»; quite un "
             "guion o sepárelos con un espacio";
    case XML_ERR_PI_NOT_STARTED:
      return "una instrucción «<?» no lleva nombre; bórrela o escríbala como <?nombre …?>";
    case XML_ERR_PI_NOT_FINISHED:
      // Short of the end of the text, the parser stops at a character that XML does not admit.
      if (!stop.at_end && !stop.after.empty()) {
        return "la instrucción «<?" + Text(error.str1) +
               " …?>» contiene un carácter que XML no admite (" + FirstCharacter(stop.after) +
               "); bórrelo";
      }
      return "una instrucción que empieza por «<?» no se cierra con «?>»";
    case XML_ERR_RESERVED_XML_NAME:
      // The name as written, just before the stop: "xml" in any other case.
      if (const std::string_view name =
              stop.before.substr(std::max<std::size_t>(stop.before.size(), 3) - 3);
          name.size() == 3 && name != "xml") {
        return "una instrucción «<?" + OneLine(name) +
               "»: la declaración del principio se escribe en minúsculas, así: <?xml "
               "version=\"1.0\" encoding=\"UTF-8\"?>, y ninguna otra instrucción puede llamarse "
               "xml, ni en mayúsculas ni en minúsculas";
      }
      return "una instrucción «<?xml» que no está al principio del archivo: la declaración "
             "<?xml …?> tiene que ser lo primero, y algo (a menudo una línea en blanco, un "
             "espacio o una marca) va delante de ella; bórrelo. Ninguna otra instrucción puede "
             "llamarse xml";
    case XML_ERR_MISPLACED_CDATA_END:
      return "hay «]]>» en un texto, y XML no lo admite fuera de una sección CDATA; escríbalo "
             "]]&gt;";
    case XML_ERR_CDATA_NOT_FINISHED:
      return "una sección «<![CDATA[» no se cierra con «]]>»";
    case XML_ERR_DOCTYPE_NOT_FINISHED:
      return InDoctype("no se cierra con «>»");
    case XML_ERR_LITERAL_NOT_STARTED:
    case XML_ERR_LITERAL_NOT_FINISHED:
    case XML_ERR_URI_REQUIRED:
    case XML_ERR_PUBID_REQUIRED:
    case XML_ERR_INVALID_URI:
    case XML_ERR_URI_FRAGMENT:
      return InDoctype("un identificador SYSTEM o PUBLIC sin comillas o sin valor");
    case XML_ERR_ENTITY_NOT_STARTED:
    case XML_ERR_ENTITY_NOT_FINISHED:
    case XML_ERR_ENTITY_CHAR_ERROR:
      return InDoctype("el valor de una entidad");
    case XML_ERR_NOTATION_NOT_STARTED:
    case XML_ERR_NOTATION_NOT_FINISHED:
    case XML_ERR_NOTATION_PROCESSING:
      return InDoctype("una declaración <!NOTATION");
    case XML_ERR_ATTLIST_NOT_STARTED:
    case XML_ERR_ATTLIST_NOT_FINISHED:
      return InDoctype("una declaración <!ATTLIST");
    case XML_ERR_MIXED_NOT_STARTED:
    case XML_ERR_MIXED_NOT_FINISHED:
    case XML_ERR_ELEMCONTENT_NOT_STARTED:
    case XML_ERR_ELEMCONTENT_NOT_FINISHED:
    case XML_ERR_SEPARATOR_REQUIRED:
    case XML_ERR_PCDATA_REQUIRED:
      return InDoctype("una declaración <!ELEMENT");
    case XML_ERR_CONDSEC_NOT_STARTED:
    case XML_ERR_CONDSEC_NOT_FINISHED:
    case XML_ERR_CONDSEC_INVALID:
    case XML_ERR_CONDSEC_INVALID_KEYWORD:
    case XML_ERR_EXT_SUBSET_NOT_FINISHED:
    case XML_ERR_NO_DTD:
    case XML_ERR_NOT_STANDALONE:
    case XML_ERR_VALUE_REQUIRED:
    case XML_ERR_NMTOKEN_REQUIRED:
      return InDoctype("una declaración que no se entiende");
    case XML_ERR_SPACE_REQUIRED:
      return "falta un blanco entre dos partes de una etiqueta o de una declaración (por "
             "ejemplo, entre el nombre de la etiqueta y un atributo, o entre dos atributos)";
    case XML_ERR_NAME_REQUIRED:
      if (before == '&') {
        return "hay un «&» suelto: en un texto o en un atributo, el signo & se escribe &amp; "
               "(por ejemplo, «Física &amp; Química»)";
      }
      // Written right, a CDATA section is refused only outside the root element.
      if (before == '<' && stop.after.starts_with("![CDATA[")) {
        return "hay una sección <![CDATA[ … ]]> fuera del elemento raíz, donde XML no la admite; "
               "bórrela";
      }
      if (before == '<' && stop.after.starts_with("![")) {
        return "una sección CDATA está mal escrita: se escribe <![CDATA[ … ]]>, con CDATA en "
               "mayúsculas y sin espacios";
      }
      if (before == '<') {
        return "tras «<» no viene un nombre de etiqueta válido (un nombre empieza por una letra "
               "o «_»); si el «<» es parte del texto, escríbalo &lt;";
      }
      return "falta un nombre válido de etiqueta, de atributo o de declaración (un nombre "
             "empieza por una letra o «_», sin espacios); si un «<» o un «&» es parte del texto, "
             "escríbalo &lt; o &amp;";
    case XML_ERR_NAME_TOO_LONG:
      return "un nombre de etiqueta o de atributo es demasiado largo para ser de un documento de "
             "intercambio";
    case XML_ERR_LT_REQUIRED:
    case XML_ERR_LTSLASH_REQUIRED:
      return "falta una etiqueta donde debería haberla; compruebe que cada <etiqueta> tiene su "
             "</etiqueta>";
    case XML_ERR_GT_REQUIRED:
      // Among the DOCTYPE's declarations, only an element's content model is followed by a ">"
      // that the parser looks for: something in it, or after it, is not as a model is written.
      if (stop.in_dtd) return InDoctype("una declaración <!ELEMENT");
      if (!first.empty()) {
        return "la etiqueta <" + Text(error.str1) +
               "> no está terminada: falta «>» o la comilla que cierra uno de sus atributos";
      }
      return "una etiqueta no está terminada: falta «>» o la comilla que cierra uno de sus "
             "atributos";
    case XML_ERR_TAG_NAME_MISMATCH:
      if (EndTagWithoutName(stop.before)) {
        return "hay una etiqueta de cierre sin nombre, «</>»: para cerrar <" + Text(error.str1) +
               ">, abierta en la línea " + line + ", escriba </" + Text(error.str1) + ">";
      }
      return "la etiqueta de cierre </" + Text(error.str2) + "> no corresponde a <" +
             Text(error.str1) + ">, abierta en la línea " + line + "; ciérrela con </" +
             Text(error.str1) + "> o corrija la otra";
    case XML_ERR_TAG_NOT_FINISHED:
      return EndsEarly(reinterpret_cast<const char*>(error.str1), error.int1);
    case XML_ERR_INTERNAL_ERROR:
      // Reported only for a declaration of the DOCTYPE gone wrong, or for a piece of markup too
      // large to look at whole.
      return "no se puede seguir leyendo a partir de aquí: una declaración del DOCTYPE está mal "
             "escrita, o una etiqueta o una declaración es demasiado larga" +
             std::string(kSinDoctype);
    default:
      break;
  }
  // Every code a document can raise has its cause above; one added by a later libxml2 gets
  // the general one, with the code to look up.
  return "no se puede seguir leyendo a partir de aquí: una etiqueta, un comentario o una "
         "declaración del principio está mal escrita o es demasiado larga (aviso " +
         std::to_string(error.code) + " del lector de XML)";
}

void KeepUnbound(void* sink, ReportedError error) {
  static_cast<FirstError*>(sink)->Keep(error);
}

}  // namespace

std::string NoMemoryText() {
  return SinMemoria("leerlo");
}

void FirstError::Keep(const xmlError* error, const Stop& stop) {
  if (error == nullptr || error->level < XML_ERR_ERROR || error->domain == XML_FROM_NAMESPACE) {
    return;
  }
  // A report without words is one libxml2 had no memory to put into words.
  if (error->code == XML_ERR_NO_MEMORY || error->code == XML_XPATH_MEMORY_ERROR ||
      error->message == nullptr) {
    out_of_memory_ = true;
  }
  // Called from within libxml2, which no exception may cross: a message that cannot be made for
  // want of memory is that cause.
  try {
    if (!seen_) {
      seen_ = true;
      cut_short_ = !out_of_memory_ && error->domain == XML_FROM_PARSER && stop.at_end &&
                   EndsEarlyAtTheEnd(error->code);
      message_ = out_of_memory_ ? SinMemoria("leerlo")
                 : cut_short_   ? EndsEarly()
                                : Cause(*error, stop);
    } else if (cut_short_ && error->code == XML_ERR_TAG_NOT_FINISHED) {
      // The element the parser still had open, named once it gives up at the end of the text;
      // the tag it was in the middle of may be any piece of a name.
      cut_short_ = false;
      message_ = EndsEarly(reinterpret_cast<const char*>(error->str1), error->int1);
    }
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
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
