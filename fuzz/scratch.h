// What the fuzz targets share: a scratch folder in memory when the machine has one, whole-file
// reads and writes, and a snapshot of a folder to prove a failed run changed nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace puentia::fuzz {

// A fresh folder for one fuzzing process, removed when the process exits normally. It lies in
// /dev/shm when that exists, so that the all-or-nothing commit's fsyncs cost nothing.
const std::filesystem::path& ScratchFolder();

void WriteFile(const std::filesystem::path& file, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& file);

// Every file below `folder` (relative path → bytes); folders appear with an empty marker.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);

// Stops the process with `what` on stderr: libFuzzer keeps the input as a finding.
[[noreturn]] void Finding(const std::string& what);

// The text of an error must be whole UTF-8: the window and the terminal show it as it is.
void CheckMessage(std::string_view message);

}  // namespace puentia::fuzz
