/*
 * Builds and reads the names given to working-folder entries: table files, numbered kept-set
 * folders, and prefixed names for set-aside files and used-up sets. KeptSetName and KeptSetNumber
 * undo each other for numbers 1 to 999999.
 */
#include "tables/nombres.h"

#include <algorithm>
#include <charconv>

namespace puentia::tables {

namespace {

// The digits of a kept set's number in its folder's name.
constexpr std::size_t kDigits = 6;

}  // namespace

std::string TableFileName(std::string_view table) {
  return std::string(table) + ".DBF";
}

std::optional<std::size_t> KeptSetNumber(std::string_view name) {
  if (!name.starts_with(kCarpetaAnterior)) return std::nullopt;
  name.remove_prefix(kCarpetaAnterior.size());
  if (name.empty()) return 0;
  // Exactly "-" plus six characters, so "-42" and "-0000042" are both refused.
  if (name.size() != kDigits + 1 || name.front() != '-') return std::nullopt;
  name.remove_prefix(1);
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // "-000000" is refused, since 0 stands for the unnumbered set.
  if (error != std::errc() || end != name.data() + name.size() || number == 0) return std::nullopt;
  return number;
}

std::string KeptSetName(std::size_t number) {
  std::string digits = std::to_string(number);
  // 42 becomes "000042"; above 999999 nothing is padded, and KeptSetNumber would refuse the longer
  // name.
  if (digits.size() < kDigits) digits.insert(0, kDigits - digits.size(), '0');
  return std::string(kCarpetaAnterior) + "-" + digits;
}

std::string SetAsideName(std::string_view name) {
  return std::string(kPrefijoApartada) + std::string(name);
}

std::string ConsumedSetName(std::string_view set) {
  return std::string(kPrefijoConsumido) + std::string(set);
}

}  // namespace puentia::tables
