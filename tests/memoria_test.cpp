// The inbound and outbound commands running out of memory at any allocation of their own: each
// run either ends whole or fails saying memory ran out, with the working folder and the
// documents exactly as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace {

// `snapshot` with each kept set named by its place among them (oldest first), not its number.
std::map<std::string, std::string> Conjuntos(const std::map<std::string, std::string>& snapshot) {
  const std::string prefijo = "KTEMP/" + std::string(puentia::tables::kCarpetaAnterior) + "-";
  std::map<std::string, std::string> lugares;  // a set's folder -> its place
  for (const auto& [nombre, bytes] : snapshot) {
    if (nombre.starts_with(prefijo) && nombre.find('/', prefijo.size()) == std::string::npos) {
      lugares.emplace(nombre, "");
    }
  }
  int lugar = 0;
  for (auto& [carpeta, nombre] : lugares) nombre = "KTEMP/conjunto-" + std::to_string(++lugar);
  std::map<std::string, std::string> renombrado;
  for (const auto& [nombre, bytes] : snapshot) {
    std::string nuevo = nombre;
    for (const auto& [carpeta, otro] : lugares) {
      if (nombre == carpeta || nombre.starts_with(carpeta + "/")) {
        nuevo = otro + nombre.substr(carpeta.size());
      }
    }
    renombrado[nuevo] = bytes;
  }
  return renombrado;
}

// Allocations left before one fails; negative for none.
long allocations_left = -1;
long allocations_made = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left >= 0) {
    ++allocations_made;
    if (allocations_left-- == 0) throw std::bad_alloc();
  } else {
    ++allocations_made;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace puentia {
namespace {

namespace fs = std::filesystem;
using testing::Snapshot;
using testing::TempFolder;

const fs::path kEjemplo = PUENTIA_EJEMPLO;
const fs::path kTablasEjemplo = PUENTIA_TABLAS_EJEMPLO;

TEST(SinMemoria, EveryRunEndsWholeOrSaysMemoryRanOut) {
  TempFolder carpeta;
  const fs::path trabajo = carpeta / "KTEMP";
  fs::create_directory(trabajo);
  const fs::path documento = carpeta / "intercambio.xml";
  fs::copy_file(kEjemplo, documento);
  for (const auto& tabla : fs::directory_iterator(kTablasEjemplo)) {
    if (tabla.path().extension() == ".DBF")
      fs::copy_file(tabla.path(), trabajo / tabla.path().filename());
  }
  const std::function<void()> ordenes[] = {
      [&] { inbound::Exportar(documento, trabajo, puentia::Env::Default()); },
      [&] { outbound::Importar(documento, trabajo, puentia::Env::Default()); }};
  for (const auto& orden : ordenes) {
    // The timetable is stored on the tables in force, as the timetabler would after an export.
    puentia::testing::WrittenNow(trabajo / "SOLUC.DBF");
    // The state runs leave, so that a whole run changes nothing more: once the working folder
    // keeps as many sets as it holds, each the same tables, a run only moves the sets along.
    for (std::size_t i = 0; i <= tables::kConjuntosGuardados; ++i) orden();
    const auto antes = Conjuntos(Snapshot(carpeta.path()));
    allocations_made = 0;
    orden();
    const long necesarias = allocations_made;
    // Every allocation of the first hundred, then a few hundred spread over the rest.
    const long paso = std::max<long>(1, necesarias / 300);
    for (long n = 0; n < necesarias; n += n < 100 ? 1 : paso) {
      SCOPED_TRACE("falla la asignación " + std::to_string(n + 1) + " de " +
                   std::to_string(necesarias));
      allocations_left = n;
      try {
        orden();
        allocations_left = -1;
        // A run that stands may leave its private folder when memory ran out removing it; the
        // next run removes it first.
        tables::RecoverWorkingFolder(trabajo, puentia::Env::Default());
      } catch (const Error& e) {
        allocations_left = -1;
        EXPECT_EQ(e.kind(), ErrorKind::Sistema) << e.what();
        // One wording for memory that runs out, wherever it does.
        EXPECT_NE(std::string(e.what()).find("hay memoria suficiente para"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("cierre otros programas y vuelva a intentarlo"),
                  std::string::npos)
            << e.what();
      }
      const auto despues = Conjuntos(Snapshot(carpeta.path()));
      std::string distintos;
      for (const auto& [nombre, bytes] : despues) {
        const auto it = antes.find(nombre);
        // The kept set's description and the tables' note of origin say when their run was:
        // only their bytes may differ.
        const bool descripcion =
            nombre.ends_with("/DESCRIPCION") || nombre.ends_with(tables::kArchivoOrigen);
        if (it == antes.end() || (it->second != bytes && !descripcion)) distintos += nombre + " ";
      }
      for (const auto& [nombre, bytes] : antes) {
        if (!despues.contains(nombre)) distintos += "-" + nombre + " ";
      }
      EXPECT_EQ(distintos, "");
    }
  }
}

}  // namespace
}  // namespace puentia
