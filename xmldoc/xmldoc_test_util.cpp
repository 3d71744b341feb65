/*
 * Test helpers that turn exchange documents into comparable text and make input files. Lectura
 * reads the same selections either in one pass or through a loaded tree and prints them in one
 * format, so the two readers can be checked against each other. Utf16WithBom builds UTF-16 test
 * input, and XmllintAccepts asks libxml2 itself whether a file is well formed.
 */
#include "xmldoc/xmldoc_test_util.h"

#include <cstdlib>
#include <optional>

#include "base/base.h"
#include "xmldoc/xmldoc.h"

#ifdef _WIN32
#include <libxml/parser.h>

#include <memory>

#include "base/testing.h"
#endif

namespace puentia::xmldoc::testing {

namespace fs = std::filesystem;

std::string Lectura(const fs::path& file, std::span<const std::string_view> selections,
                    bool una_pasada) {
  // A refused document gives "error: " and the message instead of throwing, so a test compares
  // failures as plain text too.
  try {
    const Lists lists = una_pasada ? Lists::Read(file, selections, Env::Default())
                                   : Lists::Of(Document::Load(file, Env::Default()), selections);
    // The first line is the root name in angle brackets, then its namespace URI, empty when it has
    // none.
    std::string text = "<" + lists.RootName() + "> " + lists.RootNamespace() + "\n";
    for (const std::string_view selection : selections) {
      ListReader reader(lists, selection);
      text += std::string(selection) + "\n";
      for (std::size_t i = 0; i < reader.RowCount(); ++i) {
        reader.SelectRow(i);
        text += " ";
        // Each value follows two spaces on the row's line: a space for the row, then one per
        // value, with the quoted "dato" name in brackets before the quoted text.
        for (std::size_t p = 0; p < reader.ValueCount(); ++p) {
          const std::optional<std::string> name = reader.ValueName(p);
          text += ' ';
          if (name) {
            text += '[';
            text += Quoted(*name);
            text += ']';
          }
          text += Quoted(reader.Value(p));
        }
        text += "\n";
      }
      // Substitutions come after the list's rows, each with its row number from 1.
      for (const ListReader::Sustitucion& s : reader.Sustituciones()) {
        text += "  " + std::to_string(s.fila) + ": " + s.original + " -> " + s.leido + "\n";
      }
    }
    return text;
  } catch (const Error& error) {
    return std::string("error: ") + error.what();
  }
}

std::string Utf16WithBom(std::string_view utf8, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned cp = 0;
    int extra = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, extra = 1;
    } else {
      // Any other lead byte is read as a three-byte sequence: "€", bytes E2 82 AC, gives 0x20AC.
      cp = b & 0x0F, extra = 2;
    }
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    // Each code point is written as one 16-bit unit, high byte first only for big-endian.
    const char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  }
  return out;
}

bool XmllintAccepts(const fs::path& file) {
#ifdef _WIN32
  // Windows has no xmllint: its parser, libxml2's, reads the file as xmllint --noout --nonet does.
  const std::string bytes = puentia::testing::ReadBytes(file);
  // The pointer frees the tree. The flags keep libxml2 quiet, and the file is accepted when a
  // document comes back.
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      &xmlFreeDoc);
  return doc != nullptr;
#else
  // The single quotes keep spaces in the path out of the shell, and standard error is discarded. A
  // status of 0 means xmllint accepted the file.
  const std::string command = "xmllint --noout --nonet '" + file.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
#endif
}

}  // namespace puentia::xmldoc::testing
