// ExportarCursosGrupos: the lists CURSOS and GRUPOS into CURSOST and GRUPOST, each group tied to
// its course and given a short code of its own.
#include <string>
#include <unordered_map>
#include <vector>

#include "inbound/code_list.h"
#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace {

// A course as CURSOST holds it.
struct Curso {
  std::string nivel;
  std::string curso;
  std::string clave;     // whole, as the document gives it
  std::size_t fila = 0;  // in CURSOS, from 1
};

}  // namespace

void ExportarCursosGrupos(const xmldoc::Lists& DocumentoXML, tables::Staging& staging,
                          Resumen& resumen) {
  tables::Table cursost = staging.Recreate(tables::CURSOST::kTabla);
  tables::Table grupost = staging.Recreate(tables::GRUPOST::kTabla);

  // A group finds its course by comparing keys as CURSOST stores them, so that a key longer
  // than CLAVE still finds its course; the first course of a key in table order wins.
  std::unordered_map<std::string, Curso> cursos;
  std::size_t cursos_escritos = 0;
  {
    ListaDelPaso lista(DocumentoXML, kSeleccionCursos, "CURSOS", tables::CURSOST::kTabla, resumen);
    const std::size_t filas = lista.RowCount();
    for (std::size_t i = 0; i < filas; ++i) {
      if (!lista.TomarFila(i)) continue;
      const std::string clave = lista.Value(0);
      // Groups without a course key would all find a course of key "".
      if (clave.empty()) {
        lista.Omitir(Resumen::Motivo::SinClave, lista.Value(4), std::string(kClaveDeCurso));
        continue;
      }
      std::string nivel = lista.Value(3);
      const std::string curso = lista.Value(4);
      if (nivel.empty()) nivel = "NIV";
      cursost.Append();
      cursost.SetString(tables::CURSOST::CLAVE, clave);
      cursost.SetString(tables::CURSOST::NIVEL, nivel);
      cursost.SetString(tables::CURSOST::CURSO, curso);
      cursost.Post();
      ++cursos_escritos;
      const auto [dado, nuevo] =
          cursos.try_emplace(ComoSeGuarda(clave, tables::CURSOST::CLAVE),
                             Curso{ComoSeGuarda(nivel, tables::CURSOST::NIVEL),
                                   ComoSeGuarda(curso, tables::CURSOST::CURSO), clave, i + 1});
      // Two keys that are one once cut to CLAVE's width would give groups and subjects of one
      // course to the other: the document cannot go through as it is.
      if (!nuevo && dado->second.clave != clave) {
        throw Error(ErrorKind::DatoIlegible,
                    NingunaTablaCambiada(
                        "Las filas " + std::to_string(dado->second.fila) + " y " +
                        std::to_string(i + 1) + " de CURSOS tienen las claves " +
                        Quoted(dado->second.clave) + " y " + Quoted(clave) +
                        ", que coinciden en sus " + std::to_string(tables::CURSOST::CLAVE.width) +
                        " primeros caracteres, los que guarda la tabla CURSOST: el horario no "
                        "podría distinguir los dos cursos. Acorte las claves en el documento " +
                        PathText(DocumentoXML.File()) + " y vuelva a exportar"));
      }
    }
    lista.Contar(cursos_escritos);
  }

  CodeList codigos;
  std::size_t grupos_escritos = 0;
  {
    ListaDelPaso lista(DocumentoXML, kSeleccionGrupos, "GRUPOS", tables::GRUPOST::kTabla, resumen);
    const std::size_t filas = lista.RowCount();
    for (std::size_t i = 0; i < filas; ++i) {
      if (!lista.TomarFila(i)) continue;
      const std::string clave = lista.Value(0);
      const std::string nombre = lista.Value(1);
      const std::string clave_curso = lista.Value(2);
      // The key goes back with the group's lessons, and the code is made from the name: without
      // either the group could not be told from another.
      if (clave.empty() || nombre.empty()) {
        lista.Omitir(Resumen::Motivo::SinClave, clave.empty() ? nombre : clave,
                     std::string(clave.empty() ? kClaveDeGrupo : kNombreDeGrupo));
        continue;
      }
      lista.Guardado(clave, tables::GRUPOST::CLAVE);
      const auto encontrado = clave_curso.empty()
                                  ? cursos.end()
                                  : cursos.find(ComoSeGuarda(clave_curso, tables::CURSOST::CLAVE));
      // Written all the same, without level and course: the timetable still needs the group.
      if (encontrado == cursos.end()) {
        lista.Avisar(Resumen::Motivo::CursoNoEncontrado, clave_curso, std::string(kClaveDeCurso));
      }
      const Curso curso = encontrado != cursos.end() ? encontrado->second : Curso{};
      const std::string letra = nombre.empty() ? std::string() : nombre.substr(nombre.size() - 1);
      const std::string abrev = codigos.Allocate(nombre, /*trim=*/true, /*prefix=*/3,
                                                 {"GRUPOS", lista.Fila(), "GRUPOST.ABREV"});
      grupost.Append();
      grupost.SetString(tables::GRUPOST::ABREV, abrev);
      grupost.SetString(tables::GRUPOST::TURNO, "");
      grupost.SetString(tables::GRUPOST::NIVEL, curso.nivel);
      grupost.SetString(tables::GRUPOST::CURSO, curso.curso);
      grupost.SetString(tables::GRUPOST::GRUPO, letra);
      grupost.SetString(tables::GRUPOST::CLAVE, clave);
      grupost.SetString(tables::GRUPOST::CLAVECURSO, clave_curso);
      grupost.Post();
      ++grupos_escritos;
    }
    lista.Contar(grupos_escritos);
  }

  grupost.Close();
  cursost.Close();
  resumen.registros.emplace_back(tables::CURSOST::kTabla.name, cursos_escritos);
  resumen.registros.emplace_back(tables::GRUPOST::kTabla.name, grupos_escritos);
}

}  // namespace puentia::inbound
