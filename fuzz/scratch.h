// What the fuzz targets share besides the test helpers: a scratch folder in memory when the
// machine has one, and how a finding is reported.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace puentia::fuzz {

// A fresh folder for one fuzzing process, removed when the process exits normally. It lies in
// /dev/shm when that exists, so that the all-or-nothing commit's fsyncs cost nothing.
const std::filesystem::path& ScratchFolder();

// Stops the process with `what` on stderr: libFuzzer keeps the input as a finding.
[[noreturn]] void Finding(const std::string& what);

// The text of an error must be whole UTF-8: the window and the terminal show it as it is.
void CheckMessage(std::string_view message);

// Every text of a run's summary, checked as CheckMessage does (the first problem only when there
// is one).
template <typename Resumen>
void CheckResumen(const Resumen& resumen) {
  CheckMessage(resumen.Texto());
  CheckMessage(resumen.Json());
  if (const std::string problema = resumen.PrimerProblema(); !problema.empty()) {
    CheckMessage(problema);
  }
}

}  // namespace puentia::fuzz
