/*
 * Wraps a libxml2 node in an Element handle that reads a node's name and namespace, finds a direct
 * child, and edits the tree by removing, appending, setting attributes and replacing text. Each
 * member first passes node_ through Checked, so an empty or removed handle throws instead of
 * touching memory. Names and texts arrive in windows-1252 and become UTF-8 before reaching
 * libxml2; escaping is left to the writer at save time.
 */
#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "base/base.h"
#include "xmldoc/xml_names.h"
#include "xmldoc/xmldoc.h"

namespace puentia::xmldoc {
namespace {

// The pointer borrows the string's buffer; callers pass temporaries that live until the libxml2
// call returns.
const xmlChar* Xml(const std::string& utf8) {
  return reinterpret_cast<const xmlChar*>(utf8.c_str());
}

xmlNodePtr Checked(xmlNodePtr node) {
  if (node == nullptr)
    throw Error(ErrorKind::Incoherente, "Operación sobre un elemento que no está en el documento");
  return node;
}

// Names come from our own code; a bad one would make the saved document unreadable.
std::string CheckedName(std::string_view name) {
  // Names that IsPlainName accepts skip both the conversion and the libxml2 check.
  if (IsPlainName(name)) return std::string(name);
  std::string utf8 = Utf8FromCp1252(name);
  // A nonzero result rejects the name; the 0 argument allows no spaces, so "a b" throws.
  if (xmlValidateName(Xml(utf8), 0) != 0) {
    throw Error(ErrorKind::DatoIlegible, "Nombre no válido para el documento XML: " + Quoted(name));
  }
  return utf8;
}

// XML 1.0 cannot carry the control characters other than tab, line feed and carriage return,
// not even as character references; they become "?" like any character the target lacks.
std::string XmlText(std::string_view text) {
  std::string utf8 = Utf8FromCp1252(text);
  for (char& c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    // UTF-8 never puts bytes below 0x20 inside a multibyte sequence, so converted characters stay
    // whole; "uno\x01dos" becomes "uno?dos".
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') c = '?';
  }
  return utf8;
}

}  // namespace

std::string Element::Name() const {
  return reinterpret_cast<const char*>(Checked(node_)->name);
}

std::string Element::Namespace() const {
  const xmlNs* ns = Checked(node_)->ns;
  return ns != nullptr && ns->href != nullptr ? reinterpret_cast<const char*>(ns->href) : "";
}

Element Element::FirstChild(std::string_view name) const {
  for (xmlNodePtr child = Checked(node_)->children; child != nullptr; child = child->next) {
    if (IsElementNamed(child, name)) return Element(child);
  }
  return Element();
}

void Element::Remove() {
  xmlNodePtr node = Checked(node_);
  // Unlinking first takes the node out of its parent's list before it and its subtree are freed;
  // clearing node_ makes later calls on this handle throw.
  xmlUnlinkNode(node);
  xmlFreeNode(node);
  node_ = nullptr;
}

Element Element::Append(std::string_view name) {
  xmlNodePtr parent = Checked(node_);
  // The child is made with no namespace and no content, and is added after the parent's last child
  // node.
  xmlNodePtr child = xmlNewDocNode(parent->doc, nullptr, Xml(CheckedName(name)), nullptr);
  if (child == nullptr || xmlAddChild(parent, child) == nullptr) {
    xmlFreeNode(child);
    throw Error(ErrorKind::Sistema, SinMemoria("crear el elemento " + Quoted(name), true));
  }
  return Element(child);
}

void Element::SetAttribute(std::string_view name, std::string_view value) {
  xmlNodePtr node = Checked(node_);
  // xmlSetProp stores the value as text; the writer escapes it.
  if (xmlSetProp(node, Xml(CheckedName(name)), Xml(XmlText(value))) == nullptr) {
    throw Error(ErrorKind::Sistema, SinMemoria("el atributo " + Quoted(name), true));
  }
}

void Element::SetText(std::string_view text) {
  xmlNodePtr node = Checked(node_);
  // Removes every kind of child one at a time from the front, elements and CDATA included, until
  // none is left.
  while (node->children != nullptr) {
    xmlNodePtr child = node->children;
    xmlUnlinkNode(child);
    xmlFreeNode(child);
  }
  // Empty text leaves the element without children, which the writer saves as a self-closing tag
  // such as <vacio/>.
  if (text.empty()) return;
  xmlNodePtr content = xmlNewDocText(node->doc, Xml(XmlText(text)));
  if (content == nullptr || xmlAddChild(node, content) == nullptr) {
    xmlFreeNode(content);
    throw Error(ErrorKind::Sistema, SinMemoria("el texto de un elemento", true));
  }
}

}  // namespace puentia::xmldoc
