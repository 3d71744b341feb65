/*
 * Reads the folder's note of when the tables came into force, and builds for one set of tables a
 * map from each code of six kinds to what it means, from six tables. Two such maps are compared to
 * list the codes whose meaning changed, either every code of the earlier set or only those the
 * placed lessons of a stored timetable use, and these are put into Spanish lines. MismosBytes lets
 * a caller leave out of both reads the tables two sets share. Keys join their parts with a control
 * character.
 */
#include "tables/vigencia.h"

#include <memory>
#include <unordered_set>
#include <utility>

#include "tables/catalogo.h"
#include "tables/dbase.h"
#include "tables/dbf_format.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

// Largest note read, 1 MiB, passed to ReadWholeFile.
constexpr std::size_t kMaxOrigenBytes = 1 << 20;
// Joins the parts of a key; no text read from a table holds it.
constexpr char kSeparador = '\x1f';

// Texts joined by one blank, the empty ones left out.
std::string Junto(std::initializer_list<std::string> partes) {
  // {"1010", "", "Laboratorio"} gives "1010 Laboratorio".
  std::string texto;
  for (const std::string& parte : partes) {
    if (parte.empty()) continue;
    if (!texto.empty()) texto += ' ';
    texto += parte;
  }
  return texto;
}

// The fields of the current row of one table, each looked for in the table once rather than once
// a row; a field the table lacks reads as empty, as a look-up that finds no value gives.
class Campos {
 public:
  explicit Campos(const Table& tabla) : tabla_(tabla) {}
  std::string operator()(const FieldDef& campo) {
    for (const auto& [nombre, tiene] : vistos_) {
      if (nombre == campo.name) return tiene ? tabla_.AsString(campo) : std::string();
    }
    const bool tiene = tabla_.HasField(campo.name);
    vistos_.emplace_back(campo.name, tiene);
    return tiene ? tabla_.AsString(campo) : std::string();
  }

 private:
  const Table& tabla_;
  // Field names kept as views of the FieldDef names passed in, so those must outlive this object;
  // looked through in order, which suits a handful of fields.
  std::vector<std::pair<std::string_view, bool>> vistos_;
};

std::string Citado(std::string_view codigo) {
  return "«" + Utf8FromCp1252(codigo) + "»";
}

}  // namespace

Status ReadOrigen(Env& env, const fs::path& file, std::optional<Origen>& out,
                  std::optional<std::int64_t>& modificada) {
  // Cleared first, so every early return leaves both empty.
  out.reset();
  modificada.reset();
  EntryType type = EntryType::kMissing;
  if (Status s = env.TypeOf(file, Links::kKeep, type); !s.ok()) return s;
  // Missing, a folder or a link (not followed): no note, and Ok.
  if (type != EntryType::kFile) return Status::Ok();
  std::string texto;
  if (Status s = ReadWholeFile(env, file, kMaxOrigenBytes, texto); !s.ok()) return s;
  out = Origen::Read(texto);
  // A note that does not read whole gets no time either.
  if (!out) return Status::Ok();
  std::int64_t cuando = 0;
  if (Status s = env.ModifiedTime(file, cuando); !s.ok()) return s;
  modificada = cuando;
  return Status::Ok();
}

std::string ClaveDeMateriaDelGrupo(std::string_view asig, std::string_view grupo) {
  // "MAT" with "1A" gives "MAT", 0x1F, "1A".
  return std::string(asig) + kSeparador + std::string(grupo);
}

void Significados::Anotar(TipoDeCodigo tipo, std::string codigo, Significado significado) {
  PorTipo& t = tipos_[static_cast<int>(tipo)];
  // try_emplace moves `significado` only when it inserts, so the teacher branch can still use it;
  // the first row with a code keeps its meaning, and `orden` gets each code once, in first-seen
  // order.
  const auto [en, nuevo] = t.mapa.try_emplace(codigo, std::move(significado));
  if (nuevo) {
    t.orden.push_back(std::move(codigo));
  } else if (tipo == TipoDeCodigo::kProfesor) {
    // Every teacher with the code gets its lessons: the code means all of them.
    en->second.clave += std::string(1, kSeparador) + kSeparador + significado.clave;
    en->second.texto += " y " + significado.texto;
  }
}

