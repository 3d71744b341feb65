/*
 * Converts text between windows-1252, UTF-8, UTF-16 and the other code pages in code_pages, and
 * prepares it for messages and JSON. UTF-8 is read through DecodeUtf8, which rejects overlong
 * forms, surrogates and values above U+10FFFF, and moves one byte past a bad sequence so the
 * caller can go on. Going to windows-1252, AppendCp1252 keeps a character the page has, merges a
 * combining mark into the letter before it, or takes a best fit; failing those it writes '?'. It
 * counts each character that does not come through as itself. Case folding maps byte to byte, so
 * folded text keeps its length.
 */
#include "base/base.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/code_pages.h"

namespace puentia {
namespace {

// Unicode code points of windows-1252 bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char c) {
  // Byte 0xE9, outside 0x80..0x9F, gives U+00E9; only the 32 bytes of that range go through the
  // table.
  return (c >= 0x80 && c <= 0x9F) ? kHighControls[c - 0x80] : char32_t{c};
}

// windows-1252 byte for a code point, or '?' when the page has none.
char ByteFor(char32_t cp) {
  // The table is searched only outside the two ranges the page shares with Unicode; since '?' is
  // also the answer for no match, a caller that must tell the two apart checks cp == '?' itself.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// The length follows the code point: U+00E9 is below 0x800, so it becomes 0xC3 0xA9, that is 0xC0
// | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf8FromCp1252(std::string& out, std::string_view text) {
  // Runs of ASCII, the same bytes in both, go in whole.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t ascii = pos;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    out.append(text.substr(pos, ascii - pos));
    if (ascii == text.size()) break;
    // Each other byte is one character whatever its value, so the output never has fewer bytes
    // than the input.
    AppendUtf8(out, CodePointOf(static_cast<unsigned char>(text[ascii])));
    pos = ascii + 1;
  }
}

// Decodes one UTF-8 sequence at `pos`; returns false on an invalid one (pos then moves one byte).
bool DecodeUtf8(std::string_view s, std::size_t& pos, char32_t& cp) {
  // pos must be below s.size(); every caller loops on that.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  int len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return false;
  }
  // A sequence cut off by the end of the text is invalid, and only its lead byte is consumed.
  if (pos + len > s.size()) {
    ++pos;
    return false;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, below 0x80. Leads F5..F7 pass the mask but
  // exceed 0x10FFFF, for example F5 80 80 80 gives 0x140000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += len;
  return true;
}

}  // namespace

std::string Cp1252FromUtf8(std::string_view utf8) {
  std::size_t replaced = 0;
  return Cp1252FromUtf8(utf8, replaced);
}

std::string Utf8FromCp1252(std::string_view text) {
  std::string out;
  // A quarter more is reserved because each high byte grows to two or three bytes; this is an
  // estimate, not a bound.
  out.reserve(text.size() + text.size() / 4);
  AppendUtf8FromCp1252(out, text);
  return out;
}

bool IsValidUtf8(std::string_view utf8) {
  std::size_t pos = 0;
  // An empty text counts as valid.
  while (pos < utf8.size()) {
    char32_t cp = 0;
    if (!DecodeUtf8(utf8, pos, cp)) return false;
  }
  return true;
}

Utf8Evidence ScanUtf8(std::string_view text) {
  Utf8Evidence evidence;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    char32_t cp = 0;
    if (!DecodeUtf8(text, pos, cp)) {
      if (evidence.first_invalid == std::string_view::npos) evidence.first_invalid = at;
    } else if (pos - at > 1) {
      evidence.multibyte = true;
    }
    // The scan stops once both a multibyte character and an invalid byte have been seen, since
    // nothing later changes either answer; the offset kept is that of the first invalid byte.
    if (evidence.multibyte && evidence.first_invalid != std::string_view::npos) break;
  }
  return evidence;
}

