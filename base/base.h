// Shared ground of every layer: the one error type and the wording of its messages, and
// windows-1252 text. The platform layer, through which every file access goes, is base/env.h.
//
// Data texts travel through the core as 8-bit windows-1252 strings, the code page the timetabler
// and its tables use. Messages (errors, summaries) are UTF-8, ready for a terminal or a window.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace puentia {

// What kind of failure an Error is, so that callers and tests can tell failures apart without
// reading the words.
enum class ErrorKind {
  NoExiste,         // a file, folder, table or field that is not there
  EnUso,            // a file another program (or another run) holds
  Danada,           // a table whose bytes are not what its format says
  DocumentoMalo,    // a document that is not well-formed XML, or not an exchange document
  DatoIlegible,     // a value that cannot be read as what it must be
  DemasiadoGrande,  // a file or a table past what the program reads or the format holds
  Sistema,          // the system refused or failed: permission, a full disk, an I/O error
  Incoherente,      // the working folder's tables do not fit together, or a call out of order
};

// The one failure type of the program. what() is the user-facing Spanish message (UTF-8), saying
// what went wrong and where; kind() says which kind of failure it is. Only the front ends catch
// it. The message is one sentence or more, always ending with a period.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, std::string_view message);
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// The wording shared by every message, so that all of them read alike:
//   PathText("/a/b.xml")  -> "\"/a/b.xml\"", as UTF-8 (a name that is not valid UTF-8 is taken as
//                           windows-1252), the one way a path appears in a message;
//   NameText("PROFT")     -> the same for a bare name (a table, a field, a file);
//   Quoted("abc")         -> a windows-1252 data text between double quotes, as UTF-8.
std::string PathText(const std::filesystem::path& path);
std::string NameText(std::string_view name);
//   NingunaTablaCambiada("X")  -> "X. No se ha cambiado ninguna tabla.", the close of every
//                                 failure that left the working tables as they were;
//   SinMemoria("leerlo")       -> "no hay memoria suficiente para leerlo; cierre otros programas
//                                 y vuelva a intentarlo", the cause when memory runs out, to put
//                                 after ": "; with `frase`, "No hay …", a sentence of its own;
std::string NingunaTablaCambiada(std::string_view message);
std::string SinMemoria(std::string_view para, bool frase = false);
//   Miles(223321)                -> "223.321", a count as Spanish writes it;
std::string Miles(std::size_t n);
//   Counted(2, "fila", "filas")  -> "2 filas"
//   Enumerated({"a", "b", "c"}) -> "a, b y c"
std::string Counted(std::size_t n, std::string_view singular, std::string_view plural);
std::string Enumerated(const std::vector<std::string>& items);

// UTF-8 to windows-1252. A character windows-1252 cannot hold becomes the closest letter it has,
// as Windows' best-fit conversion does ("Łukasz" -> "Lukasz", "Żółć" -> "Zólc"), or "?" when
// nothing is close ("Ω" -> "?"); a letter followed by combining accents becomes the accented
// letter when windows-1252 has it. A byte sequence that is not valid UTF-8 becomes "?".
std::string Cp1252FromUtf8(std::string_view utf8);

// The same; `replaced` is set to the number of characters (and invalid sequences) that did not
// come through as themselves, so that a caller can say which texts changed.
std::string Cp1252FromUtf8(std::string_view utf8, std::size_t& replaced);

// UTF-8 among the code pages, by Windows' number for it.
inline constexpr int kUtf8CodePage = 65001;

// The code pages texts may come in besides windows-1252, by Windows' numbers: the DOS pages (437,
// 737, 850, 852, 857, 860, 861, 863, 865, 866), the Windows pages (874, 1250, 1251, 1253 to
// 1257), four Macintosh pages (10000, 10006, 10007, 10029), the East Asian two-byte pages
// (932, 936, 949, 950) and UTF-8 (kUtf8CodePage). True for those and for 1252.
bool IsKnownCodePage(int code_page);

// `text`, written in `code_page`, as windows-1252: each character as itself where windows-1252
// has it, else as in Cp1252FromUtf8 (its closest letter, else "?"). A byte the page leaves
// undefined, a two-byte character of an East Asian page and a sequence that is not UTF-8 in a
// UTF-8 text become "?". `replaced` is set to the number of characters that did not come
// through as themselves. 1252, or a page that IsKnownCodePage does not know, gives the text
// unchanged.
std::string Cp1252FromCodePage(std::string_view text, int code_page, std::size_t& replaced);

