// The summary of an outbound run: in short Spanish lines for people, and as JSON for scripts.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/base.h"
#include "base/env.h"
#include "outbound/outbound.h"

namespace puentia::outbound {

void BusquedaFallida::Anotar(std::string texto, std::size_t fila) {
  ++total;
  const auto [dado, nuevo] = indice_.try_emplace(texto, claves.size());
  if (nuevo) claves.push_back({std::move(texto), {}});
  claves[dado->second].filas.push_back(fila);
}

namespace {

// Every row, so that each can be found in SOLUC.
std::string Filas(const std::vector<std::size_t>& filas) {
  std::vector<std::string> numeros;
  for (const std::size_t fila : filas) numeros.push_back(std::to_string(fila));
  return (filas.size() == 1 ? "fila " : "filas ") + Enumerated(numeros);
}

void Busqueda(std::string& texto, const BusquedaFallida& b, const std::string& que) {
  if (b.total == 0) return;
  texto += "  Sesiones sin " + que + ": " + std::to_string(b.total) + "\n";
  for (const auto& clave : b.claves) {
    texto += "    " + clave.texto + ": " + Counted(clave.filas.size(), "sesión", "sesiones") +
             " (" + Filas(clave.filas) + ")\n";
  }
}

void FilasEnBlanco(std::string& texto, const std::vector<std::size_t>& filas,
                   const std::string& que) {
  if (filas.empty()) return;
  texto += "  Filas de SOLUC " + que + ", omitidas: " + std::to_string(filas.size()) + " (" +
           Filas(filas) + ")\n";
}

void NoRepresentables(std::string& texto, const CodigosNoRepresentables& n) {
  if (n.codigos.empty()) return;
  texto +=
      "  Códigos de SOLUC con caracteres que windows-1252 no tiene, leídos con la letra más "
      "parecida o \"?\": " +
      std::to_string(n.codigos.size()) + ", en " + Counted(n.filas, "fila", "filas") + "\n";
  for (const CodigoNoRepresentable& c : n.codigos) {
    // The code as written is UTF-8 already; as read, it is windows-1252.
    texto += "    " + c.campo + " \"" + c.escrito + "\", leído " + Quoted(c.leido) + "\n";
  }
}

const char* const kSinAsignacion = "materia y grupo en ASIGT (X_ACTIVIDAD, X_MATERIAOMC vacíos)";
const char* const kSinTramo = "día y hora en DIASHORAST (N_DIASEMANA, X_TRAMO vacíos)";
const char* const kSinAula = "aula en AULAT (X_DEPCENTRO vacío)";
const char* const kSinGrupo = "grupo en GRUPOST (X_UNIDAD vacío)";

}  // namespace

bool Resumen::HayProblemas() const {
  return sin_profesor > 0 || !profesores_repetidos.empty() || !empleados_repetidos.empty() ||
         !dia_en_blanco.empty() || !hora_en_blanco.empty() || !no_representables.codigos.empty() ||
         sin_asignacion.total + sin_tramo.total + sin_aula.total + sin_grupo.total > 0;
}

std::string Resumen::Texto() const {
  std::string texto = "Documento de resultado: " + PathText(resultado) + "\n";
  texto += "Profesores escritos: " + std::to_string(profesores) + "\n";
  texto += "Sesiones escritas: " + std::to_string(lecciones) + "\n";
  // What is normal in these data, said after what is to be looked at.
  std::string normal;
  if (tablas_del_horario) {
    normal += "El horario de SOLUC se guardó sobre unas tablas anteriores a las de ahora (" +
              tablas_del_horario->QueTablas() + ", el juego guardado " +
              std::to_string(tablas_del_horario->numero) +
              "), pero todos los códigos que usa significan lo mismo en las tablas de ahora.\n";
  }
  if (sin_dia > 0) {
    normal += "Normal en estos datos:\n  SOLUC: " +
              Counted(sin_dia, "fila sin colocar (DIA 0), que no da",
                      "filas sin colocar (DIA 0), que no dan") +
              " sesión.\n";
  }
  if (!HayProblemas()) {
    return texto + normal + "Todas las sesiones han encontrado sus valores en las tablas.\n";
  }
  texto += "A revisar:\n";
  texto += "  Filas de SOLUC leídas = con sesión + omitidas: " + std::to_string(filas) + " = " +
           std::to_string(filas_con_sesion) + " con sesión";
  const std::pair<std::size_t, const char*> omitidas[] = {
      {sin_dia, "sin colocar"},
      {sin_profesor, "de un profesor que no está en PROFT"},
      {dia_en_blanco.size(), "con DIA en blanco"},
      {hora_en_blanco.size(), "colocadas con HORA en blanco"},
  };
  for (const auto& [n, que] : omitidas) {
    if (n > 0) texto += " + " + std::to_string(n) + " " + que;
  }
  texto += "\n";
  if (sin_profesor > 0) {
    texto += "  Filas de SOLUC de un profesor que no está en PROFT, omitidas: " +
             std::to_string(sin_profesor) + "\n";
    // Every unknown code, so that the timetable's author can see which teachers went missing.
    for (const auto& [codigo, n] : profesores_desconocidos) {
      texto += "    PROF " + Quoted(codigo) + ": " + Counted(n, "fila", "filas") + "\n";
    }
  }
  if (!profesores_repetidos.empty()) {
    texto +=
        "  Códigos de profesor que tienen varias filas de PROFT, cada una con todas las "
        "sesiones del código:\n";
    for (const auto& [codigo, n] : profesores_repetidos) {
      texto += "    ABREV " + Quoted(codigo) + ": " + Counted(n, "profesor", "profesores") + "\n";
    }
  }
  if (!empleados_repetidos.empty()) {
    texto +=
        "  Códigos de empleado que tienen varias filas de PROFT: el resultado da el código a cada "
        "una, y Dalmora pondría las sesiones de un profesor a nombre de otro:\n";
    for (const EmpleadoRepetido& e : empleados_repetidos) {
      std::vector<std::string> de_proft;
      for (const auto& [fila, abrev] : e.filas) {
        de_proft.push_back(std::to_string(fila) + " (ABREV " + Quoted(abrev) + ")");
      }
      texto += "    X_EMPLEADO " + Quoted(e.codigo) + ": filas " + Enumerated(de_proft) + "\n";
    }
  }
  FilasEnBlanco(texto, dia_en_blanco, "con DIA en blanco");
  FilasEnBlanco(texto, hora_en_blanco, "colocadas con HORA en blanco");
  NoRepresentables(texto, no_representables);
  Busqueda(texto, sin_asignacion, kSinAsignacion);
  Busqueda(texto, sin_tramo, kSinTramo);
  Busqueda(texto, sin_aula, kSinAula);
  Busqueda(texto, sin_grupo, kSinGrupo);
  return texto + normal;
}

std::string Resumen::Json() const {
  std::string json =
      "{\n  \"orden\": \"importar\",\n  \"resultado\": " + JsonText(NameOfPath(resultado)) +
      ",\n  \"profesores\": " + std::to_string(profesores) +
      ",\n  \"sesiones\": " + std::to_string(lecciones) +
      ",\n  \"cuentas\": [\n    {\"lista\": \"SOLUC\", \"leidas\": " + std::to_string(filas) +
      ", \"con_sesion\": " + std::to_string(filas_con_sesion) +
      ", \"omitidas\": " + std::to_string(filas - filas_con_sesion) +
      "}\n  ],\n  \"horario_sobre_tablas_anteriores\": " +
      (tablas_del_horario ? "{\"conjunto\": " + std::to_string(tablas_del_horario->numero) +
                                ", \"tablas\": " + JsonText(tablas_del_horario->QueTablas()) +
                                ", \"codigos_iguales\": true}"
                          : std::string("null")) +
      ",\n  \"hay_problemas\": " + (HayProblemas() ? "true" : "false") + ",\n  \"partidas\": [";
  bool primera = true;
  const auto partida = [&](std::string_view motivo, bool normal, const std::string& cuerpo) {
    json += std::string(primera ? "" : ",") +
            "\n    {\"lista\": \"SOLUC\", \"motivo\": " + JsonText(motivo) +
            ", \"normal\": " + (normal ? "true" : "false") + cuerpo + "}";
    primera = false;
  };
  const auto codigo = [](const std::string& cp1252) { return JsonText(Utf8FromCp1252(cp1252)); };
  if (sin_dia > 0) partida("sin_colocar", true, ", \"filas\": " + std::to_string(sin_dia));
  for (const auto& [valor, n] : profesores_desconocidos) {
    partida(
        "profesor_desconocido", false,
        ", \"campo\": \"PROF\", \"valor\": " + codigo(valor) + ", \"filas\": " + std::to_string(n));
  }
  for (const auto& [valor, n] : profesores_repetidos) {
    partida("profesor_repetido", false,
            ", \"tabla\": \"PROFT\", \"campo\": \"ABREV\", \"valor\": " + codigo(valor) +
                ", \"profesores\": " + std::to_string(n));
  }
  for (const EmpleadoRepetido& e : empleados_repetidos) {
    std::string de_proft;
    std::string abrevs;
    for (const auto& [fila, abrev] : e.filas) {
      de_proft += (de_proft.empty() ? "" : ", ") + std::to_string(fila);
      abrevs += (abrevs.empty() ? "" : ", ") + codigo(abrev);
    }
    partida("empleado_repetido", false,
            ", \"tabla\": \"PROFT\", \"campo\": \"X_EMPLEADO\", \"valor\": " + codigo(e.codigo) +
                ", \"filas\": [" + de_proft + "], \"abrev\": [" + abrevs + "]");
  }
  for (std::size_t fila : dia_en_blanco) {
    partida("dia_en_blanco", false, ", \"fila\": " + std::to_string(fila) + ", \"campo\": \"DIA\"");
  }
  for (std::size_t fila : hora_en_blanco) {
    partida("hora_en_blanco", false,
            ", \"fila\": " + std::to_string(fila) + ", \"campo\": \"HORA\"");
  }
  for (const CodigoNoRepresentable& c : no_representables.codigos) {
    partida("codigo_no_representable", false,
            ", \"campo\": " + JsonText(c.campo) + ", \"valor\": " + JsonText(c.escrito) +
                ", \"leido\": " + codigo(c.leido));
  }
  const std::pair<const BusquedaFallida*, const char*> busquedas[] = {{&sin_asignacion, "ASIGT"},
                                                                      {&sin_tramo, "DIASHORAST"},
                                                                      {&sin_aula, "AULAT"},
                                                                      {&sin_grupo, "GRUPOST"}};
  for (const auto& [b, tabla] : busquedas) {
    for (const auto& clave : b->claves) {
      for (std::size_t fila : clave.filas) {
        partida("sin_fila_en_" + std::string(tabla), false,
                ", \"tabla\": " + JsonText(tabla) + ", \"fila\": " + std::to_string(fila) +
                    ", \"valor\": " + JsonText(clave.texto));
      }
    }
  }
  json += "\n  ]\n}\n";
  return json;
}

std::string Resumen::PrimerProblema() const {
  if (sin_profesor > 0 && !profesores_desconocidos.empty()) {
    return "Filas de SOLUC de un profesor que no está en PROFT: " + std::to_string(sin_profesor) +
           " (PROF " + Quoted(profesores_desconocidos.front().first) + ")";
  }
  if (!profesores_repetidos.empty()) {
    return "Códigos de profesor que tienen varias filas de PROFT: " +
           std::to_string(profesores_repetidos.size()) + " (ABREV " +
           Quoted(profesores_repetidos.front().first) + ")";
  }
  if (!empleados_repetidos.empty()) {
    const EmpleadoRepetido& e = empleados_repetidos.front();
    std::vector<std::size_t> de_proft;
    for (const auto& fila : e.filas) de_proft.push_back(fila.first);
    return "Códigos de empleado que tienen varias filas de PROFT: " +
           std::to_string(empleados_repetidos.size()) + " (X_EMPLEADO " + Quoted(e.codigo) + ", " +
           Filas(de_proft) + ")";
  }
  if (!dia_en_blanco.empty()) {
    return "Filas de SOLUC con DIA en blanco: " + std::to_string(dia_en_blanco.size()) + " (fila " +
           std::to_string(dia_en_blanco.front()) + ")";
  }
  if (!hora_en_blanco.empty()) {
    return "Filas de SOLUC colocadas con HORA en blanco: " + std::to_string(hora_en_blanco.size()) +
           " (fila " + std::to_string(hora_en_blanco.front()) + ")";
  }
  if (!no_representables.codigos.empty()) {
    const CodigoNoRepresentable& c = no_representables.codigos.front();
    return "Códigos de SOLUC que windows-1252 no tiene: " +
           std::to_string(no_representables.codigos.size()) + " (" + c.campo + " \"" + c.escrito +
           "\")";
  }
  const std::pair<const BusquedaFallida*, const char*> busquedas[] = {
      {&sin_asignacion, "materia y grupo en ASIGT"},
      {&sin_tramo, "día y hora en DIASHORAST"},
      {&sin_aula, "aula en AULAT"},
      {&sin_grupo, "grupo en GRUPOST"}};
  for (const auto& [b, que] : busquedas) {
    if (b->total == 0) continue;
    const BusquedaFallida::Clave& clave = b->claves.front();
    return "Sesiones sin " + std::string(que) + ": " + std::to_string(b->total) + " (" +
           clave.texto + ", fila " + std::to_string(clave.filas.front()) + ")";
  }
  return {};
}

}  // namespace puentia::outbound
