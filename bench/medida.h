// Measuring one piece of work in a child process of its own, so that its time and peak memory are
// its own and nothing it allocates stays behind in the benchmark's process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// Runs the program `argumentos[0]` (looked up in PATH) with the rest as its arguments, its output
// thrown away, and gives its wall time from the fork to its end, its processor time (user and
// system, from wait4) and its peak. Throws puentia::Error naming `que` when it cannot be started
// or does not end with code 0.
Medida MedirPrograma(std::string_view que, const std::vector<std::string>& argumentos);

// Whether `programa` is an executable file in one of the folders of PATH.
bool EnElPath(std::string_view programa);

}  // namespace puentia::bench