unsigned char FoldCase1252(unsigned char c) {
  // The fold goes to lowercase only, byte for byte: 0xC9 gives 0xE9, while 0xD7 and 0xDF stay as
  // they are.
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // À..Þ except ×
  switch (c) {
    case 0x8A:
      return 0x9A;  // Š
    case 0x8C:
      return 0x9C;  // Œ
    case 0x8E:
      return 0x9E;  // Ž
    case 0x9F:
      return 0xFF;  // Ÿ
    default:
      return c;
  }
}

std::string CaseFolded1252(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(FoldCase1252(static_cast<unsigned char>(c)));
  return folded;
}

bool EqualsIgnoreCase1252(std::string_view a, std::string_view b) {
  // Different lengths never match; this is sound because the fold never changes a length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase1252(static_cast<unsigned char>(a[i])) !=
        FoldCase1252(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> Utf8FromUtf16(std::string_view bytes, bool big_endian) {
  // Returns nullopt for an odd byte count, a lone low surrogate, or a high one not followed by a
  // low one. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A byte-order mark
  // is not stripped.
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return static_cast<char32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  };
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t cp = unit(i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= units) return std::nullopt;
      const char32_t low = unit(++i);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + text.size() / 4 + 2);
  quoted += '"';
  // The text is read as windows-1252 whatever it holds, and nothing is escaped, so a '"' inside
  // stays as it is.
  AppendUtf8FromCp1252(quoted, text);
  quoted += '"';
  return quoted;
}

std::string JsonText(std::string_view utf8) {
  // Text that is not valid UTF-8 is taken as windows-1252 and converted, so what is escaped below
  // is UTF-8 either way.
  const bool valido = IsValidUtf8(utf8);
  const std::string convertido = valido ? std::string() : Utf8FromCp1252(utf8);
  const std::string_view texto = valido ? utf8 : std::string_view(convertido);
  std::string json;
  json.reserve(texto.size() + 2);
  json += '"';
  for (const char c : texto) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c == '\r') {
      json += "\\r";
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      json += "\\u00";
      json += kHex[u >> 4];
      json += kHex[u & 0xF];
    } else {
      json += c;
    }
  }
  json += '"';
  return json;
}

std::string_view TrimControls(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) < 33) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) < 33) --end;
  // The result is a view into text, valid only while its owner lives. Bytes below 33 are the
  // controls and the space, and a text made only of them gives an empty view.
  return text.substr(begin, end - begin);
}

// Windows' best-fit conversion, and texts in other code pages.

namespace {

// Accents that follow the letter they belong to (the Unicode blocks of combining marks).
bool IsCombiningMark(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE20 && cp <= 0xFE2F);
}

// Appends `cp` as windows-1252 and counts in `replaced` a character that does not come through
// as itself. A combining mark joins the letter before it when windows-1252 has the two as one
// letter ("e" and U+0301 make "é"); otherwise it goes, leaving the letter as the closest one.
void AppendCp1252(std::string& out, char32_t cp, std::size_t& replaced) {
  // A '?' from ByteFor is kept only when the character really is '?'.
  if (const char b = ByteFor(cp); b != '?' || cp == '?') {
    out += b;
    return;
  }
  ++replaced;
  if (IsCombiningMark(cp)) {
    // A mark with nothing before it is dropped, and it still counts as replaced.
    if (out.empty()) return;
    const auto letter = static_cast<unsigned char>(out.back());
    const auto compositions = code_pages::Compositions();
    // lower_bound needs Compositions sorted by letter and then by mark, and BestFits below sorted
    // by code point; a mark whose pair is missing is dropped, leaving the letter.
    const auto it = std::lower_bound(
        compositions.begin(), compositions.end(), std::pair{letter, cp},
        [](const code_pages::Composition& c, const std::pair<unsigned char, char32_t>& key) {
          return c.letter != key.first ? c.letter < key.first : c.mark < key.second;
        });
    if (it != compositions.end() && it->letter == letter && it->mark == cp) {
      out.back() = static_cast<char>(it->composed);
      --replaced;  // the same text, written as one letter
    }
    return;
  }
  const auto fits = code_pages::BestFits();
  const auto it = std::lower_bound(
      fits.begin(), fits.end(), cp,
      [](const code_pages::BestFit& f, char32_t key) { return f.code_point < key; });
  // With no best fit the character becomes '?', already counted above.
  out += (it != fits.end() && it->code_point == cp) ? static_cast<char>(it->byte) : '?';
}

