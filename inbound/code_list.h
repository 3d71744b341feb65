// Private to the inbound steps: the short codes the timetabler's tables use for subjects, rooms
// and groups.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace puentia::inbound {

// The codes one step has given so far, compared as their table gives them back (without trailing
// blanks) and without regard to case (windows-1252 letters): no two codes are one once stored.
class CodeList {
 public:
  // Gives a code of at most four characters for `source` and adds it to the list: the first
  // four characters of `source` (trimmed of characters below 33 when `trim`), or, when that is
  // taken, the first `prefix` characters followed by 1, 2, 3 ... (fewer characters of the base
  // once the number grows, so that the code still fits in four). Throws puentia::Error naming
  // `donde` when every code the base can make is taken.
  struct Donde {
    std::string_view lista;  // "AULAS"
    std::size_t fila = 0;    // from 1
    std::string_view campo;  // "AULAT.ABREV"
  };
  std::string Allocate(std::string_view source, bool trim, std::size_t prefix, const Donde& donde);
  bool Contains(std::string_view code) const;

 private:
  // The codes given, as stored and with each letter folded to lower case: one look-up per
  // question.
  std::unordered_set<std::string> folded_;
  // Per base (folded), the first counter not yet known to be taken: codes are never given back,
  // so the counters below it stay taken and a crowded base is not searched from 1 again.
  std::unordered_map<std::string, unsigned long> next_counter_;
};

}  // namespace puentia::inbound
