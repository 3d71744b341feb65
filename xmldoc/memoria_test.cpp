// libxml2 running out of memory at any of its allocations while a document loads and its lists
// are read: the document comes whole, or the load fails saying memory ran out; never a part of
// it taken for the whole.
#include <libxml/xmlmemory.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing.h"
#include "xmldoc/xmldoc.h"

namespace puentia::xmldoc {
namespace {

namespace fs = std::filesystem;
using puentia::testing::TempFolder;
using puentia::testing::WriteBytes;

// Allocations left before one fails; negative for none.
long allocations_left = -1;
long allocations_made = 0;
bool paused = false;

bool Fails() {
  if (paused) return false;
  ++allocations_made;
  return allocations_left >= 0 && allocations_left-- == 0;
}
void* FailingMalloc(std::size_t size) {
  return Fails() ? nullptr : std::malloc(size);
}
void* FailingRealloc(void* p, std::size_t size) {
  return Fails() ? nullptr : std::realloc(p, size);
}
char* FailingStrdup(const char* text) {
  if (Fails()) return nullptr;
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  return copy != nullptr ? std::strcpy(copy, text) : nullptr;
}

constexpr std::string_view kMaterias = "/SERVICIO/SALIDAS/listasal[@seq=\"MATERIAS\"]/listasal";

std::vector<std::string> Values(ListReader& reader) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < reader.RowCount(); ++i) {
    reader.SelectRow(i);
    for (std::size_t j = 0; j < reader.ValueCount(); ++j) values.push_back(reader.Value(j));
  }
  return values;
}

// Every value of every row of MATERIAS, in order, read in one pass or from the loaded tree.
// libxml2 2.9's XPath evaluation frees a block twice when memory runs out inside it, which no
// caller can mend: the selection on the tree is left out of the failures.
std::vector<std::string> Rows(const fs::path& file, bool una_pasada) {
  if (una_pasada) {
    const Lists lists = Lists::Read(file, std::span(&kMaterias, 1), puentia::Env::Default());
    ListReader reader(lists, kMaterias);
    return Values(reader);
  }
  const Document document = Document::Load(file, puentia::Env::Default());
  paused = true;
  ListReader reader(document, kMaterias);
  paused = false;
  return Values(reader);
}

TEST(DocumentLoad, RunningOutOfMemoryAnywhereNeverCutsTheDocument) {
  std::string xml = "<SERVICIO><SALIDAS><listasal seq=\"MATERIAS\">";
  for (int i = 0; i < 30; ++i) {
    xml += "<listasal><salida>Materia " + std::to_string(i) + " con un nombre largo</salida>" +
           "<salida>CURSO" + std::to_string(i) + "</salida></listasal>";
  }
  xml += "</listasal></SALIDAS></SERVICIO>";
  TempFolder folder;
  const fs::path file = folder / "materias.xml";
  WriteBytes(file, xml);
  const std::vector<std::string> whole = Rows(file, false);
  ASSERT_EQ(whole.size(), 60u);

  xmlFreeFunc free_before = nullptr;
  xmlMallocFunc malloc_before = nullptr;
  xmlReallocFunc realloc_before = nullptr;
  xmlStrdupFunc strdup_before = nullptr;
  xmlMemGet(&free_before, &malloc_before, &realloc_before, &strdup_before);
  xmlMemSetup(std::free, FailingMalloc, FailingRealloc, FailingStrdup);
  for (const bool una_pasada : {false, true}) {
    SCOPED_TRACE(una_pasada ? "en una pasada" : "del árbol");
    allocations_made = 0;
    Rows(file, una_pasada);
    const long needed = allocations_made;
    int failures = 0;
    for (long n = 0; n < needed; ++n) {
      SCOPED_TRACE("falla la asignación " + std::to_string(n + 1) + " de " +
                   std::to_string(needed));
      allocations_left = n;
      try {
        EXPECT_EQ(Rows(file, una_pasada), whole);
      } catch (const Error& e) {
        ++failures;
        EXPECT_EQ(e.kind(), ErrorKind::Sistema) << e.what();
        // One wording for memory that runs out, wherever it does.
        EXPECT_NE(std::string(e.what()).find("hay memoria suficiente para"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("cierre otros programas y vuelva a intentarlo"),
                  std::string::npos)
            << e.what();
      }
    }
    // One pass that runs short of memory reads the document again, whole: a single failure
    // leaves it whole.
    if (!una_pasada) {
      EXPECT_GT(failures, 0);
    }
  }
  allocations_left = -1;
  xmlMemSetup(free_before, malloc_before, realloc_before, strdup_before);
}

}  // namespace
}  // namespace puentia::xmldoc
