/*
 * Exercises Table end to end through its files. Create, Append, the setters and Post stage
 * records, Close writes them as dBase III bytes, and Open reads them back through a cursor of
 * First, Next, Eof and the As getters. The tests pin the exact header and record bytes, number
 * formatting that ignores the locale, and that only Close writes. They also cover the 16-bit
 * length limits, strict integer parsing, case-insensitive field names, refusal of anything but a
 * regular file, exact-match filters, and which access modes may share a file.
 */
#include <gtest/gtest.h>

#include <deque>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <clocale>
#include <cmath>
#include <ctime>
#include <limits>
#include <locale>
#include <optional>

#include "base/testing.h"
#include "tables/tables.h"

namespace puentia::tables {
namespace {

namespace fs = std::filesystem;
using puentia::testing::ErrorOf;
using puentia::testing::ReadBytes;
using puentia::testing::TempFolder;

// Integer and Float are declared with width 0 here; the header check below shows them written as
// 11 and 20 wide, the Float with 4 decimals.
const std::vector<FieldDef> kSampleFields = {
    {"NOMBRE", FieldType::String, 10},
    {"COD", FieldType::String, 4},
    {"N", FieldType::Integer, 0},
    {"X", FieldType::Float, 0},
};

struct Row {
  std::string nombre;
  std::string cod;
  std::optional<long long> n;
  std::optional<double> x;
};

// Each row is appended, filled and posted; a number left unset stays blank in the record, and
// nothing reaches the disk until Close.
fs::path WriteSample(const TempFolder& folder, const std::vector<Row>& rows) {
  const fs::path file = folder / "MUESTRA.DBF";
  Table table =
      Table::Create(file, kSampleFields, puentia::tables::Access::Shared, puentia::Env::Default());
  for (const Row& row : rows) {
    table.Append();
    table.SetString("NOMBRE", row.nombre);
    table.SetString("COD", row.cod);
    if (row.n) table.SetInteger("N", *row.n);
    if (row.x) table.SetFloat("X", *row.x);
    table.Post();
  }
  table.Close();
  return file;
}

// Going through unsigned char keeps bytes above 0x7F from turning negative.
unsigned Byte(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes.at(at));
}

TEST(TableWrite, WritesDbaseThreeBytes) {
  TempFolder folder;
  const fs::path file =
      WriteSample(folder, {{"Matem\xE1ticas II", "MATEM", 7, 2.5}, {"", "", -3, std::nullopt}});
  const std::string bytes = ReadBytes(file);

  // A 32-byte leading block, then one 32-byte descriptor for each of the 4 fields, then a
  // terminator byte: 32 * 5 + 1 = 161.
  const std::size_t header_length = 32 * 5 + 1;
  // A one-byte flag (blank in the records below) plus the field widths 10, 4, 11 and 20: 46 bytes.
  const std::size_t record_length = 1 + 10 + 4 + 11 + 20;
  // 161 + 2 * 46 + 1 = 254, where the last byte is the end marker checked at the bottom.
  ASSERT_EQ(bytes.size(), header_length + 2 * record_length + 1);
  EXPECT_EQ(Byte(bytes, 0), 0x03u);
  const std::time_t now = std::time(nullptr);
  std::tm today{};
#ifdef _WIN32
  localtime_s(&today, &now);
#else
  localtime_r(&now, &today);
#endif
  // The year byte counts years since 1900, which is what tm_year holds.
  EXPECT_EQ(Byte(bytes, 1), static_cast<unsigned>(today.tm_year));
  EXPECT_EQ(Byte(bytes, 2), static_cast<unsigned>(today.tm_mon + 1));
  EXPECT_EQ(Byte(bytes, 3), static_cast<unsigned>(today.tm_mday));
  // Record count as four little-endian bytes: 2.
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x02\0\0\0", 4));
  // Header length as 16 bits, low byte first: 161.
  EXPECT_EQ(Byte(bytes, 8) | Byte(bytes, 9) << 8, header_length);
  EXPECT_EQ(Byte(bytes, 10) | Byte(bytes, 11) << 8, record_length);
  EXPECT_EQ(Byte(bytes, 29), 0x03u);  // windows-1252

  struct Descriptor {
    std::string name;
    char type;
    unsigned length;
    unsigned decimals;
  };
  const std::vector<Descriptor> descriptors = {
      {"NOMBRE", 'C', 10, 0}, {"COD", 'C', 4, 0}, {"N", 'N', 11, 0}, {"X", 'N', 20, 4}};
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    SCOPED_TRACE(descriptors[i].name);
    // Descriptor i sits after the leading block, at 32 * (i + 1).
    const std::string d = bytes.substr(32 * (i + 1), 32);
    // Names are padded with zero bytes to 11.
    EXPECT_EQ(d.substr(0, 11),
              descriptors[i].name + std::string(11 - descriptors[i].name.size(), '\0'));
    EXPECT_EQ(d[11], descriptors[i].type);
    EXPECT_EQ(Byte(d, 16), descriptors[i].length);
    EXPECT_EQ(Byte(d, 17), descriptors[i].decimals);
  }
  // The header ends with 0x0D right before the first record.
  EXPECT_EQ(Byte(bytes, header_length - 1), 0x0Du);
  // The flag is blank, and text is left-aligned and cut to its width: 14 bytes of name keep 10,
  // and MATEM keeps 4. Numbers are right-aligned, with X always showing 4 decimals, so 2.5 becomes
  // 2.5000.
  EXPECT_EQ(bytes.substr(header_length, record_length),
            " Matem\xE1tica"
            "MATE"
            "          7"
            "              2.5000");
  // The flag and the two empty strings make 15 blanks, -3 is right-aligned in 11, and the unset X
  // stays 20 blanks.
  EXPECT_EQ(bytes.substr(header_length + record_length, record_length),
            "               "
            "         -3"
            "                    ");
  EXPECT_EQ(Byte(bytes, bytes.size() - 1), 0x1Au);
}