bool Significados::MismosBytes(Env& env_a, const fs::path& a, Env& env_b, const fs::path& b) {
  constexpr std::size_t kFechaDesde = 1;  // the header's YY MM DD of the last change
  constexpr std::size_t kFechaHasta = 4;
  // Read a piece at a time into the same two buffers: the tables are read to be compared, not
  // kept.
  constexpr std::size_t kTrozo = std::size_t{256} << 10;
  std::unique_ptr<File> file_a;
  std::unique_ptr<File> file_b;
  std::uint64_t size_a = 0;
  std::uint64_t size_b = 0;
  // A file smaller than a dBase header is never taken as equal.
  if (!env_a.Open(a, OpenMode::kRead, file_a).ok() ||
      !env_b.Open(b, OpenMode::kRead, file_b).ok() || !file_a->Size(size_a).ok() ||
      !file_b->Size(size_b).ok() || size_a != size_b || size_a < dbf::kFileHeaderSize) {
    return false;
  }
  std::string trozo_a;
  std::string trozo_b;
  for (std::uint64_t at = 0; at < size_a; at += kTrozo) {
    if (!file_a->ReadAt(at, kTrozo, trozo_a).ok() || !file_b->ReadAt(at, kTrozo, trozo_b).ok() ||
        trozo_a.size() != trozo_b.size() || trozo_a.empty()) {
      return false;
    }
    std::string_view x(trozo_a);
    std::string_view y(trozo_b);
    if (at == 0) {
      // A table that says its code page in a file beside it may read otherwise in each folder.
      if (static_cast<unsigned char>(x[dbf::kLanguageDriverOffset]) == dbf::kNoLanguageDriver ||
          x.substr(0, kFechaDesde) != y.substr(0, kFechaDesde)) {
        return false;
      }
      // Byte 0 was compared on its own; bytes 1 to 3, the date, are skipped, and the rest of the
      // first piece is compared like every later one.
      x.remove_prefix(kFechaHasta);
      y.remove_prefix(kFechaHasta);
    }
    if (x != y) return false;
  }
  return true;
}

void Significados::LeerTabla(Env& env, std::string_view tabla, const fs::path& archivo) {
  EntryType tipo = EntryType::kMissing;
  if (Status s = env.TypeOf(archivo, Links::kFollow, tipo); !s.ok()) {
    throw ErrorFrom("No se pudo consultar la tabla " + PathText(archivo), s);
  }
  // Anything but a regular file, after following links, gives no codes.
  if (tipo != EntryType::kFile) return;
  Table t = Table::Open(archivo, Access::Shared, env);
  // Unlike Junto, empty parts are kept, so each part stays in its place: {"", "x"} gives 0x1F,
  // "x".
  const auto clave = [](std::initializer_list<std::string> partes) {
    std::string texto;
    for (const std::string& parte : partes) {
      if (!texto.empty()) texto += kSeparador;
      texto += parte;
    }
    return texto;
  };
  Campos campo(t);
  // Must stay in the order of kTablas: the map reserved for a table is found by its position
  // there.
  const TipoDeCodigo tipos[] = {TipoDeCodigo::kProfesor,        TipoDeCodigo::kAula,
                                TipoDeCodigo::kGrupo,           TipoDeCodigo::kMateria,
                                TipoDeCodigo::kMateriaDelGrupo, TipoDeCodigo::kTramo};
  for (std::size_t i = 0; i < std::size(kTablas); ++i) {
    if (kTablas[i] == tabla) tipos_[static_cast<int>(tipos[i])].mapa.reserve(t.RecordCount());
  }
  for (t.First(); !t.Eof(); t.Next()) {
    if (tabla == "PROFT") {
      const std::string empleado = campo(PROFT::X_EMPLEADO);
      Anotar(TipoDeCodigo::kProfesor, campo(PROFT::ABREV),
             {clave({empleado, campo(PROFT::F_TOMAPOS)}), Junto({empleado, campo(PROFT::NOMBRE)})});
    } else if (tabla == "AULAT") {
      const std::string depcentro = campo(AULAT::DEPCENTRO);
      Anotar(TipoDeCodigo::kAula, campo(AULAT::ABREV),
             {depcentro, Junto({depcentro, campo(AULAT::NOMBRE)})});
    } else if (tabla == "GRUPOST") {
      const std::string c = campo(GRUPOST::CLAVE);
      Anotar(TipoDeCodigo::kGrupo, campo(GRUPOST::ABREV),
             {c, Junto({c, campo(GRUPOST::NIVEL), campo(GRUPOST::CURSO), campo(GRUPOST::GRUPO)})});
    } else if (tabla == "ASIGNOMT") {
      const std::string largo = campo(ASIGNOMT::CODLARGO);
      Anotar(TipoDeCodigo::kMateria, campo(ASIGNOMT::COD),
             {largo, Junto({largo, campo(ASIGNOMT::NOMBRE)})});
    } else if (tabla == "ASIGT") {
      const std::string c = campo(ASIGT::CLAVE);
      const std::string tarea = campo(ASIGT::TAREA);
      // The code joins CASIG and CGRUP; the text gains "(actividad T)" only when TAREA is not
      // blank.
      Anotar(TipoDeCodigo::kMateriaDelGrupo,
             ClaveDeMateriaDelGrupo(campo(ASIGT::CASIG), campo(ASIGT::CGRUP)),
             {clave({c, tarea}), Junto({c, tarea.empty() ? "" : "(actividad " + tarea + ")"})});
    } else if (tabla == "DIASHORAST") {
      const std::string dia = campo(DIASHORAST::DIA);
      const std::string coddiho = campo(DIASHORAST::CODDIHO);
      Anotar(TipoDeCodigo::kTramo, campo(DIASHORAST::DIHO),
             {clave({dia, coddiho}), "día " + dia + ", tramo " + coddiho});
    }
  }
  t.Close();
}

