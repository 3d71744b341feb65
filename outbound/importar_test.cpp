#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "outbound/outbound.h"
#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace puentia::outbound {
namespace {

namespace fs = std::filesystem;
using puentia::testing::ErrorOf;
using puentia::testing::ReadBytes;
using puentia::testing::TempFolder;
using puentia::testing::WriteBytes;
using tables::FieldDef;
using tables::FieldType;
using tables::Table;
namespace ASIGNOMT = tables::ASIGNOMT;
namespace ASIGT = tables::ASIGT;
namespace AULAT = tables::AULAT;
namespace CURSOST = tables::CURSOST;
namespace DIASHORAST = tables::DIASHORAST;
namespace GRUPOST = tables::GRUPOST;
namespace PROFT = tables::PROFT;
namespace SOLUC = tables::SOLUC;
using ::testing::HasSubstr;
using ::testing::Not;

// The byte of a dBase header that names the code page of its texts (the language driver).
constexpr std::size_t kControladorDeIdioma = 29;

struct Tabla {
  std::vector<FieldDef> campos;
  std::vector<std::vector<std::string>> filas;  // texts; an integer field takes its decimal text
};

// `campo` kept as text `ancho` characters wide, as a timetabler may keep a number.
FieldDef ComoTexto(const FieldDef& campo, int ancho) {
  return {campo.name, FieldType::String, ancho};
}

const std::vector<FieldDef> kCamposSolucNumericos(SOLUC::kTabla.fields.begin(),
                                                  SOLUC::kTabla.fields.end());
const std::vector<FieldDef> kCamposSolucDeTexto = {
    SOLUC::PROF, ComoTexto(SOLUC::DIA, 2), ComoTexto(SOLUC::HORA, 3),
    SOLUC::ASIG, SOLUC::CODGRUPO,          SOLUC::AULA};

// A small school: three teachers (the second without lessons), day-0 rows between placed ones, a
// row of a teacher PROFT does not know, and a second ASIGT and DIASHORAST row for keys already
// present, which must never be seen.
std::map<std::string, Tabla> EscuelaPequena() {
  return {
      {"PROFT",
       {{PROFT::kTabla.fields.begin(), PROFT::kTabla.fields.end()},
        {{"ROS", "Rosa", "", "0", "E1", "2020-09-01"},
         {"LUI", "Luis", "", "0", "E2", "2019-09-01"},
         {"ANA", "Ana", "", "0", "E3", "2021-09-01"}}}},
      {"SOLUC",
       {kCamposSolucNumericos,
        {{"ROS", "1", "2", "MATE", "1ESO", "AU1"},
         {"ANA", "0", "0", "LENG", "1ES1", "AU2"},
         {"ANA", "3", "1", "LENG", "1ES1", "AU2"},
         {"ROS", "0", "0", "MATE", "1ESO", "AU1"},
         {"XYZ", "1", "1", "MATE", "1ESO", "AU1"},
         {"ROS", "5", "12", "FISI", "1ES1", "LAB"}}}},
      {"ASIGT",
       {{ASIGT::CASIG, ASIGT::CGRUP, ASIGT::CLAVE, ASIGT::TAREA},
        {{"MATE", "1ESO", "M001", "156"},
         {"MATE", "1ESO", "M999", "999"},
         {"LENG", "1ES1", "L001", "281"},
         {"FISI", "1ES1", "F001", "286"}}}},
      {"DIASHORAST",
       {{DIASHORAST::DIHO, DIASHORAST::CODDIHO, DIASHORAST::DIA},
        {{"12", "INT2", "1"},
         {"31", "INT1", "3"},
         {"512",
          "MA\xD1"
          "ANA12",
          "5"},
         {"12", "OTRO", "9"}}}},
      {"AULAT",
       {{AULAT::ABREV, AULAT::DEPCENTRO}, {{"AU1", "D-101"}, {"AU2", "D-102"}, {"LAB", "D-LAB"}}}},
      {"GRUPOST", {{GRUPOST::ABREV, GRUPOST::CLAVE}, {{"1ESO", "G1A"}, {"1ES1", "G1B"}}}},
      {"CURSOST", {{CURSOST::ABREV}, {}}},
      {"ASIGNOMT", {{ASIGNOMT::COD}, {}}},
  };
}

// The exchange document the tables of the tests came from: it lists their teachers.
constexpr const char* kDocumento =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SERVICIO><CABECERA/><SALIDAS><listasal seq=\"PROFESORES\">"
    "<listasal><salida>E1</salida><salida>x</salida></listasal>"
    "<listasal><salida>E2</salida><salida>x</salida></listasal>"
    "<listasal><salida>E3</salida><salida>x</salida></listasal>"
    "<listasal><salida>E9</salida><salida>x</salida></listasal>"
    "</listasal></SALIDAS></SERVICIO>\n";

// The result as one line: an element is its name (a listasal its seq) with its child elements
// in braces; a salida is its dato, then "=" and its text when it has any.
std::string Pintar(const xmlNode* nodo) {
  const auto nombre = std::string(reinterpret_cast<const char*>(nodo->name));
  auto atributo = [&](const char* a) {
    xmlChar* v = xmlGetProp(nodo, reinterpret_cast<const xmlChar*>(a));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
  };
  if (nombre == "salida") {
    if (!nodo->children) return atributo("dato");
    xmlChar* texto = xmlNodeGetContent(nodo);
    std::string s = atributo("dato") + "=" + reinterpret_cast<const char*>(texto);
    xmlFree(texto);
    return s;
  }
  std::string s = nombre == "listasal" ? atributo("seq") : nombre;
  std::string hijos;
  for (const xmlNode* h = nodo->children; h; h = h->next) {
    if (h->type != XML_ELEMENT_NODE) continue;
    hijos += (hijos.empty() ? "" : ";") + Pintar(h);
  }
  return hijos.empty() ? s : s + "{" + hijos + "}";
}

std::string PintarArchivo(const fs::path& archivo) {
  if (!fs::exists(archivo)) return "(no carga)";
  const std::string bytes = ReadBytes(archivo);
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                    XML_PARSE_NONET),
      &xmlFreeDoc);
  if (!doc) return "(no carga)";
  return Pintar(xmlDocGetRootElement(doc.get()));
}

