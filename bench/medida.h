// Measuring one piece of work in a child process of its own, so that its time and peak memory are
// its own and nothing it allocates stays behind in the benchmark's process.
#pragma once

#include <functional>
#include <string_view>

namespace puentia::bench {

struct Medida {
  double segundos = 0;      // wall time of the work alone, taken inside the child with steady_clock
  double cpu_segundos = 0;  // processor time (user and system) of the work alone
  long pico_kib = 0;        // the child's peak resident set (ru_maxrss from wait4), in KiB
};

// Forks; in the child runs `preparar` (not timed), then `trabajo` (timed, destructors included),
// and exits. Waits for the child and returns its figures. Throws puentia::Error naming `que` when
// the child fails (its own message goes to stderr).
Medida MedirEnHijo(std::string_view que, const std::function<void()>& preparar,
                   const std::function<void()>& trabajo);

// The same without preparation.
inline Medida MedirEnHijo(std::string_view que, const std::function<void()>& trabajo) {
  return MedirEnHijo(
      que, [] {}, trabajo);
}

}  // namespace puentia::bench
