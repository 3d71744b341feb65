// puentia-horario: a stand-in for the timetabler, for demos and tests. Given a working folder that
// the inbound command wrote, it writes a plausible SOLUC.DBF there.
//
//   puentia-horario CARPETA
//
// Each ASIGT row gets one teacher of PROFT (the least loaded so far) and its HORAS are placed on
// day and slot pairs of DIASHORAST, days 1 to 5, where neither the group, the teacher nor the room
// is taken yet, with a room of AULAT. A lesson that finds no such pair, and one extra lesson of
// every tenth ASIGT row, are written unplaced, with DIA 0. Deterministic: the same tables always
// give the same SOLUC.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/base.h"
#include "base/env.h"
#include "cli/consola.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;
namespace tables = puentia::tables;
using tables::Access;
using tables::FieldDef;
using tables::Table;
using tables::TableDef;

struct Franja {
  long long dia = 0;
  long long hora = 0;
};

struct Asignacion {
  std::string casig;
  std::string cgrup;
  long long horas = 0;
};

struct Sesion {
  std::string prof;
  Franja franja;  // day 0: not placed
  std::string asig;
  std::string codgrupo;
  std::string aula;
};

std::vector<std::string> LeerCodigos(const fs::path& carpeta, const TableDef& tabla,
                                     const FieldDef& codigo) {
  Table t = Table::Open(tables::TableFile(puentia::Env::Default(), carpeta, tabla.name),
                        Access::Shared, puentia::Env::Default());
  std::vector<std::string> codigos;
  for (t.First(); !t.Eof(); t.Next()) codigos.push_back(t.AsString(codigo));
  return codigos;
}

// The distinct day and slot pairs of days 1 to 5, slot-major, so that the hours of one subject
// spread over the week before they fill a day.
std::vector<Franja> LeerFranjas(const fs::path& carpeta) {
  Table t = Table::Open(
      tables::TableFile(puentia::Env::Default(), carpeta, tables::DIASHORAST::kTabla.name),
      Access::Shared, puentia::Env::Default());
  std::set<std::pair<long long, long long>> vistas;  // (slot, day)
  for (t.First(); !t.Eof(); t.Next()) {
    const long long dia = t.AsInteger(tables::DIASHORAST::DIA);
    if (dia >= 1 && dia <= 5) vistas.emplace(t.AsInteger(tables::DIASHORAST::HORA), dia);
  }
  std::vector<Franja> franjas;
  for (const auto& [hora, dia] : vistas) franjas.push_back({dia, hora});
  return franjas;
}

std::vector<Asignacion> LeerAsignaciones(const fs::path& carpeta) {
  Table t =
      Table::Open(tables::TableFile(puentia::Env::Default(), carpeta, tables::ASIGT::kTabla.name),
                  Access::Shared, puentia::Env::Default());
  std::vector<Asignacion> asignaciones;
  for (t.First(); !t.Eof(); t.Next()) {
    const long long horas = std::llround(t.AsFloat(tables::ASIGT::HORAS));
    asignaciones.push_back(
        {t.AsString(tables::ASIGT::CASIG), t.AsString(tables::ASIGT::CGRUP), std::max(0LL, horas)});
  }
  return asignaciones;
}

class Horario {
 public:
  Horario(std::vector<std::string> profesores, std::vector<std::string> aulas,
          std::vector<Franja> franjas)
      : profesores_(std::move(profesores)),
        aulas_(std::move(aulas)),
        franjas_(std::move(franjas)),
        carga_(profesores_.size(), 0) {}

  void Colocar(const Asignacion& a, std::size_t orden) {
    std::string prof;
    if (!profesores_.empty()) {
      const auto menos = std::min_element(carga_.begin(), carga_.end());
      prof = profesores_[menos - carga_.begin()];
      *menos += a.horas;
    }
    std::set<long long> dias_usados;
    for (long long h = 0; h < a.horas; ++h) {
      // A second lesson of the subject on the same day only when no other day is left.
      bool colocada = ColocarUna(a, prof, orden, &dias_usados);
      if (!colocada) colocada = ColocarUna(a, prof, orden, nullptr);
      if (!colocada) sesiones_.push_back({prof, {}, a.casig, a.cgrup, AulaDe(orden)});
    }
    if (orden % 10 == 9) sesiones_.push_back({prof, {}, a.casig, a.cgrup, AulaDe(orden)});
  }

  const std::vector<Sesion>& Sesiones() const { return sesiones_; }

 private:
  std::string AulaDe(std::size_t orden) const {
    return aulas_.empty() ? std::string() : aulas_[orden % aulas_.size()];
  }