TEST(TableWrite, ReadsBackAsStored) {
  TempFolder folder;
  const fs::path file = WriteSample(folder, {{"  Ca\xF1\xF3n  ", "A1", 1, 1.0},
                                             {"", "", std::nullopt, std::nullopt},
                                             {"x", "y", -42, -2.125},
                                             {"z", "w", 0, -0.00001}});
  Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
  EXPECT_EQ(table.Name(), "MUESTRA");
  EXPECT_EQ(table.RecordCount(), 4u);

  ASSERT_FALSE(table.Eof());
  EXPECT_EQ(table.RecordNumber(), 1u);
  // Trailing padding is trimmed on read.
  EXPECT_EQ(table.AsString("NOMBRE"), "  Ca\xF1\xF3n");  // leading blanks stay
  EXPECT_EQ(table.AsString("N"), "1");
  // Stored as 1.0000, a float reads back without its trailing zeros.
  EXPECT_EQ(table.AsString("X"), "1");
  // AsInteger accepts a float field whose text is a whole number.
  EXPECT_EQ(table.AsInteger("X"), 1);
  table.Next();
  EXPECT_EQ(table.AsString("NOMBRE"), "");  // never written
  EXPECT_EQ(table.AsString("N"), "");
  // A blank number reads as "" through AsString but as 0 through the numeric getters.
  EXPECT_EQ(table.AsInteger("N"), 0);
  EXPECT_EQ(table.AsFloat("X"), 0.0);
  table.Next();
  EXPECT_EQ(table.AsString("N"), "-42");
  EXPECT_EQ(table.AsInteger("N"), -42);
  EXPECT_EQ(table.AsString("X"), "-2.125");
  EXPECT_EQ(table.AsFloat("X"), -2.125);
  table.Next();
  EXPECT_EQ(table.AsString("N"), "0");
  // -0.00001 is zero at 4 decimals.
  EXPECT_EQ(table.AsString("X"), "0");  // no "-0"
  table.Next();
  EXPECT_TRUE(table.Eof());
  // Past the last record, RecordNumber is 0.
  EXPECT_EQ(table.RecordNumber(), 0u);
  // Next at Eof stays at Eof.
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_NE(ErrorOf([&] { table.AsString("N"); }).find("no tiene registro actual"),
            std::string::npos);
}

// Decimal comma and thousands dot, as a Spanish locale has them.
struct SpanishPunctuation : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // "\3" groups digits in threes, so 1234567 would come out as 1.234.567 through this facet.
  std::string do_grouping() const override { return "\3"; }
};

