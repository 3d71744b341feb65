// libxml2's error reports in our terms. Private to the exchange-document layer.
#pragma once

#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <string>

namespace puentia::xmldoc {

// What a structured-error callback (xmlStructuredErrorFunc) receives: libxml2 2.12 made the
// report const, and a callback declared the other way does not convert to the function type.
#if LIBXML_VERSION >= 21200
using ReportedError = const xmlError*;
#else
using ReportedError = xmlError*;
#endif

// The first error libxml2 reports while it works on one document, with the first position given.
// The cause for running out of memory, for the end of a message.
std::string NoMemoryText();

class FirstError {
 public:
  // Takes one report. Warnings and namespace complaints, which never stop a load, are not kept.
  // `before` is the character just before where the parser stopped, when known.
  void Keep(const xmlError* error, char before = 0);

  bool Seen() const { return seen_; }
  // Whether any report said memory ran out: the document may be fine.
  bool OutOfMemory() const { return out_of_memory_; }
  const std::string& Message() const { return message_; }

  // " (línea L, columna C): cause" for a message that follows the file name; without the
  // position when libxml2 gave none, and a general cause when it reported nothing.
  std::string Describe() const;

 private:
  bool seen_ = false;
  bool out_of_memory_ = false;
  std::string message_;
  int line_ = 0;
  int column_ = 0;
};

// While alive, the reports that belong to no parser (character conversion, saving) made on this
// thread go to `sink` instead of the standard error; the previous handler comes back after.
class CatchUnboundErrors {
 public:
  explicit CatchUnboundErrors(FirstError& sink);
  CatchUnboundErrors(const CatchUnboundErrors&) = delete;
  CatchUnboundErrors& operator=(const CatchUnboundErrors&) = delete;
  ~CatchUnboundErrors();

 private:
  xmlStructuredErrorFunc previous_handler_;
  void* previous_context_;
};

}  // namespace puentia::xmldoc
