// Any bytes as an exchange document, through loading and the whole inbound command. The run must
// end in written tables or in a puentia::Error with a whole message; after an error the working
// folder must be exactly as before, and no staging folder may be left either way (the sets of
// tables the runs replaced, kept for undoing them, are no staging folders). Reading the lists in
// one pass must give what reading them from the loaded tree gives, or the same error.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/base.h"
#include "base/testing.h"
#include "fuzz/scratch.h"
#include "inbound/inbound.h"
#include "xmldoc/xmldoc_test_util.h"

namespace fs = std::filesystem;
using namespace puentia;

namespace {

constexpr std::string_view kSelecciones[] = {
    "/SERVICIO/SALIDAS/listasal[@seq=\"MATERIAS\"]/listasal",
    "/SERVICIO/SALIDAS/listasal[@seq=\"PROFESORES\"]/listasal",
    "/SERVICIO/SALIDAS/listasal[@seq=\"INTERVALOS\"]/listasal",
    "/SERVICIO/SALIDAS/listasal[@seq=\"MATERIAS\"]",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path document = fuzz::ScratchFolder() / "intercambio.xml";
  const fs::path carpeta = fuzz::ScratchFolder() / "KTEMP";
  fs::create_directories(carpeta);
  testing::WriteBytes(document, std::string_view(reinterpret_cast<const char*>(data), size));

  const auto before = testing::Snapshot(carpeta);
  try {
    const inbound::Resumen resumen = inbound::Exportar(document, carpeta, puentia::Env::Default());
    fuzz::CheckResumen(resumen);
  } catch (const Error& error) {
    fuzz::CheckMessage(error.what());
    if (testing::Snapshot(carpeta) != before) {
      fuzz::Finding(std::string("la carpeta cambió tras el error: ") + error.what());
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(carpeta)) {
    // The sets of tables each run replaced, kept for undoing it, are no leftovers.
    if (entry.is_directory() && !entry.path().filename().string().starts_with(
                                    std::string(tables::kCarpetaAnterior) + "-")) {
      fuzz::Finding("quedó una carpeta: " + entry.path().string());
    }
  }
  const std::string una_pasada = xmldoc::testing::Lectura(document, kSelecciones, true);
  if (una_pasada != xmldoc::testing::Lectura(document, kSelecciones, false)) {
    fuzz::Finding("una sola pasada lee otra cosa que el árbol: " + una_pasada);
  }
  return 0;
}