TEST(TableWrite, NumbersIgnoreTheLocale) {
  // The name is copied at once because later setlocale calls may overwrite the text the returned
  // pointer shows.
  const std::string saved_c = std::setlocale(LC_ALL, nullptr);
  // locale::global returns the previous global locale for the restore below; the new locale owns
  // the facet.
  const std::locale saved = std::locale::global(std::locale(std::locale(), new SpanishPunctuation));
  // This also switches the C locale, which printf and strtod follow; when none of the names exist
  // the C locale stays as it was.
  for (const char* name : {"es_ES.UTF-8", "es_ES.utf8", "de_DE.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) break;  // when the machine has one
  }
  TempFolder folder;
  const fs::path file = WriteSample(folder, {{"a", "b", 1234567, 2.5}});
  const std::string bytes = ReadBytes(file);
  Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
  const std::string n = table.AsString("N");
  const std::string x = table.AsString("X");
  const double value = table.AsFloat("X");
  // Every read happened under the changed locales; restoring before the checks keeps later tests
  // unaffected.
  std::locale::global(saved);
  std::setlocale(LC_ALL, saved_c.c_str());
  // The written bytes use a decimal point and no grouping: 1234567 right-aligned in 11, then 2.5
  // as 2.5000 in 20.
  EXPECT_NE(bytes.find("    1234567              2.5000"), std::string::npos);
  EXPECT_EQ(n, "1234567");
  EXPECT_EQ(x, "2.5");
  EXPECT_EQ(value, 2.5);
}

TEST(TableWrite, PostedRecordsReadBeforeCloseAndOnlyCloseWrites) {
  TempFolder folder;
  const fs::path file = folder / "CURSOST.DBF";
  {
    Table table = Table::Create(file, {{"CLAVE", FieldType::String, 3}},
                                puentia::tables::Access::Shared, puentia::Env::Default());
    for (const char* clave : {"C1", "C2", "C3"}) {
      table.Append();
      // The field name is matched regardless of case.
      table.SetString("clave", clave);
      table.Post();
    }
    // First rewinds after the appends, and the posted records are readable before Close.
    table.First();
    std::string seen;
    for (; !table.Eof(); table.Next()) seen += table.AsString("CLAVE") + ";";
    EXPECT_EQ(seen, "C1;C2;C3;");
    EXPECT_EQ(table.RecordCount(), 3u);
    table.Close();
    table.Close();  // idempotent
  }
  EXPECT_EQ(
      Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default()).RecordCount(),
      3u);
  {
    Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
    table.Append();
    table.SetString("CLAVE", "C4");
    table.Post();
  }  // destroyed without Close: nothing written
  EXPECT_EQ(
      Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default()).RecordCount(),
      3u);
  {
    Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
    table.Append();
    table.SetString("CLAVE", "C4");
    table.Post();
    table.Close();
  }
  Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
  EXPECT_EQ(table.RecordCount(), 4u);
  // Three Next calls from record 1 reach record 4, the one just added.
  for (int i = 0; i < 3; ++i) table.Next();
  EXPECT_EQ(table.AsString("CLAVE"), "C4");
}

TEST(TableWrite, RefusesNumbersThatDoNotFitAndBadDefinitions) {
  TempFolder folder;
  Table table = Table::Create(folder / "T.DBF", kSampleFields, puentia::tables::Access::Shared,
                              puentia::Env::Default());
  table.Append();
  // 123456789012 has 12 digits, one more than the 11-wide N field holds.
  EXPECT_NE(ErrorOf([&] { table.SetInteger("N", 123456789012LL); }).find("no cabe"),
            std::string::npos);
  // NaN is refused, and the message names the field.
  EXPECT_NE(ErrorOf([&] { table.SetFloat("X", std::nan("")); }).find("\"X\""), std::string::npos);
  // SetString on a numeric field parses its text, and a decimal comma is refused.
  EXPECT_NE(ErrorOf([&] { table.SetString("N", "2,5"); }).find("\"2,5\""), std::string::npos);
  EXPECT_NE(ErrorOf([&] { table.SetString("FALTA", "x"); }).find("no tiene el campo \"FALTA\""),
            std::string::npos);
  // Surrounding blanks are accepted, and they are gone on read.
  table.SetString("N", " 12 ");
  table.SetString("X", "0.5");
  table.Post();
  EXPECT_EQ(table.AsString("N"), "12");
  EXPECT_EQ(table.AsString("X"), "0.5");
  // After Post there is no pending new record, so setters fail until the next Append.
  EXPECT_NE(ErrorOf([&] { table.SetString("N", "1"); }).find("no hay un registro nuevo"),
            std::string::npos);

  // No fields, a name too long for its descriptor, width 0, width 255, and two names that differ
  // only in case.
  const std::vector<std::vector<FieldDef>> bad = {
      {},
      {{"NOMBREMUYLARGO", FieldType::String, 4}},
      {{"A", FieldType::String, 0}},
      {{"A", FieldType::String, 255}},
      {{"A", FieldType::String, 4}, {"a", FieldType::Integer, 0}},
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    const auto create = [&] {
      Table::Create(folder / "MAL.DBF", bad[i], puentia::tables::Access::Shared,
                    puentia::Env::Default());
    };
    EXPECT_EQ(puentia::testing::KindOf(create), ErrorKind::Incoherente);
    EXPECT_NE(ErrorOf(create).find("No se pudo crear"), std::string::npos);
  }
}

