/*
 * Tests Element edits and Document's Load, LoadWithout, Save and SaveStreaming through files in a
 * temporary folder. Most tests edit a loaded document, save it and compare the saved bytes against
 * literal text or against the bytes of a second route to the same tree, whole versus streamed or
 * full load versus LoadWithout. RebuildOutput and ReadOutput form a round trip: one writes a
 * single-row output block, the other reloads the saved file and reads that row back with
 * ListReader. Folder listings check that no save leaves a temporary file behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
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

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Lists only file names, one level deep; tests count them to catch a leftover temporary file.
std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// Replaces the first output block by a one-row list "R" whose value has `text` and `dato`.
void RebuildOutput(Document& document, std::string_view text, std::string_view dato) {
  Element root = document.Root();
  Element old = root.FirstChild("SALIDAS");
  // An ASSERT in a void helper returns only from the helper, so the calling test goes on and
  // reports its own failures.
  ASSERT_TRUE(old);
  old.Remove();
  EXPECT_FALSE(old);
  // The new block goes after the root's last child node, so it follows any SALIDAS the input still
  // holds; the outer listasal carries seq and the inner one holds the value.
  Element fila = root.Append("SALIDAS").Append("listasal");
  fila.SetAttribute("seq", "R");
  Element salida = fila.Append("listasal").Append("salida");
  salida.SetAttribute("dato", dato);
  salida.SetText(text);
}

// What ReadOutput found for the single row: the text of its first value and the name read with it,
// which the tests compare to the dato attribute they set.
struct Leido {
  std::string text;
  std::optional<std::string> dato;
};

Leido ReadOutput(const fs::path& file) {
  const Document document = Document::Load(file, puentia::Env::Default());
  // Reloads from the file, so the values pass through save and parse in the file's own encoding.
  ListReader reader(document, "/SERVICIO/SALIDAS/listasal[@seq=\"R\"]/listasal");
  EXPECT_EQ(reader.RowCount(), 1u);
  // Returns empty after the failed expectation so SelectRow(0) is never called on a row that is
  // not there.
  if (reader.RowCount() != 1) return {};
  reader.SelectRow(0);
  return {reader.Value(0), reader.ValueName(0)};
}

TEST(ElementEdit, RebuildsOutputBlockKeepingTheRest) {
  TempFolder folder;
  const fs::path input = folder / "entrada.xml";
  // Literals are split after hex escapes because a following letter that is a hex digit, such as
  // the "a" here, would otherwise be read as part of the escape.
  WriteBytes(input,
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
             "<!-- cabecera -->\n"
             "<SERVICIO version=\"2\">\n"
             "  <ENTRADAS><dato>Pe\xF1"
             "a</dato></ENTRADAS>\n"
             "  <SALIDAS><listasal seq=\"MATERIAS\"/></SALIDAS>\n"
             "  <SALIDAS><segunda/></SALIDAS>\n"
             "</SERVICIO>\n");
  // The input declares ISO-8859-1, keeps a comment before the root and has two SALIDAS blocks, the
  // first of which RebuildOutput removes.
  Document document = Document::Load(input, puentia::Env::Default());
  // Markup characters and quotes stay text; the euro sign has no ISO-8859-1 byte.
  const std::string text =
      "<b>&amp;</b> \x80 Pe\xF1"
      "a";
  const std::string dato = " a\"<&>'\x80 ";
  RebuildOutput(document, text, dato);
  const fs::path output = folder / "ResultadoQuimbarentrada.xml";
  document.Save(output, puentia::Env::Default());

  const std::string saved = ReadBytes(output);
  // The declaration of the input is kept, so the save uses its encoding.
  EXPECT_TRUE(saved.starts_with("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n")) << saved;
  // Markup in text is escaped, an entity written by the caller becomes literal text, and a
  // character the encoding lacks comes out as a character reference.
  EXPECT_TRUE(Contains(saved,
                       "&lt;b&gt;&amp;amp;&lt;/b&gt; &#8364; Pe\xF1"
                       "a"))
      << saved;
  EXPECT_TRUE(Contains(saved, "<!-- cabecera -->")) << saved;
  EXPECT_TRUE(Contains(saved,
                       "<ENTRADAS><dato>Pe\xF1"
                       "a</dato></ENTRADAS>"))
      << saved;
  // MATERIAS lived only in the first block, so its absence shows that block was the one removed.
  EXPECT_FALSE(Contains(saved, "MATERIAS")) << saved;
  // The line break between the blocks is the text that preceded </SERVICIO>; the appended block
  // comes after it because Append adds after the last child node.
  EXPECT_TRUE(Contains(saved, "<SALIDAS><segunda/></SALIDAS>\n<SALIDAS><listasal seq=\"R\">"))
      << saved;
  EXPECT_TRUE(testing::XmllintAccepts(output));

  const Leido leido = ReadOutput(output);
  // Quotes, markup and the character written as a reference all read back as the original
  // windows-1252 bytes.
  EXPECT_EQ(leido.text, text);
  EXPECT_EQ(leido.dato, dato);
  // The block appended last is now the second SALIDAS; the one the input had second comes first.
  EXPECT_TRUE(Document::Load(output, puentia::Env::Default())
                  .Root()
                  .FirstChild("SALIDAS")
                  .FirstChild("segunda"));
}

TEST(ElementEdit, SavesInTheDeclaredEncoding) {
  const std::string body = "<SERVICIO><SALIDAS><listasal seq=\"MATERIAS\"/></SALIDAS></SERVICIO>\n";
  struct Case {
    const char* name;
    std::string input;
    std::string saved_start;
    // Each encoding stores the same text differently, so the expected bytes vary with the case.
    std::string saved_text;  // how "Matemáticas €" looks in the saved bytes
  };
  const Case cases[] = {
      {"no declaration", body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
       "Matem\xC3\xA1ticas \xE2\x82\xAC"},
      {"windows-1252 read without declaration", "<!-- a\xF1o -->" + body,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Matem\xC3\xA1ticas \xE2\x82\xAC"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body,
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "Matem\xE1ticas \x80"},
      {"UTF-16", testing::Utf16WithBom("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, false),
       "\xFF\xFE<\0?\0x\0m\0l\0", std::string("M\0a\0t\0e\0m\0\xE1\0", 12)},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(folder / "entrada.xml", c.input);
    Document document = Document::Load(folder / "entrada.xml", puentia::Env::Default());
    // Every case is given the same text and dato, so each reads back against one literal in
    // whichever encoding was saved.
    RebuildOutput(document, "Matem\xE1ticas \x80", "\x81");
    const fs::path output = folder / "salida.xml";
    document.Save(output, puentia::Env::Default());
    const std::string saved = ReadBytes(output);
    EXPECT_TRUE(saved.starts_with(c.saved_start)) << saved;
    EXPECT_TRUE(Contains(saved, c.saved_text)) << saved;
    EXPECT_TRUE(testing::XmllintAccepts(output));
    const Leido leido = ReadOutput(output);
    EXPECT_EQ(leido.text, "Matem\xE1ticas \x80");
    EXPECT_EQ(leido.dato, "\x81");
  }
}

// A block written while it is made gives the very bytes of a block made whole and then saved, in
// every encoding a document may declare, with texts that need escaping or character references,
// and with a block that has children already or gets none.
TEST(DocumentSave, AStreamedBlockGivesTheSameBytesAsAWholeOne) {
  // %s marks where each block's existing content goes; the first SALIDAS is removed in both
  // routes, so FirstChild then finds the second one, the block that make and write fill.
  const std::string body =
      "<SERVICIO a=\"1\"><CABECERA>x &amp; y</CABECERA><SALIDAS><viejo/></SALIDAS><!-- fin -->"
      "<SALIDAS>%s</SALIDAS><COLA/></SERVICIO>\n";
  struct Case {
    const char* name;
    std::string declaration;
    bool utf16;
  };
  const Case cases[] = {
      {"no declaration", "", false},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", false},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
      {"ISO-8859-15", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>", false},
      {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>", false},
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
      {"UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", true},
  };
  struct Block {
    const char* name;
    const char* existing;  // what the block holds before it is made
    int teachers;
  };
  // Zero rows checks that an empty block streams like one left empty; "not empty" checks that new
  // rows follow content already there.
  const Block blocks[] = {{"several", "", 3}, {"none", "", 0}, {"not empty", "<ya/>", 2}};
  TempFolder folder;
  for (const Case& c : cases) {
    for (const Block& b : blocks) {
      SCOPED_TRACE(std::string(c.name) + ", " + b.name);
      std::string xml = c.declaration + body;
      xml.replace(xml.find("%s"), 2, b.existing);
      // The UTF-16 case writes the same text as UTF-16 with a byte order mark.
      WriteBytes(folder / "entrada.xml", c.utf16 ? testing::Utf16WithBom(xml, false) : xml);
      // The second block, as the outbound command finds it once the first has gone.
      const std::string seq = " \"<&>\"\t\n\x01\xE9";
      // The text mixes markup characters, a carriage return and "]]>", cases a writer must escape,
      // with control bytes that are replaced and with bytes that need character references in some
      // encodings.
      const std::string text =
          "Mu\xF1"
          "oz & <Pe\x80"
          "a> \r\n ]]> \x81\x02\t\x9D\xFF";
      // Builds the rows as a tree with Element calls; each row has a filled value, a value with an
      // empty dato and an element whose text is set empty.
      const auto make = [&](Document& document) {
        Element block = document.Root().FirstChild("SALIDAS");
        for (int t = 0; t < b.teachers; ++t) {
          Element entry = block.Append("listasal");
          entry.SetAttribute("seq", "EMP_" + std::to_string(t) + seq);
          Element value = entry.Append("salida");
          value.SetAttribute("dato", "X_EMPLEADO");
          value.SetText(text);
          entry.Append("salida").SetAttribute("dato", "");
          entry.Append("vacio").SetText("");
        }
      };
      // Emits the same rows as make through Stream calls: every Start has a matching End, and
      // attributes come right after Start, before any text.
      const auto write = [&](Document::Stream& stream) {
        for (int t = 0; t < b.teachers; ++t) {
          stream.Start("listasal");
          stream.Attribute("seq", "EMP_" + std::to_string(t) + seq);
          stream.Start("salida");
          stream.Attribute("dato", "X_EMPLEADO");
          stream.Text(text);
          stream.End();
          stream.Start("salida");
          stream.Attribute("dato", "");
          stream.End();
          stream.Start("vacio");
          stream.Text("");
          stream.End();
          stream.End();
        }
      };
      Document whole = Document::Load(folder / "entrada.xml", puentia::Env::Default());
      whole.Root().FirstChild("SALIDAS").Remove();
      make(whole);
      whole.Save(folder / "entera.xml", puentia::Env::Default());

      Document streamed = Document::Load(folder / "entrada.xml", puentia::Env::Default());
      streamed.Root().FirstChild("SALIDAS").Remove();
      // SaveStreaming writes the document and runs write to fill the given block as the file is
      // written.
      streamed.SaveStreaming(folder / "a-trozos.xml", streamed.Root().FirstChild("SALIDAS"), write,
                             puentia::Env::Default());
      EXPECT_EQ(ReadBytes(folder / "a-trozos.xml"), ReadBytes(folder / "entera.xml"));
      // Only the input and the two saved files may be in the folder.
      EXPECT_EQ(Entries(folder.path()).size(), 3u) << "a temporary file was left";
    }
  }
}

// A document loaded without its first output block saves, and streams, the very bytes of one
// loaded whole whose block is then removed: the text on both sides of the block, whatever it
// holds, comments and instructions around it, a block in a namespace (another element, kept), a
// second block and blocks inside the block, in every encoding a document may declare.
TEST(DocumentLoadWithout, GivesTheBytesOfALoadWithTheBlockRemoved) {
  // The bodies cover an indented block, a block among text, CDATA, comments and instructions with
  // a SALIDAS nested in it and a second one after it, namespaced blocks, a root with no SALIDAS
  // child, and a root that is itself named SALIDAS.
  const std::string bodies[] = {
      "<SERVICIO>\n  <CABECERA>x</CABECERA>\n  <SALIDAS>\n    <listasal seq=\"PROFESORES\">"
      "<salida>1</salida></listasal>\n  </SALIDAS>\n</SERVICIO>\n",
      "<?pi a?><!-- antes --><SERVICIO a=\"&lt;\">t&amp;<![CDATA[c<]]>\xC3\xB1&#13;<SALIDAS>"
      "<SALIDAS/>dentro<!-- c --><?pi b?><![CDATA[d]]></SALIDAS>&gt;\r\n<![CDATA[e]]>"
      "<SALIDAS><segunda/></SALIDAS> fin</SERVICIO><!-- despues -->",
      "<SERVICIO xmlns:p=\"urn:p\"><p:SALIDAS>ns</p:SALIDAS> <SALIDAS xmlns=\"urn:d\"/>"
      "\t<SALIDAS/>\t</SERVICIO>",
      "<SERVICIO><OTRA><SALIDAS/></OTRA></SERVICIO>",
      "<SALIDAS><SALIDAS>x</SALIDAS></SALIDAS>",
  };
  const std::string declarations[] = {"", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
                                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                                      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"};
  TempFolder folder;
  const fs::path input = folder / "entrada.xml";
  for (const std::string& declaration : declarations) {
    for (const std::string& body : bodies) {
      SCOPED_TRACE(declaration + body);
      const std::string xml = declaration + body;
      WriteBytes(input, declaration.find("UTF-16") != std::string::npos
                            ? testing::Utf16WithBom(xml, false)
                            : xml);
      Document whole = Document::Load(input, puentia::Env::Default());
      // The if guards bodies whose root has no direct SALIDAS child, where there is nothing to
      // remove.
      if (Element old = whole.Root().FirstChild("SALIDAS")) old.Remove();
      // new_block is kept so the same row can later be added to it for the streamed comparison.
      Element new_block = whole.Root().Append("SALIDAS");
      whole.Save(folder / "entera.xml", puentia::Env::Default());

      // LoadWithout drops the first block while loading; appending an empty one must then give the
      // bytes of the whole load with the block removed and re-added.
      Document without = Document::LoadWithout(input, "SALIDAS", puentia::Env::Default());
      without.Root().Append("SALIDAS");
      without.Save(folder / "sin.xml", puentia::Env::Default());
      EXPECT_EQ(ReadBytes(folder / "sin.xml"), ReadBytes(folder / "entera.xml"));

      // Keeping some of the block's rows to read them, and then removing the block, gives the same.
      Document thinned = Document::LoadWithout(input, "SALIDAS", puentia::Env::Default(),
                                               Document::Kept{"seq", "PROFESORES"});
      if (Element old = thinned.Root().FirstChild("SALIDAS")) old.Remove();
      thinned.Root().Append("SALIDAS");
      thinned.Save(folder / "sin.xml", puentia::Env::Default());
      EXPECT_EQ(ReadBytes(folder / "sin.xml"), ReadBytes(folder / "entera.xml"));

      Document streamed = Document::LoadWithout(input, "SALIDAS", puentia::Env::Default());
      Element block = streamed.Root().Append("SALIDAS");
      streamed.SaveStreaming(
          folder / "a-trozos.xml", block,
          [](Document::Stream& stream) {
            stream.Start("listasal");
            stream.Text("\xF1");
            stream.End();
          },
          puentia::Env::Default());
      // The whole document gets the row the stream wrote and is saved again, overwriting the
      // earlier result so the two files can be compared.
      new_block.Append("listasal").SetText("\xF1");
      whole.Save(folder / "entera.xml", puentia::Env::Default());
      EXPECT_EQ(ReadBytes(folder / "a-trozos.xml"), ReadBytes(folder / "entera.xml"));
    }
  }
}

// The rows kept of a thinned block read as they do in the whole document; the other rows, the
// block's text and its comments are not there.
TEST(DocumentLoadWithout, KeepsTheRowsAskedFor) {
  TempFolder folder;
  const fs::path input = folder / "entrada.xml";
  // Besides rows with other seq values, the block holds a seq written with a character reference
  // and one in another namespace, along with text and a comment that a thinned load leaves out.
  WriteBytes(input,
             "<SERVICIO><SALIDAS>texto<!-- c --><listasal seq=\"MATERIAS\"><listasal>"
             "<salida>M</salida></listasal></listasal><listasal seq=\"PROFESORES\"><listasal>"
             "<salida> P1 </salida></listasal><listasal><salida>P&#50;</salida></listasal>"
             "</listasal><listasal seq=\"PROFE&#83;ORES\"><listasal><salida>P3</salida>"
             "</listasal></listasal><listasal xmlns:n=\"urn:n\" n:seq=\"PROFESORES\">"
             "<listasal><salida>P4</salida></listasal></listasal></SALIDAS></SERVICIO>");
  const char* selections[] = {"/SERVICIO/SALIDAS/listasal[@seq=\" PROFESORES\"]/listasal",
                              "/SERVICIO/SALIDAS/listasal[@seq=\" MATERIAS\"]/listasal",
                              "/SERVICIO/SALIDAS/text()", "/SERVICIO/SALIDAS/comment()"};
  const Document whole = Document::Load(input, puentia::Env::Default());
  const Document thinned = Document::LoadWithout(input, "SALIDAS", puentia::Env::Default(),
                                                 Document::Kept{"seq", "PROFESORES"});
  for (const char* selection : selections) {
    SCOPED_TRACE(selection);
    ListReader from_whole(whole, selection);
    ListReader from_thinned(thinned, selection);
    // Selections that name PROFESORES must find what the whole document finds; the others must
    // find nothing in the thinned one.
    const bool kept = std::string_view(selection).find("PROFESORES") != std::string_view::npos;
    ASSERT_EQ(from_thinned.RowCount(), kept ? from_whole.RowCount() : 0u);
    // The rows are compared in order, by the first value of each.
    for (std::size_t i = 0; i < from_thinned.RowCount(); ++i) {
      from_whole.SelectRow(i);
      from_thinned.SelectRow(i);
      EXPECT_EQ(from_thinned.Value(0), from_whole.Value(0));
    }
  }
}

// A block that fails while it is made saves nothing, and leaves no temporary file.
TEST(DocumentSave, AStreamedBlockThatFailsSavesNothing) {
  TempFolder folder;
  WriteBytes(folder / "entrada.xml", "<SERVICIO><SALIDAS/></SERVICIO>");
  WriteBytes(folder / "salida.xml", "anterior");
  Document document = Document::Load(folder / "entrada.xml", puentia::Env::Default());
  EXPECT_THROW(document.SaveStreaming(
                   folder / "salida.xml", document.Root().FirstChild("SALIDAS"),
                   [&](Document::Stream& stream) {
                     // More than is held back: some has reached the file.
                     for (int i = 0; i < 20000; ++i) {
                       stream.Start("a");
                       stream.End();
                     }
                     throw Error(ErrorKind::NoExiste, "falta un campo");
                   },
                   puentia::Env::Default()),
               Error);
  // The earlier result keeps its bytes, and the folder holds only the input and that result.
  EXPECT_EQ(ReadBytes(folder / "salida.xml"), "anterior");
  EXPECT_EQ(Entries(folder.path()).size(), 2u);
}

// Markup out of place is refused, and nothing is saved.
TEST(DocumentSave, MisplacedMarkupThrowsAndSavesNothing) {
  struct Case {
    const char* name;
    std::function<void(Document::Stream&)> write;
  };
  // Each case breaks the Start, Attribute, Text and End order or gives a name the XML check
  // rejects; the unended Start is refused once the callback returns.
  const Case cases[] = {
      {"attribute after content",
       [](Document::Stream& s) {
         s.Start("a");
         s.Text("x");
         s.Attribute("b", "1");
       }},
      {"end of nothing", [](Document::Stream& s) { s.End(); }},
      {"element not ended", [](Document::Stream& s) { s.Start("a"); }},
      {"bad name", [](Document::Stream& s) { s.Start("a b"); }},
  };
  TempFolder folder;
  WriteBytes(folder / "entrada.xml", "<SERVICIO><SALIDAS/></SERVICIO>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = Document::Load(folder / "entrada.xml", puentia::Env::Default());
    EXPECT_THROW(
        document.SaveStreaming(folder / "salida.xml", document.Root().FirstChild("SALIDAS"),
                               c.write, puentia::Env::Default()),
        Error);
    // Only the input remains: no result and no temporary file was left.
    EXPECT_EQ(Entries(folder.path()).size(), 1u);
  }
}

TEST(ElementEdit, FindsOnlyAChildElementOfExactlyThatName) {
  TempFolder folder;
  // The root holds a comment, text, a lowercase name, a prefixed name and a grandchild, all named
  // like SALIDAS in some way, before two real SALIDAS children.
  WriteBytes(folder / "entrada.xml",
             "<r xmlns:x=\"urn:x\"><!--SALIDAS-->SALIDAS<salidas/><x:SALIDAS/>"
             "<a><SALIDAS/></a><SALIDAS n=\"1\"/><SALIDAS n=\"2\"/></r>");
  Document document = Document::Load(folder / "entrada.xml", puentia::Env::Default());
  // Only the first direct child named exactly SALIDAS, the one with n="1", is removed.
  document.Root().FirstChild("SALIDAS").Remove();
  EXPECT_FALSE(document.Root().FirstChild("NINGUNO"));
  document.Save(folder / "salida.xml", puentia::Env::Default());
  // An input without a declaration saves with a UTF-8 one, and the file ends with a line break.
  EXPECT_EQ(ReadBytes(folder / "salida.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<r xmlns:x=\"urn:x\"><!--SALIDAS-->SALIDAS<salidas/><x:SALIDAS/>"
            "<a><SALIDAS/></a><SALIDAS n=\"2\"/></r>\n");
}

TEST(ElementEdit, SetTextReplacesContentAndKeepsOnlyXmlCharacters) {
  TempFolder folder;
  // The element starts with text, a child element and a CDATA section, all of which SetText
  // replaces.
  WriteBytes(folder / "entrada.xml", "<r><e>viejo<b>hijo</b><![CDATA[x]]></e></r>");
  Document document = Document::Load(folder / "entrada.xml", puentia::Env::Default());
  Element e = document.Root().FirstChild("e");
  // The split keeps "d" out of the preceding hex escape; the control byte becomes "?" while the
  // tab stays.
  e.SetText(
      "uno\x01"
      "dos\ttres");
  e.SetAttribute("a", "\x02");
  document.Root().Append("vacio").SetText("");
  document.Save(folder / "salida.xml", puentia::Env::Default());
  EXPECT_EQ(ReadBytes(folder / "salida.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<r><e a=\"?\">uno?dos\ttres</e><vacio/></r>\n");
}

TEST(ElementEdit, EmptyHandlesAndBadNamesThrow) {
  TempFolder folder;
  WriteBytes(folder / "entrada.xml", "<r/>");
  Document document = Document::Load(folder / "entrada.xml", puentia::Env::Default());
  // A default Element holds no node, so every edit goes through Checked and throws.
  Element none;
  EXPECT_THROW(none.FirstChild("a"), Error);
  EXPECT_THROW(none.Append("a"), Error);
  EXPECT_THROW(none.SetText("a"), Error);
  EXPECT_THROW(none.SetAttribute("a", "b"), Error);
  EXPECT_THROW(none.Remove(), Error);
  // A name with a space or "<" fails the XML name check.
  EXPECT_THROW(document.Root().Append("a b"), Error);
  EXPECT_THROW(document.Root().SetAttribute("<", "b"), Error);
}

TEST(DocumentSave, IntoAMissingFolderFailsAndLeavesNothing) {
  TempFolder folder;
  WriteBytes(folder / "entrada.xml", "<r/>");
  const Document document = Document::Load(folder / "entrada.xml", puentia::Env::Default());
  const fs::path target = folder / "no-existe" / "salida.xml";
  try {
    document.Save(target, puentia::Env::Default());
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    EXPECT_TRUE(Contains(
        e.what(), "No se pudo guardar el documento en \"" + target.string() + "\": no existe"))
        << e.what();
  }
  // The save creates no folder, and the input is the only file left.
  EXPECT_FALSE(fs::exists(folder / "no-existe"));
  EXPECT_EQ(Entries(folder.path()), std::vector<fs::path>{"entrada.xml"});
}

TEST(DocumentSave, ReplacesAnEarlierResultWholeAndLeavesNoTemporary) {
  TempFolder folder;
  WriteBytes(folder / "entrada.xml", "<r>nuevo</r>");
  const Document document = Document::Load(folder / "entrada.xml", puentia::Env::Default());
  const fs::path target = folder / "salida.xml";
  // The earlier result is far longer than the new one, so any byte left of it would show in the
  // comparison.
  WriteBytes(target, std::string(100'000, 'x'));
  const fs::path kept = folder / "otra";
  fs::create_directory(kept);
  WriteBytes(kept / "dentro.txt", "no se toca");

  document.Save(target, puentia::Env::Default());
  EXPECT_EQ(ReadBytes(target), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>nuevo</r>\n");
  // A save that cannot be put in place (here a folder holds the name) says so, on every system,
  // and leaves the folder as it was.
  try {
    // The target name belongs to a folder, so the save must throw and leave the folder and its
    // file untouched.
    document.Save(kept, puentia::Env::Default());
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    EXPECT_TRUE(Contains(e.what(), "otra\": es una carpeta, no un archivo")) << e.what();
  }
  EXPECT_EQ(ReadBytes(kept / "dentro.txt"), "no se toca");

  auto entries = Entries(folder.path());
  // Sorted because the folder's listing order is unspecified.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<fs::path>{"entrada.xml", "otra", "salida.xml"}));
}

// A windows-1252 document comes back from loading and saving byte for byte: every character of
// the page as itself, and what the page lacks (the five bytes it leaves undefined, a Greek letter)
// as the character reference libxml2 writes through iconv. So the Windows build, whose libxml2
// has no iconv, writes the same bytes as Linux.
TEST(DocumentSave, AWindows1252DocumentComesBackByteForByte) {
  std::string page;
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    const char c = static_cast<char>(byte);
    // Markup characters are left out because the writer would escape them and the bytes would no
    // longer match.
    if (c == '<' || c == '&' || c == '>') continue;
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;
    page += c;
  }
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
      "<SERVICIO nombre=\"A\xF1o \x80\">" +
      page + "&#129;&#144;&#937;</SERVICIO>\n";
  TempFolder folder;
  WriteBytes(folder / "entrada.xml", document);
  Document::Load(folder / "entrada.xml", puentia::Env::Default())
      .Save(folder / "salida.xml", puentia::Env::Default());
  // The saved bytes must equal the input exactly, declaration and line break included.
  EXPECT_EQ(ReadBytes(folder / "salida.xml"), document);
}

}  // namespace
}  // namespace puentia::xmldoc
