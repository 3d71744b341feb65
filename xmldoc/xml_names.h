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

inline bool IsElementNamed(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && HasPlainName(node->name, node->ns, name);
}

}  // namespace puentia::xmldoc