const Significado* Significados::Buscar(TipoDeCodigo tipo, const std::string& codigo) const {
  const auto& mapa = tipos_[static_cast<int>(tipo)].mapa;
  const auto en = mapa.find(codigo);
  // Points into the map: valid while this object lives unchanged; null for an unknown code.
  return en == mapa.end() ? nullptr : &en->second;
}

const std::vector<std::string>& Significados::Codigos(TipoDeCodigo tipo) const {
  return tipos_[static_cast<int>(tipo)].orden;
}

std::string CodigoCambiado::Linea() const {
  std::string linea;
  switch (tipo) {
    case TipoDeCodigo::kProfesor:
      linea = "PROFESOR " + Citado(codigo);
      break;
    case TipoDeCodigo::kAula:
      linea = "AULA " + Citado(codigo);
      break;
    case TipoDeCodigo::kGrupo:
      linea = "GRUPO " + Citado(codigo);
      break;
    case TipoDeCodigo::kMateria:
      linea = "MATERIA " + Citado(codigo);
      break;
    case TipoDeCodigo::kMateriaDelGrupo: {
      // The code is split at its first separator; without one the group reads as «».
      const std::size_t corte = codigo.find(kSeparador);
      linea = "MATERIA " + Citado(codigo.substr(0, corte)) + " DEL GRUPO " +
              Citado(corte == std::string::npos ? "" : codigo.substr(corte + 1));
      break;
    }
    case TipoDeCodigo::kTramo:
      linea = "TRAMO " + Citado(codigo);
      break;
  }
  linea += ": ";
  // `texto` is windows-1252 and is turned into UTF-8 here, as the line is UTF-8.
  linea += antes ? "era " + Utf8FromCp1252(antes->texto) : std::string("no existía");
  linea += ahora ? ", ahora " + Utf8FromCp1252(ahora->texto) : std::string(", ya no existe");
  return linea;
}

std::vector<CodigoCambiado> CodigosCambiados(const Significados& antes, const Significados& ahora) {
  std::vector<CodigoCambiado> cambiados;
  for (const TipoDeCodigo tipo :
       {TipoDeCodigo::kProfesor, TipoDeCodigo::kAula, TipoDeCodigo::kGrupo, TipoDeCodigo::kMateria,
        TipoDeCodigo::kMateriaDelGrupo, TipoDeCodigo::kTramo}) {
    // Only codes of `antes` are walked, so one that only `ahora` has is not listed; `era` is never
    // null here.
    for (const std::string& codigo : antes.Codigos(tipo)) {
      const Significado* era = antes.Buscar(tipo, codigo);
      const Significado* es = ahora.Buscar(tipo, codigo);
      // Significado compares `clave` only: a new text with the same key is no change.
      if (es != nullptr && *es == *era) continue;
      cambiados.push_back(
          {tipo, codigo, *era, es ? std::optional<Significado>(*es) : std::nullopt});
    }
  }
  return cambiados;
}

