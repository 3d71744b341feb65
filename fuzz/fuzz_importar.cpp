// The outbound command on a folder of valid working tables one of which is replaced by the fuzzed
// bytes: the first byte picks the table, the rest is its file. The run must end in a saved result
// or in a puentia::Error with a whole message and no result and no temporary file left; the
// exchange document is never written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/base.h"
#include "base/testing.h"
#include "fuzz/scratch.h"
#include "outbound/outbound.h"
#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace fs = std::filesystem;
using namespace puentia;

namespace {

// The order the first byte picks from; the corpora depend on it.
constexpr std::array<tables::TableDef, 8> kTablas = {
    tables::ASIGNOMT::kTabla, tables::PROFT::kTabla,   tables::DIASHORAST::kTabla,
    tables::AULAT::kTabla,    tables::GRUPOST::kTabla, tables::ASIGT::kTabla,
    tables::SOLUC::kTabla,    tables::CURSOST::kTabla};

struct Base {
  fs::path carpeta = fuzz::ScratchFolder() / "KTEMP";
  fs::path documento = fuzz::ScratchFolder() / "intercambio.xml";
  std::array<std::string, kTablas.size()> originales;
  std::string documento_original;
  Base() {
    fs::create_directories(carpeta);
    for (std::size_t i = 0; i < kTablas.size(); ++i) {
      const std::string name = std::string(kTablas[i].name) + ".DBF";
      originales[i] = testing::ReadBytes(fs::path(PUENTIA_FUZZ_BASE) / name);
      if (originales[i].empty()) fuzz::Finding("falta la tabla base " + name);
      testing::WriteBytes(carpeta / name, originales[i]);
    }
    documento_original = testing::ReadBytes(fs::path(PUENTIA_FUZZ_BASE) / "intercambio.xml");
    testing::WriteBytes(documento, documento_original);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Base base;
  if (size == 0) return 0;
  const std::size_t which = data[0] % kTablas.size();
  const fs::path table = base.carpeta / (std::string(kTablas[which].name) + ".DBF");
  testing::WriteBytes(table, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  const fs::path resultado = outbound::RutaResultado(base.documento);
  fs::remove(resultado);
  try {
    const outbound::Resumen resumen =
        outbound::Importar(base.documento, base.carpeta, puentia::Env::Default());
    fuzz::CheckResumen(resumen);
    (void)xmldoc::Document::Load(resultado, puentia::Env::Default());  // what was saved loads again
  } catch (const Error& error) {
    fuzz::CheckMessage(error.what());
    if (fs::exists(resultado)) fuzz::Finding("quedó un resultado tras el error");
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry :
       fs::directory_iterator(fuzz::ScratchFolder())) {
    ++files;
  }
  // KTEMP, the exchange document and at most the result.
  if (files > 3) fuzz::Finding("quedó un archivo temporal junto al documento");
  if (testing::ReadBytes(base.documento) != base.documento_original) {
    fuzz::Finding("se escribió el documento de intercambio");
  }
  testing::WriteBytes(table, base.originales[which]);
  return 0;
}
