/*
 * Gives each fuzzing process one scratch folder, made on first use and removed at normal exit. A
 * finding is reported by printing it and aborting.
 */
#include "fuzz/scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/base.h"

namespace fs = std::filesystem;

namespace puentia::fuzz {
namespace {

struct Scratch {
  fs::path folder;
  Scratch() {
    std::error_code ignored;
    // Prefers /dev/shm whenever that is a folder and falls back to the system temporary folder
    // otherwise.
    const fs::path base =
        fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "puentia-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place inside `pattern`'s buffer, so `pattern` then holds the
    // created folder's name.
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
  // A function-local static: it is built on the first call, and its destructor removes the folder
  // only at normal exit, because std::abort skips it.
  static const Scratch scratch;
  return scratch.folder;
}

void Finding(const std::string& what) {
  std::fprintf(stderr, "HALLAZGO: %s\n", what.c_str());
  // Calls std::abort rather than exit, so the fuzzer counts the run as a crash and keeps its
  // input.
  std::abort();
}

void CheckMessage(std::string_view message) {
  if (message.empty()) Finding("un error sin mensaje");
  if (!IsValidUtf8(message)) Finding("un mensaje que no es UTF-8: " + std::string(message));
}

}  // namespace puentia::fuzz
