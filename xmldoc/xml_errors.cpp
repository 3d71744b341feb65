#include "xmldoc/xml_errors.h"

#include <string_view>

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

void KeepUnbound(void* sink, xmlErrorPtr error) {
  static_cast<FirstError*>(sink)->Keep(error);
}

}  // namespace

void FirstError::Keep(const xmlError* error) {
  if (error == nullptr || error->level < XML_ERR_ERROR || error->domain == XML_FROM_NAMESPACE) {
    return;
  }
  if (!seen_) {
    seen_ = true;
    message_ = OneLine(error->message != nullptr ? error->message : "");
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
