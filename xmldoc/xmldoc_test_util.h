// Helpers of the exchange-document tests: UTF-16 input and an outside check of the output.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace puentia::xmldoc::testing {

// How reading the lists `selections` of `file` ends, in one pass (Lists::Read) or from the
// loaded tree (Lists::Of): the root's name and namespace, then each list's rows with their
// values' names and texts as read, one line per row; or the error's message. The two ways must
// give the same text.
std::string Lectura(const std::filesystem::path& file, std::span<const std::string_view> selections,
                    bool una_pasada);

// UTF-8 (code points below U+10000) as UTF-16 with a byte order mark.
std::string Utf16WithBom(std::string_view utf8, bool big_endian);

// True when xmllint (on Windows, libxml2's parser as xmllint calls it) reads the file as
// well-formed XML.
bool XmllintAccepts(const std::filesystem::path& file);

}  // namespace puentia::xmldoc::testing