// The header keeps the record length and its own length in 16 bits: a schema past either is
// refused before anything is written, and one right at the limit is written and reads back.
TEST(TableWrite, SchemaWithinTheSixteenBitLengthsOnly) {
  // Field definitions name their fields without owning the text: the names live here.
  std::deque<std::string> names;
  // A deque never moves its strings when it grows, so the FieldDefs built below keep pointing at
  // valid names.
  for (std::size_t i = 0; i < 2047; ++i) names.push_back("C" + std::to_string(i));
  // Builds count string fields all of width, except the last, which gets last_width.
  const auto columns = [&names](std::size_t count, int width, int last_width) {
    std::vector<FieldDef> fields;
    for (std::size_t i = 0; i < count; ++i) {
      fields.push_back({names[i], FieldType::String, i + 1 < count ? width : last_width});
    }
    return fields;
  };
  struct Case {
    std::string name;
    std::vector<FieldDef> fields;
    std::string refusal;  // empty when the table is made
  };
  // 1 + 258 * 254 + 2 = 65535 bytes a record; 32 + 2046 * 32 + 1 = 65505 bytes of header.
  const std::vector<Case> cases = {
      {"record of 65535 bytes", columns(259, 254, 2), ""},
      {"record of 65536 bytes", columns(259, 254, 3),
       "cada registro mediría 65536 bytes y una tabla dBase los admite de 65535 como mucho."},
      {"2046 fields", columns(2046, 1, 2), ""},
      {"2047 fields", columns(2047, 1, 2),
       "tiene 2047 campos y una tabla dBase admite como mucho 2046."},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / "ANCHA.DBF";
    // A file left by an earlier case is removed, so the existence check below speaks for this case
    // only.
    fs::remove(file);
    // The name is copied because the field list lives only as long as this case.
    const std::string last(c.fields.back().name);
    if (c.refusal.empty()) {
      Table table =
          Table::Create(file, c.fields, puentia::tables::Access::Shared, puentia::Env::Default());
      table.Append();
      table.SetString(last, "ok");
      table.Post();
      table.Close();
      Table read = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
      EXPECT_EQ(read.FieldNames().size(), c.fields.size());
      EXPECT_EQ(read.AsString(last), "ok");
      continue;
    }
    try {
      Table::Create(file, c.fields, puentia::tables::Access::Shared, puentia::Env::Default());
      // Reaching this line means Create accepted a schema it should have refused.
      ADD_FAILURE() << "created";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::DemasiadoGrande);
      // The refusal text ends the message, after whatever names the table.
      EXPECT_TRUE(std::string_view(error.what()).ends_with(c.refusal)) << error.what();
    }
    // The schema is refused before a file is made.
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST(TableRead, AsIntegerIsStrict) {
  struct Case {
    std::string text;
    std::optional<long long> value;  // nothing: an error
  };
  // Blanks read as 0 and a leading sign is allowed. Exactly the long long maximum fits, and one
  // more overflows. Decimals, exponents, hex and inner blanks are refused.
  const std::vector<Case> cases = {
      {"12", 12},
      {"", 0},
      {"   ", 0},
      {"-5", -5},
      {" 7", 7},
      {"+8", 8},
      {"9223372036854775807", std::numeric_limits<long long>::max()},
      {"9223372036854775808", std::nullopt},
      {"1.5", std::nullopt},
      {"12a", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"- 1", std::nullopt},
      {"1 2", std::nullopt},
  };
  TempFolder folder;
  const fs::path file = folder / "SOLUC.DBF";
  {
    // Width 25 stores every case text whole; the longest has 19 characters.
    Table table = Table::Create(file, {{"DIA", FieldType::String, 25}},
                                puentia::tables::Access::Shared, puentia::Env::Default());
    for (const Case& c : cases) {
      table.Append();
      table.SetString("DIA", c.text);
      table.Post();
    }
    table.Close();
  }
  Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
  // The cursor moves on with the case index, so case i is record i + 1.
  for (std::size_t i = 0; i < cases.size(); ++i, table.Next()) {
    SCOPED_TRACE("\"" + cases[i].text + "\"");
    if (cases[i].value) {
      EXPECT_EQ(table.AsInteger("DIA"), *cases[i].value);
    } else {
      // The lower-case name in the call still appears as DIA in the message, together with the
      // table, the 1-based record number and the bad text.
      const std::string message = ErrorOf([&] { table.AsInteger("dia"); });
      EXPECT_NE(message.find("\"DIA\""), std::string::npos) << message;
      EXPECT_NE(message.find("\"SOLUC\""), std::string::npos) << message;
      EXPECT_NE(message.find("registro " + std::to_string(i + 1)), std::string::npos) << message;
      EXPECT_NE(message.find("\"" + cases[i].text + "\""), std::string::npos) << message;
    }
  }
}

TEST(TableRead, FieldNamesIgnoreCase) {
  TempFolder folder;
  Table table = Table::Open(WriteSample(folder, {{"a", "b", 3, 1.5}}),
                            puentia::tables::Access::Shared, puentia::Env::Default());
  EXPECT_TRUE(table.HasField("nombre"));
  // A field name has to match whole; a longer one is not a match.
  EXPECT_FALSE(table.HasField("NOMBRES"));
  EXPECT_EQ(table.AsString("Cod"), "b");
  EXPECT_EQ(table.AsInteger("n"), 3);
  const std::string message = ErrorOf([&] { table.AsString("FALTA"); });
  EXPECT_NE(message.find("\"MUESTRA\""), std::string::npos) << message;
  EXPECT_NE(message.find("no tiene el campo \"FALTA\""), std::string::npos) << message;
}

TEST(TableRead, MissingFileNamesTheTableAndPath) {
  TempFolder folder;
  const std::string message = ErrorOf([&] {
    Table::Open(folder / "PROFT.DBF", puentia::tables::Access::Shared, puentia::Env::Default());
  });
  EXPECT_NE(message.find("No existe la tabla \"PROFT\""), std::string::npos) << message;
  // The message names the table without its extension and the full path.
  EXPECT_NE(message.find((folder / "PROFT.DBF").string()), std::string::npos) << message;
}

// A named pipe or a folder where a table should be is refused at once, without waiting on it.
// (Windows keeps its pipes out of folders: document_test makes one there.)
TEST(TableRead, RefusesWhatIsNotARegularFile) {
  TempFolder folder;
#ifndef _WIN32
  // A FIFO stands in the table's place; the check below expects Open to refuse it rather than wait
  // for a writer.
  ASSERT_EQ(::mkfifo((folder / "PROFT.DBF").c_str(), 0600), 0);
  EXPECT_NE(ErrorOf([&] {
              Table::Open(folder / "PROFT.DBF", puentia::tables::Access::Shared,
                          puentia::Env::Default());
            }).find("no es un archivo normal"),
            std::string::npos);
#endif
  // A folder bearing a table's file name.
  std::filesystem::create_directory(folder / "AULAT.DBF");
  for (const char* name : {"PROFT.DBF", "AULAT.DBF"}) {
    const std::string message = ErrorOf([&] {
      Table::Open(folder / name, puentia::tables::Access::Shared, puentia::Env::Default());
    });
    EXPECT_NE(message.find(name), std::string::npos) << message;
  }
  EXPECT_NE(ErrorOf([&] {
              Table::Open(folder / "AULAT.DBF", puentia::tables::Access::Shared,
                          puentia::Env::Default());
            }).find("es una carpeta, no un archivo"),
            std::string::npos);
}

class Filter : public ::testing::Test {
 protected:
  // Seven records whose DIA equals their record number: ROS, O'NEIL, A*, AB, ros, ROS, ROSA.
  void SetUp() override {
    Table table =
        Table::Create(file_, {{"PROF", FieldType::String, 8}, {"DIA", FieldType::Integer, 0}},
                      puentia::tables::Access::Shared, puentia::Env::Default());
    int dia = 1;
    for (const char* prof : {"ROS", "O'NEIL", "A*", "AB", "ros", "ROS", "ROSA"}) {
      table.Append();
      table.SetString("PROF", prof);
      table.SetInteger("DIA", dia++);
      table.Post();
    }
    table.Close();
  }

  // Record numbers visited.
  static std::string Walk(Table& table) {
    std::string seen;
    // Record numbers here are single digits, so "16" means records 1 and 6.
    for (; !table.Eof(); table.Next()) seen += std::to_string(table.RecordNumber());
    return seen;
  }

  TempFolder folder_;
  fs::path file_ = folder_ / "SOLUC.DBF";
};

TEST_F(Filter, ShowsExactlyTheEqualRecords) {
  struct Case {
    std::string expression;
    std::string visited;
  };
  // 'ROS' matches records 1 and 6 but not ros or ROSA, so values compare exactly while field names
  // ignore case. A doubled quote stands for one quote, * is a plain character, and DIA matches its
  // number as text.
  const std::vector<Case> cases = {
      {"PROF= 'ROS'", "16"}, {"PROF= 'O''NEIL'", "2"}, {"PROF= 'A*'", "3"},   {"prof='AB'", "4"},
      {"PROF= 'NADIE'", ""}, {"PROF= ''", ""},         {" DIA =  '7' ", "7"},
  };
  Table table = Table::Open(file_, Access::Exclusive, puentia::Env::Default());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // The cursor moves off the first record, so the check shows SetFiltered itself repositions.
    table.Next();
    table.Next();
    table.SetFiltered(false);
    table.SetFilter(c.expression);
    table.SetFiltered(true);  // moves to the first visible record
    EXPECT_EQ(Walk(table), c.visited);
    EXPECT_EQ(table.RecordCount(), 7u);  // the filter does not count
    // The previous walk ended at Eof; the same result again shows SetFilter, with the filter on,
    // also moves to the first visible record.
    table.SetFilter(c.expression);
    EXPECT_EQ(Walk(table), c.visited);
  }
  table.SetFiltered(false);
  // Turning the filter off returns to record 1 from Eof.
  EXPECT_EQ(table.RecordNumber(), 1u);
  EXPECT_EQ(Walk(table), "1234567");
}

