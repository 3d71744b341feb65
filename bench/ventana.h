// The inbound command as the window runs it: through the window's controller, on a view with no
// screen, so that the benchmark can weigh it against the batch command.
#pragma once

#include <filesystem>

namespace puentia::bench {

// Runs the inbound command on `documento` into `carpeta` exactly as a click of the window's
// left button that chose it would, and waits for its end. Gives the process's resident set
// once the run has ended, in KiB (what an idle window goes on holding). Throws puentia::Error
// with the command's own message when it fails.
long ExportarComoLaVentana(const std::filesystem::path& documento,
                           const std::filesystem::path& carpeta);

}  // namespace puentia::bench
