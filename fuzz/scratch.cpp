#include "fuzz/scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/base.h"

namespace fs = std::filesystem;

namespace puentia::fuzz {
namespace {

struct Scratch {
  fs::path folder;
  Scratch() {
    std::error_code ignored;
    const fs::path base =
        fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "puentia-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Finding("no se pudo crear la carpeta de pruebas");
    folder = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

}  // namespace

const fs::path& ScratchFolder() {
  static const Scratch scratch;
  return scratch.folder;
}

void WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) Finding("no se pudo escribir " + file.string());
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    files[name] = entry.is_directory() ? std::string("<carpeta>") : ReadFile(entry.path());
  }
  return files;
}

void Finding(const std::string& what) {
  std::fprintf(stderr, "HALLAZGO: %s\n", what.c_str());
  std::abort();
}

void CheckMessage(std::string_view message) {
  if (message.empty()) Finding("un error sin mensaje");
  if (!IsValidUtf8(message)) Finding("un mensaje que no es UTF-8: " + std::string(message));
}

}  // namespace puentia::fuzz