TEST_F(Filter, RefusesMalformedExpressions) {
  Table table = Table::Open(file_, puentia::tables::Access::Shared, puentia::Env::Default());
  for (const char* expression :
       {"PROF= ROS", "PROF 'ROS'", "PROF= 'ROS", "PROF= 'RO'S'", "= 'X'", "PROF= 'X' y"}) {
    SCOPED_TRACE(expression);
    EXPECT_NE(ErrorOf([&] { table.SetFilter(expression); }).find("CAMPO= 'texto'"),
              std::string::npos);
  }
  // An unknown field fails with its own message rather than the shape hint.
  EXPECT_NE(ErrorOf([&] { table.SetFilter("FALTA= 'X'"); }).find("no tiene el campo"),
            std::string::npos);
}

TEST(TableCursor, EofOnEmptyAndEmptyFilteredTables) {
  TempFolder folder;
  const fs::path file = folder / "VACIA.DBF";
  Table::Create(file, {{"PROF", FieldType::String, 4}}, puentia::tables::Access::Shared,
                puentia::Env::Default())
      .Close();
  Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.RecordCount(), 0u);
  table.SetFilter("PROF= 'X'");
  table.SetFiltered(true);
  // A filter on an empty table leaves it at Eof.
  EXPECT_TRUE(table.Eof());
}

