// tables_probe: our table codec driven from outside, so that independent readers and writers
// (dbfread, GDAL) can check it.
//
//   tables_probe write FOLDER        writes FOLDER/MUESTRA.DBF with the sample rows below
//   tables_probe dump FILE FIELD...  prints each visible record's fields as UTF-8, separated
//                                    by tabs, then "registros N" (the record count)
//   tables_probe dump-as-written FILE FIELD...
//                                    the same, with a text windows-1252 cannot hold as the
//                                    table's code page writes it
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/base.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;
using puentia::tables::FieldDef;
using puentia::tables::FieldType;
using puentia::tables::Table;

void Write(const fs::path& folder) {
  Table table = Table::Create(folder / "MUESTRA.DBF",
                              {{"NOMBRE", FieldType::String, 12},
                               {"COD", FieldType::String, 4},
                               {"DIA", FieldType::Integer, 0},
                               {"PESO", FieldType::Float, 0}},
                              puentia::tables::Access::Shared, puentia::Env::Default());
  struct Row {
    const char* nombre;  // UTF-8 here; stored as windows-1252
    const char* cod;
    long long dia;
    double peso;
  };
  const std::vector<Row> rows = {
      {"Matemáticas avanzadas", "MATEM", 1, 2.5},
      {"Peña Núñez", "PÑ", -3, -0.125},
      {"  Ángel", "A'B", 1234567890, 123456789.0625},
      {"€ “x”", "", 0, 0},
  };
  for (const Row& row : rows) {
    table.Append();
    table.SetString("NOMBRE", puentia::Cp1252FromUtf8(row.nombre));
    table.SetString("COD", puentia::Cp1252FromUtf8(row.cod));
    table.SetInteger("DIA", row.dia);
    table.SetFloat("PESO", row.peso);
    table.Post();
  }
  table.Close();
}

void Dump(const fs::path& file, const std::vector<std::string>& fields, bool as_written) {
  Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
  for (; !table.Eof(); table.Next()) {
    std::string line;
    for (const std::string& field : fields) {
      if (!line.empty()) line += '\t';
      const auto written = as_written ? table.UnrepresentableText(field) : std::nullopt;
      line += written ? *written : puentia::Utf8FromCp1252(table.AsString(field));
    }
    std::cout << line << '\n';
  }
  std::cout << "registros " << table.RecordCount() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "write") {
      Write(args[1]);
    } else if (args.size() >= 3 && (args[0] == "dump" || args[0] == "dump-as-written")) {
      Dump(args[1], std::vector<std::string>(args.begin() + 2, args.end()),
           args[0] == "dump-as-written");
    } else {
      std::cerr << "uso: tables_probe write CARPETA | dump[-as-written] ARCHIVO CAMPO...\n";
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
