// The catalogue of the timetabler's eight working tables: each table's name and its fields in
// file order, with the type and width the inbound steps write, the outbound transfer reads and
// the timetable stand-in writes. Every layer names a table or a field through these constants, so
// that a misspelt field does not compile and a width lives in one place. Reached through
// tables/tables.h.
//
//   ASIGNOMT    the subjects: one per long code, with the short code the timetabler uses
//   PROFT       the teachers, with their employee code and date of taking up the post
//   AULAT       the rooms, with a short code of their own
//   CURSOST     the courses, by key, level and year
//   GRUPOST     the groups, each tied to its course by the course's key
//   ASIGT       the lessons to place: each subject once for every group of its course
//   DIASHORAST  the time slots: seven days for every interval of the school day
//   SOLUC       the timetable the timetabler writes: one row per lesson, DIA 0 when not placed
#pragma once

#include "tables/dbase.h"

namespace puentia::tables {

namespace ASIGNOMT {
inline constexpr FieldDef COD{"COD", FieldType::String, 4};
inline constexpr FieldDef CODLARGO{"CODLARGO", FieldType::String, 8};
inline constexpr FieldDef NOMBRE{"NOMBRE", FieldType::String, 40};
inline constexpr FieldDef MATERIA{"MATERIA", FieldType::String, 8};
inline constexpr FieldDef kCampos[] = {COD, CODLARGO, NOMBRE, MATERIA};
inline constexpr TableDef kTabla{"ASIGNOMT", kCampos};
}  // namespace ASIGNOMT

namespace PROFT {
inline constexpr FieldDef ABREV{"ABREV", FieldType::String, 4};
inline constexpr FieldDef NOMBRE{"NOMBRE", FieldType::String, 40};
inline constexpr FieldDef DEPART{"DEPART", FieldType::String, 40};
inline constexpr FieldDef DNI{"DNI", FieldType::Integer, 0};
inline constexpr FieldDef X_EMPLEADO{"X_EMPLEADO", FieldType::String, 10};
inline constexpr FieldDef F_TOMAPOS{"F_TOMAPOS", FieldType::String, 10};
inline constexpr FieldDef kCampos[] = {ABREV, NOMBRE, DEPART, DNI, X_EMPLEADO, F_TOMAPOS};
inline constexpr TableDef kTabla{"PROFT", kCampos};
}  // namespace PROFT

namespace AULAT {
inline constexpr FieldDef ABREV{"ABREV", FieldType::String, 4};
inline constexpr FieldDef NOMBRE{"NOMBRE", FieldType::String, 40};
inline constexpr FieldDef EDIFICIO{"EDIFICIO", FieldType::String, 1};
inline constexpr FieldDef MAXALUM{"MAXALUM", FieldType::Integer, 0};
inline constexpr FieldDef DEPCENTRO{"DEPCENTRO", FieldType::String, 10};
inline constexpr FieldDef kCampos[] = {ABREV, NOMBRE, EDIFICIO, MAXALUM, DEPCENTRO};
inline constexpr TableDef kTabla{"AULAT", kCampos};
}  // namespace AULAT

namespace CURSOST {
inline constexpr FieldDef ABREV{"ABREV", FieldType::String, 3};
inline constexpr FieldDef TURNO{"TURNO", FieldType::String, 1};
inline constexpr FieldDef NIVEL{"NIVEL", FieldType::String, 5};
inline constexpr FieldDef CURSO{"CURSO", FieldType::String, 3};
inline constexpr FieldDef CLAVE{"CLAVE", FieldType::String, 10};
inline constexpr FieldDef kCampos[] = {ABREV, TURNO, NIVEL, CURSO, CLAVE};
inline constexpr TableDef kTabla{"CURSOST", kCampos};
}  // namespace CURSOST

namespace GRUPOST {
inline constexpr FieldDef ABREV{"ABREV", FieldType::String, 4};
inline constexpr FieldDef TURNO{"TURNO", FieldType::String, 1};
inline constexpr FieldDef NIVEL{"NIVEL", FieldType::String, 5};
inline constexpr FieldDef CURSO{"CURSO", FieldType::String, 3};
inline constexpr FieldDef GRUPO{"GRUPO", FieldType::String, 2};
inline constexpr FieldDef CLAVE{"CLAVE", FieldType::String, 10};
inline constexpr FieldDef CLAVECURSO{"CLAVECURSO", FieldType::String, 10};
inline constexpr FieldDef kCampos[] = {ABREV, TURNO, NIVEL, CURSO, GRUPO, CLAVE, CLAVECURSO};
inline constexpr TableDef kTabla{"GRUPOST", kCampos};
}  // namespace GRUPOST

namespace ASIGT {
inline constexpr FieldDef CASIG{"CASIG", FieldType::String, 4};
inline constexpr FieldDef CPROF{"CPROF", FieldType::String, 4};
inline constexpr FieldDef CGRUP{"CGRUP", FieldType::String, 4};
inline constexpr FieldDef CAULA{"CAULA", FieldType::String, 4};
inline constexpr FieldDef TURNO{"TURNO", FieldType::String, 1};
inline constexpr FieldDef NIVEL{"NIVEL", FieldType::String, 5};
inline constexpr FieldDef CURSO{"CURSO", FieldType::String, 3};
inline constexpr FieldDef GRUPO{"GRUPO", FieldType::String, 2};
inline constexpr FieldDef HORAS{"HORAS", FieldType::Float, 0};
inline constexpr FieldDef SESIONES{"SESIONES", FieldType::String, 20};
inline constexpr FieldDef CLAVE{"CLAVE", FieldType::String, 10};
inline constexpr FieldDef CLAVECURSO{"CLAVECURSO", FieldType::String, 10};
inline constexpr FieldDef TAREA{"TAREA", FieldType::String, 10};
inline constexpr FieldDef kCampos[] = {CASIG, CPROF, CGRUP,    CAULA, TURNO,      NIVEL, CURSO,
                                       GRUPO, HORAS, SESIONES, CLAVE, CLAVECURSO, TAREA};
inline constexpr TableDef kTabla{"ASIGT", kCampos};
}  // namespace ASIGT

namespace DIASHORAST {
inline constexpr FieldDef DIHO{"DIHO", FieldType::String, 10};
inline constexpr FieldDef CODDIHO{"CODDIHO", FieldType::String, 10};
inline constexpr FieldDef DIA{"DIA", FieldType::String, 20};
inline constexpr FieldDef TEXTODIA{"TEXTODIA", FieldType::String, 20};
inline constexpr FieldDef HORA{"HORA", FieldType::String, 8};
inline constexpr FieldDef TEXTOHOR{"TEXTOHOR", FieldType::String, 8};
inline constexpr FieldDef HORADESDE{"HORADESDE", FieldType::String, 8};
inline constexpr FieldDef HORAHASTA{"HORAHASTA", FieldType::String, 8};
inline constexpr FieldDef MINUTOS{"MINUTOS", FieldType::String, 8};
inline constexpr FieldDef kCampos[] = {DIHO,     CODDIHO,   DIA,       TEXTODIA, HORA,
                                       TEXTOHOR, HORADESDE, HORAHASTA, MINUTOS};
inline constexpr TableDef kTabla{"DIASHORAST", kCampos};
}  // namespace DIASHORAST

// The timetabler may keep DIA and HORA as text; the outbound transfer reads either.
namespace SOLUC {
inline constexpr FieldDef PROF{"PROF", FieldType::String, 4};
inline constexpr FieldDef DIA{"DIA", FieldType::Integer, 0};
inline constexpr FieldDef HORA{"HORA", FieldType::Integer, 0};
inline constexpr FieldDef ASIG{"ASIG", FieldType::String, 4};
inline constexpr FieldDef CODGRUPO{"CODGRUPO", FieldType::String, 4};
inline constexpr FieldDef AULA{"AULA", FieldType::String, 4};
inline constexpr FieldDef kCampos[] = {PROF, DIA, HORA, ASIG, CODGRUPO, AULA};
inline constexpr TableDef kTabla{"SOLUC", kCampos};
}  // namespace SOLUC

// The seven tables the inbound transfer writes, in the order it writes them.
inline constexpr TableDef kTablasExportadas[] = {ASIGNOMT::kTabla,  PROFT::kTabla,   AULAT::kTabla,
                                                 CURSOST::kTabla,   GRUPOST::kTabla, ASIGT::kTabla,
                                                 DIASHORAST::kTabla};

// All eight: the seven above, then SOLUC.
inline constexpr TableDef kTablasDeTrabajo[] = {ASIGNOMT::kTabla,   PROFT::kTabla,   AULAT::kTabla,
                                                CURSOST::kTabla,    GRUPOST::kTabla, ASIGT::kTabla,
                                                DIASHORAST::kTabla, SOLUC::kTabla};

}  // namespace puentia::tables