UsoDeCodigosCambiados CodigosCambiadosEnSoluc(Table& soluc, const Significados& antes,
                                              const Significados& ahora) {
  UsoDeCodigosCambiados uso;
  // Each code is compared once; whether it changed is kept by kind and code.
  std::unordered_map<std::string, bool> vistos;
  const auto cambiado = [&](TipoDeCodigo tipo, const std::string& codigo) {
    // The kind's digit goes before the code: kAula with "LABF" gives "1LABF".
    const std::string clave =
        std::string(1, static_cast<char>('0' + static_cast<int>(tipo))) + codigo;
    if (const auto en = vistos.find(clave); en != vistos.end()) return en->second;
    const Significado* era = antes.Buscar(tipo, codigo);
    const Significado* es = ahora.Buscar(tipo, codigo);
    // Changed when only one set knows the code or their keys differ; a code neither set knows is
    // unchanged. Unlike CodigosCambiados, a code new in `ahora` counts.
    const bool distinto = (era == nullptr) != (es == nullptr) || (era && !(*era == *es));
    vistos.emplace(clave, distinto);
    if (distinto) {
      uso.codigos.push_back({tipo, codigo, era ? std::optional<Significado>(*era) : std::nullopt,
                             es ? std::optional<Significado>(*es) : std::nullopt});
    }
    return distinto;
  };
  Campos campo(soluc);
  for (soluc.First(); !soluc.Eof(); soluc.Next()) {
    const std::string dia = campo(SOLUC::DIA);
    if (dia.empty()) continue;
    try {
      if (soluc.AsInteger(SOLUC::DIA) == 0) continue;  // not placed: no lesson entry
    } catch (const Error&) {
      // Not a number: the run that reads it for its lesson fails on it. Its codes count.
    }
    const std::string hora = campo(SOLUC::HORA);
    if (hora.empty()) continue;
    const std::string grupo = campo(SOLUC::CODGRUPO);
    // Each call comes before `|| alguno`, so every code is looked at and recorded even once one
    // has changed; with `alguno` first, later codes would be skipped.
    bool alguno = cambiado(TipoDeCodigo::kProfesor, campo(SOLUC::PROF));
    alguno = cambiado(TipoDeCodigo::kMateriaDelGrupo,
                      ClaveDeMateriaDelGrupo(campo(SOLUC::ASIG), grupo)) ||
             alguno;
    alguno = cambiado(TipoDeCodigo::kGrupo, grupo) || alguno;
    alguno = cambiado(TipoDeCodigo::kAula, campo(SOLUC::AULA)) || alguno;
    try {
      // The slot code is DIA's text followed by HORA as a number: DIA "2" with HORA 3 gives "23".
      // A HORA that is not a number leaves the slot out; the lesson's other codes still count.
      alguno = cambiado(TipoDeCodigo::kTramo, dia + std::to_string(soluc.AsInteger(SOLUC::HORA))) ||
               alguno;
    } catch (const Error&) {
    }
    if (alguno) ++uso.sesiones;
  }
  return uso;
}

std::string LineasDeCodigos(const std::vector<CodigoCambiado>& codigos, std::size_t tope,
                            std::string_view sangria) {
  std::string texto;
  // With 25 codes and `tope` 20: 20 lines, then "y 5 más."; with `tope` 0, only that last line,
  // and nothing for no codes.
  for (std::size_t i = 0; i < codigos.size() && i < tope; ++i) {
    texto += std::string(sangria) + codigos[i].Linea() + "\n";
  }
  if (codigos.size() > tope) {
    texto += std::string(sangria) + "y " + Miles(codigos.size() - tope) + " más.\n";
  }
  return texto;
}

}  // namespace puentia::tables
