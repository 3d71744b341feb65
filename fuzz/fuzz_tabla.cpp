// Any bytes as a dBase table: opening it and reading every field of every visible record as
// text and as numbers, and once more through a filter on the first field, ends in values or in a
// puentia::Error with a whole message; never reads outside the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "fuzz/scratch.h"
#include "tables/tables.h"

namespace fs = std::filesystem;
using namespace puentia;

namespace {

// Reads the visible records; returns how many there were.
std::size_t ReadAll(tables::Table& table, const std::vector<std::string>& fields) {
  std::size_t visited = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    ++visited;
    for (const std::string& field : fields) {
      (void)table.AsString(field);
      try {
        (void)table.AsInteger(field);
      } catch (const Error& error) {
        fuzz::CheckMessage(error.what());
      }
      try {
        (void)table.AsFloat(field);
      } catch (const Error& error) {
        fuzz::CheckMessage(error.what());
      }
    }
  }
  return visited;
}

// The filter expression that selects `value` in `field`, quotes doubled.
std::string FilterFor(const std::string& field, const std::string& value) {
  std::string expression = field + "= '";
  for (const char c : value) {
    expression += c;
    if (c == '\'') expression += '\'';
  }
  return expression + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = fuzz::ScratchFolder() / "TABLA.DBF";
  testing::WriteBytes(file, std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    tables::Table table =
        tables::Table::Open(file, tables::Access::Exclusive, puentia::Env::Default());
    const std::vector<std::string> fields = table.FieldNames();
    const std::size_t visited = ReadAll(table, fields);
    if (visited != table.RecordCount()) fuzz::Finding("RecordCount no cuenta lo que se visita");
    if (!fields.empty() && visited > 0) {
      table.First();
      const std::string value = table.AsString(fields.front());
      table.SetFilter(FilterFor(fields.front(), value));
      table.SetFiltered(true);
      if (ReadAll(table, fields) == 0) fuzz::Finding("el filtro no encuentra su propio valor");
    }
    table.Close();
  } catch (const Error& error) {
    fuzz::CheckMessage(error.what());
  }
  return 0;
}
