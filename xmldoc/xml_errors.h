// libxml2's error reports in our terms. Private to the exchange-document layer.
#pragma once

#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <string>
#include <string_view>

namespace puentia::xmldoc {

// What a structured-error callback (xmlStructuredErrorFunc) receives: libxml2 2.12 made the
// report const, and a callback declared the other way does not convert to the function type.
#if LIBXML_VERSION >= 21200
using ReportedError = const xmlError*;
#else
using ReportedError = xmlError*;
#endif

// The cause for running out of memory, for the end of a message.
std::string NoMemoryText();

// The text around the place where the parser stopped when it reported, which tells apart reports
// that share a code. Empty views when it is not known.
struct Stop {
  std::string_view before;  // a few bytes just before the stop
  std::string_view after;   // a few bytes from the stop on
  bool at_end = false;      // the text ends at the stop, or within the character there
  bool in_dtd = false;      // among the declarations of the DOCTYPE
};

// The first error libxml2 reports while it works on one document, with the first position given.
class FirstError {
 public:
  // Takes one report. Warnings and namespace complaints, which never stop a load, are not kept.
  // A report made at the very end of the text is the text ending too early: a later report that
  // names the element left open then completes its message.
  void Keep(const xmlError* error, const Stop& stop = {});

  bool Seen() const { return seen_; }
  // Whether any report said memory ran out: the document may be fine.
  bool OutOfMemory() const { return out_of_memory_; }
  const std::string& Message() const { return message_; }

  // " (línea L, columna C): cause" for a message that follows the file name; without the
  // position when libxml2 gave none, and a general cause when it reported nothing.
  std::string Describe() const;

 private:
  bool seen_ = false;
  bool cut_short_ = false;  // the first report was the text ending early, no element named yet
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