// `text`, written in `code_page`, as UTF-8, for messages that show it as it was written; a byte
// the page leaves undefined, a two-byte character and a byte that is not UTF-8 in a UTF-8 text
// show as U+FFFD. As Utf8FromCp1252 for 1252 and for a page IsKnownCodePage does not know.
std::string Utf8FromCodePage(std::string_view text, int code_page);

// windows-1252 to UTF-8. The five bytes windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control of the same value, as Windows does.
std::string Utf8FromCp1252(std::string_view text);

// UTF-16 (without its byte-order mark) as UTF-8; nothing when the bytes do not pair up or a
// surrogate stands alone.
std::optional<std::string> Utf8FromUtf16(std::string_view bytes, bool big_endian);

// True when `utf8` is valid UTF-8 (no overlongs, surrogates or code points beyond U+10FFFF).
bool IsValidUtf8(std::string_view utf8);

// What `text` shows of being UTF-8: where its first byte that begins no valid UTF-8 sequence
// stands (npos when it is valid UTF-8 throughout), and whether it holds a valid sequence of two
// bytes or more anywhere, which text in an 8-bit page hardly ever does by chance.
struct Utf8Evidence {
  std::size_t first_invalid = std::string_view::npos;
  bool multibyte = false;
};
Utf8Evidence ScanUtf8(std::string_view text);

#ifdef _WIN32
// The UTF-16 of the Windows API as UTF-8 and back; a sequence that is not valid becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view text);
#endif

// Lower case of one windows-1252 character, accented letters included ("Ñ" -> "ñ", "Š" -> "š").
unsigned char FoldCase1252(unsigned char c);

// `text` with every letter folded to lower case: two texts are equal without regard to case
// exactly when their folded forms are equal, so the folded form can key a hash map or set.
std::string CaseFolded1252(std::string_view text);

// Case-insensitive equality of two windows-1252 texts.
bool EqualsIgnoreCase1252(std::string_view a, std::string_view b);

// A windows-1252 text between double quotes, as UTF-8, for messages: Quoted("abc") is "\"abc\"".
std::string Quoted(std::string_view text);

// A UTF-8 text as a JSON string, quotes included: quote, backslash and control characters
// escaped, anything else as it is. Invalid UTF-8 is taken as windows-1252.
std::string JsonText(std::string_view utf8);

// Removes code units below 33 (blank and control characters) from both ends.
std::string_view TrimControls(std::string_view text);

// How far a long run has got, for a front end to show while it waits: the step under way and,
// within it, how many of its units are done out of how many. `paso` is Spanish, UTF-8, and lives
// as long as the run.
struct Avance {
  std::string_view paso;   // "materias", "Solución", "Leyendo el documento…"
  std::size_t hechos = 0;  // units of the step done (steps, rows, teachers)
  std::size_t total = 0;   // 0 when the step does not count its units
  bool de_pasos = false;   // the units are the command's own steps, and `paso` the one under way
};

// What every front end shows of an Avance: "Paso 2 de 6: profesores" for a command's steps,
// "Solución: 223.321 de 1.500.000" for the units of a step, the step alone when it counts none.
std::string TextoDeAvance(const Avance& avance);

// The step every command that reads the exchange document begins with.
inline constexpr std::string_view kLeyendoElDocumento = "Leyendo el documento…";

// Called by a run, on the run's own thread, to tell how far it has got. It must not throw.
using AlAvanzar = std::function<void(const Avance&)>;

// Passes a run's progress on to an AlAvanzar, no more often than a person can read it: the start
// of every step always, the units within a step at most once per kIntervalo. With no AlAvanzar
// it costs a test per call.
class Avisador {
 public:
  static constexpr std::chrono::milliseconds kIntervalo{200};

  explicit Avisador(const AlAvanzar& al_avanzar) : al_avanzar_(al_avanzar) {}

  // A new step begins, with `total` units (0: not counted) of which `hechos` are done already.
  void Paso(std::string_view paso, std::size_t total, std::size_t hechos = 0);
  // Step `numero` (from 0) of the command's `de` steps begins.
  void PasoDeLaOrden(std::string_view paso, std::size_t numero, std::size_t de);
  // `hechos` units of the current step are done; passed on only once kIntervalo has gone by
  // since the last call that was.
  void Hechos(std::size_t hechos);

 private:
  void Avisar(std::size_t hechos);

  const AlAvanzar& al_avanzar_;
  Avance avance_;
  std::chrono::steady_clock::time_point ultimo_{};
};

}  // namespace puentia
