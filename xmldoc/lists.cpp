#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <bit>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base.h"
#include "xmldoc/input.h"
#include "xmldoc/xml_errors.h"
#include "xmldoc/xml_names.h"
#include "xmldoc/xmldoc.h"

namespace puentia::xmldoc {
namespace {

namespace fs = std::filesystem;

std::string_view View(const xmlChar* text) {
  return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text))
                         : std::string_view();
}

void KeepXPathError(void* sink, ReportedError error) {
  static_cast<FirstError*>(sink)->Keep(error);
}

// The node's text (all text and CDATA below it), as libxml2 gives it in UTF-8. libxml2 answers
// an empty text for an empty node: no answer at all means it ran out of memory.
std::string ContentOf(xmlNodePtr node) {
  const std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(node),
                                                          [](void* p) { xmlFree(p); });
  if (!content) {
    throw Error(ErrorKind::Sistema, "No se pudo leer un valor del documento: " + NoMemoryText());
  }
  return std::string(reinterpret_cast<const char*>(content.get()));
}

// The text below a value element when it lies in the tree as one piece: no child at all, or one
// text or CDATA child. That is every value an exchange document writes, and it is read where it
// lies; anything else (comments, several pieces, entity references) is gathered by ContentOf.
std::optional<std::string_view> TextInPlace(xmlNodePtr node) {
  const xmlNode* child = node->children;
  if (child == nullptr) return std::string_view();
  if (child->next != nullptr ||
      (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)) {
    return std::nullopt;
  }
  return View(child->content);
}

// Where the next text of a list goes: values are found by offset, kept in 32 bits. A document
// Read takes holds far less text than that, even decoded and read into several lists.
std::uint32_t Offset(std::size_t at) {
  if (at >= UINT32_MAX) {
    throw Error(ErrorKind::DemasiadoGrande, "El documento tiene más texto del que se puede leer");
  }
  return static_cast<std::uint32_t>(at);
}

// One step of a selection read in one pass: an element name, maybe with [@attribute="value"].
struct Step {
  std::string name;
  std::string attribute;  // empty for no condition
  std::string value;
};

std::size_t NameLength(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!letter && !(n > 0 && other)) break;
    ++n;
  }
  return n;
}

std::vector<Step> StepsOf(std::string_view selection, const fs::path& file) {
  const auto refuse = [&]() {
    return Error(ErrorKind::Incoherente,
                 "No se pudo seleccionar la lista " + Quoted(selection) + " del documento " +
                     PathText(file) +
                     ": en una sola pasada solo se leen pasos de elemento desde la raíz, cada uno "
                     "con una condición sobre un atributo como mucho");
  };
  const std::string text = Utf8FromCp1252(selection);
  std::string_view rest = text;
  std::vector<Step> steps;
  while (!rest.empty()) {
    if (rest.front() != '/') throw refuse();
    rest.remove_prefix(1);
    Step step;
    std::size_t n = NameLength(rest);
    if (n == 0) throw refuse();
    step.name = rest.substr(0, n);
    rest.remove_prefix(n);
    if (rest.starts_with("[@")) {
      rest.remove_prefix(2);
      n = NameLength(rest);
      if (n == 0) throw refuse();
      step.attribute = rest.substr(0, n);
      rest.remove_prefix(n);
      if (rest.size() < 2 || rest[0] != '=' || (rest[1] != '"' && rest[1] != '\'')) throw refuse();
      const std::size_t close = rest.find(rest[1], 2);
      if (close == std::string_view::npos) throw refuse();
      step.value = rest.substr(2, close - 2);
      rest.remove_prefix(close + 1);
      if (!rest.starts_with("]")) throw refuse();
      rest.remove_prefix(1);
    }
    steps.push_back(std::move(step));
  }
  if (steps.empty()) throw refuse();
  return steps;
}

