// Exact name matching on libxml2 nodes. Private to the exchange-document layer.
#pragma once

#include <libxml/tree.h>

#include <string_view>

namespace puentia::xmldoc {

// True when `name` (plain ASCII, no prefix) is the node's name exactly as written: a prefixed
// name such as "x:salida" is a different name.
inline bool HasPlainName(const xmlChar* node_name, const xmlNs* ns, std::string_view name) {
  return (ns == nullptr || ns->prefix == nullptr) && node_name != nullptr &&
         std::string_view(reinterpret_cast<const char*>(node_name)) == name;
}

inline bool IsElementNamed(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && HasPlainName(node->name, node->ns, name);
}

}  // namespace puentia::xmldoc