const std::string kEstado0 =
    "ERROR{CN_ERROR=0;TE_ERROR=Servicio finalizado Correctamente;REGISTROS RECUPERADOS=0}";

const std::string kLeccionRos1 =
    "TRAMO_1{X_ACTIVIDAD=156;N_DIASEMANA=1;X_TRAMO=INT2;X_DEPCENTRO=D-101;X_MATERIAOMC=M001;"
    "X_UNIDAD=G1A}";
const std::string kLeccionRos2 =
    "TRAMO_2{X_ACTIVIDAD=286;N_DIASEMANA=5;X_TRAMO=MAÑANA12;X_DEPCENTRO=D-LAB;X_MATERIAOMC=F001;"
    "X_UNIDAD=G1B}";

class ImportarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    carpeta_ = raiz_ / "KTEMP";
    documento_ = raiz_ / "dalmora" / "datos.xml";
    fs::create_directories(carpeta_);
    fs::create_directories(documento_.parent_path());
    WriteBytes(documento_, kDocumento);
  }

  // Writes `tablas` into the working folder, replacing what was there.
  void Preparar(const std::map<std::string, Tabla>& tablas) {
    for (const auto& [nombre, tabla] : tablas) {
      Table t = Table::Create(carpeta_ / (nombre + ".DBF"), tabla.campos,
                              puentia::tables::Access::Shared, puentia::Env::Default());
      for (const auto& fila : tabla.filas) {
        t.Append();
        for (std::size_t i = 0; i < fila.size(); ++i) {
          if (tabla.campos[i].type == FieldType::Integer && !fila[i].empty()) {
            t.SetInteger(tabla.campos[i].name, std::stoll(fila[i]));
          } else {
            t.SetString(tabla.campos[i].name, fila[i]);
          }
        }
        t.Post();
      }
      t.Close();
    }
  }

  Resumen Ejecutar() { return Importar(documento_, carpeta_, puentia::Env::Default()); }

  fs::path Resultado() const { return documento_.parent_path() / "ResultadoQuimbardatos.xml"; }

  // The result's output block(s) and everything else below the root, as one line.
  std::string PintarResultado() const { return PintarArchivo(Resultado()); }

  // Every table of the working folder can be held exclusively again: the run released them all.
  void EsperarTablasLibres() const {
    for (const auto& entrada : fs::directory_iterator(carpeta_)) {
      SCOPED_TRACE(entrada.path().string());
      EXPECT_NO_THROW(
          Table::Open(entrada.path(), tables::Access::Exclusive, puentia::Env::Default()));
    }
  }

  TempFolder raiz_;
  fs::path carpeta_;
  fs::path documento_;
};

TEST_F(ImportarTest, WritesStatusTeachersAndLessonsInTableOrder) {
  Preparar(EscuelaPequena());
  const Resumen r = Ejecutar();

  EXPECT_EQ(PintarResultado(),
            "SERVICIO{CABECERA;SALIDAS{"
            "ERROR{CN_ERROR=0;TE_ERROR=Servicio finalizado Correctamente;"
            "REGISTROS RECUPERADOS=3};"
            "EMP_1{X_EMPLEADO=E1;F_TOMAPOS=2020-09-01;" +
                kLeccionRos1 + ";" + kLeccionRos2 +
                "};"
                "EMP_2{X_EMPLEADO=E2;F_TOMAPOS=2019-09-01};"
                "EMP_3{X_EMPLEADO=E3;F_TOMAPOS=2021-09-01;"
                "TRAMO_1{X_ACTIVIDAD=281;N_DIASEMANA=3;X_TRAMO=INT1;X_DEPCENTRO=D-102;"
                "X_MATERIAOMC=L001;X_UNIDAD=G1B}}}}");
  EXPECT_EQ(r.resultado, Resultado());
  EXPECT_EQ(r.profesores, 3u);
  EXPECT_EQ(r.lecciones, 3u);
  EXPECT_EQ(r.sin_dia, 2u);
  EXPECT_EQ(r.sin_profesor, 1u);
  for (const auto* b : {&r.sin_asignacion, &r.sin_tramo, &r.sin_aula, &r.sin_grupo}) {
    EXPECT_EQ(b->total, 0u);
  }
  // The ledger adds up: every SOLUC row is a lesson or passed over with its reason.
  EXPECT_EQ(r.filas, 6u);
  EXPECT_EQ(r.filas_con_sesion, 3u);
  // What is to be looked at comes before what is normal in these data.
  EXPECT_THAT(r.Texto(), HasSubstr("A revisar:\n"
                                   "  Filas de SOLUC leídas = con sesión + omitidas: 6 = 3 con "
                                   "sesión + 2 sin colocar + 1 de un profesor que no está en "
                                   "PROFT\n"));
  EXPECT_THAT(r.Texto(), HasSubstr("    PROF \"XYZ\": 1 fila\n"
                                   "Normal en estos datos:\n"
                                   "  SOLUC: 2 filas sin colocar (DIA 0), que no dan sesión.\n"));
  EXPECT_THAT(r.Texto(), Not(HasSubstr("Sesiones sin")));
  EXPECT_EQ(r.PrimerProblema(), "Filas de SOLUC de un profesor que no está en PROFT: 1 (PROF " +
                                    Quoted(r.profesores_desconocidos.at(0).first) + ")");
  EXPECT_EQ(ReadBytes(documento_), kDocumento) << "the exchange document is never written";
  EsperarTablasLibres();
}

// Progress names the reading of the document and of SOLUC, the teachers and the saving; within a
// step the units done never pass its total.
TEST_F(ImportarTest, ProgressNamesItsStepsWithTheirTotals) {
  Preparar(EscuelaPequena());
  std::vector<std::string> pasos;
  bool dentro = true;
  const AlAvanzar al_avanzar = [&](const Avance& a) {
    dentro = dentro && a.hechos <= a.total;
    if (a.hechos == 0) pasos.push_back(std::string(a.paso) + " " + std::to_string(a.total));
  };
  Importar(documento_, carpeta_, puentia::Env::Default(), al_avanzar);
  EXPECT_EQ(pasos, (std::vector<std::string>{"Leyendo el documento… 0", "Solución 6",
                                             "Profesores 3", "Resultado 0"}));
  EXPECT_TRUE(dentro);
}

