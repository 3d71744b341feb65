// ExportarTramos: the list INTERVALOS into DIASHORAST, seven days per time slot, the slots
// numbered in the order of the intervals' order numbers.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace {

constexpr int kOrdenMaximo = 40;
constexpr int kDias = 7;

struct Intervalo {
  std::size_t fila = 0;  // from 1
  int orden = 0;
  std::string codigo;
  std::string nombre;
  std::string inicio;
  std::string fin;
};

// The order number when its text is exactly the decimal text of 1 to 40; "01", "0", "41" and
// anything else never give a slot.
std::optional<int> Orden(const std::optional<std::string>& texto) {
  if (!texto) return std::nullopt;
  for (int k = 1; k <= kOrdenMaximo; ++k) {
    if (*texto == std::to_string(k)) return k;
  }
  return std::nullopt;
}

// 8:30 is written as 08:30.
std::string Rellenada(const std::string& hora) {
  return hora.size() < 5 ? "0" + hora : hora;
}

// Minutes since midnight of a padded time: the hour from its first two characters, the minutes
// from the fourth on; the separator between them is not looked at.
int MinutosDelDia(const xmldoc::Lists& documento, std::size_t fila, std::string_view que,
                  const std::string& original, const std::string& rellenada) {
  const auto hora = EnteroEstricto(std::string_view(rellenada).substr(0, 2));
  const auto minutos = rellenada.size() > 3
                           ? EnteroEstricto(std::string_view(rellenada).substr(3, 5))
                           : std::nullopt;
  if (!hora || !minutos) {
    ValorIlegible(documento, "INTERVALOS", fila, que, original,
                  "que no se puede leer (se espera HH:MM)");
  }
  return *hora * 60 + *minutos;
}

}  // namespace

void ExportarTramos(const xmldoc::Lists& DocumentoXML, tables::Staging& staging, Resumen& resumen) {
  tables::Table diashorast = staging.Recreate(tables::DIASHORAST::kTabla);

  std::vector<Intervalo> intervalos;
  {
    ListaDelPaso lista(DocumentoXML, kSeleccionIntervalos, "INTERVALOS", tables::DIASHORAST::kTabla,
                       resumen);
    const std::size_t filas = lista.RowCount();
    for (std::size_t i = 0; i < filas; ++i) {
      lista.SelectRow(i);
      Intervalo intervalo;
      intervalo.fila = i + 1;
      std::optional<std::string> orden;
      const std::size_t valores = lista.ValueCount();
      // Values are told apart by their name; when a name occurs twice the later value counts.
      for (std::size_t v = 0; v < valores; ++v) {
        const auto dato = lista.ValueName(v);
        if (!dato) continue;
        if (*dato == "CODIGO_DALMORA") {
          intervalo.codigo = lista.Value(v);
        } else if (*dato == "NOMBRE") {
          intervalo.nombre = lista.Value(v);
        } else if (*dato == "INICIO") {
          intervalo.inicio = lista.Value(v);
        } else if (*dato == "FIN") {
          intervalo.fin = lista.Value(v);
        } else if (*dato == "ORDEN") {
          orden = lista.Value(v);
        }
      }
      const auto k = Orden(orden);
      if (!k) {
        lista.Omitir(Resumen::Motivo::OrdenNoValido, orden.value_or(""),
                     orden ? std::string() : "ORDEN");
        continue;
      }
      lista.Guardado(intervalo.codigo, tables::DIASHORAST::CODDIHO);
      intervalo.orden = *k;
      intervalos.push_back(std::move(intervalo));
    }
    lista.Contar(intervalos.size());
  }
  // Slots follow the order numbers, and the document order among equal ones.
  std::stable_sort(intervalos.begin(), intervalos.end(),
                   [](const Intervalo& a, const Intervalo& b) { return a.orden < b.orden; });

  int tramo = 1;
  for (const Intervalo& intervalo : intervalos) {
    const std::string desde = Rellenada(intervalo.inicio);
    const std::string hasta = Rellenada(intervalo.fin);
    const int inicio =
        MinutosDelDia(DocumentoXML, intervalo.fila, "una hora de inicio", intervalo.inicio, desde);
    const int fin =
        MinutosDelDia(DocumentoXML, intervalo.fila, "una hora de fin", intervalo.fin, hasta);
    const std::string duracion = std::to_string(fin - inicio);
    for (int dia = 1; dia <= kDias; ++dia) {
      diashorast.Append();
      diashorast.SetString(tables::DIASHORAST::DIHO, std::to_string(dia) + std::to_string(tramo));
      diashorast.SetString(tables::DIASHORAST::DIA, std::to_string(dia));
      diashorast.SetString(tables::DIASHORAST::HORA, std::to_string(tramo));
      diashorast.SetString(tables::DIASHORAST::TEXTOHOR, intervalo.nombre);
      diashorast.SetString(tables::DIASHORAST::CODDIHO, intervalo.codigo);
      diashorast.SetString(tables::DIASHORAST::HORADESDE, desde);
      diashorast.SetString(tables::DIASHORAST::HORAHASTA, hasta);
      diashorast.SetString(tables::DIASHORAST::MINUTOS, duracion);
      diashorast.Post();
    }
    ++tramo;
  }
  diashorast.Close();
  resumen.registros.emplace_back(tables::DIASHORAST::kTabla.name, intervalos.size() * kDias);
}

}  // namespace puentia::inbound
