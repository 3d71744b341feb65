// When each set of tables was in force, and what each code of a set of tables means: what ties a
// timetable the timetabler stored to the tables it was made on, and tells whether its codes still
// mean the same in the tables in force now.
//
// Codes are derived afresh by every inbound run, so the same code may name another room, subject,
// group or teacher after a run on a changed document. A timetable stored on the earlier tables
// then reads, against the new ones, as lessons in other rooms, with other groups or teachers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/env.h"

namespace puentia::tables {

class Table;

// A time a set of tables was in force: from `desde` to just before `hasta`, in nanoseconds on the
// clock of the working folder's disk (Env::ModifiedTime), the clock SOLUC's time is read on.
struct Periodo {
  std::int64_t desde = 0;
  std::int64_t hasta = 0;
  bool Contiene(std::int64_t t) const { return desde <= t && t < hasta; }
};

// What the working folder notes of the tables in force (kArchivoOrigen): the inbound run that
// wrote them, and the earlier times they were in force when an undo has put them back. The time
// they came into force this last time is the note's own modification time: the commit writes it
// just before the tables take their place, and it moves with them, into a kept set too.
struct Origen {
  std::string
      fecha;  // when the run that wrote them replaced the tables before: "2026-12-13 09:41:07"
  std::string documento;  // that run's document, as NameOfPath gives it
  std::vector<Periodo> anteriores;

  std::string Write() const;
  // Nothing when the text is not a whole note.
  static std::optional<Origen> Read(std::string_view text);
};

// Reads the note `file`; nothing, with Ok, when there is none or it is not whole, and then also
// no time. `modificada` gets the note's modification time.
Status ReadOrigen(Env& env, const std::filesystem::path& file, std::optional<Origen>& out,
                  std::optional<std::int64_t>& modificada);

// The kinds of code a timetable names things by.
enum class TipoDeCodigo {
  kProfesor,         // PROFT.ABREV: SOLUC.PROF
  kAula,             // AULAT.ABREV: SOLUC.AULA
  kGrupo,            // GRUPOST.ABREV: SOLUC.CODGRUPO
  kMateria,          // ASIGNOMT.COD, the subject's own code
  kMateriaDelGrupo,  // ASIGT.CASIG with CGRUP: SOLUC.ASIG with CODGRUPO
  kTramo,            // DIASHORAST.DIHO: SOLUC.DIA followed by HORA
};

// What one code means in one set of tables: `clave` is what the result document is given for it
// (compared), `texto` what a person recognises it by (windows-1252).
struct Significado {
  std::string clave;
  std::string texto;
  bool operator==(const Significado& o) const { return clave == o.clave; }
};

// What every code of one set of tables means, as the outbound transfer looks it up: the first row
// with the code, in table order (every row, for a teacher: each gets the code's lessons).
class Significados {
 public:
  // Reads the six tables that give codes their meaning from `archivo(table)` ("PROFT" -> its
  // file); a table that is not there gives no codes, nor does one named in `omitidas` (read
  // neither: a table two sets share byte for byte gives every code the same meaning in both).
  // Throws when a table cannot be read.
  template <typename Archivo>
  static Significados Leer(Env& env, const Archivo& archivo,
                           const std::vector<std::string_view>& omitidas = {}) {
    Significados s;
    for (const std::string_view tabla : kTablas) {
      if (std::find(omitidas.begin(), omitidas.end(), tabla) != omitidas.end()) continue;
      s.LeerTabla(env, tabla, archivo(tabla));
    }
    return s;
  }

  // The tables of kTablas whose files `archivo_a(tabla)` and `archivo_b(tabla)` hold the same
  // bytes, but for the date of the last change in the header, and say their code page in the
  // header (not in a file beside them): each gives every code the same meaning in both sets. A
  // table that is not there or cannot be read is not among them.
  template <typename ArchivoA, typename ArchivoB>
  static std::vector<std::string_view> Iguales(Env& env_a, const ArchivoA& archivo_a, Env& env_b,
                                               const ArchivoB& archivo_b) {
    std::vector<std::string_view> iguales;
    for (const std::string_view tabla : kTablas) {
      if (MismosBytes(env_a, archivo_a(tabla), env_b, archivo_b(tabla))) iguales.push_back(tabla);
    }
    return iguales;
  }

  // The tables that give codes their meaning.
  static constexpr std::string_view kTablas[] = {"PROFT",    "AULAT", "GRUPOST",
                                                 "ASIGNOMT", "ASIGT", "DIASHORAST"};

  // The meaning of `codigo`; nothing when the tables do not know it. For kMateriaDelGrupo the
  // code is ClaveDeMateriaDelGrupo(asig, grupo).
  const Significado* Buscar(TipoDeCodigo tipo, const std::string& codigo) const;

  // The codes of one kind, in table order.
  const std::vector<std::string>& Codigos(TipoDeCodigo tipo) const;

 private:
  static bool MismosBytes(Env& env_a, const std::filesystem::path& a, Env& env_b,
                          const std::filesystem::path& b);
  void LeerTabla(Env& env, std::string_view tabla, const std::filesystem::path& archivo);
  void Anotar(TipoDeCodigo tipo, std::string codigo, Significado significado);

  struct PorTipo {
    std::vector<std::string> orden;
    std::unordered_map<std::string, Significado> mapa;
  };
  PorTipo tipos_[6];
};

// The code of a subject with a group, as Significados keys it.
std::string ClaveDeMateriaDelGrupo(std::string_view asig, std::string_view grupo);

// A code whose meaning is not the same in two sets of tables.
struct CodigoCambiado {
  TipoDeCodigo tipo = TipoDeCodigo::kAula;
  std::string codigo;  // windows-1252; for kMateriaDelGrupo, see ClaveDeMateriaDelGrupo
  std::optional<Significado> antes;  // nothing: the earlier tables did not know it
  std::optional<Significado> ahora;  // nothing: it is gone
  // One line of Spanish, UTF-8: "AULA «LABF»: era 1010 Laboratorio FQ, ahora 1009 Laboratorio de
  // Física".
  std::string Linea() const;
};

// Every code of `antes` that names something else in `ahora`, or that `ahora` no longer has, in
// the order of kinds of TipoDeCodigo and then of the tables of `antes`.
std::vector<CodigoCambiado> CodigosCambiados(const Significados& antes, const Significados& ahora);

// What a timetable uses of codes whose meaning changed between two sets of tables.
struct UsoDeCodigosCambiados {
  std::size_t sesiones = 0;             // placed lessons with at least one such code
  std::vector<CodigoCambiado> codigos;  // each once, in the order met
};

// Reads the placed lessons of `soluc` (DIA neither blank nor 0) and compares each code they use
// (teacher; subject with group; group; room; day and slot) in `antes` and in `ahora`.
UsoDeCodigosCambiados CodigosCambiadosEnSoluc(Table& soluc, const Significados& antes,
                                              const Significados& ahora);

// At most `tope` lines of `codigos`, each after `sangria` and ending in a new line, then
// "y N más.\n" for the rest.
std::string LineasDeCodigos(const std::vector<CodigoCambiado>& codigos, std::size_t tope,
                            std::string_view sangria = "  ");

// How many changed codes a summary or a message lists before it says how many more there are.
inline constexpr std::size_t kCodigosMostrados = 20;

}  // namespace puentia::tables