const code_pages::Page* FindPage(int code_page) {
  // This is a linear search; nullptr means the tables lack the page.
  for (const code_pages::Page& page : code_pages::Pages()) {
    if (page.number == code_page) return &page;
  }
  return nullptr;
}

// What a character that cannot be told stands for: the replacement character.
constexpr char32_t kUnknown = 0xFFFD;

// Calls `visit` with the code point of each character of `text`, in `page`; U+FFFD for a byte
// the page leaves undefined and for a two-byte character, whose code point the tables do not
// hold.
template <typename Visit>
void DecodePage(const code_pages::Page& page, std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      visit(char32_t{byte});
      continue;
    }
    const char16_t unit = page.high[byte - 0x80];
    if (unit == code_pages::kLeadByte) {
      // A lead byte at the very end has no second byte to skip, yet it still yields one U+FFFD.
      if (i + 1 < text.size()) ++i;  // its second byte
      visit(kUnknown);
    } else {
      visit(unit == code_pages::kUndefined ? kUnknown : char32_t{unit});
    }
  }
}

bool AllAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string Cp1252FromUtf8(std::string_view utf8, std::size_t& replaced) {
  replaced = 0;
  // ASCII reads the same in both: most texts are copied whole, and the rest from their first
  // other byte on.
  std::size_t pos = 0;
  while (pos < utf8.size() && static_cast<unsigned char>(utf8[pos]) < 0x80) ++pos;
  std::string out;
  if (pos == utf8.size()) {
    out.assign(utf8);
    return out;
  }
  out.reserve(utf8.size());
  out.assign(utf8.substr(0, pos));
  while (pos < utf8.size()) {
    char32_t cp = 0;
    if (DecodeUtf8(utf8, pos, cp)) {
      AppendCp1252(out, cp, replaced);
    } else {
      // Each byte that cannot start a valid sequence costs one '?': a text ending in a lone C3
      // gives "...?" with replaced at 1.
      out += '?';
      ++replaced;
    }
  }
  return out;
}

bool IsKnownCodePage(int code_page) {
  // 1252 and UTF-8 are handled without the tables, so they count as known whether or not Pages()
  // lists them.
  return code_page == 1252 || code_page == kUtf8CodePage || FindPage(code_page) != nullptr;
}

std::string Cp1252FromCodePage(std::string_view text, int code_page, std::size_t& replaced) {
  replaced = 0;
  if (code_page == kUtf8CodePage) return Cp1252FromUtf8(text, replaced);
  const code_pages::Page* page = FindPage(code_page);
  // A page the tables lack is returned unchanged, as if it were already windows-1252, and so is
  // pure ASCII, which DecodePage would pass through anyway; replaced stays 0.
  if (page == nullptr || AllAscii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  DecodePage(*page, text, [&](char32_t cp) { AppendCp1252(out, cp, replaced); });
  return out;
}

std::string Utf8FromCodePage(std::string_view text, int code_page) {
  std::string out;
  if (code_page == kUtf8CodePage) {
    out.reserve(text.size());
    // Valid sequences are copied byte for byte, and each invalid byte becomes U+FFFD, written as
    // EF BF BD.
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t at = pos;
      char32_t cp = 0;
      if (DecodeUtf8(text, pos, cp)) {
        out.append(text.substr(at, pos - at));
      } else {
        AppendUtf8(out, kUnknown);
      }
    }
    return out;
  }
  const code_pages::Page* page = FindPage(code_page);
  // Without a table, the text is read as windows-1252.
  if (page == nullptr) return Utf8FromCp1252(text);
  out.reserve(text.size() + text.size() / 2);
  DecodePage(*page, text, [&](char32_t cp) { AppendUtf8(out, cp); });
  return out;
}

}  // namespace puentia