TEST(TableLock, ConflictingOpensFail) {
  struct Case {
    const char* name;
    Access first;
    Access second;
    bool conflict;
  };
  // Only two shared opens may hold the file together.
  const std::vector<Case> cases = {
      {"exclusive then exclusive", Access::Exclusive, Access::Exclusive, true},
      {"exclusive then shared", Access::Exclusive, Access::Shared, true},
      {"shared then exclusive", Access::Shared, Access::Exclusive, true},
      {"shared then shared", Access::Shared, Access::Shared, false},
  };
  TempFolder folder;
  const fs::path file = WriteSample(folder, {{"a", "b", 1, 1.0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table first = Table::Open(file, c.first, puentia::Env::Default());
    const std::string message =
        ErrorOf([&] { Table::Open(file, c.second, puentia::Env::Default()); });
    if (c.conflict) {
      EXPECT_NE(message.find("La tabla \"MUESTRA\""), std::string::npos) << message;
      EXPECT_NE(message.find("está en uso por otro programa"), std::string::npos) << message;
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    } else {
      // ErrorOf gives this text when the call does not throw.
      EXPECT_EQ(message, "(sin error)");
    }
    first.Close();
    // With the first holder closed, the second mode opens; in the shared case the probe above was
    // a temporary and is already gone.
    EXPECT_NO_THROW(Table::Open(file, c.second, puentia::Env::Default()));
  }
}

TEST(TableLock, CreateLeavesAHeldFileAlone) {
  TempFolder folder;
  const fs::path file = WriteSample(folder, {{"a", "b", 1, 1.0}});
  const std::string before = ReadBytes(file);
  Table held = Table::Open(file, Access::Shared, puentia::Env::Default());
  EXPECT_NE(ErrorOf([&] {
              Table::Create(file, kSampleFields, puentia::tables::Access::Shared,
                            puentia::Env::Default());
            }).find("está en uso"),
            std::string::npos);
  // Create refused the held file and left its bytes as they were.
  EXPECT_EQ(ReadBytes(file), before);
}

TEST(TableScale, HundredThousandRecords) {
  // About the size of a large school's solution table.
  TempFolder folder;
  const fs::path file = folder / "SOLUC.DBF";
  constexpr int kRecords = 100'000;
  {
    Table table = Table::Create(file,
                                {{"PROF", FieldType::String, 4},
                                 {"ASIG", FieldType::String, 4},
                                 {"CODGRUPO", FieldType::String, 4},
                                 {"AULA", FieldType::String, 4},
                                 {"DIA", FieldType::Integer, 0},
                                 {"HORA", FieldType::Integer, 0}},
                                puentia::tables::Access::Shared, puentia::Env::Default());
    for (int i = 0; i < kRecords; ++i) {
      table.Append();
      table.SetString("PROF", "P" + std::to_string(i % 100));
      table.SetString("ASIG", "MAT");
      table.SetString("CODGRUPO", "1ES1");
      table.SetString("AULA", "AU1");
      table.SetInteger("DIA", 1 + i % 5);
      table.SetInteger("HORA", 1 + i % 7);
      table.Post();
    }
    // Posted records read back before Close, across the blocks they are kept in.
    long long days = 0;
    for (table.First(); !table.Eof(); table.Next()) days += table.AsInteger("DIA");
    // DIA cycles 1 to 5, and 100000 / 5 = 20000 full cycles.
    EXPECT_EQ(days, 20'000LL * (1 + 2 + 3 + 4 + 5));
    table.Close();
  }
  Table table = Table::Open(file, Access::Exclusive, puentia::Env::Default());
  EXPECT_EQ(table.RecordCount(), static_cast<std::size_t>(kRecords));
  long long sum = 0;
  for (; !table.Eof(); table.Next()) sum += table.AsInteger("DIA") + table.AsInteger("hora");
  // HORA cycles 1 to 7: 14285 full cycles sum to 28 each, and the 5 left over are hours 1 to 5.
  EXPECT_EQ(sum, 20'000LL * (1 + 2 + 3 + 4 + 5) + 14'285LL * 28 + (1 + 2 + 3 + 4 + 5));
  table.SetFilter("PROF= 'P7'");
  table.SetFiltered(true);
  std::size_t visible = 0;
  for (; !table.Eof(); table.Next()) ++visible;
  // Exact matching keeps P70 to P79 out: only i % 100 == 7 qualifies, which is 1000 records.
  EXPECT_EQ(visible, static_cast<std::size_t>(kRecords / 100));
}

}  // namespace
}  // namespace puentia::tables
