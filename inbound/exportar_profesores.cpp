// ExportarProfesores: the list PROFESORES into PROFT, one record per row, codes as given.
#include <string>
#include <unordered_map>

#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

void ExportarProfesores(const xmldoc::Lists& DocumentoXML, tables::Staging& staging,
                        Resumen& resumen) {
  tables::Table proft = staging.Recreate(tables::PROFT::kTabla);
  ListaDelPaso lista(DocumentoXML, kSeleccionProfesores, "PROFESORES", tables::PROFT::kTabla,
                     resumen);
  // Each code as stored, with the row that gave it first: the timetable's lessons find their
  // teacher by it.
  std::unordered_map<std::string, std::size_t> codigos;
  // Each employee code as stored, with the row and the teacher that gave it first: the result
  // document names the teacher to the administration system by it, and two teachers of one code
  // would be one there.
  struct Empleado {
    std::size_t fila = 0;
    std::string nombre;
  };
  std::unordered_map<std::string, Empleado> empleados;
  const std::size_t filas = lista.RowCount();
  std::size_t escritas = 0;
  for (std::size_t i = 0; i < filas; ++i) {
    if (!lista.TomarFila(i)) continue;
    const std::string empleado = lista.Value(0);
    const std::string toma_posesion = lista.Value(1);
    const std::string nombre = lista.Value(2);
    const std::string abrev = lista.Value(3);
    if (abrev.empty()) {
      lista.Omitir(Resumen::Motivo::SinClave, nombre, std::string(kCodigoDeProfesor));
      continue;
    }
    const std::string guardado = lista.Guardado(abrev, tables::PROFT::ABREV);
    const std::string empleado_guardado = lista.Guardado(empleado, tables::PROFT::X_EMPLEADO);
    if (const auto [dado, nuevo] = codigos.try_emplace(guardado, lista.Fila()); !nuevo) {
      lista.Avisar(Resumen::Motivo::ClaveRepetida, abrev, std::string(kCodigoDeProfesor), guardado,
                   dado->second);
    }
    if (!empleado_guardado.empty()) {
      const auto [dado, nuevo] =
          empleados.try_emplace(empleado_guardado, Empleado{lista.Fila(), nombre});
      if (!nuevo) {
        lista.Avisar(Resumen::Motivo::EmpleadoRepetido, empleado_guardado,
                     std::string(tables::PROFT::kTabla.name) + "." +
                         std::string(tables::PROFT::X_EMPLEADO.name),
                     nombre, dado->second.fila, dado->second.nombre);
      }
    }
    proft.Append();
    proft.SetString(tables::PROFT::ABREV, abrev);
    proft.SetString(tables::PROFT::NOMBRE, nombre);
    proft.SetString(tables::PROFT::X_EMPLEADO, empleado);
    proft.SetString(tables::PROFT::F_TOMAPOS, toma_posesion);
    proft.Post();
    ++escritas;
  }
  proft.Close();
  lista.Contar(escritas);
  resumen.registros.emplace_back(tables::PROFT::kTabla.name, escritas);
}

}  // namespace puentia::inbound
