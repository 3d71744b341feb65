// The inbound transfer: the exchange document's lists into the seven working tables.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base.h"
#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace puentia::inbound {

// What a run wrote and what it passed over. It never changes what is written.
struct Resumen {
  // Why a row of a list gave no record to a table, or what to look at in a record it gave.
  enum class Motivo {
    // Rows passed over.
    MenosDeDosValores,  // a row of a positional list with fewer than two values
    CodigoRepetido,     // MATERIAS into ASIGNOMT: a long code an earlier row already gave
    SinClave,           // a position that keys the row is empty: no record keyed by the empty text
    CursoSinGrupos,     // MATERIAS into ASIGT: no group of GRUPOST has the row's course key
    OrdenNoValido,      // INTERVALOS: ORDEN missing, not 1 to 40, or written with a leading zero
    // Records written, to look at.
    CursoNoEncontrado,    // GRUPOS: the course key is no key of CURSOS; NIVEL and CURSO stay empty
    ClaveRepetida,        // PROFESORES: a teacher code an earlier row already gave, as stored
    EmpleadoRepetido,     // PROFESORES: an employee code an earlier row already gave, as stored
    Recortada,            // a code or key longer than its field, stored cut
    LetrasSustituidas,    // a text with letters windows-1252 lacks, stored with the closest ones
    CaracteresDeControl,  // a text with tabs or line breaks inside, stored with a space for each
    // Tables left empty, with no row to name: MATERIAS, PROFESORES, AULAS or INTERVALOS...
    SinLista,    // ...is not in the document
    ListaVacia,  // ...is there, without rows
  };

  // One row of a list that gave no record to a table, or whose record is to be looked at; with
  // `fila` 0, a list that left a table empty.
  struct Omision {
    std::string lista;  // "MATERIAS"
    std::string tabla;  // "ASIGT"
    Motivo motivo = Motivo::MenosDeDosValores;
    std::size_t fila = 0;  // from 1, in document order among the rows of the list
    // windows-1252: the course key, ORDEN text or code that decided it; the text as stored for
    // LetrasSustituidas and CaracteresDeControl.
    std::string valor;
    // What the motive is about: the key position found empty ("clave de curso"), the field a
    // code was stored in ("PROFT.ABREV"), or the value element a text came from ("salida 3",
    // "salida NOMBRE"); the code as stored, the text as the document writes it (UTF-8 for
    // LetrasSustituidas, windows-1252 for CaracteresDeControl), or the teacher's name for
    // EmpleadoRepetido; the earlier row of a repeated key, and its teacher's name.
    std::string campo;
    std::string otro;
    std::size_t fila_anterior = 0;
    std::string otro_anterior = {};
  };

  // How the rows of one list came into one table: every row read gave a record or was passed
  // over, so leidas == con_registro + the rows of `omisiones` of this list and table.
  struct Cuenta {
    std::string lista;
    std::string tabla;
    std::size_t leidas = 0;
    std::size_t con_registro = 0;
  };

  // Records written, per table, in the order the tables were written: {"ASIGNOMT", 14}, ...
  std::vector<std::pair<std::string, std::size_t>> registros;
  // Whether the working folder had tables before the run, now kept for undoing it.
  bool tablas_guardadas = false;
  // Whether the document, declaring no encoding and not being UTF-8, was read as windows-1252:
  // the usual for a file saved as "ANSI" on Windows, and no problem, but a guess the user should
  // see, since a document in another code page would have given other letters.
  bool leido_como_windows_1252 = false;
  // One per list and table, in the order the steps read them.
  std::vector<Cuenta> cuentas;
  // Rows passed over, in the order the steps met them.
  std::vector<Omision> omisiones;
  // Records written that the user should look at, and tables left empty by their lists, in the
  // order the steps met them.
  std::vector<Omision> avisos;
  // Codes of the tables replaced that the new tables give another meaning or no longer have: a
  // timetable made on the replaced tables would read as other rooms, groups, subjects, teachers
  // or slots. The placed lessons of the working folder's SOLUC that use one, when there is a
  // SOLUC and there are such codes. Why the codes could not be compared, when they could not.
  std::vector<tables::CodigoCambiado> codigos_cambiados;
  std::optional<std::size_t> sesiones_de_soluc;
  std::string codigos_sin_comparar;

  // Whether anything passed over or written needs the user's eye. Repeated subject codes do not:
  // the list gives a subject once per course.
  bool HayProblemas() const;

  // Spanish, UTF-8, several lines: records written per table (that would be written, for a dry
  // run: `simulado`); how the document was read, when it was read as windows-1252 for want of a
  // declaration; what is normal for the data; then, when there is anything to look at, the
  // ledger of every list and each row by number, grouped by list, table and reason. Shown after
  // the closing message.
  std::string Texto(bool simulado = false) const;

