/*
 * Tests ListReader over loaded documents, and checks that Lists::Read's one-pass reading gives the
 * same output as reading from the whole tree. The fixture writes each document to a temporary file
 * and loads it. Rows reads every value of every row of a list chosen by its seq attribute. The
 * cases pin down trimming, windows-1252 conversion, which elements count as values, how names come
 * from the dato attribute, and which selections and documents are refused.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "xmldoc/xmldoc.h"
#include "xmldoc/xmldoc_test_util.h"

namespace puentia::xmldoc {
namespace {

namespace fs = std::filesystem;
using puentia::testing::TempFolder;
using puentia::testing::WriteBytes;

// Selects the rows of the output list whose seq equals `lista`: the inner listasal elements
// directly below it.
std::string Seleccion(std::string_view lista) {
  return "/SERVICIO/SALIDAS/listasal[@seq=\"" + std::string(lista) + "\"]/listasal";
}

using Table = std::vector<std::vector<std::string>>;

class ListReaderTest : public ::testing::Test {
 protected:
  const Document& Load(std::string_view xml) {
    WriteBytes(folder_ / "documento.xml", xml);
    document_.emplace(Document::Load(folder_ / "documento.xml", puentia::Env::Default()));
    return *document_;
  }

  // Every value of every row, by position.
  Table Rows(std::string_view lista) {
    // A seq that no list has gives an empty table, not an error.
    ListReader reader(*document_, Seleccion(lista));
    Table rows;
    for (std::size_t i = 0; i < reader.RowCount(); ++i) {
      reader.SelectRow(i);
      rows.emplace_back();
      for (std::size_t p = 0; p < reader.ValueCount(); ++p) rows.back().push_back(reader.Value(p));
    }
    return rows;
  }

  TempFolder folder_;
  std::optional<Document> document_;
};

// A value's text reads the same however the tree holds it: short or long, one piece or several,
// with references, CDATA or comments.
TEST_F(ListReaderTest, AValueReadsTheSameInEveryShapeOfItsText) {
  // Each pair is a value's text as written and what Value returns. Blanks are trimmed at both
  // ends, UTF-8 becomes windows-1252 (ñ to 0xF1, € to 0x80), references are resolved, CDATA is
  // kept as text and comments are dropped.
  const std::pair<std::string_view, std::string_view> casos[] = {
      {"corto", "corto"},
      {" una cadena de bastante más de dieciséis letras ",
       "una cadena de bastante m\xE1s de diecis\xE9is letras"},
      {"\xC3\xB1", "\xF1"},
      {"a &amp; b &#233;&#x20AC;", "a & b \xE9\x80"},
      {"<![CDATA[ <x> ]]>", "<x>"},
      {"uno<!-- c -->dos", "unodos"},
      {"<!-- c -->", ""},
      {" \t ", ""},
      {"", ""},
  };
  std::string xml = "<SERVICIO><SALIDAS><listasal seq=\"MATERIAS\"><listasal>";
  for (const auto& [texto, leido] : casos) xml += "<salida>" + std::string(texto) + "</salida>";
  Load(xml + "</listasal></listasal></SALIDAS></SERVICIO>");
  ListReader reader(*document_, Seleccion("MATERIAS"));
  reader.SelectRow(0);
  // All nine values sit in the one row, in order, so position p answers case p.
  ASSERT_EQ(reader.ValueCount(), std::size(casos));
  for (std::size_t p = 0; p < std::size(casos); ++p) {
    EXPECT_EQ(reader.Value(p), casos[p].second) << casos[p].first;
  }
}

TEST_F(ListReaderTest, ReadsPositionalRowsByTheEnvelopeRules) {
  Load(
      "<SERVICIO>\n"
      " <SALIDAS>\n"
      "  <listasal seq=\"MATERIAS\">\n"
      "   <listasal><salida>  12 </salida><salida> \t\r\n </salida><salida>a  b</salida>"
      "<salida/></listasal>\n"
      "   <listasal><salida>solo</salida></listasal>\n"
      "   <listasal><otro>x</otro><salida "
      "xmlns=\"urn:otro\">X</salida><salida>p0</salida><grupo><salida>anidado</salida></grupo>"
      "<!-- c --><salida>p<b>1</b><![CDATA[ <&> ]]></salida></listasal>\n"
      "   <grupo><listasal><salida>no es fila</salida></listasal></grupo>\n"
      "  </listasal>\n"
      "  <listasal seq=\"OTRA\"><listasal><salida>otra</salida></listasal></listasal>\n"
      "  <listasal seq=\"MATERIAS\"><listasal><salida>segunda "
      "lista</salida></listasal></listasal>\n"
      "  <listasal seq=\"materias\"><listasal><salida>otro nombre</salida></listasal></listasal>\n"
      "  <listasal seq=\"CURSOS\"><listasal><salida>\xE6\x97\xA5\xE6\x9C\xAC y "
      "\xE2\x82\xAC</salida>"
      "</listasal></listasal>\n"
      " </SALIDAS>\n"
      "</SERVICIO>\n");
  // MATERIAS gets four rows: three from the first block, and one from the second list with the
  // same seq, since the selection matches both. The row under grupo is not at the selected path,
  // and the lowercase seq does not match. The third row keeps only its direct salida children in
  // no namespace, and that value's text is gathered from its descendants, so the bold 1 and the
  // CDATA read "p1 <&>".
  EXPECT_EQ(Rows("MATERIAS"),
            (Table{{"12", "", "a  b", ""}, {"solo"}, {"p0", "p1 <&>"}, {"segunda lista"}}));
  // Characters windows-1252 lacks become "?".
  EXPECT_EQ(Rows("CURSOS"), (Table{{"?? y \x80"}}));
  EXPECT_EQ(Rows("AULAS"), Table{});

  ListReader reader(*document_, Seleccion("MATERIAS"));
  // Row 1 is the "solo" row, with one value; the list has four rows, so index 4 is past the end.
  reader.SelectRow(1);
  EXPECT_EQ(reader.Value(2), "");  // a position the row lacks
  EXPECT_EQ(reader.ValueName(2), std::nullopt);
  EXPECT_THROW(reader.SelectRow(4), Error);
}

TEST_F(ListReaderTest, ReadsNamesFromTheElementsOwnDatoAttribute) {
  // Each salida writes dato a different way: exact, with a leading space, in lower case, absent,
  // with a prefix, and with references and characters outside windows-1252.
  Load(
      "<!DOCTYPE SERVICIO [<!ATTLIST salida dato CDATA \"NOMBRE\">]>\n"
      "<SERVICIO><SALIDAS><listasal seq=\"INTERVALOS\"><listasal>"
      "<salida dato=\"NOMBRE\">  Primera hora\n</salida>"
      "<salida dato=\" NOMBRE\">b</salida>"
      "<salida dato=\"nombre\">c</salida>"
      "<salida>sin dato</salida>"
      "<salida x:dato=\"NOMBRE\" xmlns:x=\"urn:x\">con prefijo</salida>"
      "<salida dato=\"a\xC3\xB1o&#x20AC;&#x65E5;&lt; \">d</salida>"
      "</listasal></listasal></SALIDAS></SERVICIO>");
  ListReader reader(*document_, Seleccion("INTERVALOS"));
  ASSERT_EQ(reader.RowCount(), 1u);
  reader.SelectRow(0);
  ASSERT_EQ(reader.ValueCount(), 6u);
  struct Case {
    std::size_t position;
    std::optional<std::string> name;
    std::string value;
  };
  // Position 0's value loses its blanks and newline. Names are compared as written, so " NOMBRE"
  // and "nombre" are names too. Position 6 is past the six values, so it has neither a name nor a
  // value.
  const Case cases[] = {
      {0, "NOMBRE", "Primera hora"},
      {1, " NOMBRE", "b"},
      {2, "nombre", "c"},
      {3, std::nullopt, "sin dato"},  // the DTD's default is not the element's own
      {4, std::nullopt, "con prefijo"},
      {5, "a\xF1o\x80?< ", "d"},  // untrimmed, windows-1252
      {6, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(reader.ValueName(c.position), c.name);
    EXPECT_EQ(reader.Value(c.position), c.value);
  }
}

TEST_F(ListReaderTest, OtherRootOrNoOutputBlockGivesNoRows) {
  // The first document has another root, the second has no SALIDAS, and the third puts SERVICIO in
  // a default namespace, which an unprefixed name in the selection does not match.
  for (const char* xml : {"<OTRO><SALIDAS><listasal seq=\"MATERIAS\"><listasal>"
                          "<salida>a</salida><salida>b</salida></listasal></listasal>"
                          "</SALIDAS></OTRO>",
                          "<SERVICIO/>",
                          "<SERVICIO xmlns=\"urn:x\"><SALIDAS><listasal seq=\"MATERIAS\">"
                          "<listasal><salida>a</salida></listasal></listasal></SALIDAS>"
                          "</SERVICIO>"}) {
    SCOPED_TRACE(xml);
    Load(xml);
    EXPECT_EQ(Rows("MATERIAS"), Table{});
  }
}

TEST_F(ListReaderTest, RefusesASelectionThatIsNotALocationPath) {
  Load("<SERVICIO/>");
  // An unclosed predicate does not parse, and count() gives a number rather than nodes, so both
  // throw when the reader is built.
  EXPECT_THROW(ListReader(*document_, "/SERVICIO/listasal[@seq="), Error);
  EXPECT_THROW(ListReader(*document_, "count(/SERVICIO)"), Error);
}

TEST_F(ListReaderTest, RowsThatAreNotElementsHaveNoValues) {
  Load("<SERVICIO xmlns:x=\"urn:x\" seq=\"1\">t<salida>a</salida></SERVICIO>");
  // Each selection picks a node that is not an element: an attribute, a namespace or a text. It
  // still makes a row, but one with no values, so position 0 reads empty.
  for (const char* selection : {"/SERVICIO/@seq", "/SERVICIO/namespace::*", "/SERVICIO/text()"}) {
    SCOPED_TRACE(selection);
    ListReader reader(*document_, selection);
    ASSERT_GE(reader.RowCount(), 1u);
    reader.SelectRow(0);
    EXPECT_EQ(reader.ValueCount(), 0u);
    EXPECT_EQ(reader.Value(0), "");
  }
}

// Reading the lists in one pass gives what reading them from the loaded tree gives, for every
// shape of document and of value the tree tests above read, and for the documents Load refuses
// (the same message).
TEST(ListsRead, OnePassReadsWhatTheTreeReads) {
  // Both readings use every selection. The second quotes with apostrophes around an ampersand, the
  // third takes the outer listasal itself as the row, the fourth repeats the first, and the last
  // takes the root.
  const std::string_view selecciones[] = {
      "/SERVICIO/SALIDAS/listasal[@seq=\"MATERIAS\"]/listasal",
      "/SERVICIO/SALIDAS/listasal[@seq='A&B']/listasal",
      "/SERVICIO/SALIDAS/listasal[@seq=\"MATERIAS\"]",
      "/SERVICIO/SALIDAS/listasal[@seq=\"MATERIAS\"]/listasal",  // the same list twice
      "/SERVICIO",
  };
  const std::string materias = "<listasal seq=\"MATERIAS\"><listasal>";
  const auto documento = [&](std::string_view filas) {
    return "<SERVICIO><SALIDAS>" + materias + std::string(filas) +
           "</listasal></listasal></SALIDAS></SERVICIO>";
  };
  struct Caso {
    const char* nombre;
    std::string xml;
  };
  // The one-pass reader must either read each document itself or leave it to the tree, and must
  // end with the same lists or the same refusal. The cases cover declared attributes, IDs,
  // references, other encodings and limits. The huge texts add up past ten million bytes:
  // 5,000,000 + 1 from the resolved &amp; + 5,000,001, or two 6,000,000-byte CDATA sections. The
  // third huge case has two 10,000,000-byte pieces of different kinds.
  const Caso casos[] = {
      {"valores",
       "<?xml version=\"1.0\"?>\n<SERVICIO>\n <SALIDAS>\n  " + materias +
           "<salida dato=\"N\">  12 </salida><salida> \t\r\n </salida><salida/>"
           "<salida>a &amp; b &#233;&#x20AC; \xC5\x81\xE6\x97\xA5</salida>"
           "<salida>uno<!-- c -->dos<?pi x?><![CDATA[ <&> ]]></salida>"
           "<salida>p<b>1<salida>2</salida></b></salida>texto suelto<otro>x</otro>"
           "<x:salida xmlns:x=\"urn:x\">prefijo</x:salida>"
           "<salida xmlns=\"urn:y\">espacio por defecto</salida></listasal>\n"
           "   <listasal a=\"1\"><salida dato=\"a &amp; b &#38; c &lt;\xC3\xB1\">d</salida>"
           "</listasal>\n   <listasal/>\n   <grupo><listasal><salida>no</salida></listasal>"
           "</grupo>\n  </listasal>\n"
           "  <listasal seq=\"MATERI&#65;S\"><listasal><salida>segunda</salida></listasal>"
           "</listasal>\n  <listasal seq=\"A&amp;B\"><listasal><salida>y</salida></listasal>"
           "</listasal>\n  <listasal seq=\"materias\"><listasal><salida>no</salida>"
           "</listasal></listasal>\n"
           "  <listasal xmlns=\"urn:z\" seq=\"MATERIAS\"><listasal><salida>no</salida>"
           "</listasal></listasal>\n </SALIDAS>\n <SALIDAS>" +
           materias +
           "<salida>otro bloque</salida></listasal></listasal></SALIDAS>\n</SERVICIO>\n"},
      {"raíz en un espacio de nombres", "<SERVICIO xmlns=\"urn:x\"><SALIDAS>" + materias +
                                            "<salida>a</salida></listasal></listasal></SALIDAS>"
                                            "</SERVICIO>"},
      {"otra raíz", "<p:OTRO xmlns:p=\"urn:p\"/>"},
      {"xml:id", documento("<salida xml:id=\"a\">1</salida><salida xml:id=\"b\">2</salida>")},
      {"xml:id repetido",
       documento("<salida xml:id=\"a\">1</salida><salida xml:id=\"a\">2</salida>")},
      {"atributo declarado",
       "<!DOCTYPE SERVICIO [<!ATTLIST salida dato CDATA \"D\">]>" +
           documento("<salida>sin dato</salida><salida dato=\"x\">1</salida>")},
      {"ID declarado repetido",
       "<!DOCTYPE SERVICIO [<!ATTLIST salida n ID #IMPLIED>]>" +
           documento("<salida n=\"a\">1</salida><salida n=\"a\">2</salida>")},
      {"windows-1252 sin declarar",
       documento("<salida dato=\"a\xF1o\">Espa\xF1\x61 \x80</salida>")},
      {"UTF-16", testing::Utf16WithBom(documento("<salida>\xC3\xB1</salida>"), false)},
      // A text node over ten million bytes is refused, in one piece or several, of either kind.
      {"texto enorme", documento("<salida>" + std::string(5'000'000, 'x') + "&amp;" +
                                 std::string(5'000'001, 'y') + "</salida>")},
      {"dos CDATA seguidas enormes",
       documento("<salida><![CDATA[" + std::string(6'000'000, 'x') + "]]><![CDATA[" +
                 std::string(6'000'000, 'y') + "]]></salida>")},
      {"un texto y una CDATA de 10 MB cada uno",
       documento("<salida>" + std::string(10'000'000, 'x') + "<![CDATA[" +
                 std::string(10'000'000, 'y') + "]]></salida><salida>b</salida>")},
      {"anidado a más de 256 niveles", documento("<salida>" +
                                                 [] {
                                                   std::string xml;
                                                   // Wrapping 257 times puts the innermost a 257 levels
                                                   // below salida, one past the 256 the case is named
                                                   // for.
                                                   for (int i = 0; i < 257; ++i)
                                                     xml = "<a>" + xml + "</a>";
                                                   return xml;
                                                 }() +
                                                 "</salida>")},
      {"mal formado", documento("<salida>a</salid>")},
      {"entidades", "<!DOCTYPE SERVICIO [<!ENTITY e \"x\">]>" + documento("<salida>&e;</salida>")},
      {"entidad sin declarar", documento("<salida>&e;</salida>")},
      {"sin raíz", "<!-- nada -->"},
      {"vacío", " \n"},
      {"contenido tras la raíz", documento("") + "<otro/>"},
  };
  TempFolder carpeta;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const fs::path archivo = carpeta.path() / "documento.xml";
    WriteBytes(archivo, caso.xml);
    // The tree reading is the reference, and the one-pass text must equal it exactly, refusal
    // messages included.
    const std::string del_arbol = testing::Lectura(archivo, selecciones, false);
    EXPECT_EQ(testing::Lectura(archivo, selecciones, true), del_arbol);
    // For the main document the values are pinned as well. They are the dato name N, the trimmed
    // 12, two empty values, resolved references with unmapped characters replaced, the comment and
    // processing instruction dropped, and the nested salida's 2 read into p12. The prefixed and
    // namespaced salida, the loose text and otro give no values. They are followed by the empty
    // third row, the seq written with a character reference, and the second SALIDAS block.
    if (std::string_view(caso.nombre) == "valores") {
      EXPECT_NE(del_arbol.find("  [\"N\"]\"12\" \"\" \"\" \"a & b \xC3\xA9\xE2\x82\xAC L?\" "
                               "\"unodos <&>\" \"p12\"\n"
                               "  [\"a & b & c <\xC3\xB1\"]\"d\"\n \n  \"segunda\"\n"
                               "  \"otro bloque\"\n"),
                std::string::npos)
          << del_arbol;
    }
  }
}

// Each selection is refused while its steps are parsed, before the file is read. The list holds a
// function call, a descendant step, a relative path, a wildcard, a prefixed name, an unclosed
// quote and a positional predicate.
TEST(ListsRead, RefusesASelectionItCannotFollowInOnePass) {
  TempFolder carpeta;
  WriteBytes(carpeta.path() / "documento.xml", "<SERVICIO/>");
  for (const std::string_view seleccion :
       {"count(/SERVICIO)", "/SERVICIO//listasal", "SERVICIO", "/SERVICIO/*", "/a:SERVICIO",
        "/SERVICIO[@seq=\"x]", "/SERVICIO[1]"}) {
    SCOPED_TRACE(seleccion);
    EXPECT_THROW(Lists::Read(carpeta.path() / "documento.xml", std::span(&seleccion, 1),
                             puentia::Env::Default()),
                 Error);
  }
}

}  // namespace
}  // namespace puentia::xmldoc
