// Reading an exchange document's text and parsing it, shared by the whole-tree load and the
// one-pass reading of lists. Private to the exchange-document layer.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/env.h"
#include "xmldoc/xml_errors.h"

namespace puentia::xmldoc {

// A document's text as the parser takes it: read through the Env, checked and, when it is not
// UTF-8 or a declared 8-bit encoding libxml2 reads alike everywhere, decoded to UTF-8 by us.
struct Input {
  std::filesystem::path file;
  std::string bytes;                    // as read
  std::string own_utf8;                 // the text decoded by us, when `decoded`
  bool decoded = false;                 // parse own_utf8 with the declaration ignored
  std::optional<std::string> declared;  // the declared encoding to keep for saving
  // Read as windows-1252 for want of a declaration, the bytes not being UTF-8.
  bool guessed_windows_1252 = false;
  std::string where;  // "No se pudo leer el documento …", for messages

  std::string_view Text() const { return decoded ? std::string_view(own_utf8) : bytes; }
};

// Reads and checks `file`: refuses, with the load's messages, a file too large, empty, in an
// encoding we do not read, with a NUL byte, or with an element of too many attributes.
Input ReadInput(const std::filesystem::path& file, Env& env);

// What went wrong while parsing: the first error, whether anything was reported at all
// (warnings too), and our own refusal of what libxml2 would read (entity declarations, nesting
// and texts past our limits), which stops the parser. `reader` is the handlers' own state when
// Parse is given other handlers; `next` holds the handlers ours pass the events on to.
struct ParseState {
  FirstError first;
  bool reported = false;
  std::string refused;  // the cause, when we stopped the parser
  int refused_line = 0;
  int refused_column = 0;
  bool well_formed = false;
  bool out_of_memory = false;
  void* reader = nullptr;
  xmlSAXHandler next{};
  // The text node the tree would be building: adjacent pieces of one kind make one node.
  bool in_cdata = false;
  std::size_t text_run = 0;
};

// The state of the parse whose handler is running.
ParseState& StateOf(void* parser_context);

using DocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Parses `input` with the load's settings (no network, no DTD loading, no entity substitution,
// entity declarations refused); `handlers`, when given, may replace the handlers of elements and
// text. Returns what libxml2 built and fills `state`; throws only when no parser can be made.
DocPtr Parse(const Input& input, ParseState& state,
             const std::function<void(xmlSAXHandler&)>& handlers = {});

// The whole tree of `input`, as Document::Load makes it; throws puentia::Error with the load's
// message when the document is refused. `handlers` and `reader`, when given, are the tree
// builder's handlers wrapped and their state (ParseState::reader), as for Parse.
DocPtr ParseTree(const Input& input, const std::function<void(xmlSAXHandler&)>& handlers = {},
                 void* reader = nullptr);

}  // namespace puentia::xmldoc