TEST_F(ImportarTest, EmptyProftGivesTheStatusBlockAlone) {
  auto tablas = EscuelaPequena();
  tablas["PROFT"].filas.clear();
  Preparar(tablas);
  const Resumen r = Ejecutar();
  EXPECT_EQ(PintarResultado(), "SERVICIO{CABECERA;SALIDAS{" + kEstado0 + "}}");
  EXPECT_EQ(r.profesores, 0u);
  EXPECT_EQ(r.sin_profesor, 6u);
  // Every unknown teacher code is named with its rows.
  ASSERT_FALSE(r.profesores_desconocidos.empty());
  std::size_t filas = 0;
  for (const auto& [codigo, n] : r.profesores_desconocidos) {
    filas += n;
    EXPECT_THAT(r.Texto(), HasSubstr("  PROF " + Quoted(codigo) + ": " + std::to_string(n)));
  }
  EXPECT_EQ(filas, 6u);
}

// Each look-up misses on its own (a key that differs only in case or by a leading blank is a
// miss); the lesson keeps its other values, and the next lesson is untouched. A later row with
// the key is found when the first row's key differs.
TEST_F(ImportarTest, LookUpThatFindsNothingLeavesOnlyItsValuesEmpty) {
  struct Caso {
    const char* nombre;
    const char* tabla;
    std::vector<std::vector<std::string>> filas;
    const char* leccion;
    BusquedaFallida Resumen::*busqueda;  // nullptr when every look-up finds its row
    const char* clave;                   // as the summary names it
  };
  const std::vector<std::string> fisi = {"FISI", "1ES1", "F001", "286"};
  const std::vector<std::string> tramo512 = {"512",
                                             "MA\xD1"
                                             "ANA12",
                                             "5"};
  const Caso casos[] = {
      {"materia y grupo",
       "ASIGT",
       {{"Mate", "1ESO", "M001", "156"}, fisi},
       "TRAMO_1{X_ACTIVIDAD;N_DIASEMANA=1;X_TRAMO=INT2;X_DEPCENTRO=D-101;X_MATERIAOMC;"
       "X_UNIDAD=G1A}",
       &Resumen::sin_asignacion,
       "materia \"MATE\", grupo \"1ESO\""},
      {"día y hora",
       "DIASHORAST",
       {{" 12", "INT2", "1"}, tramo512},
       "TRAMO_1{X_ACTIVIDAD=156;N_DIASEMANA;X_TRAMO;X_DEPCENTRO=D-101;X_MATERIAOMC=M001;"
       "X_UNIDAD=G1A}",
       &Resumen::sin_tramo,
       "día \"1\", hora 2"},
      {"aula",
       "AULAT",
       {{"au1", "D-101"}, {"LAB", "D-LAB"}},
       "TRAMO_1{X_ACTIVIDAD=156;N_DIASEMANA=1;X_TRAMO=INT2;X_DEPCENTRO;X_MATERIAOMC=M001;"
       "X_UNIDAD=G1A}",
       &Resumen::sin_aula,
       "aula \"AU1\""},
      {"grupo",
       "GRUPOST",
       {{"1eso", "G1A"}, {"1ES1", "G1B"}},
       "TRAMO_1{X_ACTIVIDAD=156;N_DIASEMANA=1;X_TRAMO=INT2;X_DEPCENTRO=D-101;"
       "X_MATERIAOMC=M001;X_UNIDAD}",
       &Resumen::sin_grupo,
       "grupo \"1ESO\""},
      {"segunda fila con la clave",
       "DIASHORAST",
       {{" 12", "INT2", "1"}, tramo512, {"12", "OTRO", "9"}, {"12", "TERCERO", "8"}},
       "TRAMO_1{X_ACTIVIDAD=156;N_DIASEMANA=9;X_TRAMO=OTRO;X_DEPCENTRO=D-101;"
       "X_MATERIAOMC=M001;X_UNIDAD=G1A}",
       nullptr,
       ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto tablas = EscuelaPequena();
    tablas["PROFT"].filas.resize(1);
    tablas[c.tabla].filas = c.filas;
    Preparar(tablas);
    const Resumen r = Ejecutar();
    EXPECT_THAT(PintarResultado(), HasSubstr("F_TOMAPOS=2020-09-01;" + std::string(c.leccion) +
                                             ";" + kLeccionRos2 + "}}}"));
    for (const auto* b : {&r.sin_asignacion, &r.sin_tramo, &r.sin_aula, &r.sin_grupo}) {
      if (b != (c.busqueda ? &(r.*c.busqueda) : nullptr)) {
        EXPECT_EQ(b->total, 0u);
      }
    }
    if (c.busqueda) {
      const BusquedaFallida& b = r.*c.busqueda;
      EXPECT_EQ(b.total, 1u);
      ASSERT_EQ(b.claves.size(), 1u);
      EXPECT_EQ(b.claves[0].texto, c.clave);
      EXPECT_THAT(r.Texto(), HasSubstr("    " + std::string(c.clave) + ": 1 sesión (fila 1)\n"));
    }
  }
}

// The teacher's rows are those whose PROF equals ABREV exactly: a quote is just a character, so
// is "*", and case counts.
TEST_F(ImportarTest, TeacherRowsMatchAbrevExactly) {
  struct Caso {
    const char* abrev;
    const char* prof;
    std::size_t lecciones;
  };
  const Caso casos[] = {
      {"O'R", "O'R", 1}, {"O'R", "OR", 0}, {"A*", "A*", 1}, {"A*", "AB", 0}, {"ros", "ROS", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.abrev) + " / " + c.prof);
    auto tablas = EscuelaPequena();
    tablas["PROFT"].filas = {{c.abrev, "", "", "0", "E9", ""}};
    tablas["SOLUC"].filas = {{c.prof, "1", "2", "MATE", "1ESO", "AU1"}};
    Preparar(tablas);
    const Resumen r = Ejecutar();
    EXPECT_EQ(r.lecciones, c.lecciones);
    EXPECT_EQ(r.sin_profesor, 1 - c.lecciones);
    const std::string entrada = "EMP_1{X_EMPLEADO=E9;F_TOMAPOS";
    EXPECT_THAT(PintarResultado(),
                HasSubstr(c.lecciones ? entrada + ";" + kLeccionRos1 + "}" : entrada + "}"));
  }
}