  bool ColocarUna(const Asignacion& a, const std::string& prof, std::size_t orden,
                  std::set<long long>* dias_usados) {
    for (std::size_t i = 0; i < franjas_.size(); ++i) {
      const Franja f = franjas_[(i + orden) % franjas_.size()];
      if (dias_usados && dias_usados->contains(f.dia)) continue;
      if (ocupado_.contains({f.dia, f.hora, "G", a.cgrup})) continue;
      if (!prof.empty() && ocupado_.contains({f.dia, f.hora, "P", prof})) continue;
      std::string aula;
      if (!aulas_.empty()) {
        bool libre = false;
        for (std::size_t k = 0; k < aulas_.size() && !libre; ++k) {
          aula = aulas_[(orden + k) % aulas_.size()];
          libre = !ocupado_.contains({f.dia, f.hora, "A", aula});
        }
        if (!libre) continue;
        ocupado_.insert({f.dia, f.hora, "A", aula});
      }
      ocupado_.insert({f.dia, f.hora, "G", a.cgrup});
      if (!prof.empty()) ocupado_.insert({f.dia, f.hora, "P", prof});
      if (dias_usados) dias_usados->insert(f.dia);
      sesiones_.push_back({prof, f, a.casig, a.cgrup, aula});
      return true;
    }
    return false;
  }

  std::vector<std::string> profesores_;
  std::vector<std::string> aulas_;
  std::vector<Franja> franjas_;
  std::vector<long long> carga_;
  // (day, slot, kind, code) for each group ("G"), teacher ("P") and room ("A") taken.
  std::set<std::tuple<long long, long long, std::string, std::string>> ocupado_;
  std::vector<Sesion> sesiones_;
};

int Ejecutar(const fs::path& carpeta) {
  tables::RequireWorkingFolder(puentia::Env::Default(), carpeta);
  Horario horario(LeerCodigos(carpeta, tables::PROFT::kTabla, tables::PROFT::ABREV),
                  LeerCodigos(carpeta, tables::AULAT::kTabla, tables::AULAT::ABREV),
                  LeerFranjas(carpeta));
  const std::vector<Asignacion> asignaciones = LeerAsignaciones(carpeta);
  for (std::size_t i = 0; i < asignaciones.size(); ++i) horario.Colocar(asignaciones[i], i);

  namespace SOLUC = tables::SOLUC;
  const fs::path archivo = tables::TableFile(puentia::Env::Default(), carpeta, SOLUC::kTabla.name);
  Table soluc = Table::Create(archivo, SOLUC::kTabla.fields, puentia::tables::Access::Shared,
                              puentia::Env::Default());
  std::size_t colocadas = 0;
  for (const Sesion& s : horario.Sesiones()) {
    soluc.Append();
    soluc.SetString(SOLUC::PROF, s.prof);
    soluc.SetInteger(SOLUC::DIA, s.franja.dia);
    soluc.SetInteger(SOLUC::HORA, s.franja.hora);
    soluc.SetString(SOLUC::ASIG, s.asig);
    soluc.SetString(SOLUC::CODGRUPO, s.codgrupo);
    soluc.SetString(SOLUC::AULA, s.aula);
    soluc.Post();
    if (s.franja.dia != 0) ++colocadas;
  }
  soluc.Close();
  puentia::consola::Salida(
      puentia::NameOfPath(archivo) + ": " + std::to_string(colocadas) + " sesiones colocadas, " +
      std::to_string(horario.Sesiones().size() - colocadas) + " sin colocar (DIA 0)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using puentia::consola::Errores;
  const auto args = puentia::consola::Argumentos(argc, argv);
  constexpr std::string_view kUso =
      "Uso: puentia-horario CARPETA\n"
      "  Escribe en CARPETA un SOLUC.DBF verosímil a partir de las tablas de trabajo.\n";
  for (const auto& arg : args) {
    if (arg.texto == "--help" || arg.texto == "-h") {
      puentia::consola::Salida(kUso);
      return 0;
    }
  }
  std::string mal;
  if (args.empty()) {
    mal = "Falta la carpeta.";
  } else if (args[0].texto.starts_with("-")) {
    mal = "La opción «" + args[0].texto + "» no existe.";
  } else if (args.size() > 1) {
    mal = "Sobra el argumento «" + args[1].texto + "».";
  }
  if (!mal.empty()) {
    Errores(mal + "\nPara ver cómo se usa: puentia-horario --help\n");
    return 2;
  }
  try {
    return Ejecutar(args[0].ruta);
  } catch (const puentia::Error& e) {
    Errores(std::string(e.what()) + "\n");
  } catch (const std::exception& e) {
    Errores(std::string("Error inesperado: ") + e.what() + "\n");
  }
  return 1;
}
