#include "inbound/code_list.h"

#include <algorithm>

#include "base/base.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace {

// The width of the catalogue's fields that receive a code, which every code must fit whole.
constexpr std::size_t kCodeWidth = 4;
static_assert(tables::ASIGNOMT::COD.width == kCodeWidth &&
              tables::ASIGT::CASIG.width == kCodeWidth);
static_assert(tables::AULAT::ABREV.width == kCodeWidth);
static_assert(tables::GRUPOST::ABREV.width == kCodeWidth &&
              tables::ASIGT::CGRUP.width == kCodeWidth);

// The key of a code as its table gives it back: a text field drops trailing blanks (and NULs),
// so "ABC " and "ABC" are one code once stored; letters compare without regard to case.
std::string StoredKey(std::string_view code) {
  std::size_t end = code.size();
  while (end > 0 && (code[end - 1] == ' ' || code[end - 1] == '\0')) --end;
  return CaseFolded1252(code.substr(0, end));
}

}  // namespace

std::string CodeList::Allocate(std::string_view source, bool trim, std::size_t prefix,
                               const Donde& donde) {
  std::string_view cut = source.substr(0, kCodeWidth);
  if (trim) cut = TrimControls(cut);
  std::string code(cut);
  // Inserting tells whether the code was free, and takes it when it was.
  if (folded_.insert(StoredKey(code)).second) return code;
  const std::string_view base = cut.substr(0, prefix);
  unsigned long& next = next_counter_.try_emplace(CaseFolded1252(base), 1).first->second;
  for (unsigned long k = next;; ++k) {
    const std::string counter = std::to_string(k);
    if (counter.size() > kCodeWidth) {
      throw Error(
          ErrorKind::DemasiadoGrande,
          NingunaTablaCambiada(
              "No queda ningún código libre de cuatro caracteres para " + Quoted(source) +
              ", de la fila " + Miles(donde.fila) + " de " + std::string(donde.lista) + " (" +
              std::string(donde.campo) + "): ya se han dado todos los que se forman con " +
              (base.empty() ? std::string("un número")
                            : "su principio " + Quoted(base) + " y un número") +
              ". Cambie en el documento los valores de " + std::string(donde.lista) +
              " que empiezan así, para que menos de 10.000 compartan ese principio, y vuelva a "
              "exportar"));
    }
    // A code longer than its field would be stored cut and could equal an earlier one, so
    // the base gives up characters as the counter grows.
    const std::size_t keep = std::min(base.size(), kCodeWidth - counter.size());
    code = std::string(base.substr(0, keep)) + counter;
    if (folded_.insert(StoredKey(code)).second) {
      next = k + 1;
      return code;
    }
  }
}

bool CodeList::Contains(std::string_view code) const {
  return folded_.contains(StoredKey(code));
}

}  // namespace puentia::inbound
