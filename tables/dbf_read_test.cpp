/*
 * Checks table reading end to end on files assembled byte by byte with HandMadeTable. It covers
 * records of each family, hidden deleted records, code pages from the language driver or a .cpg
 * file, refusal to append in another page, and clear errors for damaged or oversized files. Each
 * test writes bytes into a TempFolder, opens them with Table::Open and reads fields by name. The
 * damage tests start from Healthy and alter one thing each. The last one cuts and changes every
 * byte to check that reading either returns or throws puentia::Error.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/testing.h"
#include "tables/dbf_format.h"
#include "tables/tables.h"
#include "tables/test_support.h"

namespace puentia::tables {
namespace {

namespace fs = std::filesystem;
using puentia::testing::ErrorOf;
using puentia::testing::ReadBytes;
using puentia::testing::TempFolder;
using puentia::testing::WriteBytes;
using testing::HandMadeTable;
using testing::RawField;

// Most significant byte first, dropping bits beyond `size` bytes: Big(1, 4) is 00 00 00 01.
std::string Big(std::uint64_t value, int size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (int i = size - 1; i >= 0; --i, value >>= 8) bytes[i] = static_cast<char>(value & 0xFF);
  return bytes;
}

// Least significant byte first: Little(1, 4) is 01 00 00 00, the form the other families' 'I'
// fields use here.
std::string Little(std::uint64_t value, int size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (int i = 0; i < size; ++i, value >>= 8) bytes[i] = static_cast<char>(value & 0xFF);
  return bytes;
}

// dBase 7 integers: big-endian, sign bit inverted.
std::string Dbase7Integer(std::int32_t value) {
  // -5 is 0xFFFFFFFB and becomes 0x7FFFFFFB; 9 becomes 0x80000009. With the sign bit flipped,
  // unsigned byte order of the encodings follows numeric order.
  return Big(static_cast<std::uint32_t>(value) ^ 0x80000000u, 4);
}

// dBase 7 doubles: big-endian; positives with the sign bit set, negatives all bits inverted.
std::string Dbase7Double(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // 2.5 has bits 0x4004000000000000 and is stored as 0xC004000000000000; inverting negatives whole
  // makes larger magnitudes compare lower.
  return Big(value >= 0 ? bits | 0x8000000000000000ull : ~bits, 8);
}

TEST(ForeignTables, ReadsDbaseSeven) {
  TempFolder folder;
  const fs::path file = folder / "SOLUC.DBF";
  // A 19-byte name fits only the 32-byte dBase 7 name slot; each record is 1 + 6 + 4 + 3 + 1 + 8 +
  // 8 = 31 bytes.
  const std::vector<RawField> fields = {{"NOMBRE_DEL_PROFESOR", 'C', 6},
                                        {"NUM", 'I', 4},
                                        {"DIA", 'N', 3},
                                        {"ACTIVO", 'L', 1},
                                        {"FECHA", 'D', 8},
                                        {"IMPORTE", 'O', 8}};
  // The literal is split because a \x escape takes every following hex digit, and 'a' would join
  // \xF1.
  const std::string first = std::string(
                                " Ca\xF1"
                                "a  ") +
                            Dbase7Integer(-5) + "  3" + "T" + "20240115" + Dbase7Double(2.5);
  const std::string gone =
      std::string("*Borra ") + Dbase7Integer(9) + "  9" + "F" + "20240101" + Dbase7Double(9);
  // Blanks in DIA, ACTIVO and FECHA.
  const std::string third =
      std::string(" Luis  ") + Dbase7Integer(7) + "   " + " " + "        " + Dbase7Double(-1.5);
  // All-zero bytes in both binary fields, the form of a value never written.
  const std::string blank = std::string(" Nulo  ") + std::string(4, '\0') + "   " + "?" +
                            "        " + std::string(8, '\0');
  for (unsigned char version : {0x04, 0x8C}) {
    SCOPED_TRACE(version);
    // Field properties follow the terminator; the records start after them.
    WriteBytes(file, HandMadeTable(version, fields, {first, gone, third, blank}, 48));
    Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
    // Four records are stored; the deleted one is not counted.
    EXPECT_EQ(table.RecordCount(), 3u);
    ASSERT_FALSE(table.Eof());
    // The lower-case name finds the upper-case field.
    EXPECT_EQ(table.AsString("nombre_del_profesor"),
              "Ca\xF1"
              "a");
    // Decoded from the inverted-sign encoding; AsString gives the same value as decimal text.
    EXPECT_EQ(table.AsInteger("NUM"), -5);
    EXPECT_EQ(table.AsString("NUM"), "-5");
    EXPECT_EQ(table.AsString("DIA"), "3");
    EXPECT_EQ(table.AsString("ACTIVO"), "T");
    EXPECT_EQ(table.AsString("FECHA"), "20240115");
    EXPECT_EQ(table.AsString("IMPORTE"), "2.5");
    table.Next();
    EXPECT_EQ(table.RecordNumber(), 3u);  // the deleted one is never visited
    EXPECT_EQ(table.AsInteger("NUM"), 7);
    // A blank numeric field reads as 0.
    EXPECT_EQ(table.AsInteger("DIA"), 0);
    EXPECT_EQ(table.AsFloat("IMPORTE"), -1.5);
    table.Next();
    EXPECT_EQ(table.AsString("NUM"), "");  // zero bytes: never written
    EXPECT_EQ(table.AsInteger("NUM"), 0);
    // A zero-filled double field reads as empty too.
    EXPECT_EQ(table.AsString("IMPORTE"), "");
    table.Next();
    EXPECT_TRUE(table.Eof());
  }
}

TEST(ForeignTables, ReadsDbaseThreeFourAndFoxPro) {
  TempFolder folder;
  const fs::path file = folder / "PROFT.DBF";
  for (unsigned char version : {0x03, 0x83, 0x8B, 0xF5, 0x30, 0x31}) {
    SCOPED_TRACE(version);
    const bool visual = version == 0x30 || version == 0x31;
    // Versions 0x30 and 0x31 keep memo block numbers as 4-byte binary; the others keep them as 10
    // right-aligned digits.
    const int memo = visual ? 4 : 10;
    const std::vector<RawField> fields = {{"ABREV", 'C', 6},
                                          {"HORAS", 'N', 4},
                                          {"PESO", 'F', 8, 2},
                                          {"NUM", 'I', 4},
                                          {"NOTAS", 'M', memo}};
    const std::string memo_ref = visual ? Little(1, 4) : "         1";
    const std::string gone = "*BORRA " + std::string("   1") + "    1.00" + Little(1, 4) + memo_ref;
    const std::string kept = " P\xE9rez " + std::string("  12") + "   -1.50" +
                             Little(static_cast<std::uint32_t>(-7), 4) + memo_ref;
    WriteBytes(file, HandMadeTable(version, fields, {gone, kept}, 5));
    Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
    EXPECT_EQ(table.RecordCount(), 1u);
    ASSERT_FALSE(table.Eof());
    // The first stored record is deleted, so the one visible is record 2.
    EXPECT_EQ(table.RecordNumber(), 2u);
    EXPECT_EQ(table.AsString("ABREV"), "P\xE9rez");
    EXPECT_EQ(table.AsString("HORAS"), "12");
    // The stored "   -1.50" reads in plain form, blanks and trailing zeros dropped.
    EXPECT_EQ(table.AsString("PESO"), "-1.5");
    EXPECT_EQ(table.AsInteger("NUM"), -7);
    // Memo fields are not read; the error names the type.
    EXPECT_NE(ErrorOf([&] { table.AsString("NOTAS"); }).find("de tipo M"), std::string::npos);
    table.SetFilter("ABREV= 'BORRA'");
    table.SetFiltered(true);
    EXPECT_TRUE(table.Eof());  // a deleted record stays hidden under a filter too
  }
}

TEST(ForeignTables, DeletedFlagHidesARecordWeWrote) {
  TempFolder folder;
  const fs::path file = folder / "AULAT.DBF";
  {
    // One 4-byte field: a header of 32 + 32 + 1 = 65 bytes and records of 5 bytes.
    Table table = Table::Create(file, {{"ABREV", FieldType::String, 4}},
                                puentia::tables::Access::Shared, puentia::Env::Default());
    for (const char* abrev : {"AU1", "AU2", "AU3"}) {
      table.Append();
      table.SetString("ABREV", abrev);
      table.Post();
    }
    table.Close();
  }
  std::string bytes = ReadBytes(file);
  // The first record takes bytes 65 to 69, so the second's flag is at 70.
  bytes[32 * 2 + 1 + 5] = '*';  // the second record's flag
  WriteBytes(file, bytes);
  Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
  // Three records written, one now flagged deleted.
  EXPECT_EQ(table.RecordCount(), 2u);
  std::string seen;
  for (; !table.Eof(); table.Next()) seen += table.AsString("ABREV") + ";";
  EXPECT_EQ(seen, "AU1;AU3;");
}

// Texts read through the code page the language driver names, as windows-1252; what that lacks
// reads as the closest letter or "?", and UnrepresentableText shows it as written.
TEST(ForeignTables, TextsReadThroughTheDeclaredCodePage) {
  struct Caso {
    unsigned char driver;
    const char* bytes;  // of the field, padded to its width
    int code_page;
    const char* cp1252;
    const char* unrepresentable;  // nullptr when AsString is exact
  };
  const Caso casos[] = {
      {0x01, "Pe\xA4o ", 437, "Pe\xF1o", nullptr},
      {0x02, "\xA5U \xB5T", 850, "\xD1U \xC1T", nullptr},
      {0x14, "\x82X   ", 850, "\xE9X", nullptr},  // Spanish OEM, secondary
      {0x02, "\xD5X\xCE  ", 850, "iX?", "ıX╬"},
      {0x64, "\x9Duk  ", 852, "Luk", "Łuk"},
      {0x65, "\x80\x81   ", 866, "??", "АБ"},
      {0x6A, "\x80    ", 737, "?", "Α"},
      {0x6B, "\x98sla ", 857, "Isla", "İsla"},
      {0xC8, "\xA3uk  ", 1250, "Luk", "Łuk"},
      {0x7B, "A\x82\xA0Z ", 932, "A?Z", "A\uFFFDZ"},
      {0x03, "\xA5U \xB5T", 1252, "\xA5U \xB5T", nullptr},
      {0x57, "\xA5U   ", 1252, "\xA5U", nullptr},
      {0x58, "\xA5U   ", 1252, "\xA5U", nullptr},
      {0x59, "\xA5U   ", 1252, "\xA5U", nullptr},
      {0x00, "\xA5U   ", 1252, "\xA5U", nullptr},
      {0xEE, "\xA5U   ", 1252, "\xA5U", nullptr},  // names no page
  };
  TempFolder folder;
  const fs::path file = folder / "SOLUC.DBF";
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.driver) + " " + c.bytes);
    // Each row changes only the driver byte of a 0x03 table; the record is the flag, PROF's 5
    // bytes and DIA's " 1".
    std::string bytes = HandMadeTable(0x03, {{"PROF", 'C', 5}, {"DIA", 'N', 2}},
                                      {" " + std::string(c.bytes) + " 1"});
    bytes[dbf::kLanguageDriverOffset] = static_cast<char>(c.driver);
    WriteBytes(file, bytes);
    Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
    // The page the table reports is CodePageOf's answer for the driver.
    EXPECT_EQ(table.CodePage(), c.code_page);
    EXPECT_EQ(table.AsString("PROF"), c.cp1252);
    EXPECT_EQ(table.UnrepresentableText("PROF"),
              c.unrepresentable ? std::optional<std::string>(c.unrepresentable) : std::nullopt);
    // A numeric field never yields unrepresentable text.
    EXPECT_EQ(table.UnrepresentableText("DIA"), std::nullopt);
    // A filter compares the text as read.
    table.SetFilter("PROF= '" + std::string(c.cp1252) + "'");
    table.SetFiltered(true);
    // The row is found only if the filter compares against the converted text.
    EXPECT_FALSE(table.Eof());
  }
}

// A header that names no language driver leaves the page to the ".cpg" file beside the table, in
// the forms GDAL and the GIS programs write; one that names a page not known here is refused
// rather than read in a page that is not the table's.
TEST(ForeignTables, AHeaderWithoutDriverTakesThePageItsCpgFileNames) {
  struct Caso {
    const char* nombre;
    unsigned char driver;
    const char* cpg_name;  // nullptr for none
    const char* cpg;
    const char* bytes;  // of the field, 5 wide
    int code_page;      // 0 when the table is refused
    const char* cp1252_or_error;
  };
  // Worth noting among the rows: a .cpg holding only a line break reads as 1252 and is not
  // refused, though CodePageOfCpg finds no page in it; a nonzero driver wins over the .cpg;
  // "soluc.CPG" is found in spite of its case, and "PROFT.cpg" belongs to another table and is
  // ignored.
  const Caso casos[] = {
      {"no code-page file", 0x00, nullptr, "", "\xA5U   ", 1252, "\xA5U"},
      {"GDAL's CP850", 0x00, "SOLUC.cpg", "CP850", "\xA5U   ", 850, "\xD1U"},
      {"a plain number, name in other case", 0x00, "soluc.CPG", "850\r\n", "\xA5U   ", 850,
       "\xD1U"},
      {"OEM 850", 0x00, "SOLUC.cpg", " OEM 850 ", "\xA5U   ", 850, "\xD1U"},
      {"ANSI 1252", 0x00, "SOLUC.cpg", "ANSI 1252", "\xD1U   ", 1252, "\xD1U"},
      {"ISO-8859-1", 0x00, "SOLUC.cpg", "ISO-8859-1", "\xD1U   ", 1252, "\xD1U"},
      {"UTF-8", 0x00, "SOLUC.cpg", "UTF-8", "\xC3\x91U  ", kUtf8CodePage, "\xD1U"},
      {"an empty file", 0x00, "SOLUC.cpg", "\r\n", "\xA5U   ", 1252, "\xA5U"},
      {"the header's driver decides", 0x02, "SOLUC.cpg", "1252", "\xA5U   ", 850, "\xD1U"},
      {"another table's file", 0x00, "PROFT.cpg", "850", "\xA5U   ", 1252, "\xA5U"},
      {"an unknown page", 0x00, "SOLUC.cpg", "KOI8-R", "\xA5U   ", 0,
       "cpg\" dice \"KOI8-R\", que no es ninguna página que este programa conozca. Escriba en ese "
       "archivo la página de la tabla (por ejemplo 850 o 1252), o bórrelo si la tabla está en "
       "windows-1252."},
      {"OEM without a number", 0x00, "SOLUC.cpg", "OEM", "\xA5U   ", 0, "dice \"OEM\""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A fresh folder for each case, so one case's .cpg cannot reach the next.
    TempFolder folder;
    const fs::path file = folder / "SOLUC.DBF";
    std::string bytes = HandMadeTable(0x03, {{"PROF", 'C', 5}}, {" " + std::string(c.bytes)});
    bytes[dbf::kLanguageDriverOffset] = static_cast<char>(c.driver);
    WriteBytes(file, bytes);
    if (c.cpg_name != nullptr) WriteBytes(folder / c.cpg_name, c.cpg);
    // A code_page of 0 marks a refusal: the open must fail with a message naming the table and the
    // cause.
    if (c.code_page == 0) {
      const std::string error =
          ErrorOf([&] { Table::Open(file, Access::Shared, puentia::Env::Default()); });
      EXPECT_NE(error.find("La tabla \"SOLUC\""), std::string::npos) << error;
      EXPECT_NE(error.find(c.cp1252_or_error), std::string::npos) << error;
      continue;
    }
    Table table = Table::Open(file, Access::Shared, puentia::Env::Default());
    EXPECT_EQ(table.CodePage(), c.code_page);
    EXPECT_EQ(table.AsString("PROF"), c.cp1252_or_error);
  }
}

// Texts we write are windows-1252: appended to a table of another page they would read as other
// letters, so the table is left as it is.
TEST(ForeignTables, AppendsOnlyToWindowsAnsiTables) {
  TempFolder folder;
  const fs::path file = folder / "SOLUC.DBF";
  std::string bytes = HandMadeTable(0x03, {{"PROF", 'C', 4}}, {" \xA5U  "});
  // Driver 0x02 names page 850.
  bytes[dbf::kLanguageDriverOffset] = '\x02';
  WriteBytes(file, bytes);
  {
    Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
    // KindOf and ErrorOf each run the lambda, so Append is refused twice, and neither attempt may
    // change the file.
    EXPECT_EQ(puentia::testing::KindOf([&] { table.Append(); }), ErrorKind::Incoherente);
    EXPECT_NE(ErrorOf([&] { table.Append(); }).find("página de códigos 850"), std::string::npos);
    table.Close();
  }
  // Compared after Close, so nothing was written back, not even a stamped header.
  EXPECT_EQ(ReadBytes(file), bytes);
}

// Every page a language driver names is one the conversion reads.
TEST(LanguageDrivers, NameOnlyPagesThatAreRead) {
  // All 256 byte values, so the fallback to 1252 is covered too.
  for (int driver = 0; driver < 256; ++driver) {
    SCOPED_TRACE(driver);
    EXPECT_TRUE(IsKnownCodePage(dbf::CodePageOf(static_cast<unsigned char>(driver))));
  }
}

// A small valid table: two text fields and three records.
std::string Healthy() {
  // A 32 × 4 + 1 = 129-byte header and records of 1 + 4 + 2 + 4 = 11 bytes; the second record is
  // deleted, and NUM is little-endian.
  return HandMadeTable(0x03, {{"PROF", 'C', 4}, {"DIA", 'N', 2}, {"NUM", 'I', 4}},
                       {" ROS  1" + Little(1, 4), "*ANA 2" + std::string(" ") + Little(2, 4),
                        " LUIS 3" + Little(3, 4)});
}

// Little-endian 16-bit write, used on the header length at 8 and the record length at 10.
void Put16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

TEST(DamagedTables, RaiseClearErrors) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* expected;
  };
  // Healthy's header length, used by the two cases that touch the terminator.
  const std::size_t header_length = 32 * 4 + 1;
  // Each case breaks one rule ReadLayout checks. A length of 128 drops the terminator's byte, and
  // overwriting byte 128 leaves a descriptor that overruns 129. 32 + 16 and 32 × 3 + 16 are the
  // length bytes of PROF and NUM, and byte 4 is the low byte of the record count. A record length
  // of 6 stops DIA, which would end at 7.
  const std::vector<Case> cases = {
      {"empty file", [](std::string& b) { b.clear(); }, "menos que una cabecera dBase"},
      {"short file", [](std::string& b) { b.resize(20); }, "menos que una cabecera dBase"},
      {"unknown version", [](std::string& b) { b[0] = '\x02'; }, "no es una tabla dBase"},
      {"header beyond the file", [](std::string& b) { Put16(b, 8, 0xFFFF); },
       "la cabecera declara 65535 bytes"},
      {"header without room for fields", [](std::string& b) { Put16(b, 8, 32); },
       "demasiado pocos"},
      {"missing terminator", [&](std::string& b) { Put16(b, 8, header_length - 1); },
       "falta el byte 0x0D"},
      {"descriptor cut by the header", [&](std::string& b) { b[header_length - 1] = 'X'; },
       "se sale de la cabecera"},
      {"zero record length", [](std::string& b) { Put16(b, 10, 0); }, "registros de 0 bytes"},
      {"fields longer than the record", [](std::string& b) { Put16(b, 10, 6); },
       "no cabe en registros de 6 bytes"},
      {"zero-width field", [](std::string& b) { b[32 + 16] = 0; }, "mide 0 bytes"},
      {"binary integer of three bytes", [](std::string& b) { b[32 * 3 + 16] = 3; },
       "en lugar de 4"},
      {"record count beyond the file", [](std::string& b) { b[4] = 100; },
       "declara 100 registros y el archivo solo tiene sitio para 3"},
      {"huge record count", [](std::string& b) { b[4] = b[5] = b[6] = b[7] = '\xFF'; },
       "declara 4294967295 registros"},
      {"truncated record", [](std::string& b) { b.resize(b.size() - 4); },
       "solo tiene sitio para 2"},
  };
  TempFolder folder;
  const fs::path file = folder / "DANADA.DBF";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so damage does not accumulate.
    std::string bytes = Healthy();
    c.damage(bytes);
    WriteBytes(file, bytes);
    // Open runs twice, once for the message and once for the kind; both must fail the same way.
    const std::string message = ErrorOf(
        [&] { Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default()); });
    EXPECT_EQ(puentia::testing::KindOf([&] {
                Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
              }),
              ErrorKind::Danada)
        << message;
    EXPECT_NE(message.find("La tabla \"DANADA\""), std::string::npos) << message;
    // The message also carries the file's path.
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
}

// A type byte from a damaged header reaches the message as a code, so the message stays UTF-8.
// What a header declares bounds what is read: junk after the records costs nothing, and a table
// past the ceiling is refused by name instead of exhausting memory.
TEST(LargeTables, ReadOnlyWhatTheHeaderDeclares) {
  TempFolder folder;
  const fs::path file = folder / "PROFT.DBF";
  const std::string table = HandMadeTable(0x03, {{"ABREV", 'C', 4}}, {" ROS1"});
  WriteBytes(file, table);
  // The file grows to 3 GiB, yet the open still succeeds and sees one record, bounded by the
  // header.
  fs::resize_file(file, std::uintmax_t{3} << 30);  // sparse: costs no disk
  Table read = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
  EXPECT_EQ(read.AsString("ABREV"), "ROS1");
  EXPECT_EQ(read.RecordCount(), 1u);
  read.Close();  // Windows keeps the name of an open file until it is closed

  // 30 million records of 40 bytes, all there (sparse zeros): past the ceiling.
  std::string huge = HandMadeTable(0x03, {{"ABREV", 'C', 39}}, {});
  // A record count of 30,000,000 at offset 4, with 39 + 1 = 40-byte records, declares 1.2 GB.
  huge.replace(4, 4, Little(30'000'000, 4));
  WriteBytes(file, huge);
  // Exactly 30,000,000 × 40 bytes follow the header, so ReadLayout's room check passes and the
  // refusal must come from a size ceiling.
  fs::resize_file(file, huge.size() + std::uintmax_t{30'000'000} * 40);
  const auto kind = puentia::testing::KindOf(
      [&] { Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default()); });
  // Too large, not damaged.
  EXPECT_EQ(kind, ErrorKind::DemasiadoGrande);
  const std::string message =
      ErrorOf([&] { Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default()); });
  EXPECT_NE(message.find("\"PROFT\""), std::string::npos) << message;
  EXPECT_NE(message.find("MB"), std::string::npos) << message;
}

TEST(DamagedTables, UnknownFieldTypeIsNamedByItsCode) {
  TempFolder folder;
  const fs::path file = folder / "DANADA.DBF";
  std::string bytes = Healthy();
  // 32 + 11 is the first descriptor's type byte, after its 11-byte name. ReadLayout has no fixed
  // width for this type, so the open succeeds and the error comes on reading.
  bytes[32 + 11] = '\xF3';  // the first field's type
  WriteBytes(file, bytes);
  Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
  const std::string message = ErrorOf([&] { (void)table.AsString("PROF"); });
  EXPECT_NE(message.find("es de tipo 0xF3, que este programa no lee"), std::string::npos)
      << message;
  // A raw 0xF3 byte alone would not be valid UTF-8.
  EXPECT_TRUE(IsValidUtf8(message)) << message;
}

// Opens a table and reads every field of every record every way; a damaged file may throw
// puentia::Error anywhere, and nothing else may happen.
void ReadEverything(const fs::path& file) {
  // The outer catch takes failures of Open itself.
  try {
    Table table = Table::Open(file, puentia::tables::Access::Shared, puentia::Env::Default());
    for (; !table.Eof(); table.Next()) {
      for (const char* field : {"PROF", "DIA", "NUM"}) {
        // A damaged name can make a field disappear, so absent fields are skipped.
        if (!table.HasField(field)) continue;
        (void)table.AsString(field);
        // A separate try, so a value that is not a number does not stop the scan of the remaining
        // fields and records.
        try {
          (void)table.AsInteger(field);
          (void)table.AsFloat(field);
        } catch (const Error&) {
        }
      }
    }
  } catch (const Error&) {
  }
}

TEST(DamagedTables, EveryCutAndByteChangeReadsOrFails) {
  TempFolder folder;
  const fs::path file = folder / "DANADA.DBF";
  const std::string healthy = Healthy();
  // Every prefix from the empty file to the whole one.
  for (std::size_t size = 0; size <= healthy.size(); ++size) {
    SCOPED_TRACE(size);
    WriteBytes(file, healthy.substr(0, size));
    ReadEverything(file);
  }
  for (std::size_t at = 0; at < healthy.size(); ++at) {
    // Besides NUL and 0xFF, the values are kHeaderTerminator, kDeletedRecord and a digit, each
    // written once at every position of Healthy.
    for (char value : {'\0', '\xFF', '\x0D', '*', '7'}) {
      SCOPED_TRACE(std::to_string(at) + "=" + std::to_string(static_cast<unsigned char>(value)));
      std::string bytes = healthy;
      bytes[at] = value;
      WriteBytes(file, bytes);
      ReadEverything(file);
    }
  }
}

}  // namespace
}  // namespace puentia::tables