// An attribute's value as the tree holds it. libxml2 hands a value that holds "&" over with it
// written "&#38;", for the tree builder to read again; any other reference left in it is not
// ours to read, and gives nothing.
std::optional<std::string> AttributeText(const xmlChar* value, const xmlChar* end) {
  const std::string_view raw(reinterpret_cast<const char*>(value),
                             static_cast<std::size_t>(end - value));
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  std::string text;
  for (std::size_t at = 0; at < raw.size();) {
    if (raw[at] != '&') {
      text += raw[at++];
    } else if (raw.substr(at).starts_with("&#38;")) {
      text += '&';
      at += 5;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

}  // namespace

// Builds Lists, from a whole tree or in one pass over the document's text.
struct ListsBuilder {
  Lists lists;

  ListsBuilder(const fs::path& file, bool guessed_windows_1252,
               std::span<const std::string_view> selections) {
    lists.file_ = file;
    lists.guessed_windows_1252_ = guessed_windows_1252;
    for (const std::string_view selection : selections) {
      lists.lists_.emplace_back().selection = selection;
    }
  }

  // --- From a tree ---

  void FromTree(xmlDocPtr doc) {
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (root != nullptr) {
      lists.root_name_ = View(root->name);
      if (root->ns != nullptr) lists.root_namespace_ = View(root->ns->href);
    }
    for (Lists::List& list : lists.lists_) Select(doc, list);
  }

  void Select(xmlDocPtr doc, Lists::List& list) {
    const std::string where = "No se pudo seleccionar la lista " + Quoted(list.selection) +
                              " del documento " + PathText(lists.file_);
    const std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
        xmlXPathNewContext(doc), &xmlXPathFreeContext);
    if (!context) throw Error(ErrorKind::Sistema, where + ": " + NoMemoryText());
    FirstError first;
    context->error = &KeepXPathError;
    context->userData = &first;
    const std::string expression = Utf8FromCp1252(list.selection);
    const std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context.get()),
        &xmlXPathFreeObject);
    // A selection that ran out of memory while it gathered rows may hand back only some of them.
    // A selection that fails without a word is one libxml2 had no memory to evaluate.
    if (first.OutOfMemory() || (!found && !first.Seen())) {
      throw Error(ErrorKind::Sistema, where + ": " + NoMemoryText());
    }
    if (!found || found->type != XPATH_NODESET) {
      throw Error(ErrorKind::Incoherente,
                  where + (first.Seen() ? ": " + first.Message() : ": no selecciona elementos"));
    }
    const xmlNodeSet* rows = found->nodesetval;
    const int count = rows != nullptr ? rows->nodeNr : 0;
    for (int i = 0; i < count; ++i) {
      const xmlNodePtr row = rows->nodeTab[i];
      list.rows.push_back(Offset(list.values.size()));
      // Only an element row has values (a selection may also match attributes or namespaces,
      // whose structures differ), and only its direct children count.
      if (row->type != XML_ELEMENT_NODE) continue;
      for (xmlNodePtr child = row->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, "salida")) AddValue(list, child);
      }
    }
  }

  static void AddValue(Lists::List& list, xmlNodePtr element) {
    Lists::Value value;
    // The element's own attributes only: xmlGetProp would also answer with a default from the DTD.
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
      if (HasPlainName(attribute->name, attribute->ns, "dato")) {
        const std::string name = ContentOf(reinterpret_cast<xmlNodePtr>(attribute));
        value.name_at = Offset(list.text.size());
        value.name_size = Offset(name.size());
        list.text += name;
        break;
      }
    }
    std::string gathered;
    std::optional<std::string_view> text = TextInPlace(element);
    if (!text) text = gathered = ContentOf(element);
    // Code units below 33 are all ASCII, so trimming the UTF-8 bytes trims the same characters.
    const std::string_view trimmed = TrimControls(*text);
    value.text_at = Offset(list.text.size());
    value.text_size = Offset(trimmed.size());
    list.text += trimmed;
    list.values.push_back(value);
  }

  // --- In one pass ---

  struct Open {
    std::size_t list;
    std::size_t depth;
    std::size_t value;  // for an open value, its index in the list
  };

  std::vector<std::vector<Step>> paths;
  // For each open element from the root, the selections whose steps match it and its ancestors.
  std::vector<std::uint64_t> matched;
  std::vector<Open> open_rows;
  std::vector<Open> open_values;
  bool root_seen = false;
  // Something only the whole tree reads exactly as Load does: IDs the tree registers (and may
  // refuse), declared attributes, references. The tree decides.
  bool unusual = false;
  std::exception_ptr failure;

  // Runs a handler's work; an exception stops the parser and is thrown again once it returns,
  // never through libxml2's frames.
  template <typename Work>
  static void Guarded(void* ctx, Work&& work) {
    ListsBuilder& builder = *static_cast<ListsBuilder*>(StateOf(ctx).reader);
    if (builder.failure) return;
    try {
      work(builder);
    } catch (...) {
      builder.failure = std::current_exception();
      xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    }
  }

  bool Satisfies(const Step& step, int nb_attributes, const xmlChar** attributes) {
    for (int i = 0; i < nb_attributes; ++i) {
      const xmlChar** a = attributes + 5 * i;
      if (a[1] == nullptr && View(a[0]) == step.attribute) {
        const std::optional<std::string> value = AttributeText(a[3], a[4]);
        if (!value) unusual = true;
        return value && *value == step.value;
      }
    }
    return false;
  }

  void Start(const xmlChar* localname, const xmlChar* uri, int nb_attributes, int nb_defaulted,
             const xmlChar** attributes) {
    const std::size_t depth = matched.size() + 1;
    const std::string_view name = View(localname);
    if (depth == 1) {
      root_seen = true;
      lists.root_name_ = name;
      lists.root_namespace_ = View(uri);
    }
    if (nb_defaulted > 0) unusual = true;
    for (int i = 0; i < nb_attributes; ++i) {
      if (View(attributes[5 * i + 1]) == "xml" && View(attributes[5 * i]) == "id") unusual = true;
    }
    std::uint64_t candidates = 0;
    if (uri == nullptr) {
      candidates = depth > 1           ? matched.back()
                   : paths.size() < 64 ? (std::uint64_t{1} << paths.size()) - 1
                                       : ~std::uint64_t{0};
    }
    std::uint64_t here = 0;
    while (candidates != 0) {
      const int s = std::countr_zero(candidates);
      candidates &= candidates - 1;
      const std::vector<Step>& path = paths[static_cast<std::size_t>(s)];
      if (path.size() < depth) continue;
      const Step& step = path[depth - 1];
      if (step.name != name) continue;
      if (!step.attribute.empty() && !Satisfies(step, nb_attributes, attributes)) continue;
      here |= std::uint64_t{1} << s;
      if (path.size() == depth) {
        Lists::List& list = lists.lists_[static_cast<std::size_t>(s)];
        list.rows.push_back(Offset(list.values.size()));
        open_rows.push_back({static_cast<std::size_t>(s), depth, 0});
      }
    }
    matched.push_back(here);
    // As in XPath, an unprefixed name is an element in no namespace: a default namespace counts.
    if (open_rows.empty() || uri != nullptr || name != "salida") return;
    for (const Open& row : open_rows) {
      if (row.depth + 1 != depth) continue;
      Lists::List& list = lists.lists_[row.list];
      Lists::Value value;
      for (int i = 0; i < nb_attributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        if (a[1] == nullptr && View(a[0]) == "dato") {
          const std::optional<std::string> text = AttributeText(a[3], a[4]);
          if (!text) {
            unusual = true;
            break;
          }
          value.name_at = Offset(list.text.size());
          value.name_size = Offset(text->size());
          list.text += *text;
          break;
        }
      }
      value.text_at = Offset(list.text.size());
      list.values.push_back(value);
      open_values.push_back({row.list, depth, list.values.size() - 1});
    }
  }

  void End() {
    const std::size_t depth = matched.size();
    while (!open_values.empty() && open_values.back().depth == depth) {
      Lists::List& list = lists.lists_[open_values.back().list];
      Lists::Value& value = list.values[open_values.back().value];
      const std::string_view text = std::string_view(list.text).substr(value.text_at);
      // Code units below 33 are all ASCII, so trimming the UTF-8 bytes trims the same characters.
      const std::string_view trimmed = TrimControls(text);
      const std::size_t size = trimmed.size();
      const std::size_t lead = static_cast<std::size_t>(trimmed.data() - text.data());
      if (lead > 0) list.text.erase(value.text_at, lead);
      list.text.resize(value.text_at + size);
      value.text_size = Offset(size);
      open_values.pop_back();
    }
    while (!open_rows.empty() && open_rows.back().depth == depth) open_rows.pop_back();
    matched.pop_back();
  }

  void Text(const xmlChar* text, int size) {
    for (const Open& value : open_values) {
      Lists::List& list = lists.lists_[value.list];
      list.text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
      Offset(list.text.size());
    }
  }

  static void Handlers(xmlSAXHandler& sax) {
    sax.startElementNs = [](void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri,
                            int, const xmlChar**, int nb_attributes, int nb_defaulted,
                            const xmlChar** attributes) {
      Guarded(ctx, [&](ListsBuilder& b) {
        b.Start(localname, uri, nb_attributes, nb_defaulted, attributes);
      });
    };
    sax.endElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
      Guarded(ctx, [](ListsBuilder& b) { b.End(); });
    };
    // Blanks go the same way as any text, as they do when the tree is built with blanks kept.
    sax.characters = sax.ignorableWhitespace = [](void* ctx, const xmlChar* text, int size) {
      Guarded(ctx, [&](ListsBuilder& b) { b.Text(text, size); });
    };
    sax.cdataBlock = [](void* ctx, const xmlChar* text, int size) {
      Guarded(ctx, [&](ListsBuilder& b) { b.Text(text, size); });
    };
    sax.reference = [](void* ctx, const xmlChar*) {
      Guarded(ctx, [](ListsBuilder& b) { b.unusual = true; });
    };
    sax.attributeDecl = [](void* ctx, const xmlChar* element, const xmlChar* name, int type,
                           int def, const xmlChar* default_value, xmlEnumerationPtr tree) {
      xmlSAX2AttributeDecl(ctx, element, name, type, def, default_value, tree);
      Guarded(ctx, [](ListsBuilder& b) { b.unusual = true; });
    };
  }
};

