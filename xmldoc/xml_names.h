// Exact name matching on libxml2 nodes. Private to the exchange-document layer.
#pragma once

#include <libxml/tree.h>

#include <string_view>

namespace puentia::xmldoc {

// True when the node is named `name` (plain ASCII) in no namespace, as an unprefixed name in an
// XPath step matches: "x:salida", and "salida" under a default namespace (xmlns="..."), are other
// names.
inline bool HasPlainName(const xmlChar* node_name, const xmlNs* ns, std::string_view name) {
  return ns == nullptr && node_name != nullptr &&
         std::string_view(reinterpret_cast<const char*>(node_name)) == name;
}

// A name of ASCII letters, digits and "_" that starts with a letter or "_": a valid XML name
// written the same in windows-1252 and UTF-8, as every name this program writes is.
inline bool IsPlainName(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !(letter(name.front()) || name.front() == '_')) return false;
  for (const char c : name) {
    if (!(letter(c) || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

inline bool IsElementNamed(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && HasPlainName(node->name, node->ns, name);
}

}  // namespace puentia::xmldoc
