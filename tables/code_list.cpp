#include <algorithm>

#include "tables/tables.h"

namespace puentia::tables {

namespace {

// The width of the fields that receive a code.
constexpr std::size_t kCodeWidth = 4;

}  // namespace

std::string CodeList::Allocate(std::string_view source, bool trim, std::size_t prefix) {
  std::string_view cut = source.substr(0, kCodeWidth);
  if (trim) cut = TrimControls(cut);
  std::string code(cut);
  if (Contains(code)) {
    const std::string_view base = cut.substr(0, prefix);
    for (unsigned long k = 1;; ++k) {
      const std::string counter = std::to_string(k);
      if (counter.size() > kCodeWidth) {
        throw Error("No queda ningún código libre de cuatro caracteres para " + Quoted(source) +
                    ".");
      }
      // A code longer than its field would be stored cut and could equal an earlier one, so
      // the base gives up characters as the counter grows.
      const std::size_t keep = std::min(base.size(), kCodeWidth - counter.size());
      code = std::string(base.substr(0, keep)) + counter;
      if (!Contains(code)) break;
    }
  }
  codes_.push_back(code);
  return code;
}

bool CodeList::Contains(std::string_view code) const {
  return std::any_of(codes_.begin(), codes_.end(), [code](const std::string& given) {
    return EqualsIgnoreCase1252(given, code);
  });
}

}  // namespace puentia::tables
