// ExportarCursosGrupos: the lists CURSOS and GRUPOS into CURSOST and GRUPOST, each group tied to
// its course and given a short code of its own.
#include <string>
#include <unordered_map>
#include <vector>

#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace {

const std::vector<tables::FieldDef> kCamposCursost = {
    {"ABREV", tables::FieldType::String, 3},  {"TURNO", tables::FieldType::String, 1},
    {"NIVEL", tables::FieldType::String, 5},  {"CURSO", tables::FieldType::String, 3},
    {"CLAVE", tables::FieldType::String, 10},
};

const std::vector<tables::FieldDef> kCamposGrupost = {
    {"ABREV", tables::FieldType::String, 4},       {"TURNO", tables::FieldType::String, 1},
    {"NIVEL", tables::FieldType::String, 5},       {"CURSO", tables::FieldType::String, 3},
    {"GRUPO", tables::FieldType::String, 2},       {"CLAVE", tables::FieldType::String, 10},
    {"CLAVECURSO", tables::FieldType::String, 10},
};

// A course as CURSOST holds it.
struct Curso {
  std::string nivel;
  std::string curso;
};

}  // namespace

void ExportarCursosGrupos(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                          Resumen& resumen) {
  tables::Table cursost = staging.Recreate("CURSOST", kCamposCursost);
  tables::Table grupost = staging.Recreate("GRUPOST", kCamposGrupost);

  // A group finds its course by comparing keys as CURSOST stores them, so that a key longer
  // than CLAVE still finds its course; the first course of a key in table order wins.
  std::unordered_map<std::string, Curso> cursos;
  std::size_t cursos_escritos = 0;
  {
    xmldoc::ListReader lista(DocumentoXML, kSeleccionCursos);
    const std::size_t filas = lista.RowCount();
    for (std::size_t i = 0; i < filas; ++i) {
      if (!TomarFila(lista, i, "CURSOS", "CURSOST", resumen)) continue;
      const std::string clave = lista.Value(0);
      std::string nivel = lista.Value(3);
      const std::string curso = lista.Value(4);
      if (nivel.empty()) nivel = "NIV";
      cursost.Append();
      cursost.SetString("CLAVE", clave);
      cursost.SetString("NIVEL", nivel);
      cursost.SetString("CURSO", curso);
      cursost.Post();
      ++cursos_escritos;
      cursos.try_emplace(ComoSeGuarda(clave, 10),
                         Curso{ComoSeGuarda(nivel, 5), ComoSeGuarda(curso, 3)});
    }
  }

  tables::CodeList codigos;
  std::size_t grupos_escritos = 0;
  {
    xmldoc::ListReader lista(DocumentoXML, kSeleccionGrupos);
    const std::size_t filas = lista.RowCount();
    for (std::size_t i = 0; i < filas; ++i) {
      if (!TomarFila(lista, i, "GRUPOS", "GRUPOST", resumen)) continue;
      const std::string clave = lista.Value(0);
      const std::string nombre = lista.Value(1);
      const std::string clave_curso = lista.Value(2);
      const auto encontrado = cursos.find(ComoSeGuarda(clave_curso, 10));
      const Curso curso = encontrado != cursos.end() ? encontrado->second : Curso{};
      const std::string letra = nombre.empty() ? std::string() : nombre.substr(nombre.size() - 1);
      const std::string abrev = codigos.Allocate(nombre, /*trim=*/true, /*prefix=*/3);
      grupost.Append();
      grupost.SetString("ABREV", abrev);
      grupost.SetString("TURNO", "");
      grupost.SetString("NIVEL", curso.nivel);
      grupost.SetString("CURSO", curso.curso);
      grupost.SetString("GRUPO", letra);
      grupost.SetString("CLAVE", clave);
      grupost.SetString("CLAVECURSO", clave_curso);
      grupost.Post();
      ++grupos_escritos;
    }
  }

  grupost.Close();
  cursost.Close();
  resumen.registros.emplace_back("CURSOST", cursos_escritos);
  resumen.registros.emplace_back("GRUPOST", grupos_escritos);
}

}  // namespace puentia::inbound
