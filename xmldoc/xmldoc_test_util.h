// Helpers of the exchange-document tests: UTF-16 input and an outside check of the output.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace puentia::xmldoc::testing {

// UTF-8 (code points below U+10000) as UTF-16 with a byte order mark.
std::string Utf16WithBom(std::string_view utf8, bool big_endian);

// True when xmllint (on Windows, libxml2's parser as xmllint calls it) reads the file as
// well-formed XML.
bool XmllintAccepts(const std::filesystem::path& file);

}  // namespace puentia::xmldoc::testing
