/*
 * Builds the Spanish wording of error messages: Error stores its message as a sentence, and the
 * helpers quote names and paths, add a closing sentence, group thousands with dots, choose
 * singular or plural and join lists with "y".
 */
#include "base/base.h"

#include "base/env.h"

namespace puentia {

namespace {

// Trailing spaces and newlines are dropped and a period is added unless one is there: "falta \n"
// gives "falta."; an empty message stays empty, with no period.
std::string AsSentence(std::string_view message) {
  std::string text(message);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace

Error::Error(ErrorKind kind, std::string_view message)
    : std::runtime_error(AsSentence(message)), kind_(kind) {}

std::string NameText(std::string_view name) {
  // A name that is not valid UTF-8 is read as windows-1252 by Quoted, so the result is UTF-8
  // either way.
  if (!IsValidUtf8(name)) return Quoted(name);
  std::string text;
  text.reserve(name.size() + 2);
  text += '"';
  text += name;
  text += '"';
  return text;
}

std::string NingunaTablaCambiada(std::string_view message) {
  return AsSentence(message) + " No se ha cambiado ninguna tabla.";
}

std::string SinMemoria(std::string_view para, bool frase) {
  return std::string(frase ? "No" : "no") + " hay memoria suficiente para " + std::string(para) +
         "; cierre otros programas y vuelva a intentarlo";
}

std::string Miles(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes before each digit that starts a group of three counted from the right: for
    // 1234567 (size 7) that is i = 1 and i = 4, giving "1.234.567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  return grouped;
}

std::string Counted(std::size_t n, std::string_view singular, std::string_view plural) {
  return std::to_string(n) + " " + std::string(n == 1 ? singular : plural);
}

std::string Enumerated(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // "y" joins only the last two items: {a, b, c} gives "a, b y c"; a single item stands alone
    // and an empty list gives "".
    if (i > 0) text += (i + 1 == items.size()) ? " y " : ", ";
    text += items[i];
  }
  return text;
}

std::string PathText(const std::filesystem::path& path) {
  // UTF-8 on every system: a Windows path is wide, and a POSIX one passes through as it is.
  return NameText(NameOfPath(path));
}

}  // namespace puentia