  // The same as a JSON object, for scripts: "registros" (records per table),
  // "leido_como_windows_1252", "cuentas" (the ledger), "codigos_cambiados" and
  // "sesiones_de_soluc_afectadas", and "partidas" (each row passed over or to look at, with
  // "lista", "tabla", "fila", "motivo", "normal" and "valor"; a list that left a table empty has
  // no "fila").
  std::string Json() const;

  // What nobody may miss, in one sentence of Spanish (UTF-8), for the first lines of a closing
  // message: that codes change meaning, and that SOLUC uses them when it does; empty otherwise.
  std::string Advertencia() const;

  // The first problem (repeated subject codes are none), in one line of Spanish, UTF-8, for the
  // run log: a table left empty by its list before any row; empty when there is none.
  std::string PrimerProblema() const;
};

// The six steps, in the order the command runs them. Each re-creates its tables in `staging`,
// reads its list(s) from `DocumentoXML`, and adds what it skipped to `resumen`. Any failure throws
// puentia::Error saying which list, row, value and text.
void ExportarMaterias(const xmldoc::Lists& DocumentoXML, tables::Staging& staging,
                      Resumen& resumen);
void ExportarProfesores(const xmldoc::Lists& DocumentoXML, tables::Staging& staging,
                        Resumen& resumen);
void ExportarAulas(const xmldoc::Lists& DocumentoXML, tables::Staging& staging, Resumen& resumen);
void ExportarCursosGrupos(const xmldoc::Lists& DocumentoXML, tables::Staging& staging,
                          Resumen& resumen);
// Reads the groups ExportarCursosGrupos staged, through the groups table component.
void ExportarAsignaciones(const xmldoc::Lists& DocumentoXML, tables::Staging& staging,
                          Resumen& resumen);
void ExportarTramos(const xmldoc::Lists& DocumentoXML, tables::Staging& staging, Resumen& resumen);

// The run log's line of an inbound run on `documento` that went through: the records per table
// and the summary's first problem.
tables::Anotacion Anotacion(const std::filesystem::path& documento, const Resumen& resumen);

// What the front ends say once the command has written the tables, before its summary.
inline constexpr std::string_view kProcesoFinalizado = "Proceso finalizado";

// The inbound command, on a working folder `carpeta` put in order by a run that has its turn at it
// (ordenes/ordenes.h, the door every front end goes through): reads the lists of the exchange
// document `documento` (in one pass, without a tree of the whole document), refuses it unless its
// root is SERVICIO, and runs the six steps in order into a staging folder of `carpeta`, committed
// only when all have succeeded; the tables it replaces become the newest kept set as part of the
// commit. On any failure it throws puentia::Error and the working folder's tables are left
// byte-identical. `al_avanzar`, when given, is told "Leyendo el documento…" while the document is
// read, then each step as it begins, as one of the six ("materias", "profesores", "aulas", "cursos
// y grupos", "asignaciones", "intervalos"). Every access to the working folder goes through `env`.
// `al_empezar`, when given, is called once the document has been read, before any table is
// touched: the window shows the run under way only then.
Resumen Exportar(const std::filesystem::path& documento, const std::filesystem::path& carpeta,
                 Env& env, const AlAvanzar& al_avanzar = {},
                 const std::function<void()>& al_empezar = {});

// What the inbound command would do to a working folder, found without changing anything in it.
struct Comprobacion {
  // Records per table, now in the working folder and after the run.
  struct Tabla {
    std::string nombre;                // "PROFT"
    std::optional<std::size_t> ahora;  // nothing when the working folder has no such table
    std::size_t despues = 0;
  };
  // The codes of one table that the run would add or take away (windows-1252, in table order).
  struct Codigos {
    std::string que;    // "Profesores (PROFT.ABREV)"
    std::string tabla;  // "PROFT"
    std::string campo;  // "ABREV"
    std::vector<std::string> aparecen;
    std::vector<std::string> desaparecen;
  };

  Resumen resumen;               // the summary the run would give
  std::vector<Tabla> tablas;     // the seven tables, in the order the run writes them
  std::vector<Codigos> codigos;  // teachers, groups and subjects
  // Spanish, UTF-8, several lines: the summary, then the tables' counts and the codes.
  std::string Texto() const;
  // The same for scripts: the summary's JSON with "orden" "comprobar", then "tablas" (each with
  // "nombre", "ahora", null when there is no table, and "despues") and "codigos" (each with
  // "tabla", "campo", "aparecen" and "desaparecen", in UTF-8).
  std::string Json() const;
};

// The inbound command on `documento` into a throwaway folder in memory, compared with the tables
// of `carpeta`, which is only read: nothing is written anywhere. Throws puentia::Error, as the
// command would, when the document would be refused; when a table of `carpeta` cannot be read;
// and when a replacement of its tables was cut short and is still to be put right (or is under
// way), so that its tables are not the current state of any run. `al_avanzar` hears the steps
// as an export's would.
Comprobacion Comprobar(const std::filesystem::path& documento, const std::filesystem::path& carpeta,
                       Env& env, const AlAvanzar& al_avanzar = {});

}  // namespace puentia::inbound