// DIA and HORA kept as text: DIA's text is the first part of the slot key, HORA is read as an
// integer. A row of a teacher PROFT does not know is never converted.
TEST_F(ImportarTest, TextDayAndSlotFormTheSlotKey) {
  struct Caso {
    const char* dia;
    const char* hora;
    const char* leccion;  // "" when the row is not placed
  };
  const Caso casos[] = {
      {"5", "12", "N_DIASEMANA=5;X_TRAMO=MAÑANA12"},
      {"5", "012", "N_DIASEMANA=5;X_TRAMO=MAÑANA12"},
      {"05", "12", "N_DIASEMANA;X_TRAMO"},
      {"0", "y", ""},
      {"0", "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.dia) + "/" + c.hora);
    auto tablas = EscuelaPequena();
    tablas["SOLUC"] = {
        kCamposSolucDeTexto,
        {{"XYZ", "x", "y", "FISI", "1ES1", "LAB"}, {"ROS", c.dia, c.hora, "FISI", "1ES1", "LAB"}}};
    Preparar(tablas);
    const Resumen r = Ejecutar();
    const std::string resultado = PintarResultado();
    if (*c.leccion) {
      EXPECT_THAT(resultado, HasSubstr("TRAMO_1{X_ACTIVIDAD=286;" + std::string(c.leccion) +
                                       ";X_DEPCENTRO=D-LAB;X_MATERIAOMC=F001;X_UNIDAD=G1B}"));
    } else {
      EXPECT_THAT(resultado, HasSubstr("EMP_1{X_EMPLEADO=E1;F_TOMAPOS=2020-09-01}"));
      EXPECT_EQ(r.sin_dia, 1u);
    }
    EXPECT_EQ(r.sin_profesor, 1u);
  }
}

// A blank DIA or HORA is no number: the row gives no lesson and the summary names it, in a SOLUC
// that keeps them as text or as numbers. HORA only counts on a placed row, and the rows of a
// teacher PROFT does not know are not looked at.
TEST_F(ImportarTest, BlankDayOrSlotGivesNoLessonAndIsReported) {
  const std::vector<std::vector<std::string>> filas = {
      {"ROS", "1", "2", "MATE", "1ESO", "AU1"},  // 1: a lesson
      {"ROS", "", "2", "MATE", "1ESO", "AU1"},   // 2: DIA blank
      {"ANA", "", "", "LENG", "1ES1", "AU2"},    // 3: DIA blank (HORA too)
      {"ROS", "5", "", "FISI", "1ES1", "LAB"},   // 4: placed, HORA blank
      {"ROS", "0", "", "MATE", "1ESO", "AU1"},   // 5: not placed
      {"XYZ", "", "", "MATE", "1ESO", "AU1"},    // 6: no teacher's
      {"ANA", "3", "1", "LENG", "1ES1", "AU2"},  // 7: a lesson
  };
  for (const auto* campos : {&kCamposSolucDeTexto, &kCamposSolucNumericos}) {
    SCOPED_TRACE(campos == &kCamposSolucDeTexto ? "texto" : "números");
    auto tablas = EscuelaPequena();
    tablas["SOLUC"] = {*campos, filas};
    Preparar(tablas);
    const Resumen r = Ejecutar();
    EXPECT_EQ(r.dia_en_blanco, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(r.hora_en_blanco, (std::vector<std::size_t>{4}));
    EXPECT_EQ(r.lecciones, 2u);
    EXPECT_EQ(r.sin_dia, 1u);
    EXPECT_EQ(r.sin_profesor, 1u);
    EXPECT_THAT(PintarResultado(),
                HasSubstr("EMP_1{X_EMPLEADO=E1;F_TOMAPOS=2020-09-01;" + kLeccionRos1 + "};EMP_2"));
    EXPECT_THAT(PintarResultado(), Not(HasSubstr("N_DIASEMANA;X_TRAMO;")));
    const std::string texto = r.Texto();
    EXPECT_THAT(texto, HasSubstr("Filas de SOLUC con DIA en blanco, omitidas: 2 (filas 2 y 3)\n"));
    EXPECT_THAT(texto,
                HasSubstr("Filas de SOLUC colocadas con HORA en blanco, omitidas: 1 (fila 4)\n"));
  }
}

// A SOLUC the timetabler wrote in the DOS page 850: its accented codes read as ours, and every
// lesson finds its teacher and its values; compared byte for byte with ours, none would match.
// The page is named by the header's language driver or, when GDAL wrote the table, by the
// ".cpg" file beside it.
TEST_F(ImportarTest, SolucInADosCodePageFindsItsAccentedCodes) {
  struct Caso {
    const char* nombre;
    char controlador;
    const char* cpg;  // soluc.cpg, or nullptr for none
  };
  const Caso casos[] = {
      {"language driver 850", '\x02', nullptr},
      {"no driver, CP850 in soluc.cpg", '\x00', "CP850"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    auto tablas = EscuelaPequena();
    tablas["PROFT"].filas = {{"M\xC1R", "", "", "0", "E1", "2020-09-01"}};  // MÁR
    tablas["ASIGT"].filas = {{"CIE\xD1", "1\xBAS", "C001", "100"}};         // CIEÑ, 1ºS
    tablas["GRUPOST"].filas = {{"1\xBAS", "G1A"}};
    tablas["AULAT"].filas = {{"A\xDAL", "D-1"}};  // AÚL
    // The same codes in page 850: Á 0xB5, Ñ 0xA5, º 0xA7, Ú 0xE9.
    tablas["SOLUC"].filas = {{"M\xB5R", "1", "2", "CIE\xA5", "1\xA7S", "A\xE9L"}};
    Preparar(tablas);
    std::string soluc = ReadBytes(carpeta_ / "SOLUC.DBF");
    soluc[kControladorDeIdioma] = caso.controlador;
    WriteBytes(carpeta_ / "SOLUC.DBF", soluc);
    fs::remove(carpeta_ / "soluc.cpg");
    if (caso.cpg != nullptr) WriteBytes(carpeta_ / "soluc.cpg", caso.cpg);

    const Resumen r = Ejecutar();
    EXPECT_EQ(r.sin_profesor, 0u);
    EXPECT_EQ(r.lecciones, 1u);
    EXPECT_EQ(PintarResultado(),
              "SERVICIO{CABECERA;SALIDAS{"
              "ERROR{CN_ERROR=0;TE_ERROR=Servicio finalizado Correctamente;"
              "REGISTROS RECUPERADOS=1};"
              "EMP_1{X_EMPLEADO=E1;F_TOMAPOS=2020-09-01;"
              "TRAMO_1{X_ACTIVIDAD=100;N_DIASEMANA=1;X_TRAMO=INT2;X_DEPCENTRO=D-1;"
              "X_MATERIAOMC=C001;X_UNIDAD=G1A}}}}");
    EXPECT_TRUE(r.no_representables.codigos.empty());
    EXPECT_THAT(r.Texto(),
                HasSubstr("Todas las sesiones han encontrado sus valores en las tablas.\n"));
  }
}

// A code of SOLUC with a character windows-1252 lacks reads with the closest letter (or "?") and
// the summary says so, each code once, with the rows that hold one.
TEST_F(ImportarTest, CodesWindowsAnsiCannotHoldAreReported) {
  auto tablas = EscuelaPequena();
  tablas["PROFT"].filas.resize(1);
  // In page 850: 0xD5 is "ı" (closest: "i"), 0xCE is "╬" (nothing close).
  tablas["SOLUC"].filas = {{"R\xD5S", "1", "2", "MATE", "1ESO", "AU1"},
                           {"ROS", "1", "2", "MATE", "1ESO", "\xCEU"},
                           {"ROS", "5", "12", "FISI", "1ES1", "LAB"},
                           {"R\xD5S", "1", "2", "MATE", "1ESO", "AU1"}};
  Preparar(tablas);
  std::string soluc = ReadBytes(carpeta_ / "SOLUC.DBF");
  soluc[kControladorDeIdioma] = '\x02';
  WriteBytes(carpeta_ / "SOLUC.DBF", soluc);

  const Resumen r = Ejecutar();
  EXPECT_EQ(r.lecciones, 2u);
  EXPECT_EQ(r.sin_profesor, 2u);  // "RiS" is no teacher's code
  EXPECT_EQ(r.sin_aula.total, 1u);
  EXPECT_EQ(r.no_representables.filas, 3u);
  EXPECT_THAT(r.Texto(),
              HasSubstr("Códigos de SOLUC con caracteres que windows-1252 no tiene, leídos con la "
                        "letra más parecida o \"?\": 2, en 3 filas\n"
                        "    PROF \"RıS\", leído \"RiS\"\n"
                        "    AULA \"╬U\", leído \"?U\"\n"));
}

// A look-up table written by another tool may lack a field: the run fails, naming the table and
// the field, only when a lesson needs the value, and saves nothing then.
TEST_F(ImportarTest, LookUpFieldIsNeededOnlyByALessonThatUsesIt) {
  struct Caso {
    const char* nombre;
    const char* tabla;
    Tabla sustituta;
    std::vector<std::vector<std::string>> soluc;  // empty: EscuelaPequena's
    const char* campo;                            // nullptr when the run succeeds
  };
  const std::vector<std::vector<std::string>> sin_colocar = {
      {"ROS", "0", "0", "MATE", "1ESO", "AU1"}};
  const std::vector<std::vector<std::string>> sin_su_fila = {
      {"ROS", "1", "2", "XXXX", "XXXX", "XXX"}};
  const Caso casos[] = {
      {"ASIGT sin TAREA ni CLAVE, sin sesiones",
       "ASIGT",
       {{ASIGT::CASIG, ASIGT::CGRUP}, {{"MATE", "1ESO"}}},
       sin_colocar,
       nullptr},
      {"ASIGT sin TAREA ni CLAVE, sesión que no encuentra su fila",
       "ASIGT",
       {{ASIGT::CASIG, ASIGT::CGRUP}, {{"MATE", "1ESO"}}},
       sin_su_fila,
       nullptr},
      {"ASIGT sin TAREA, sesión que la necesita",
       "ASIGT",
       {{ASIGT::CASIG, ASIGT::CGRUP, ASIGT::CLAVE}, {{"MATE", "1ESO", "M001"}}},
       {},
       "TAREA"},
      {"ASIGT sin CLAVE, sesión que la necesita",
       "ASIGT",
       {{ASIGT::CASIG, ASIGT::CGRUP, ASIGT::TAREA}, {{"MATE", "1ESO", "156"}}},
       {},
       "CLAVE"},
      {"ASIGT sin CASIG", "ASIGT", {{ASIGT::CGRUP}, {{"1ESO"}}}, sin_su_fila, "CASIG"},
      {"ASIGT sin CASIG, sin sesiones",
       "ASIGT",
       {{ASIGT::CGRUP}, {{"1ESO"}}},
       sin_colocar,
       nullptr},
      {"DIASHORAST sin CODDIHO",
       "DIASHORAST",
       {{DIASHORAST::DIHO, DIASHORAST::DIA}, {{"12", "1"}}},
       {},
       "CODDIHO"},
      {"AULAT sin DEPCENTRO", "AULAT", {{AULAT::ABREV}, {{"AU1"}}}, {}, "DEPCENTRO"},
      {"AULAT sin DEPCENTRO, sesión que no encuentra su fila",
       "AULAT",
       {{AULAT::ABREV}, {{"AU1"}}},
       sin_su_fila,
       nullptr},
      {"GRUPOST sin CLAVE", "GRUPOST", {{GRUPOST::ABREV}, {{"1ESO"}}}, {}, "CLAVE"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto tablas = EscuelaPequena();
    tablas["PROFT"].filas.resize(1);
    tablas[c.tabla] = c.sustituta;
    if (!c.soluc.empty()) tablas["SOLUC"].filas = c.soluc;
    Preparar(tablas);
    fs::remove(Resultado());
    if (!c.campo) {
      EXPECT_NO_THROW(Ejecutar());
      EXPECT_TRUE(fs::exists(Resultado()));
      continue;
    }
    try {
      Ejecutar();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::NoExiste);
      EXPECT_THAT(e.what(), HasSubstr("\"" + std::string(c.tabla) + "\""));
      EXPECT_THAT(e.what(), HasSubstr("no tiene el campo \"" + std::string(c.campo) + "\""));
    }
    EXPECT_FALSE(fs::exists(Resultado()));
    EsperarTablasLibres();
  }
}

// The run fails on the row a pass over the teachers in PROFT order meets first: ROS comes
// before ANA there, although ANA's row comes first in SOLUC.
TEST_F(ImportarTest, DayOrSlotThatIsNoIntegerFailsAndSavesNothing) {
  struct Caso {
    const char* nombre;
    std::vector<std::vector<std::string>> filas;
    const char* campo;
    const char* texto;
  };
  const Caso casos[] = {
      {"DIA",
       {{"ROS", "1", "2", "MATE", "1ESO", "AU1"}, {"ANA", "x", "1", "LENG", "1ES1", "AU2"}},
       "DIA",
       "x"},
      {"HORA", {{"ROS", "1", "y", "MATE", "1ESO", "AU1"}}, "HORA", "y"},
      {"orden de PROFT",
       {{"ANA", "x", "1", "LENG", "1ES1", "AU2"}, {"ROS", "1", "z", "MATE", "1ESO", "AU1"}},
       "HORA",
       "z"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto tablas = EscuelaPequena();
    tablas["SOLUC"] = {kCamposSolucDeTexto, c.filas};
    Preparar(tablas);
    WriteBytes(Resultado(), "anterior");
    try {
      Ejecutar();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::DatoIlegible);
      EXPECT_THAT(e.what(), HasSubstr("SOLUC"));
      EXPECT_THAT(e.what(), HasSubstr(c.campo));
      EXPECT_THAT(e.what(), HasSubstr(c.texto));
    }
    EXPECT_EQ(ReadBytes(Resultado()), "anterior");
    EXPECT_EQ(std::distance(fs::directory_iterator(documento_.parent_path()), {}), 2)
        << "no other file beside the document";
    EsperarTablasLibres();
  }
}

TEST_F(ImportarTest, MissingTableFailsBeforeAnythingIsSaved) {
  for (const tables::TableDef& tabla : tables::kTablasDeTrabajo) {
    const std::string nombre(tabla.name);
    SCOPED_TRACE(nombre);
    Preparar(EscuelaPequena());
    fs::remove(carpeta_ / (nombre + ".DBF"));
    try {
      Ejecutar();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::NoExiste);
      EXPECT_THAT(e.what(), HasSubstr(nombre));
    }
    EXPECT_FALSE(fs::exists(Resultado()));
    EsperarTablasLibres();
  }
}

TEST_F(ImportarTest, TableHeldByAnotherFailsAndSavesNothing) {
  Preparar(EscuelaPequena());
  {
    Table retenida =
        Table::Open(carpeta_ / "ASIGT.DBF", tables::Access::Exclusive, puentia::Env::Default());
    EXPECT_THROW(Ejecutar(), Error);
  }
  EXPECT_FALSE(fs::exists(Resultado()));
  EsperarTablasLibres();
}

TEST_F(ImportarTest, SecondRunReplacesTheFirstResult) {
  auto tablas = EscuelaPequena();
  Preparar(tablas);
  Ejecutar();
  tablas["PROFT"].filas.resize(1);
  tablas["SOLUC"].filas.clear();
  Preparar(tablas);
  Ejecutar();
  EXPECT_THAT(PintarResultado(),
              HasSubstr("REGISTROS RECUPERADOS=1};EMP_1{X_EMPLEADO=E1;F_TOMAPOS=2020-09-01}}}"));
  EXPECT_EQ(ReadBytes(documento_), kDocumento);
}

// Only the root's first SALIDAS child goes, and the content goes into the first SALIDAS child
// found after the new one is appended; every other node keeps its place.
TEST_F(ImportarTest, OutputBlockIsReplacedWhereverItStands) {
  struct Caso {
    const char* nombre;
    const char* documento;
    std::string esperado;
  };
  const Caso casos[] = {
      {"no es el último", "<SERVICIO><A/><SALIDAS><x/></SALIDAS><B/></SERVICIO>",
       "SERVICIO{A;B;SALIDAS{" + kEstado0 + "}}"},
      {"dos bloques", "<SERVICIO><SALIDAS><x/></SALIDAS><B/><SALIDAS><y/></SALIDAS></SERVICIO>",
       "SERVICIO{B;SALIDAS{y;" + kEstado0 + "};SALIDAS}"},
      {"sin bloque", "<SERVICIO><A/></SERVICIO>", "SERVICIO{A;SALIDAS{" + kEstado0 + "}}"},
      {"otra raíz", "<OTRO><SALIDAS/></OTRO>", "OTRO{SALIDAS{" + kEstado0 + "}}"},
  };
  auto tablas = EscuelaPequena();
  tablas["PROFT"].filas.clear();
  Preparar(tablas);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    WriteBytes(documento_, c.documento);
    Ejecutar();
    EXPECT_EQ(PintarResultado(), c.esperado);
    EXPECT_EQ(ReadBytes(documento_), c.documento);
  }
}

// The result goes back under the document's name: it must be the document the tables came from.
TEST_F(ImportarTest, ADocumentOfAnotherSchoolOrAResultIsRefused) {
  const auto profesores = [](std::initializer_list<const char*> codigos) {
    std::string lista;
    for (const char* c : codigos) {
      lista += "<listasal><salida>" + std::string(c) + "</salida><salida>x</salida></listasal>";
    }
    return "<SERVICIO><SALIDAS><listasal seq=\"PROFESORES\">" + lista +
           "</listasal></SALIDAS></SERVICIO>";
  };
  Preparar(EscuelaPequena());  // PROFT: E1, E2, E3
  Ejecutar();
  const std::string resultado = ReadBytes(Resultado());
  struct Caso {
    const char* nombre;
    std::string documento;
    const char* error;  // nullptr when it goes through
  };
  const Caso casos[] = {
      {"otra escuela", profesores({"F1", "F2", "F3"}), "ninguno está en su lista PROFESORES"},
      {"pocos en común", profesores({"E1", "F2", "F3", "F4"}), "solo 1 está en su lista"},
      {"el resultado", resultado, "es un documento de resultado"},
      {"una exportación más nueva", profesores({"E1", "E2", "F4"}), nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const fs::path otro = documento_.parent_path() / "otro.xml";
    const fs::path su_resultado = documento_.parent_path() / "ResultadoQuimbarotro.xml";
    fs::remove(su_resultado);
    WriteBytes(otro, c.documento);
    const std::string mensaje = ErrorOf([&] { Importar(otro, carpeta_, puentia::Env::Default()); });
    if (c.error == nullptr) {
      EXPECT_EQ(mensaje, "(sin error)");
      EXPECT_TRUE(fs::exists(su_resultado));
    } else {
      EXPECT_THAT(mensaje, HasSubstr(c.error));
      EXPECT_THAT(mensaje, HasSubstr("otro.xml"));
      EXPECT_FALSE(fs::exists(su_resultado));
    }
  }
}

TEST_F(ImportarTest, DocumentThatDoesNotLoadFailsAndSavesNothing) {
  Preparar(EscuelaPequena());
  for (const char* documento : {"", "<SERVICIO><SALIDAS></SERVICIO>", "no es XML"}) {
    SCOPED_TRACE(documento);
    WriteBytes(documento_, documento);
    EXPECT_THROW(Ejecutar(), Error);
    EXPECT_FALSE(fs::exists(Resultado()));
    EsperarTablasLibres();
  }
}

TEST_F(ImportarTest, DeletedSolucRowsAreNotVisited) {
  Preparar(EscuelaPequena());
  {
    // Marks the first record deleted: flag byte at the header length (bytes 8 and 9).
    std::fstream f(carpeta_ / "SOLUC.DBF", std::ios::in | std::ios::out | std::ios::binary);
    unsigned char cabecera[12];
    f.read(reinterpret_cast<char*>(cabecera), sizeof cabecera);
    f.seekp(cabecera[8] | (cabecera[9] << 8));
    f.put('*');
  }
  const Resumen r = Ejecutar();
  EXPECT_THAT(PintarResultado(),
              HasSubstr("EMP_1{X_EMPLEADO=E1;F_TOMAPOS=2020-09-01;TRAMO_1{X_ACTIVIDAD=286;"));
  EXPECT_EQ(r.lecciones, 2u);
}

TEST_F(ImportarTest, SummaryNamesEveryLessonALookUpMissedByItsKeyAndRow) {
  auto tablas = EscuelaPequena();
  tablas["GRUPOST"].filas.clear();
  tablas["ASIGT"].filas = {{"MATE",
                            "1\xBA"
                            "A",
                            "M001", "156"}};
  tablas["SOLUC"].filas.clear();
  tablas["DIASHORAST"].filas.clear();
  for (int hora = 1; hora <= 7; ++hora) {
    tablas["DIASHORAST"].filas.push_back({"1" + std::to_string(hora), "I", "1"});
    tablas["SOLUC"].filas.push_back({"ROS", "1", std::to_string(hora), "MATE",
                                     "1\xBA"
                                     "A",
                                     "AU1"});
  }
  Preparar(tablas);
  const Resumen r = Ejecutar();
  EXPECT_EQ(r.sin_grupo.total, 7u);
  EXPECT_EQ(r.sin_asignacion.total + r.sin_tramo.total + r.sin_aula.total, 0u);
  const std::string texto = r.Texto();
  EXPECT_THAT(texto, HasSubstr("Sesiones escritas: 7\n"));
  EXPECT_THAT(texto, HasSubstr("Sesiones sin grupo en GRUPOST (X_UNIDAD vacío): 7\n"
                               "    grupo \"1ºA\": 7 sesiones (filas 1, 2, 3, 4, 5, 6 y 7)\n"));
  EXPECT_THAT(texto, Not(HasSubstr("más")));
  EXPECT_THAT(texto, Not(HasSubstr("ASIGT")));
  EXPECT_THAT(texto, HasSubstr(Resultado().string()));
  // The run log's one line: the look-up that missed, with its first lesson.
  EXPECT_EQ(r.PrimerProblema(), "Sesiones sin grupo en GRUPOST: 7 (grupo \"1ºA\", fila 1)");
}

// On timetables of every shape the SOLUC ledger adds up: each row gives a lesson or is passed
// over with its reason, and a code two teachers share gives its lessons to both, said as such.
TEST_F(ImportarTest, SolucLedgerAddsUpOnRandomTimetables) {
  std::mt19937 azar(7);
  const auto de = [&azar](const std::vector<std::string>& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(azar)];
  };
  for (int vuelta = 0; vuelta < 20; ++vuelta) {
    SCOPED_TRACE(vuelta);
    auto tablas = EscuelaPequena();
    const bool repetido = vuelta % 4 == 3;  // a second teacher of code ANA
    if (repetido) tablas["PROFT"].filas.push_back({"ANA", "Ana bis", "", "0", "E4", "2022-09-01"});
    tablas["SOLUC"] = {kCamposSolucDeTexto, {}};
    std::size_t lecciones = 0;
    const std::size_t filas = std::uniform_int_distribution<std::size_t>(0, 30)(azar);
    for (std::size_t f = 0; f < filas; ++f) {
      const std::string prof = de({"ROS", "ANA", "LUI", "XYZ", ""});
      const std::string dia = de({"0", "1", "3", "5", ""});
      const std::string hora = de({"2", "1", "12", ""});
      tablas["SOLUC"].filas.push_back({prof, dia, hora, de({"MATE", "LENG", "NADA"}),
                                       de({"1ESO", "1ES1"}), de({"AU1", "LAB", "X"})});
      const bool conocido = prof != "XYZ" && !prof.empty();
      if (conocido && !dia.empty() && dia != "0" && !hora.empty()) {
        lecciones += (repetido && prof == "ANA") ? 2 : 1;
      }
    }
    Preparar(tablas);
    const Resumen r = Ejecutar();
    EXPECT_EQ(r.filas, filas);
    EXPECT_EQ(r.filas, r.filas_con_sesion + r.sin_dia + r.sin_profesor + r.dia_en_blanco.size() +
                           r.hora_en_blanco.size());
    EXPECT_EQ(r.lecciones, lecciones);
    const std::string resultado = PintarResultado();
    std::size_t escritas = 0;
    for (auto p = resultado.find("TRAMO_"); p != std::string::npos;
         p = resultado.find("TRAMO_", p + 1)) {
      ++escritas;
    }
    EXPECT_EQ(escritas, lecciones);
    if (repetido) {
      EXPECT_EQ(r.profesores_repetidos,
                (std::vector<std::pair<std::string, std::size_t>>{{"ANA", 2}}));
      EXPECT_THAT(r.Texto(), HasSubstr("    ABREV \"ANA\": 2 profesores\n"));
    }
    if (r.HayProblemas()) {
      EXPECT_THAT(r.Texto(), HasSubstr(": " + std::to_string(r.filas) + " = " +
                                       std::to_string(r.filas_con_sesion) + " con sesión"));
    }
  }
}

TEST(RutaResultadoTest, PrefixesTheFileNameInTheSameFolder) {
  struct Caso {
    fs::path archivo;
    fs::path resultado;
  };
  const Caso casos[] = {
      {"/a/b/datos.xml", "/a/b/ResultadoQuimbardatos.xml"},
      {"datos.xml", "ResultadoQuimbardatos.xml"},
      {"/a/b/Mi horario.XML", "/a/b/ResultadoQuimbarMi horario.XML"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.archivo.string());
    EXPECT_EQ(RutaResultado(c.archivo), c.resultado);
  }
}

// The example school's tables give the result document kept beside them in tests/datos/instituto,
// byte for byte: what Linux writes, and what the Windows build is held to.
TEST(Ejemplo, WritesTheKeptResultDocument) {
  const fs::path ejemplo = PUENTIA_TABLAS_EJEMPLO;
  const std::string resultado = "ResultadoQuimbarintercambio.xml";
  TempFolder carpeta;
  for (const auto& entrada : fs::directory_iterator(ejemplo)) {
    if (entrada.path().filename() != resultado) {
      fs::copy_file(entrada.path(), carpeta / entrada.path().filename().string());
    }
  }
  // The timetable was stored on these tables, after they were written, whatever order the
  // copies came in.
  puentia::testing::WrittenNow(carpeta / "SOLUC.DBF");
  Importar(carpeta / "intercambio.xml", carpeta.path(), puentia::Env::Default());
  EXPECT_TRUE(ReadBytes(carpeta / resultado) == ReadBytes(ejemplo / resultado))
      << "el documento de resultado no es el de tests/datos/instituto/: vuelva a generarlo con "
         "fuzz/semillas.sh si el cambio es a propósito";
}

// Two PROFT rows with one employee code give the administration system two teacher entries of
// that code, and it would credit one teacher's lessons to the other: the result is written as
// always, and the summary names the code with the rows and ABREV codes that share it. Rows
// without a code share nothing.
TEST_F(ImportarTest, AnEmployeeCodeOfSeveralTeachersIsNamedWithTheirRows) {
  auto tablas = EscuelaPequena();
  tablas["PROFT"].filas = {
      {"ROS", "Rosa", "", "0", "E1", "2020-09-01"},  {"LUI", "Luis", "", "0", "", "2019-09-01"},
      {"ANA", "Ana", "", "0", "E1", "2021-09-01"},   {"PEP", "Pep", "", "0", "", "2021-09-01"},
      {"EVA", "Eva", "", "0", "E2", "2021-09-01"},   {"BEA", "Bea", "", "0", "E2", "2021-09-01"},
      {"CAR", "Carmen", "", "0", "E1", "2021-09-01"}};
  tablas["SOLUC"].filas = {{"ROS", "1", "2", "MATE", "1ESO", "AU1"}};
  Preparar(tablas);
  const Resumen r = Ejecutar();
  const std::string resultado = PintarResultado();
  for (const char* entrada :
       {"EMP_1{X_EMPLEADO=E1;", "EMP_3{X_EMPLEADO=E1;", "EMP_5{X_EMPLEADO=E2;",
        "EMP_6{X_EMPLEADO=E2;", "EMP_7{X_EMPLEADO=E1;"}) {
    EXPECT_THAT(resultado, HasSubstr(entrada));
  }
  EXPECT_EQ(r.profesores, 7u);
  EXPECT_TRUE(r.HayProblemas());
  EXPECT_THAT(r.Texto(),
              HasSubstr("A revisar:\n"
                        "  Filas de SOLUC leídas = con sesión + omitidas: 1 = 1 con sesión\n"
                        "  Códigos de empleado que tienen varias filas de PROFT: el resultado da "
                        "el código a cada una, y Dalmora pondría las sesiones de un profesor a "
                        "nombre de otro:\n"
                        "    X_EMPLEADO \"E1\": filas 1 (ABREV \"ROS\"), 3 (ABREV \"ANA\") y 7 "
                        "(ABREV \"CAR\")\n"
                        "    X_EMPLEADO \"E2\": filas 5 (ABREV \"EVA\") y 6 (ABREV \"BEA\")\n"));
  EXPECT_THAT(r.Texto(), Not(HasSubstr("X_EMPLEADO \"\"")));
  EXPECT_EQ(r.PrimerProblema(),
            "Códigos de empleado que tienen varias filas de PROFT: 2 (X_EMPLEADO \"E1\", filas "
            "1, 3 y 7)");
  EXPECT_THAT(r.Json(), HasSubstr(R"({"lista": "SOLUC", "motivo": "empleado_repetido", )"
                                  R"("normal": false, "tabla": "PROFT", "campo": "X_EMPLEADO", )"
                                  R"("valor": "E2", "filas": [5, 6], "abrev": ["EVA", "BEA"]})"));
}

}  // namespace
}  // namespace puentia::outbound
