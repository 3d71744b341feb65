// The two commands of the main window, clicked as a user would, with the file dialog and the
// message boxes answered by a fake: what is shown, where the pointer is when it shows, and what
// the working folder and the document folder hold afterwards; a long run, during which the window
// keeps painting its progress; the keys that press a button; closing the window during a run;
// the focus after a real closing message; a dropped file; the menu. What a command decides is
// tested on its controller (app/controlador_test.cpp); here, that the Qt window carries it out.
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "app/dialogos.h"
#include "app/main_form.h"
#include "base/testing.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace {

namespace fs = std::filesystem;

// Answers the file dialog from a queue (cancels once it is empty) and keeps every message, noting
// whether the pointer was the default one at that moment.
class DialogosFalsos : public Dialogos {
 public:
  struct Mensaje {
    bool error = false;
    QString texto;
    QString detalles;
    bool puntero_normal = false;
  };

  // The default pointer, neither over the whole program nor over the window.
  static bool PunteroNormal(const QWidget* ventana) {
    return QApplication::overrideCursor() == nullptr && ventana->cursor().shape() != Qt::WaitCursor;
  }

  std::optional<QString> PedirArchivo(QWidget* ventana, const QString& propuesto,
                                      const QString&) override {
    ++preguntas_de_archivo;
    propuestos.push_back(propuesto);
    puntero_normal_al_pedir = puntero_normal_al_pedir && PunteroNormal(ventana);
    if (respuestas.empty()) return std::nullopt;
    const QString respuesta = respuestas.front();
    respuestas.pop_front();
    // Enter on the file the dialog proposes.
    return std::make_optional(respuesta == kIntro ? propuesto : respuesta);
  }
  bool Informar(QWidget* ventana, const QString& texto, const QString& detalles, bool aviso,
                bool desplegada, const QString& abrir) override {
    if (reales) return reales->Informar(ventana, texto, detalles, aviso, desplegada, abrir);
    mensajes.push_back({false, texto, detalles, PunteroNormal(ventana)});
    return false;
  }
  void MostrarError(QWidget* ventana, const QString& texto) override {
    mensajes.push_back({true, texto, QString(), PunteroNormal(ventana)});
  }
  bool Preguntar(QWidget* ventana, const QString& texto) override {
    preguntas.push_back(texto);
    if (reales) return reales->Preguntar(ventana, texto);
    return esperar;
  }
  std::optional<QString> PedirCarpeta(QWidget*, const QString&, const QStringList&) override {
    return carpeta;
  }
  std::optional<int> Elegir(QWidget*, const QString&, const QStringList&) override { return 0; }

  // The answer that takes the file the dialog proposes, as Enter does.
  inline static const QString kIntro = QStringLiteral("<Intro>");
  std::deque<QString> respuestas;  // one per dialog; none left cancels
  std::vector<QString> propuestos;
  std::optional<QString> carpeta;
  std::unique_ptr<DialogosQt> reales;  // when set, the real closing message and questions
  std::vector<Mensaje> mensajes;
  std::vector<QString> preguntas;
  bool esperar = true;  // the answer to every question
  int preguntas_de_archivo = 0;
  bool puntero_normal_al_pedir = true;
};

// A small school: one teacher, room, course, group, subject and interval. The subject's minutes
// are left to the caller.
std::string Centro(const std::string& minutos) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<SERVICIO>
  <SALIDAS>
    <listasal seq="PROFESORES">
      <listasal><salida>40000001</salida><salida>01/09/2015</salida><salida>Pérez Núñez, Ana</salida><salida>PEAN</salida></listasal>
    </listasal>
    <listasal seq="AULAS">
      <listasal><salida>1001</salida><salida>Aula 101</salida><salida>A101</salida></listasal>
    </listasal>
    <listasal seq="CURSOS">
      <listasal><salida>60001</salida><salida>1º ESO</salida><salida>1º de ESO</salida><salida>ESO</salida><salida>1</salida></listasal>
    </listasal>
    <listasal seq="GRUPOS">
      <listasal><salida>70011</salida><salida>1ESO A</salida><salida>60001</salida></listasal>
    </listasal>
    <listasal seq="MATERIAS">
      <listasal><salida>Matemáticas</salida><salida>80102</salida><salida>MATEMATICAS</salida><salida>60001</salida><salida>)" +
         minutos + R"(</salida></listasal>
    </listasal>
    <listasal seq="INTERVALOS">
      <listasal><salida dato="ORDEN">1</salida><salida dato="CODIGO_DALMORA">1000101</salida><salida dato="NOMBRE">1ª hora</salida><salida dato="INICIO">8:30</salida><salida dato="FIN">9:25</salida></listasal>
    </listasal>
  </SALIDAS>
