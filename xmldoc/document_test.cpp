/*
 * Tests for Document::Load and the list readers: each case writes crafted bytes to a file in a
 * TempFolder, loads it, and checks either the values of the one MATERIAS row or the Spanish
 * message of the Error thrown. Materias builds the documents, FirstRow reads their row through
 * ListReader with kSeleccion, and LoadError captures the failure message. Together they cover
 * encoding detection, error positions and causes, size and nesting limits, refusing pipes and
 * folders, and refusing entity declarations and external DTDs.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <span>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "xmldoc/xmldoc.h"
#include "xmldoc/xmldoc_test_util.h"

namespace puentia::xmldoc {
namespace {

namespace fs = std::filesystem;
using puentia::testing::ReadBytes;
using puentia::testing::TempFolder;
using puentia::testing::WriteBytes;

// Selects the inner listasal of the MATERIAS list; Materias and the lambda in
// AnUndeclaredDocumentIsReadAsItsBytesShow must produce exactly this nesting for the selection to
// find one row.
constexpr char kSeleccion[] = "/SERVICIO/SALIDAS/listasal[@seq=\"MATERIAS\"]/listasal";

// A one-row MATERIAS list with two values, after an optional declaration.
std::string Materias(std::string_view declaration, std::string_view a, std::string_view b) {
  // The declaration is prepended as given, so an empty string yields a document with no
  // declaration at all, starting directly at the root.
  return std::string(declaration) +
         "<SERVICIO><SALIDAS><listasal seq=\"MATERIAS\"><listasal><salida>" + std::string(a) +
         "</salida><salida>" + std::string(b) +
         "</salida></listasal></listasal></SALIDAS></SERVICIO>\n";
}

std::vector<std::string> FirstRow(const Document& document) {
  ListReader reader(document, kSeleccion);
  // EXPECT rather than ASSERT: a wrong count records a failure, and the empty vector returned then
  // also fails the caller's comparison instead of reading a row that is not there.
  EXPECT_EQ(reader.RowCount(), 1u);
  if (reader.RowCount() != 1) return {};
  reader.SelectRow(0);
  return {reader.Value(0), reader.Value(1)};
}

// Expects Load to fail and returns its message.
std::string LoadError(const fs::path& file) {
  // Only Error is caught, so any other exception escapes and fails the test.
  try {
    Document::Load(file, puentia::Env::Default());
  } catch (const Error& e) {
    return e.what();
  }
  // Reached only when Load returned; the empty string returned also makes the caller's find checks
  // fail.
  ADD_FAILURE() << "the document loaded";
  return "";
}

TEST(DocumentLoad, DecodesEveryAcceptedEncoding) {
  const std::string matematicas = "Matem\xC3\xA1ticas";  // UTF-8
  const std::string euro = "\xE2\x82\xAC";
  // The first value expected is the same for every case, so only the second needs a field.
  struct Case {
    const char* name;
    std::string bytes;
    std::string second;  // windows-1252
  };
  // Whatever the input encoding, Value must hand back the same windows-1252 bytes, so the UTF-8
  // euro and the windows-1252 byte 0x80 both come back as "\x80". In the last case, substr(2)
  // drops the two-byte mark that Utf16WithBom prepends, which leaves UTF-16LE with neither mark
  // nor declaration.
  const Case cases[] = {
      {"UTF-8 without declaration", Materias("", matematicas, euro), "\x80"},
      {"UTF-8 declared", Materias("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", matematicas, euro),
       "\x80"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + Materias("", matematicas, euro), "\x80"},
      {"UTF-16LE with BOM",
       testing::Utf16WithBom(
           Materias("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", matematicas, euro), false),
       "\x80"},
      {"UTF-16BE with BOM",
       testing::Utf16WithBom(Materias("<?xml version=\"1.0\"?>", matematicas, euro), true), "\x80"},
      {"ISO-8859-1 declared",
       Materias("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Matem\xE1ticas",
                "Pe\xF1"
                "a"),
       "Pe\xF1"
       "a"},
      {"windows-1252 declared",
       Materias("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "Matem\xE1ticas", "\x80"),
       "\x80"},
      // Windows reads the five bytes the page leaves undefined as C1 controls; so do we.
      {"windows-1252 declared, undefined byte",
       Materias("<?xml version='1.0' encoding='WINDOWS-1252'?>", "Matem\xE1ticas", "\x80\x81"),
       "\x80\x81"},
      {"windows-1252 undeclared", Materias("", "Matem\xE1ticas", "\x80"), "\x80"},
      {"windows-1252, declaration without encoding",
       Materias("<?xml version=\"1.0\"?>\n", "Matem\xE1ticas", "\x80"), "\x80"},
      // An editor's "save as UTF-8" of an old document: the mark says what the bytes are.
      // clang-format off
      {"UTF-8 with BOM, declaring windows-1252",
       "\xEF\xBB\xBF" + Materias("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", matematicas,
                                 "\xC3\x91u\xC3\xB1" "ez"),
       "\xD1u\xF1" "ez"},
      // clang-format on
      {"UTF-16LE with BOM, declaring windows-1252",
       testing::Utf16WithBom(
           Materias("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", matematicas, euro), false),
       "\x80"},
      {"UTF-16LE without BOM or declaration",
       testing::Utf16WithBom(Materias("", matematicas, euro), false).substr(2), "\x80"},
  };
  // One folder and one path serve every case, each written before it is loaded.
  TempFolder folder;
  for (const Case& c : cases) {
    // Labels failures with the case name, since all cases share one loop.
    SCOPED_TRACE(c.name);
    const fs::path file = folder / "documento.xml";
    WriteBytes(file, c.bytes);
    const Document document = Document::Load(file, puentia::Env::Default());
    EXPECT_EQ(FirstRow(document), (std::vector<std::string>{"Matem\xE1ticas", c.second}));
  }
}

// A document without declaration is read by what its bytes show, alike in one pass and whole:
// UTF-8 sequences make it UTF-8, and a byte that breaks UTF-8 in it a slip to put right, not a
// reason to read every accented name as two letters; with no UTF-8 at all it is windows-1252, and
// says so, unless it holds a byte windows-1252 does not define.
TEST(DocumentLoad, AnUndeclaredDocumentIsReadAsItsBytesShow) {
  // MATERIAS on the second line, so that the line is counted too.
  const auto materias = [](std::string_view a, std::string_view b) {
    return "<SERVICIO><SALIDAS><listasal seq=\"MATERIAS\"><listasal>\n<salida>" + std::string(a) +
           "</salida><salida>" + std::string(b) +
           "</salida>\n</listasal></listasal></SALIDAS></SERVICIO>\n";
  };
  struct Case {
    const char* name;
    std::string bytes;
    // A successful read ends in a newline and an error message does not; the check before the
    // GuessedWindows1252 calls relies on that difference.
    std::string read;  // the row as Lectura gives it, or the end of the error message
    // True only for the undeclared document with no UTF-8 sequence at all, the one case read as
    // windows-1252 by guess.
    bool guessed = false;
  };
  const Case cases[] = {
      {"UTF-8", materias("Matem\xC3\xA1ticas", "Mu\xC3\xB1oz"), "  \"Matemáticas\" \"Muñoz\"\n"},
      // Columns count characters, as an editor shows them: "á" is one.
      {"UTF-8 with a stray byte", materias("Matem\xC3\xA1ticas", "Mu\xF1oz"),
       "\" (línea 2, columna 39): no declara su codificación y está escrito en UTF-8, pero el byte "
       "0xF1 no es UTF-8; corrija ese carácter y guarde el documento en UTF-8, o, si está escrito "
       "en otra codificación, declárela en la primera línea: <?xml version=\"1.0\" "
       "encoding=\"windows-1252\"?>."},
      {"windows-1252", materias("Matem\xE1ticas", "Mu\xF1oz \x80"),
       "  \"Matemáticas\" \"Muñoz €\"\n", true},
      {"windows-1252 declared",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + materias("Matem\xE1ticas", "Mu\xF1oz"),
       "  \"Matemáticas\" \"Muñoz\"\n"},
      {"windows-1252 with a byte it leaves undefined", materias("Matem\xE1ticas", "Mu\xF1oz\x81"),
       "\" (línea 2, columna 42): no declara su codificación y no está en UTF-8 ni en "
       "windows-1252 (la de Windows en español), donde el byte 0x81 no es ningún carácter; "
       "guárdelo en UTF-8, o declare en la primera línea la codificación en que está escrito: "
       "<?xml version=\"1.0\" encoding=\"…\"?>."},
  };
  // Held as a string_view so that std::span(&selection, 1) makes a one-element span without an
  // array.
  const std::string_view selection = kSeleccion;
  TempFolder folder;
  const fs::path file = folder / "documento.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file, c.bytes);
    // Both readings, in one pass and whole, must end with the same text, so the two paths agree on
    // detection, values and reported positions.
    for (const bool una_pasada : {true, false}) {
      SCOPED_TRACE(una_pasada ? "in one pass" : "whole");
      const std::string read = testing::Lectura(file, std::span(&selection, 1), una_pasada);
      // ends_with, because error messages begin with the path of the temporary file.
      EXPECT_TRUE(read.ends_with(c.read)) << read;
    }
    // Only cases that read successfully go on to the guess checks, since the failing ones load
    // nothing.
    if (c.read.ends_with("\n")) {
      // The guess must be the same from all three entry points: Lists::Read from the file,
      // Document::Load, and Lists::Of over a loaded document.
      EXPECT_EQ(Lists::Read(file, std::span(&selection, 1), Env::Default()).GuessedWindows1252(),
                c.guessed);
      const Document document = Document::Load(file, Env::Default());
      EXPECT_EQ(document.GuessedWindows1252(), c.guessed);
      EXPECT_EQ(Lists::Of(document, std::span(&selection, 1)).GuessedWindows1252(), c.guessed);
    }
  }
}

// Every failure message must name the file and give the line, the column where the parser stopped
// and a cause.
TEST(DocumentLoad, NamesFileLineColumnAndCause) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // part of the message after the file name
  };
  const Case cases[] = {
      {"mismatched tag", "<SERVICIO>\n  <SALIDAS>\n</SERVICIO>\n",
       "(línea 3, columna 12): la etiqueta de cierre </SERVICIO> no corresponde a <SALIDAS>, "
       "abierta en la línea 2"},
      {"unclosed root", "<SERVICIO>\n<SALIDAS/>\n",
       "(línea 3, columna 1): el documento acaba sin cerrar <SERVICIO>, abierta en la línea 1"},
      {"cut inside a tag", "<SERVICIO>\n<SALI",
       "(línea 2, columna 6): el documento acaba sin cerrar <SERVICIO>, abierta en la línea 1"},
      {"cut inside the root's start tag", "<SERVI",
       "(línea 1, columna 7): el documento acaba antes de tiempo"},
      {"cut inside a character", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SERVICIO>Fern\xC3",
       "(línea 2, columna 15): el documento acaba antes de tiempo"},
      {"text before root", "hola<SERVICIO/>",
       "(línea 1, columna 1): no empieza por un elemento: no es un documento XML"},
      {"two roots", "<a/>\n<b/>",
       "(línea 2, columna 1): hay más contenido después del elemento raíz"},
      {"undeclared entity", "<a>&nada;</a>",
       "(línea 1, columna 10): usa la entidad &nada; sin declararla"},
      {"declared UTF-8, other bytes",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>Matem\xE1ticas</a>",
       "(línea 2, columna 9): el texto no está en la codificación que declara el documento "
       "(UTF-8 si no declara ninguna): bytes 0xE1 0x74"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KLINGON\"?><a/>",
       "declara la codificación \"KLINGON\", que no se admite"},
      {"an encoding libxml2 knows only through iconv",
       "<?xml version=\"1.0\" encoding=\"IBM037\"?><a/>",
       "declara la codificación \"IBM037\", que no se admite"},
      {"a NUL byte", std::string("<a>\n<b>x\0y</b></a>", 17),
       "(línea 2, columna 5): contiene un byte nulo"},
      {"UTF-32", std::string("\xFF\xFE\0\0<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 20), ": está en UTF-32"},
      {"a lone surrogate in UTF-16", std::string("\xFF\xFE<\0a\0\x00\xD8/\0>\0", 12),
       "no es UTF-16 válido"},
      {"nested past 256", "", "(línea 1, columna 771): anida los elementos a más de 256 niveles"},
      {"257 attributes", "", "un elemento tiene más de 256 atributos"},
      {"control character", "<a>\x01</a>", "contiene un carácter que XML no admite (U+0001)"},
      {"repeated attribute", "<a b=\"1\" b=\"2\"/>",
       "repite el atributo \"b\" en un mismo elemento"},
      {"unquoted attribute", "<a b=1/>", "un valor de atributo no va entre comillas"},
      {"bad element name", "<a><1/></a>", "tras «<» no viene un nombre de etiqueta válido"},
      {"unfinished CDATA section", "<a><![CDATA[x</a>",
       "una sección «<![CDATA[» no se cierra con «]]>»"},
      // The hand-edits a school's secretary makes most, each with what to do about it.
      {"a bare ampersand", "<a>Física & Química</a>",
       "(línea 1, columna 12): hay un «&» suelto: en un texto o en un atributo, el signo & se "
       "escribe &amp;"},
      {"an ampersand without semicolon", "<a>I+D&i</a>", "si es parte del texto, escríbalo &amp;"},
      {"a closing quote missing", "<a>\n<b seq=\"MATERIAS>\n<c/></b></a>",
       "(línea 3, columna 1): hay un «<» dentro del valor de un atributo: lo más probable es que "
       "falte la comilla que cierra ese valor"},
      {"a blank line before the declaration", "\n<?xml version=\"1.0\"?>\n<a/>",
       "(línea 2, columna 6): una instrucción «<?xml» que no está al principio del archivo"},
      {"]]> in a text", "<a>x ]]> y</a>", "hay «]]>» en un texto"},
      {"-- in a comment", "<a><!-- a -- b --></a>", "un comentario lleva «--» dentro"},
      {"a repeated xml:id", "<a><b xml:id=\"x\"/><c xml:id=\"x\"/></a>",
       "el identificador \"x\" (un atributo xml:id o de tipo ID) se repite"},
      {"an xml:id that is no name", "<a xml:id=\"1 2\"/>",
       "el valor \"1 2\" de un atributo xml:id no es un nombre válido"},
      {"a NUL in UTF-16", testing::Utf16WithBom(std::string("<a/>\0<b/>", 9), false),
       "(línea 1, columna 5): contiene un carácter nulo"},
      {"two adjacent CDATA sections past 10 MB", "", "un texto mide más de 10 MB"},
      {"one CDATA section past 10 MB", "", "(línea 1, columna 4): un texto mide más de 10 MB"},
      {"an attribute value past 10 MB", "", "(línea 1, columna 7): un valor de atributo mide más"},
      {"a comment past 10 MB", "", "(línea 1, columna 4): un comentario mide más de 10 MB"},
      {"empty", "", ": está vacío"},
      {"only blanks", " \r\n\t\n", ": está vacío"},
      {"only a comment", "<!-- nada -->\n", "(línea 2, columna 1): "},
  };
  TempFolder folder;
  // Taken by value so the generated cases can fill in bytes without touching the const array.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    // Two 6,000,000-byte CDATA sections pass 10 MB only together, while 11,000,000 bytes pass it
    // in a single text, attribute or comment.
    const std::string mb6(6'000'000, 'x');
    const std::string mb11(11'000'000, 'x');
    if (c.name == std::string("nested past 256")) {
      c.bytes.clear();
      for (int i = 0; i < 300; ++i) c.bytes += "<a>";
    } else if (c.name == std::string("two adjacent CDATA sections past 10 MB")) {
      c.bytes = "<a><![CDATA[" + mb6 + "]]><![CDATA[" + mb6 + "]]></a>";
    } else if (c.name == std::string("one CDATA section past 10 MB")) {
      c.bytes = "<a><![CDATA[" + mb11 + "]]></a>";
    } else if (c.name == std::string("an attribute value past 10 MB")) {
      c.bytes = "<a b=\"" + mb11 + "\"/>";
    } else if (c.name == std::string("a comment past 10 MB")) {
      c.bytes = "<a><!--" + mb11 + "--></a>";
    } else if (c.name == std::string("257 attributes")) {
      c.bytes = "<a";
      for (int i = 0; i < 257; ++i) c.bytes += " a" + std::to_string(i) + "='1'";
      c.bytes += "/>";
    }
    const fs::path file = folder / "malo.xml";
    WriteBytes(file, c.bytes);
    const std::string message = LoadError(file);
    // Every message must open with this fixed prefix that quotes the file's path.
    const std::string start = "No se pudo leer el documento \"" + file.string() + "\"";
    EXPECT_TRUE(message.starts_with(start)) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
}

// The limits are where their messages say: 256 levels are read, 257 are not; a text of exactly
// 10 MB in pieces of both kinds is read.
TEST(DocumentLoad, LimitsAreWhereTheirMessagesSayTheyAre) {
  TempFolder folder;
  const fs::path file = folder / "limite.xml";
  // Opens as many elements as it closes, giving a well-formed document of exactly that depth.
  const auto nested = [](int levels) {
    std::string xml;
    for (int i = 0; i < levels; ++i) xml += "<a>";
    for (int i = 0; i < levels; ++i) xml += "</a>";
    return xml;
  };
  WriteBytes(file, nested(256));
  EXPECT_NO_THROW(Document::Load(file, puentia::Env::Default()));
  WriteBytes(file, nested(257));
  EXPECT_NE(LoadError(file).find("más de 256 niveles"), std::string::npos);
  // The two CDATA sections hold 10,000,000 bytes, and the plain text adds 5,000,000 + 1 (the
  // "&amp;") + 4,999,999 = 10,000,000 more. The load must succeed, while the 12,000,000-byte CDATA
  // case above fails.
  const std::string half(5'000'000, 'x');
  WriteBytes(file, "<a><![CDATA[" + half + "]]><![CDATA[" + half + "]]>" + half + "&amp;" +
                       half.substr(1) + "</a>");
  EXPECT_NO_THROW(Document::Load(file, puentia::Env::Default()));
}

// A missing file is reported by name with the cause "no existe".
TEST(DocumentLoad, MissingFileIsNamed) {
  TempFolder folder;
  const std::string message = LoadError(folder / "no-esta.xml");
  EXPECT_NE(message.find("no-esta.xml"), std::string::npos) << message;
  EXPECT_NE(message.find("no existe"), std::string::npos) << message;
}

// A named pipe or a folder in the document's place is refused at once: opening a pipe must not
// wait for a writer that never comes.
TEST(DocumentLoad, RefusesWhatIsNotARegularFile) {
  TempFolder folder;
#ifdef _WIN32
  // The process id makes the pipe name unique to this process. The outbound server end exists only
  // so that there is a pipe at that name for Load to find.
  const fs::path pipe = L"\\\\.\\pipe\\puentia-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE server =
      ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_NE(LoadError(pipe).find("no es un archivo normal"), std::string::npos);
  ::CloseHandle(server);
#else
  const fs::path pipe = folder / "tuberia.xml";
  // No process ever opens this FIFO for writing, so a read that blocks on it would hang the test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_NE(LoadError(pipe).find("no es un archivo normal"), std::string::npos);
#endif
  // The folder carries an .xml name so its extension gives no hint; the message must quote the
  // name and then say it is a folder.
  fs::create_directory(folder / "carpeta.xml");
  const std::string message = LoadError(folder / "carpeta.xml");
  EXPECT_NE(message.find("carpeta.xml\": es una carpeta, no un archivo"), std::string::npos)
      << message;
}

// A document past the size limit is refused from its size alone, before a byte is read: the file
// here is sparse and costs neither disk nor memory.
TEST(DocumentLoad, RefusesADocumentPastTheSizeLimit) {
  TempFolder folder;
  const fs::path file = folder / "enorme.xml";
  WriteBytes(file, "<SERVICIO/>");
  // 200u << 20 is 209,715,200 bytes, reported as "200 MB", so the message counts MB as 2^20 bytes.
  // Only the first bytes were ever written; the rest of the file is a hole.
  fs::resize_file(file, 200u << 20);
  const std::string message = LoadError(file);
  EXPECT_NE(message.find("enorme.xml"), std::string::npos) << message;
  EXPECT_NE(message.find("ocupa 200 MB, más de los 50 MB que se admiten"), std::string::npos)
      << message;
}

// Entity declarations are refused before anything is expanded, so none of these documents costs
// more than reading its bytes.
TEST(DocumentLoad, RefusesEntityDeclarations) {
  // Ten entities, each made of ten references to the one before, so &l9; would expand to 10^9
  // copies of "ja".
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE SERVICIO [\n<!ENTITY l0 \"ja\">\n";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<SERVICIO>&l9;</SERVICIO>\n";

  // One 100,000-character entity referenced 20,000 times, which would expand to 2,000,000,000
  // characters inside one salida.
  std::string quadratic = "<!DOCTYPE SERVICIO [<!ENTITY a \"" + std::string(100'000, 'a') +
                          "\">]>\n<SERVICIO><SALIDAS><listasal seq=\"MATERIAS\"><listasal>"
                          "<salida>";
  for (int i = 0; i < 20'000; ++i) quadratic += "&a;";
  quadratic += "</salida><salida>x</salida></listasal></listasal></SALIDAS></SERVICIO>";

  TempFolder folder;
  // Gives the external-entity case a real file to point at; the test only checks that its
  // declaration is refused.
  WriteBytes(folder / "secreto.txt", "secreto");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"billion laughs", laughs},
      {"quadratic blowup", quadratic},
      {"external entity",
       "<!DOCTYPE a [<!ENTITY s SYSTEM \"" + (folder / "secreto.txt").string() + "\">]><a>&s;</a>"},
      {"parameter entity", "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY b 'x'>\"> %p;]><a/>"},
      {"unparsed entity",
       "<!DOCTYPE a [<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u\" NDATA n>]><a/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / "entidades.xml";
    WriteBytes(file, c.bytes);
    const std::string message = LoadError(file);
    EXPECT_NE(message.find("declara entidades en su DOCTYPE"), std::string::npos) << message;
    // The message must give a line position right after the quoted file name.
    EXPECT_NE(message.find("entidades.xml\" (línea "), std::string::npos) << message;
  }
}

// The DOCTYPE names an external DTD but declares no entities, so the document must load and read
// its row as if the DTD line were absent.
TEST(DocumentLoad, NeverReadsAnExternalDtd) {
  TempFolder folder;
  // Were this DTD read, its syntax error would stop the load.
  WriteBytes(folder / "roto.dtd", "<!ELEMENT esto no es una DTD");
  const fs::path file = folder / "documento.xml";
  // The DOCTYPE comes first, followed by the document Materias builds without a declaration.
  WriteBytes(file, "<!DOCTYPE SERVICIO SYSTEM \"" + (folder / "roto.dtd").string() + "\">\n" +
                       Materias("", "uno", "dos"));
  const Document document = Document::Load(file, puentia::Env::Default());
  EXPECT_EQ(FirstRow(document), (std::vector<std::string>{"uno", "dos"}));
}

}  // namespace
}  // namespace puentia::xmldoc