Lists Lists::Read(const fs::path& file, std::span<const std::string_view> selections, Env& env) {
  if (selections.size() > 64) {
    throw Error(ErrorKind::Incoherente, "No se pueden leer más de 64 listas en una sola pasada");
  }
  std::vector<std::vector<Step>> paths;
  for (const std::string_view selection : selections) paths.push_back(StepsOf(selection, file));
  const Input input = ReadInput(file, env);
  ListsBuilder builder(file, input.guessed_windows_1252, selections);
  builder.paths = std::move(paths);
  ParseState state;
  state.reader = &builder;
  const DocPtr doc = Parse(input, state, &ListsBuilder::Handlers);
  if (builder.failure) std::rethrow_exception(builder.failure);
  if (doc && state.well_formed && !state.reported && !state.first.Seen() && state.refused.empty() &&
      !state.out_of_memory && builder.root_seen && !builder.unusual) {
    return std::move(builder.lists);
  }
  // A document out of the ordinary, or one that is refused, is read as Load reads it: whole.
  const DocPtr tree = ParseTree(input);
  ListsBuilder from_tree(file, input.guessed_windows_1252, selections);
  from_tree.FromTree(tree.get());
  return std::move(from_tree.lists);
}

Lists Lists::Of(const Document& document, std::span<const std::string_view> selections) {
  if (document.doc_ == nullptr) {
    throw Error(ErrorKind::Incoherente, "No se pudo seleccionar una lista del documento " +
                                            PathText(document.File()) +
                                            ": no hay documento cargado");
  }
  ListsBuilder builder(document.File(), document.GuessedWindows1252(), selections);
  builder.FromTree(document.doc_);
  return std::move(builder.lists);
}

Lists::Lists(Lists&&) noexcept = default;
Lists& Lists::operator=(Lists&&) noexcept = default;
Lists::~Lists() = default;

}  // namespace puentia::xmldoc