</SERVICIO>
)";
}

// SOLUC as the timetabler leaves it: Ana's mathematics with 1ESO A in room A101 on day 1, slot 1,
// and one lesson it could not place (day 0); then `ajenas` rows of a teacher PROFT does not know,
// which the run reads and counts only.
void EscribirSoluc(const fs::path& carpeta, std::size_t ajenas = 0) {
  namespace SOLUC = puentia::tables::SOLUC;
  auto soluc = puentia::tables::Table::Create(
      puentia::tables::TableFile(puentia::Env::Default(), carpeta, SOLUC::kTabla.name),
      SOLUC::kTabla.fields, puentia::tables::Access::Shared, puentia::Env::Default());
  const struct { long long dia, hora; } lecciones[] = {{0, 0}, {1, 1}};
  for (const auto& leccion : lecciones) {
    soluc.Append();
    soluc.SetString(SOLUC::PROF, "PEAN");
    soluc.SetInteger(SOLUC::DIA, leccion.dia);
    soluc.SetInteger(SOLUC::HORA, leccion.hora);
    soluc.SetString(SOLUC::ASIG, "MATE");
    soluc.SetString(SOLUC::CODGRUPO, "1ESO");
    soluc.SetString(SOLUC::AULA, "A101");
    soluc.Post();
  }
  for (std::size_t i = 0; i < ajenas; ++i) {
    soluc.Append();
    soluc.SetString(SOLUC::PROF, "AJEN");
    soluc.SetInteger(SOLUC::DIA, 1);
    soluc.SetInteger(SOLUC::HORA, 1);
    soluc.Post();
  }
  soluc.Close();
}

// Rows enough that the outbound run lasts long enough to be watched.
constexpr std::size_t kFilasDeUnaOrdenLarga = 1'000'000;

// Counts the paint events of one widget.
class ContadorDePintadas : public QObject {
 public:
  explicit ContadorDePintadas(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* evento) override {
    if (evento->type() == QEvent::Paint) ++pintadas;
    return false;
  }
  int pintadas = 0;
};

std::vector<std::string> Valores(const puentia::xmldoc::Document& documento,
                                 const std::string& seleccion) {
  puentia::xmldoc::ListReader lista(documento, seleccion);
  if (lista.RowCount() != 1) return {"filas: " + std::to_string(lista.RowCount())};
  lista.SelectRow(0);
  std::vector<std::string> valores;
  for (std::size_t i = 0; i < lista.ValueCount(); ++i) valores.push_back(lista.Value(i));
  return valores;
}

QString Ruta(const fs::path& archivo) {
  return QString::fromStdString(archivo.string());
}

}  // namespace

class MainFormCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    raiz_ = carpeta_.emplace().path();
    KTEMP_ = raiz_ / "KTEMP";
    dalmora_ = raiz_ / "dalmora";
    fs::create_directories(KTEMP_);
    fs::create_directories(dalmora_);
    centro_ = dalmora_ / "centro.xml";
    puentia::testing::WriteBytes(centro_, Centro("240"));
    auto dialogos = std::make_unique<DialogosFalsos>();
    dialogos_ = dialogos.get();
    MForm_ = std::make_unique<TMForm>(puentia::Env::Default(), KTEMP_, std::move(dialogos));
  }

  void cleanup() {
    MForm_.reset();
    carpeta_.reset();
  }

  void comandoCancelado_data() {
    QTest::addColumn<QString>("boton");
    QTest::newRow("BExportar") << "BExportar";
    QTest::newRow("BImportar") << "BImportar";
  }

  // The dialog cancelled, before any run and after one: nothing happens, nothing is said.
  void comandoCancelado() {
    QFETCH(QString, boton);
    EscribirSoluc(KTEMP_);
    const auto antes = puentia::testing::Snapshot(raiz_);
    Pulsar(boton);
    QCOMPARE(dialogos_->preguntas_de_archivo, 1);
    QVERIFY(dialogos_->mensajes.empty());
    QVERIFY(dialogos_->puntero_normal_al_pedir);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(MForm_->Archivo().empty());
    QVERIFY(puentia::testing::Snapshot(raiz_) == antes);

    dialogos_->respuestas.push_back(Ruta(centro_));
    Pulsar("BExportar");
    const auto tras_la_orden = puentia::testing::Snapshot(raiz_);
    Pulsar(boton);
    QCOMPARE(dialogos_->propuestos.back(), Ruta(centro_));
    QCOMPARE(dialogos_->mensajes.size(), 1u);
    QVERIFY(puentia::testing::Snapshot(raiz_) == tras_la_orden);
  }

  // A chosen name with no file behind it is refused the same way, and not remembered: the next
  // dialog still proposes the last document found.
  void archivoInexistente() {
    MForm_->Proponer(centro_);
    dialogos_->respuestas.push_back(Ruta(dalmora_ / "falta.xml"));
    Pulsar("BExportar");
    QCOMPARE(dialogos_->mensajes.size(), 1u);
    QCOMPARE(dialogos_->mensajes[0].texto, QStringLiteral("No existe archivo"));
    QCOMPARE(MForm_->Archivo(), centro_);
    QVERIFY(fs::is_empty(KTEMP_));
    Pulsar("BExportar");
    QCOMPARE(dialogos_->propuestos.back(), Ruta(centro_));
  }

  // The seven tables written; the closing message over the default pointer, with the run's summary
  // as its details.
  void documentoValido() {
    dialogos_->respuestas.push_back(Ruta(centro_));
    Pulsar("BExportar");
    QCOMPARE(dialogos_->mensajes.size(), 1u);
    const auto& mensaje = dialogos_->mensajes[0];
    QVERIFY2(!mensaje.error, qPrintable(mensaje.texto));
    QCOMPARE(mensaje.texto, QStringLiteral("Proceso finalizado"));
    QVERIFY(mensaje.puntero_normal);
    QVERIFY(QApplication::overrideCursor() == nullptr);

    for (const auto& tabla : puentia::tables::kTablasExportadas) {
      const fs::path archivo =
          puentia::tables::TableFile(puentia::Env::Default(), KTEMP_, tabla.name);
      QVERIFY2(fs::exists(archivo), tabla.name.data());
      QCOMPARE(puentia::tables::Table::Open(archivo, puentia::tables::Access::Shared,
                                            puentia::Env::Default())
                   .RecordCount(),
               tabla.name == puentia::tables::DIASHORAST::kTabla.name ? 7u : 1u);
    }

    // The details are the summary the same run gives on its own: into an empty folder, no
    // earlier tables were kept.
    const fs::path otra = raiz_ / "otra";
    fs::create_directories(otra);
    const auto resumen = puentia::inbound::Exportar(centro_, otra, puentia::Env::Default());
    QVERIFY(!resumen.Texto().empty());
    QCOMPARE(mensaje.detalles, QString::fromStdString(resumen.Texto()));
  }

  void documentoQueFalla_data() {
    QTest::addColumn<QString>("boton");
    QTest::addColumn<QString>("contenido");  // of the chosen document; empty: centro.xml
    QTest::addColumn<bool>("con_soluc");
    QTest::addColumn<QString>("se_lee");  // a piece of the error's text
    QTest::newRow("XML mal formado") << "BExportar"
                                     << "<SERVICIO><SALIDAS></SERVICIO>" << true << "roto.xml";
    QTest::newRow("minutos abc") << "BExportar" << QString::fromStdString(Centro("abc")) << true
                                 << "\"abc\"";
    QTest::newRow("sin SOLUC") << "BImportar"
                               << "" << false << "SOLUC";
    QTest::newRow("salida de un XML mal formado")
        << "BImportar"
        << "<SERVICIO><SALIDAS></SERVICIO>" << true << "roto.xml";
  }

  // The error's text in an error box over the default pointer, no closing message, and neither
  // the working folder nor the document folder changed.
  void documentoQueFalla() {
    QFETCH(QString, boton);
    QFETCH(QString, contenido);
    QFETCH(bool, con_soluc);
    QFETCH(QString, se_lee);
    // Tables of an earlier run, which the failed command must leave as they are.
    dialogos_->respuestas.push_back(Ruta(centro_));
    Pulsar("BExportar");
    QCOMPARE(dialogos_->mensajes.size(), 1u);
    QCOMPARE(dialogos_->mensajes[0].texto, QStringLiteral("Proceso finalizado"));
    if (con_soluc) EscribirSoluc(KTEMP_);
    fs::path elegido = centro_;
    if (!contenido.isEmpty()) {
      elegido = dalmora_ / "roto.xml";
      puentia::testing::WriteBytes(elegido, contenido.toStdString());
    }
    // Nothing changes but the working folder's log, which notes the failed run.
    const auto sin_registro = [this] {
      auto todo = puentia::testing::Snapshot(raiz_);
      std::erase_if(todo, [](const auto& e) { return e.first.ends_with("puentia.log"); });
      return todo;
    };
    const auto antes = sin_registro();

    dialogos_->respuestas.push_back(Ruta(elegido));
    Pulsar(boton);
    QCOMPARE(dialogos_->mensajes.size(), 2u);
    const auto& mensaje = dialogos_->mensajes[1];
    QVERIFY2(mensaje.error, qPrintable(mensaje.texto));
    QVERIFY2(mensaje.texto.contains(se_lee), qPrintable(mensaje.texto));
    QVERIFY(mensaje.puntero_normal);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(sin_registro() == antes);
    const std::string registro = puentia::testing::ReadBytes(KTEMP_ / "puentia.log");
    QVERIFY2(registro.find(" | fallida |") != std::string::npos, registro.c_str());
  }

  // Enter in the dialog takes the file chosen before, in either command; the outbound command
  // writes the result document beside it from SOLUC and the tables the inbound command wrote.
  void mismoArchivoEnAmbosComandos() {
    dialogos_->respuestas.push_back(Ruta(centro_));
    Pulsar("BExportar");
    dialogos_->respuestas.push_back(DialogosFalsos::kIntro);
    Pulsar("BExportar");  // the same file again
    EscribirSoluc(KTEMP_);
    dialogos_->respuestas.push_back(DialogosFalsos::kIntro);
    Pulsar("BImportar");
    QCOMPARE(dialogos_->mensajes.size(), 3u);
    QCOMPARE(dialogos_->mensajes[0].texto, QStringLiteral("Proceso finalizado"));
    QCOMPARE(dialogos_->mensajes[1].texto, QStringLiteral("Proceso finalizado"));
    const auto& mensaje = dialogos_->mensajes[2];
    QVERIFY2(!mensaje.error, qPrintable(mensaje.texto));
    QCOMPARE(mensaje.texto, QStringLiteral("Proceso Terminado"));
    QVERIFY(mensaje.puntero_normal);
    QVERIFY(dialogos_->puntero_normal_al_pedir);
    QCOMPARE(MForm_->Archivo(), centro_);

    const fs::path resultado = dalmora_ / "ResultadoQuimbarcentro.xml";
    QVERIFY(fs::exists(resultado));
    const auto documento = puentia::xmldoc::Document::Load(resultado, puentia::Env::Default());
    QCOMPARE(Valores(documento, "/SERVICIO/SALIDAS/ERROR"),
             (std::vector<std::string>{"0", "Servicio finalizado Correctamente", "1"}));
    QCOMPARE(Valores(documento, R"(/SERVICIO/SALIDAS/listasal[@seq="EMP_1"])"),
             (std::vector<std::string>{"40000001", "01/09/2015"}));
    QCOMPARE(Valores(documento, R"(/SERVICIO/SALIDAS/listasal[@seq="EMP_1"]/listasal)"),
             (std::vector<std::string>{"156", "1", "1000101", "1001", "80102", "70011"}));

    // The details are the summary of the same run made on its own.
    const auto resumen = puentia::outbound::Importar(centro_, KTEMP_, puentia::Env::Default());
    QCOMPARE(mensaje.detalles, QString::fromStdString(resumen.Texto()));
  }

  // The file chosen before has gone since: "No existe archivo", nothing written.
  void archivoBorradoTrasElegir() {
    dialogos_->respuestas.push_back(Ruta(centro_));
    Pulsar("BExportar");
    EscribirSoluc(KTEMP_);
    fs::remove(centro_);
    const auto antes = puentia::testing::Snapshot(raiz_);
    dialogos_->respuestas.push_back(DialogosFalsos::kIntro);
    Pulsar("BImportar");
    QCOMPARE(dialogos_->mensajes.size(), 2u);
    QCOMPARE(dialogos_->mensajes[1].texto, QStringLiteral("No existe archivo"));
    QVERIFY(!dialogos_->mensajes[1].error);
    QVERIFY(puentia::testing::Snapshot(raiz_) == antes);
  }

  // The example school through the window: tables, a timetable made by the stand-in for the
  // timetabler, and the result document with one entry per teacher.
  void centroDeEjemplo() {
    const fs::path ejemplo = dalmora_ / "instituto.xml";
    fs::copy_file(PUENTIA_EJEMPLO, ejemplo);
    dialogos_->respuestas.push_back(Ruta(ejemplo));
    Pulsar("BExportar");
    QProcess horario;
    horario.start(QStringLiteral(PUENTIA_HORARIO), {Ruta(KTEMP_)});
    QVERIFY(horario.waitForFinished());
    QCOMPARE(horario.exitCode(), 0);
    dialogos_->respuestas.push_back(DialogosFalsos::kIntro);
    Pulsar("BImportar");
    QCOMPARE(dialogos_->mensajes.size(), 2u);
    QCOMPARE(dialogos_->mensajes[0].texto, QStringLiteral("Proceso finalizado"));
    QCOMPARE(dialogos_->mensajes[1].texto, QStringLiteral("Proceso Terminado"));
    const auto resultado = puentia::xmldoc::Document::Load(
        dalmora_ / "ResultadoQuimbarinstituto.xml", puentia::Env::Default());
    puentia::xmldoc::ListReader profesores(resultado, "/SERVICIO/SALIDAS/listasal");
    QCOMPARE(profesores.RowCount(),
             puentia::tables::Table::Open(
                 puentia::tables::TableFile(puentia::Env::Default(), KTEMP_,
                                            puentia::tables::PROFT::kTabla.name),
                 puentia::tables::Access::Shared, puentia::Env::Default())
                 .RecordCount());
    QVERIFY(profesores.RowCount() > 0);
  }

  // A long outbound run, started with Enter: the window shows the steps, each painted before the
  // run ends, with the hourglass over it and both command buttons disabled; all back to idle at
  // the end, the focus on the button that started it.
  void ordenLarga() {
    dialogos_->respuestas.push_back(Ruta(centro_));
    Pulsar("BExportar");
    EscribirSoluc(KTEMP_, kFilasDeUnaOrdenLarga);
    MForm_->show();
    QVERIFY(QTest::qWaitForWindowExposed(MForm_.get()));
    auto* barra = MForm_->findChild<QProgressBar*>(QStringLiteral("BarraAvance"));
    auto* paso = MForm_->findChild<QLabel*>(QStringLiteral("LabelPaso"));
    QVERIFY(barra != nullptr && paso != nullptr);
    QVERIFY(!barra->isVisible() && !paso->isVisible());
    const ContadorDePintadas pintadas(barra);

    struct Visto {
      QString paso;
      int pintadas = 0;
      bool botones_activos = true;
      bool reloj = false;
      bool visible = false;
    };
    std::vector<Visto> vistos;
    connect(MForm_.get(), &TMForm::avanzado, this, [&](const QString& nombre) {
      vistos.push_back({nombre, pintadas.pintadas, Activos(),
                        MForm_->cursor().shape() == Qt::WaitCursor,
                        barra->isVisible() && paso->isVisible() && paso->text() == nombre});
    });
    QSignalSpy fin(MForm_.get(), &TMForm::terminada);
    dialogos_->respuestas.push_back(DialogosFalsos::kIntro);
    // From the keyboard: the focused button and Enter.
    QApplication::setActiveWindow(MForm_.get());
    QVERIFY(QTest::qWaitForWindowActive(MForm_.get()));
    Boton("BImportar")->setFocus();
    QTest::keyClick(Boton("BImportar"), Qt::Key_Return);
    QVERIFY(MForm_->EnMarcha());
    QVERIFY(!Activos());
    QVERIFY(!Boton("BImportar")->hasFocus());
    QVERIFY(barra->isVisible());
    // The focus waits on the bar, never on "Salir": Enter or Space there does nothing.
    QCOMPARE(QApplication::focusWidget(), barra);
    QVERIFY(fin.wait(120'000));

    QVERIFY2(vistos.size() >= 2, qPrintable(QString::number(vistos.size())));
    QStringList pasos;
    for (const Visto& visto : vistos) {
      const QString nombre = visto.paso.section(QLatin1Char(':'), 0, 0);
      if (pasos.isEmpty() || pasos.back() != nombre) pasos << nombre;
      QVERIFY(!visto.botones_activos);
      QVERIFY(visto.reloj);
      QVERIFY(visto.visible);
      QVERIFY(visto.pintadas > 0);  // painted while the run went on
    }
    QCOMPARE(pasos, (QStringList{"Leyendo el documento…", "Solución", "Profesores", "Resultado"}));

    QCOMPARE(dialogos_->mensajes.size(), 2u);
    // The million rows of a teacher PROFT does not know are warned of.
    QVERIFY(dialogos_->mensajes[1].texto.startsWith(QStringLiteral("Proceso Terminado, con ")));
    QVERIFY(dialogos_->mensajes[1].puntero_normal);
    QVERIFY(!MForm_->EnMarcha());
    QVERIFY(Activos());
    QVERIFY(!barra->isVisible() && !paso->isVisible());
    // The focus is back where it was, not on Salir, where the next Enter would close the window.
    QCOMPARE(QApplication::focusWidget(), Boton("BImportar"));
    QVERIFY(fs::exists(dalmora_ / "ResultadoQuimbarcentro.xml"));
  }

  void cerrarDuranteLaOrden_data() {
    QTest::addColumn<bool>("esperar");
    QTest::newRow("esperar y cerrar") << true;
    QTest::newRow("seguir") << false;
  }

  // Closing the window while a run works asks whether to wait; the window never closes before
  // the run has ended and its outcome has been shown, and closes then only when told to wait.
  void cerrarDuranteLaOrden() {
    QFETCH(bool, esperar);
    dialogos_->respuestas.push_back(Ruta(centro_));
    Pulsar("BExportar");
    EscribirSoluc(KTEMP_, kFilasDeUnaOrdenLarga);
    MForm_->show();
    QVERIFY(QTest::qWaitForWindowExposed(MForm_.get()));
    dialogos_->esperar = esperar;
    QSignalSpy fin(MForm_.get(), &TMForm::terminada);
    dialogos_->respuestas.push_back(DialogosFalsos::kIntro);
    QTest::mouseClick(Boton("BImportar"), Qt::LeftButton);
    QVERIFY(!MForm_->close());
    QCOMPARE(dialogos_->preguntas.size(), 1u);
    QVERIFY(dialogos_->preguntas[0].contains(QStringLiteral("¿Desea esperar")));
    QVERIFY(MForm_->isVisible());
    QVERIFY(MForm_->EnMarcha());
    QVERIFY(fin.wait(120'000));
    QTRY_COMPARE(MForm_->isVisible(), !esperar);
    QCOMPARE(dialogos_->mensajes.size(), 2u);
    QCOMPARE(
        dialogos_->mensajes[1].texto,
        QStringLiteral("Proceso Terminado, con 1000000 avisos que revisar: vea los detalles."));
    QVERIFY(fs::exists(dalmora_ / "ResultadoQuimbarcentro.xml"));
  }

  void teclas_data() {
    QTest::addColumn<QString>("boton");
    QTest::addColumn<int>("tecla");
    for (const char* boton : {"BExportar", "BImportar", "BClose"}) {
      QTest::addRow("%s Intro", boton) << boton << int(Qt::Key_Return);
      QTest::addRow("%s Intro numérico", boton) << boton << int(Qt::Key_Enter);
      QTest::addRow("%s Espacio", boton) << boton << int(Qt::Key_Space);
    }
  }

  // Enter, Return and Space press the focused button: a command asks for its file (cancelled
  // here: nothing more), Salir closes.
  void teclas() {
    QFETCH(QString, boton);
    QFETCH(int, tecla);
    MForm_->show();
    QApplication::setActiveWindow(MForm_.get());
    QVERIFY(QTest::qWaitForWindowActive(MForm_.get()));
    Boton(boton)->setFocus();
    QCOMPARE(QApplication::focusWidget(), Boton(boton));
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(tecla));
    if (boton == "BClose") {
      QTRY_VERIFY(!MForm_->isVisible());
      QCOMPARE(dialogos_->preguntas_de_archivo, 0);
    } else {
      QTRY_COMPARE(dialogos_->preguntas_de_archivo, 1);
      QVERIFY(dialogos_->mensajes.empty());
    }
  }

  // A file dropped, then a key pressed out of habit on the real question: Enter, Space and Escape
  // all answer No, and nothing is exported.
  void soltarYPulsarPorCostumbre() {
    dialogos_->reales = std::make_unique<DialogosQt>();
    MForm_->show();
    QVERIFY(QTest::qWaitForWindowExposed(MForm_.get()));
    QMimeData datos;
    datos.setUrls({QUrl::fromLocalFile(Ruta(centro_))});
    for (const Qt::Key tecla : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
      const QPoint donde(100, 60);
      QDragEnterEvent entrar(donde, Qt::CopyAction, &datos, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(MForm_.get(), &entrar);
      bool visto = false;
      QTimer::singleShot(0, this, [&] { Contestar(visto, tecla); });
      QDropEvent soltar(donde, Qt::CopyAction, &datos, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(MForm_.get(), &soltar);
      QTRY_VERIFY(visto);
      QCoreApplication::processEvents();
      QVERIFY(!MForm_->EnMarcha());
      QVERIFY(dialogos_->mensajes.empty());
      QVERIFY(fs::is_empty(KTEMP_));
    }
    QCOMPARE(dialogos_->preguntas.size(), 3u);
  }

  // With the real closing message, which takes the window's activation away: Enter answers it,
  // and the next Enter falls on the button that started the run, which asks for a file again.
  void focoTrasElMensajeReal() {
    dialogos_->reales = std::make_unique<DialogosQt>();
    MForm_->show();
    QApplication::setActiveWindow(MForm_.get());
    QVERIFY(QTest::qWaitForWindowActive(MForm_.get()));
    Boton("BExportar")->setFocus();
    dialogos_->respuestas.push_back(Ruta(centro_));
    QSignalSpy fin(MForm_.get(), &TMForm::terminada);
    bool visto = false;
    // The message box is modal: answered from the event loop once it shows.
    QTimer::singleShot(0, this, [&] { Contestar(visto); });
    QTest::keyClick(Boton("BExportar"), Qt::Key_Return);
    QVERIFY(fin.wait(60'000));
    QVERIFY(visto);
    // Where the focus goes once the window is active again (the offscreen platform leaves
    // activating it to the test).
    QTRY_COMPARE(MForm_->focusWidget(), Boton("BExportar"));
    QApplication::setActiveWindow(MForm_.get());
    QTRY_COMPARE(QApplication::focusWidget(), Boton("BExportar"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(dialogos_->preguntas_de_archivo, 2);
  }

  // A file dropped on a panel runs that panel's command on it, without a dialog, once the person
  // has said yes to what it changes; the bottom panel runs nothing.
  void archivoSoltado() {
    MForm_->show();
    QVERIFY(QTest::qWaitForWindowExposed(MForm_.get()));
    QMimeData datos;
    datos.setUrls({QUrl::fromLocalFile(Ruta(centro_))});
    const struct {
      QPoint donde;
      bool si;
      int mensajes;
      std::size_t preguntas;
    } casos[] = {{{300, 230}, true, 0, 0}, {{100, 60}, false, 0, 1}, {{100, 60}, true, 1, 2}};
    for (const auto& caso : casos) {
      dialogos_->esperar = caso.si;
      // As a drag does: it enters the window, then drops.
      QDragEnterEvent entrar(caso.donde, Qt::CopyAction, &datos, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(MForm_.get(), &entrar);
      QVERIFY(entrar.isAccepted());
      QDropEvent soltar(caso.donde, Qt::CopyAction, &datos, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(MForm_.get(), &soltar);
      QCoreApplication::processEvents();
      QTRY_COMPARE(dialogos_->preguntas.size(), caso.preguntas);
      QTRY_COMPARE(static_cast<int>(dialogos_->mensajes.size()), caso.mensajes);
      QVERIFY(!MForm_->EnMarcha());
      QCOMPARE(fs::exists(puentia::tables::TableFile(puentia::Env::Default(), KTEMP_, "PROFT")),
               caso.mensajes > 0);
    }
    QVERIFY2(dialogos_->preguntas[0].startsWith(QStringLiteral(
                 "¿Desea exportar \"centro.xml\" a Vexlora?\nSe rehacen las siete tablas de")),
             qPrintable(dialogos_->preguntas[0]));
    QCOMPARE(dialogos_->preguntas_de_archivo, 0);
    QCOMPARE(dialogos_->mensajes[0].texto, QStringLiteral("Proceso finalizado"));
  }

  // The menu is the window's context menu, with the same entries as the Windows window's, each
  // reachable by its key; undo from it puts the tables of the run before back.
  void menu() {
    QStringList textos;
    for (QAction* accion : MForm_->actions()) {
      if (!accion->isSeparator()) textos << accion->text();
    }
    QCOMPARE(textos.size(), 7);
    // Each entry with its own letter, none twice.
    QSet<QChar> letras;
    for (const QString& texto : textos) {
      const qsizetype y = texto.indexOf(QLatin1Char('&'));
      QVERIFY2(y >= 0 && y + 1 < texto.size(), qPrintable(texto));
      letras.insert(texto.at(y + 1).toLower());
    }
    QCOMPARE(letras.size(), textos.size());
    MForm_->show();
    QApplication::setActiveWindow(MForm_.get());
    QVERIFY(QTest::qWaitForWindowActive(MForm_.get()));
    // Shift+F10 and the Menu key open it at the focused button; Escape closes it.
    auto* menu = MForm_->findChild<QMenu*>(QStringLiteral("Menu"));
    QVERIFY(menu != nullptr);
    for (const QKeyCombination tecla :
         {QKeyCombination(Qt::SHIFT, Qt::Key_F10), QKeyCombination(Qt::NoModifier, Qt::Key_Menu)}) {
      QTest::keyClick(QApplication::focusWidget(), tecla.key(), tecla.keyboardModifiers());
      QTRY_VERIFY(menu->isVisible());
      QVERIFY(Boton("BExportar")
                  ->rect()
                  .contains(Boton("BExportar")->mapFromGlobal(menu->geometry().topLeft())));
      QTest::keyClick(menu, Qt::Key_Escape);
      QTRY_VERIFY(!menu->isVisible());
    }
    dialogos_->respuestas.push_back(Ruta(centro_));
    Pulsar("BExportar");
    const auto primeras = puentia::testing::Snapshot(KTEMP_);
    puentia::testing::WriteBytes(centro_, Centro("120"));
    dialogos_->respuestas.push_back(DialogosFalsos::kIntro);
    Pulsar("BExportar");
    QVERIFY(
        dialogos_->mensajes[1].detalles.contains(QStringLiteral("Deshacer la última exportación")));
    MForm_->show();
    QApplication::setActiveWindow(MForm_.get());
    QVERIFY(QTest::qWaitForWindowActive(MForm_.get()));
    QTest::keyClick(MForm_.get(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(dialogos_->mensajes.size(), 3u);
    QCOMPARE(dialogos_->mensajes[2].texto, QStringLiteral("Exportación deshecha."));
    auto ahora = puentia::testing::Snapshot(KTEMP_);
    const auto sin_registro = [](auto todo) {
      std::erase_if(todo,
                    [](const auto& e) { return e.first.find("puentia") != std::string::npos; });
      return todo;
    };
    QVERIFY(sin_registro(ahora) == sin_registro(primeras));
  }

 private:
  QPushButton* Boton(const QString& nombre) const {
    return MForm_->findChild<QPushButton*>(nombre);
  }
  bool Activos() const {
    return Boton("BExportar")->isEnabled() && Boton("BImportar")->isEnabled();
  }

  // Answers a real box with `tecla` once it shows, pressed where its focus is.
  void Contestar(bool& visto, Qt::Key tecla = Qt::Key_Return) {
    auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (caja == nullptr) {
      QTimer::singleShot(50, this, [this, &visto, tecla] { Contestar(visto, tecla); });
      return;
    }
    visto = true;
    QWidget* foco = caja->focusWidget() ? caja->focusWidget() : caja;
    QTest::keyClick(foco, tecla);
  }

  // Clicks `boton` and waits for the command it starts to end.
  void Pulsar(const QString& boton) {
    auto* b = Boton(boton);
    QVERIFY(b != nullptr);
    QSignalSpy fin(MForm_.get(), &TMForm::terminada);
    QTest::mouseClick(b, Qt::LeftButton);
    if (MForm_->EnMarcha()) QVERIFY(fin.wait(120'000));
  }

  std::optional<puentia::testing::TempFolder> carpeta_;  // one for each test function
  fs::path raiz_, KTEMP_, dalmora_, centro_;
  std::unique_ptr<TMForm> MForm_;
  DialogosFalsos* dialogos_ = nullptr;
};

QTEST_MAIN(MainFormCommandsTest)
#include "main_form_commands_test.moc"
