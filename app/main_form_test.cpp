// The main window as drawn: every component where it belongs, with its caption, font and colours;
// the gradients; the tab order; the close button; and the real dialogs, answered by a timer.
//
//   main_form_test                              runs the tests
//   main_form_test --captura FILE               draws the window into FILE (PNG) and stops
//   main_form_test --captura-en-marcha FILE     the same while the inbound command works on the
//                                               example school, halfway through its steps
//   main_form_test --captura-detalles FILE      draws the closing message of that run, with its
//                                               details open, into FILE
//   main_form_test --captura-menu FILE          draws the window with its menu open
//   main_form_test --captura-comprobar-y-deshacer CHECK UNDO LOG LIST
//                                               a check, an export, an undo and the log from the
//                                               menu, each message into its FILE
//   main_form_test --captura-carpeta MISSING DIALOG
//                                               the window without a working folder, and the
//                                               dialog that chooses one
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include "app/dialogos.h"
#include "app/draw3d.h"
#include "app/main_form.h"
#include "base/testing.h"

namespace {

namespace fs = std::filesystem;

// The look needs no dialog; any call is a failure of the test.
class SinDialogos : public Dialogos {
 public:
  std::optional<QString> PedirArchivo(QWidget*, const QString&, const QString&) override {
    ++llamadas;
    return std::nullopt;
  }
  bool Informar(QWidget*, const QString&, const QString&, bool, bool, const QString&) override {
    ++llamadas;
    return false;
  }
  void MostrarError(QWidget*, const QString&) override { ++llamadas; }
  bool Preguntar(QWidget*, const QString&) override {
    ++llamadas;
    return true;
  }
  std::optional<QString> PedirCarpeta(QWidget*, const QString&, const QStringList&) override {
    ++llamadas;
    return std::nullopt;
  }
  std::optional<int> Elegir(QWidget*, const QString&, const QStringList&) override {
    ++llamadas;
    return std::nullopt;
  }
  int llamadas = 0;
};

bool Cerca(QColor visto, QColor esperado, int tolerancia) {
  return std::abs(visto.red() - esperado.red()) <= tolerancia &&
         std::abs(visto.green() - esperado.green()) <= tolerancia &&
         std::abs(visto.blue() - esperado.blue()) <= tolerancia;
}

QString Rgb(QColor c) {
  return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    auto dialogos = std::make_unique<SinDialogos>();
    sin_dialogos_ = dialogos.get();
    MForm_ = std::make_unique<TMForm>(puentia::Env::Default(), fs::temp_directory_path(),
                                      std::move(dialogos));
  }
  void cleanup() {
    QCOMPARE(sin_dialogos_->llamadas, 0);
    MForm_.reset();
  }

  void ventana() {
    QCOMPARE(MForm_->objectName(), QStringLiteral("MForm"));
    QCOMPARE(MForm_->metaObject()->className(), "TMForm");
    QCOMPARE(MForm_->windowTitle(),
             QStringLiteral("Exportar e importar datos entre Vexlora y Dalmora"));
    QCOMPARE(MForm_->size(), QSize(632, 266));
    QCOMPARE(MForm_->minimumSize(), QSize(632, 266));
    QCOMPARE(MForm_->maximumSize(), QSize(632, 266));
    const Qt::WindowFlags flags = MForm_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    const QRect pantalla = QGuiApplication::primaryScreen()->geometry();
    const QPoint desvio = MForm_->geometry().center() - pantalla.center();
    QVERIFY2(desvio.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off centre by %1, %2").arg(desvio.x()).arg(desvio.y())));
    QCOMPARE(MForm_->palette().color(QPalette::Window), MForm_->palette().color(QPalette::Button));
    // Puentia's own icon also where no package has put it in the desktop's theme: drawn, not
    // empty, at the sizes a title bar and a task bar ask.
    for (int lado : {16, 32, 48}) {
      const QImage icono = MForm_->windowIcon().pixmap(lado, lado).toImage();
      QCOMPARE(icono.size(), QSize(lado, lado));
      QVERIFY(icono.pixelColor(lado / 2, lado / 2).alpha() > 0);
    }
  }

  void componentes_data() {
    QTest::addColumn<QString>("padre");
    QTest::addColumn<QString>("clase");
    QTest::addColumn<QRect>("zona");
    QTest::addColumn<QString>("texto");
    const QString draw = QStringLiteral("TDraw3D");
    const QString label = QStringLiteral("QLabel");
    const QString boton = QStringLiteral("QPushButton");
    QTest::newRow("Draw3D2") << "MForm" << draw << QRect(1, 0, 315, 169) << "";
    QTest::newRow("Label3") << "Draw3D2" << label << QRect(24, 24, 265, 57)
                            << "Transformar datos desde Dalmora hacia Vexlora";
    QTest::newRow("BExportar") << "Draw3D2" << boton << QRect(96, 120, 89, 25) << "Aceptar";
    QTest::newRow("Draw3D3") << "MForm" << draw << QRect(316, 0, 317, 169) << "";
    QTest::newRow("Label4") << "Draw3D3" << label << QRect(8, 24, 305, 57)
                            << "Transformar datos desde Vexlora hacia Dalmora";
    QTest::newRow("BImportar") << "Draw3D3" << boton << QRect(96, 120, 89, 25) << "Aceptar";
    QTest::newRow("Draw3D1") << "MForm" << draw << QRect(0, 168, 633, 97) << "";
    QTest::newRow("Label1") << "Draw3D1" << label << QRect(8, 72, 162, 13) << "Puentia V-1.03";
    QTest::newRow("BClose") << "Draw3D1" << boton << QRect(256, 32, 89, 25) << "&Salir";
  }

  void componentes() {
    QFETCH(QString, padre);
    QFETCH(QString, clase);
    QFETCH(QRect, zona);
    QFETCH(QString, texto);
    const QString nombre = QString::fromLatin1(QTest::currentDataTag());
    const auto* componente = MForm_->findChild<QWidget*>(nombre);
    QVERIFY(componente != nullptr);
    QCOMPARE(componente->parentWidget()->objectName(), padre);
    QCOMPARE(QString::fromLatin1(componente->metaObject()->className()), clase);
    QCOMPARE(componente->geometry(), zona);
    if (const auto* etiqueta = qobject_cast<const QLabel*>(componente)) {
      QCOMPARE(etiqueta->text(), texto);
      QVERIFY(!etiqueta->autoFillBackground());
      QCOMPARE(etiqueta->alignment(), Qt::AlignLeft | Qt::AlignTop);
      QCOMPARE(etiqueta->wordWrap(), nombre != QStringLiteral("Label1"));
    } else if (const auto* boton = qobject_cast<const QPushButton*>(componente)) {
      QCOMPARE(boton->text(), texto);
      QVERIFY(!boton->icon().isNull());
    }
  }

  void fuentes_data() {
    QTest::addColumn<QString>("pedida");
    QTest::addColumn<QString>("resuelta");  // empty: whatever face the system gives
    QTest::addColumn<bool>("negrita");
    QTest::addColumn<int>("pixeles");
    QTest::addColumn<QColor>("color");
    const QColor texto = QApplication::palette().color(QPalette::WindowText);
    const QString arial = QStringLiteral("Arial");
    const QString ms = QStringLiteral("MS Sans Serif");
    const QString liberation = QStringLiteral("Liberation Sans");
    QTest::newRow("MForm") << ms << "" << false << 11 << texto;
    QTest::newRow("Label3") << arial << liberation << true << 16 << texto;
    QTest::newRow("Label4") << arial << liberation << true << 16 << texto;
    QTest::newRow("Label1") << ms << "" << true << 11 << QColor(255, 0, 0);
    QTest::newRow("BExportar") << ms << "" << false << 11 << texto;
    QTest::newRow("BImportar") << ms << "" << false << 11 << texto;
    QTest::newRow("BClose") << ms << "" << false << 11 << texto;
  }

  void fuentes() {
    QFETCH(QString, pedida);
    QFETCH(QString, resuelta);
    QFETCH(bool, negrita);
    QFETCH(int, pixeles);
    QFETCH(QColor, color);
    const QString nombre = QString::fromLatin1(QTest::currentDataTag());
    const QWidget* componente =
        nombre == QStringLiteral("MForm") ? MForm_.get() : MForm_->findChild<QWidget*>(nombre);
    QVERIFY(componente != nullptr);
    const QFont fuente = componente->font();
    QCOMPARE(fuente.family(), pedida);
    QCOMPARE(fuente.pixelSize(), pixeles);
    QCOMPARE(fuente.bold(), negrita);
    const QFontInfo vista(fuente);
    if (!resuelta.isEmpty()) QCOMPARE(vista.family(), resuelta);
    QCOMPARE(vista.pixelSize(), pixeles);
    QCOMPARE(vista.bold(), negrita);
    QCOMPARE(componente->palette().color(QPalette::WindowText), color);
  }

  // Each panel: its top, middle and bottom colour, read from the drawn window.
  void gradientes() {
    const QImage imagen = MForm_->grab().toImage();
    QCOMPARE(imagen.size(), QSize(632, 266));
    struct Muestra {
      const char* donde;
      QPoint punto;
      QColor color;
    };
    const QColor crema(255, 238, 221), blanco(255, 255, 255), ocre(249, 211, 125);
    const QColor gris(204, 216, 230), celeste(207, 242, 254), azul(194, 205, 254);
    const Muestra muestras[] = {
        {"Draw3D2 top", {6, 0}, crema},
        {"Draw3D2 middle", {6, 84}, blanco},
        {"Draw3D2 bottom", {6, 167}, ocre},
        {"Draw3D3 top", {320, 0}, crema},
        {"Draw3D3 middle", {320, 84}, blanco},
        {"Draw3D3 bottom", {320, 167}, ocre},
        {"Draw3D1 top", {4, 168}, gris},
        {"Draw3D1 middle", {4, 216}, celeste},
        {"Draw3D1 bottom", {4, 264}, azul},
        {"below the panels, button face", {4, 265}, MForm_->palette().color(QPalette::Button)},
        {"left edge, button face", {0, 80}, MForm_->palette().color(QPalette::Button)},
    };
    for (const Muestra& m : muestras) {
      const QColor visto = imagen.pixelColor(m.punto);
      QVERIFY2(Cerca(visto, m.color, 6),
               qPrintable(QStringLiteral("%1: %2, expected %3")
                              .arg(QLatin1String(m.donde), Rgb(visto), Rgb(m.color))));
    }
    // Red text of Label1 over the bottom panel.
    bool rojo = false;
    for (int y = 240; y < 253 && !rojo; ++y) {
      for (int x = 8; x < 170 && !rojo; ++x) {
        const QColor c = imagen.pixelColor(x, y);
        rojo = c.red() > 200 && c.green() < 80 && c.blue() < 80;
      }
    }
    QVERIFY(rojo);
  }

  void ordenDeTabulacion() {
    QStringList orden;
    const QWidget* w = MForm_.get();
    for (int vuelta = 0; vuelta < 100; ++vuelta) {
      w = w->nextInFocusChain();
      if (w == MForm_.get()) break;
      if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) orden << w->objectName();
    }
    QCOMPARE(orden, (QStringList{"BClose", "BExportar", "BImportar"}));

    // The window opens on the export button, never on "Salir" (Enter right after starting must
    // not close it), and the bottom panel lies over the upper ones.
    MForm_->show();
    QApplication::setActiveWindow(MForm_.get());
    QVERIFY(QTest::qWaitForWindowActive(MForm_.get()));
    QCOMPARE(QApplication::focusWidget(), MForm_->findChild<QWidget*>(QStringLiteral("BExportar")));
    QCOMPARE(MForm_->childAt(10, 168), MForm_->findChild<QWidget*>(QStringLiteral("Draw3D1")));
  }

  void salirCierraLaVentana() {
    MForm_->show();
    QVERIFY(QTest::qWaitForWindowExposed(MForm_.get()));
    QTest::mouseClick(MForm_->findChild<QPushButton*>(QStringLiteral("BClose")), Qt::LeftButton);
    QVERIFY(!MForm_->isVisible());
  }

  void salirConAltS() {
    MForm_->show();
    QApplication::setActiveWindow(MForm_.get());
    QVERIFY(QTest::qWaitForWindowActive(MForm_.get()));
    QTest::keyClick(MForm_->windowHandle(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!MForm_->isVisible());  // the button shows itself pressed for a moment first
  }

  void openDialogXML() {
    const puentia::testing::TempFolder dalmora;
    const fs::path& carpeta = dalmora.path();
    const auto dialogo = CrearOpenDialogXML(MForm_.get(), carpeta);
    QCOMPARE(dialogo->objectName(), QStringLiteral("OpenDialogXML"));
    QCOMPARE(dialogo->windowTitle(), QStringLiteral("Archivo XML"));
    QCOMPARE(dialogo->nameFilters(), QStringList{QStringLiteral("*.xml")});
    QCOMPARE(dialogo->defaultSuffix(), QStringLiteral("xml"));
    QCOMPARE(dialogo->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(fs::path(dialogo->directory().absolutePath().toStdString()), carpeta);

    const fs::path falta = carpeta / "no-existe";
    const auto sin_carpeta = CrearOpenDialogXML(MForm_.get(), falta);
    QVERIFY(fs::path(sin_carpeta->directory().absolutePath().toStdString()) != falta);
  }

  // The dialog opens in the working folder's "dalmora" folder, in whatever case it was created.
  // The file dialog is Qt's own, in Spanish whatever the desktop's language.
  void dialogoEnEspanol() {
    const auto dialogo = CrearOpenDialogXML(MForm_.get(), fs::path());
    QVERIFY(dialogo->testOption(QFileDialog::DontUseNativeDialog));
    QStringList textos;
    for (const auto* boton : dialogo->findChildren<QAbstractButton*>()) textos << boton->text();
    for (const auto* etiqueta : dialogo->findChildren<QLabel*>()) textos << etiqueta->text();
    for (const auto* widget : dialogo->findChildren<QWidget*>()) textos << widget->toolTip();
    for (const auto* lista : dialogo->findChildren<QComboBox*>()) {
      for (int i = 0; i < lista->count(); ++i) textos << lista->itemText(i);
    }
    const QString todos = textos.join(QStringLiteral(" | "));
    for (const char* texto : {"&Abrir", "Cancelar", "Archivos de tipo:", "&Nombre de archivo:"}) {
      QVERIFY2(textos.contains(QString::fromUtf8(texto)), qPrintable(todos));
    }
    // The program's words, not the catalogue's ("fichero", "directorio"); the filter shown once.
    for (const char* palabra : {"ichero", "irectorio", "(*.xml)"}) {
      QVERIFY2(!todos.contains(QString::fromUtf8(palabra)), qPrintable(todos));
    }
    // The kinds of entry in the list, asked under a context Qt's own catalogue lacks, and the
    // keys as the help writes them.
    QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
             QStringLiteral("Carpeta"));
    QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg("xml"),
             QStringLiteral("Archivo xml"));
    QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText),
             QStringLiteral("Ctrl+K"));
  }

  // A closing message whose summary runs long and wide, its details unfolded, stays within the
  // screen's work area, whatever the screen (run on a 1280 by 800 screen and a 144-dpi one too).
  void cajaCabeEnLaPantalla() {
    DialogosQt dialogos;
    QStringList lineas;
    for (int i = 1; i <= 400; ++i) {
      lineas << QStringLiteral("ASIGT, fila %1: la clave del curso no está en GRUPOST (\"600%1\") ")
                    .arg(i)
                    .repeated(i == 7 ? 12 : 1);
    }
    QRect vista, area;
    QTimer::singleShot(0, [&] {
      auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(caja != nullptr);
      for (auto* boton : caja->buttons()) {
        if (caja->buttonRole(boton) == QMessageBox::ActionRole) boton->click();
      }
      QApplication::processEvents();
      caja->adjustSize();
      vista = caja->frameGeometry();
      area = caja->screen()->availableGeometry();
      caja->accept();
    });
    dialogos.Informar(MForm_.get(),
                      QStringLiteral("Proceso Terminado\nHay 400 avisos: vea los detalles"),
                      lineas.join('\n'), true);
    QVERIFY(!area.isEmpty());
    QVERIFY2(vista.width() <= area.width() && vista.height() <= area.height(),
             qPrintable(QStringLiteral("%1x%2 en %3x%4")
                            .arg(vista.width())
                            .arg(vista.height())
                            .arg(area.width())
                            .arg(area.height())));
  }

  // A box with details: wide enough for its title; the details unfold below the message, about
  // twenty lines high, and the box does not widen; Enter presses "Aceptar" even with the focus on
  // "Mostrar los detalles…".
  void cajaConDetalles() {
    DialogosQt dialogos;
    QStringList lineas;
    for (int i = 1; i <= 40; ++i) {
      lineas << QStringLiteral("ASIGT, fila %1: la clave del curso no está en GRUPOST (\"600%1\")")
                    .arg(i);
    }
    struct Vista {
      int ancho_al_abrir = 0, ancho_con_detalles = 0, ancho_del_titulo = 0, ancho_de_pantalla = 0;
      int alto_detalles = 0, alto_de_linea = 0;
      bool debajo = false, cerrada_con_intro = false;
      QString aceptar;
    } vista;
    QTimer::singleShot(0, [&] {
      auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(caja != nullptr);
      vista.ancho_al_abrir = caja->width();
      vista.ancho_del_titulo = caja->fontMetrics().horizontalAdvance(caja->windowTitle());
      vista.ancho_de_pantalla = caja->screen()->availableGeometry().width();
      vista.aceptar = caja->defaultButton() ? caja->defaultButton()->text() : QString();
      QAbstractButton* mostrar = nullptr;
      for (auto* boton : caja->buttons()) {
        if (caja->buttonRole(boton) == QMessageBox::ActionRole) mostrar = boton;
      }
      QVERIFY(mostrar != nullptr);
      QTest::mouseClick(mostrar, Qt::LeftButton);
      auto* cuadro = caja->findChild<QTextEdit*>();
      QVERIFY(cuadro != nullptr && cuadro->isVisible());
      auto* mensaje = caja->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      QVERIFY(mensaje != nullptr);
      vista.ancho_con_detalles = caja->width();
      vista.debajo = cuadro->mapTo(caja, QPoint(0, 0)).y() >
                     mensaje->mapTo(caja, QPoint(0, mensaje->height())).y();
      vista.alto_detalles = cuadro->viewport()->height();
      vista.alto_de_linea = QFontMetrics(cuadro->font()).lineSpacing();
      mostrar->setFocus();
      QTest::keyClick(mostrar, Qt::Key_Return);
      vista.cerrada_con_intro = !caja->isVisible();
      if (caja->isVisible()) caja->accept();
    });
    dialogos.Informar(MForm_.get(), QStringLiteral("No existe archivo"), lineas.join('\n'));
    QCOMPARE(vista.aceptar, QStringLiteral("Aceptar"));
    // The frame's title bar holds the window's icon and three buttons beside the title.
    QVERIFY(vista.cerrada_con_intro);
    QVERIFY2(vista.ancho_al_abrir >= vista.ancho_del_titulo + 150,
             qPrintable(QString::number(vista.ancho_al_abrir)));
    QCOMPARE(vista.ancho_con_detalles, vista.ancho_al_abrir);
    QVERIFY(vista.ancho_con_detalles <= vista.ancho_de_pantalla);
    QVERIFY(vista.debajo);
    QVERIFY2(vista.alto_detalles >= 19 * vista.alto_de_linea,
             qPrintable(QString::number(vista.alto_detalles)));

    // Without details, too.
    vista = {};
    QTimer::singleShot(0, [&] {
      auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(caja != nullptr);
      vista.ancho_al_abrir = caja->width();
      caja->accept();
    });
    dialogos.Informar(MForm_.get(), QStringLiteral("No existe archivo"), QString());
    QVERIFY2(
        vista.ancho_al_abrir >=
            QFontMetrics(QApplication::font()).horizontalAdvance(QApplication::applicationName()) +
                150,
        qPrintable(QString::number(vista.ancho_al_abrir)));
  }

  void carpetaDelDialogo() {
    const puentia::testing::TempFolder prefijo;
    const QByteArray antes = qgetenv("WINEPREFIX");
    const bool habia = qEnvironmentVariableIsSet("WINEPREFIX");
    qputenv("WINEPREFIX", QByteArray::fromStdString(prefijo.path().string()));
    const fs::path por_defecto =
        puentia::ventana::CarpetaDelDialogoPorDefecto(puentia::Env::Default());
    fs::create_directories(prefijo / "Drive_C" / "ktemp" / "DalMora");
    const fs::path existente =
        puentia::ventana::CarpetaDelDialogoPorDefecto(puentia::Env::Default());
    if (habia) {
      qputenv("WINEPREFIX", antes);
    } else {
      qunsetenv("WINEPREFIX");
    }
    QCOMPARE(por_defecto, prefijo / "drive_c" / "KTEMP" / "dalmora");
    QCOMPARE(existente, prefijo / "Drive_C" / "ktemp" / "DalMora");
  }

  // The real dialogs, answered from a timer as a user would.
  void dialogosReales() {
    const puentia::testing::TempFolder temporal;
    const fs::path& carpeta = temporal.path();
    DialogosQt dialogos;
    const QString en_carpeta = QString::fromStdString(carpeta.string());

    QTimer::singleShot(0, [] {
      auto* dialogo = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialogo != nullptr);
      QCOMPARE(dialogo->objectName(), QStringLiteral("OpenDialogXML"));
      dialogo->selectFile(QStringLiteral("centro"));
      static_cast<QDialog*>(dialogo)->accept();  // as the Open button does
    });
    const auto elegido = dialogos.PedirArchivo(MForm_.get(), QString(), en_carpeta);
    QVERIFY(elegido.has_value());
    QCOMPARE(fs::path(elegido->toStdString()), carpeta / "centro.xml");

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    QVERIFY(!dialogos.PedirArchivo(MForm_.get(), QString(), en_carpeta).has_value());

    // The kept sets in a list, every one in view: keys choose, Escape chooses none.
    const QStringList conjuntos{QStringLiteral("1. 2026-12-13 09:00:02, \"centro.xml\": PROFT 20"),
                                QStringLiteral("2. 2026-12-13 09:00:01, \"centro.xml\": PROFT 19"),
                                QStringLiteral("3. 2026-12-13 09:00:00: no había tablas")};
    for (const auto& [teclas, esperado] :
         {std::pair{QList<Qt::Key>{Qt::Key_Down, Qt::Key_Return}, std::optional<int>(1)},
          std::pair{QList<Qt::Key>{Qt::Key_Return}, std::optional<int>(0)},
          std::pair{QList<Qt::Key>{Qt::Key_Down, Qt::Key_Escape}, std::optional<int>()}}) {
      QTimer::singleShot(0, [&, teclas = teclas] {
        auto* lista = QApplication::activeModalWidget()->findChild<QListView*>();
        QVERIFY(lista != nullptr);
        QCOMPARE(lista->model()->rowCount(), 3);
        QVERIFY(lista->width() >= lista->fontMetrics().horizontalAdvance(conjuntos[0]));
        QCOMPARE(QApplication::activeModalWidget()->focusWidget(), lista);  // once it is active
        for (Qt::Key tecla : teclas) QTest::keyClick(lista, tecla);
      });
      QCOMPARE(dialogos.Elegir(MForm_.get(), QStringLiteral("Elija:"), conjuntos), esperado);
    }

    QString texto, detalles;
    QMessageBox::Icon icono = QMessageBox::NoIcon;
    auto leer_caja = [&] {
      auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (caja == nullptr) return;
      texto = caja->text();
      detalles = caja->detailedText();
      icono = caja->icon();
      caja->accept();
    };
    QTimer::singleShot(0, leer_caja);
    dialogos.Informar(MForm_.get(), QStringLiteral("Proceso finalizado"),
                      QStringLiteral("PROFT: 3 registros"));
    QCOMPARE(texto, QStringLiteral("Proceso finalizado"));
    QCOMPARE(detalles, QStringLiteral("PROFT: 3 registros"));
    QCOMPARE(icono, QMessageBox::NoIcon);

    QTimer::singleShot(0, leer_caja);
    dialogos.MostrarError(MForm_.get(), QStringLiteral("La tabla PROFT está en uso"));
    QCOMPARE(texto, QStringLiteral("La tabla PROFT está en uso"));
    QCOMPARE(detalles, QString());
    QCOMPARE(icono, QMessageBox::Critical);
  }

 private:
  std::unique_ptr<TMForm> MForm_;
  SinDialogos* sin_dialogos_ = nullptr;
};

// Gives the example school's document to the file dialog, and draws the closing message with its
// details open into a file.
class DialogosDeCaptura : public Dialogos {
 public:
  DialogosDeCaptura(QString documento, QString captura)
      : documento_(std::move(documento)), captura_(std::move(captura)) {}

  std::optional<QString> PedirArchivo(QWidget*, const QString&, const QString&) override {
    return documento_;
  }
  // Draws the next closing message into `captura` (nothing: none).
  void Capturar(QString captura) {
    captura_ = std::move(captura);
    guardada = false;
  }

  bool Informar(QWidget* ventana, const QString& texto, const QString& detalles, bool aviso,
                bool desplegada, const QString& abrir) override {
    if (captura_.isEmpty()) return false;
    Mostrar(ventana, texto, detalles, aviso, desplegada, abrir);
    if (solo_el_primero) {
      solo_el_primero = false;
      captura_.clear();
    }
    return false;
  }

  // Shows the box with its details unfolded, and saves its picture.
  void Mostrar(QWidget* ventana, const QString& texto, const QString& detalles, bool aviso,
               bool desplegada = false, const QString& abrir = QString()) {
    QTimer::singleShot(0, [this, desplegada, abrir] {
      auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (caja == nullptr) return;
      for (auto* boton : caja->buttons()) {
        if (!desplegada && caja->buttonRole(boton) == QMessageBox::ActionRole &&
            boton->text() != abrir) {
          boton->click();
        }
      }
      QApplication::processEvents();
      guardada = caja->grab().save(captura_, "PNG");
      caja->accept();
    });
    reales_.Informar(ventana, texto, detalles, aviso, desplegada, abrir);
  }
  void MostrarError(QWidget*, const QString& texto) override { qWarning() << texto; }
  bool Preguntar(QWidget*, const QString&) override { return true; }
  std::optional<QString> PedirCarpeta(QWidget*, const QString&, const QStringList&) override {
    return std::nullopt;
  }
  // The first option; the real list, drawn into `lista` first, when it is given.
  std::optional<int> Elegir(QWidget* ventana, const QString& texto,
                            const QStringList& opciones) override {
    if (lista.isEmpty()) return 0;
    QTimer::singleShot(0, [this] {
      auto* dialogo = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialogo == nullptr) return;
      QApplication::processEvents();
      lista_guardada = dialogo->grab().save(lista, "PNG");
      dialogo->accept();
    });
    return reales_.Elegir(ventana, texto, opciones);
  }

  QString lista;
  bool lista_guardada = false;
  bool guardada = false;
  bool solo_el_primero = false;  // only the next message is drawn

 private:
  QString documento_, captura_;
  DialogosQt reales_;
};

// The inbound command on the example school in a folder of its own; `en_marcha`, when given, is
// drawn the window into as the command begins its fourth step, and `detalles` the closing
// message.
int Capturar(const QString& en_marcha, const QString& detalles) {
  const puentia::testing::TempFolder carpeta;
  const fs::path KTEMP = carpeta.path() / "KTEMP";
  fs::create_directories(KTEMP);
  auto dialogos = std::make_unique<DialogosDeCaptura>(QStringLiteral(PUENTIA_EJEMPLO), detalles);
  DialogosDeCaptura* capturas = dialogos.get();
  TMForm MForm(puentia::Env::Default(), KTEMP, std::move(dialogos));
  MForm.show();
  if (!QTest::qWaitForWindowExposed(&MForm)) return 1;
  bool guardada = en_marcha.isEmpty();
  QObject::connect(&MForm, &TMForm::avanzado, [&](const QString& paso) {
    if (!en_marcha.isEmpty() && paso.endsWith(QStringLiteral(": cursos y grupos"))) {
      guardada = MForm.grab().save(en_marcha, "PNG");
    }
  });
  QSignalSpy fin(&MForm, &TMForm::terminada);
  MForm.BExportarClick();
  if (!fin.wait(60'000)) return 1;
  return guardada && (detalles.isEmpty() || capturas->guardada) ? 0 : 1;
}

// The window with its menu open, drawn into `archivo`: the menu is a window of its own, laid over
// the window's picture where it opens.
int CapturarMenu(const QString& archivo) {
  TMForm MForm(puentia::Env::Default(), fs::temp_directory_path(), std::make_unique<SinDialogos>());
  MForm.show();
  if (!QTest::qWaitForWindowExposed(&MForm)) return 1;
  QMenu menu;
  menu.addActions(MForm.actions());
  const QPoint donde(340, 24);
  menu.popup(MForm.mapToGlobal(donde));
  if (!QTest::qWaitForWindowExposed(&menu)) return 1;
  QPixmap imagen = MForm.grab();
  QPainter pintor(&imagen);
  pintor.drawPixmap(donde, menu.grab());
  pintor.end();
  return imagen.save(archivo, "PNG") ? 0 : 1;
}

// The window opened on a working folder that does not exist, its note in the bottom panel, drawn
// into `sin_carpeta`; then the dialog of "Carpeta de trabajo…", drawn into `dialogo`.
int CapturarCarpeta(const QString& sin_carpeta, const QString& dialogo) {
  const puentia::testing::TempFolder carpeta;
  TMForm MForm(puentia::Env::Default(), carpeta.path() / "KTEMP", std::make_unique<SinDialogos>());
  MForm.show();
  if (!QTest::qWaitForWindowExposed(&MForm)) return 1;
  if (!MForm.grab().save(sin_carpeta, "PNG")) return 1;
  bool guardado = false;
  QTimer::singleShot(0, [&] {
    auto* ventana = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (ventana == nullptr) return;
    QTest::qWait(200);  // the folder's listing comes from a thread of the model
    guardado = ventana->grab().save(dialogo, "PNG");
    ventana->reject();
  });
  DialogosQt().PedirCarpeta(&MForm, QString::fromStdString(carpeta.path().string()),
                            {QString::fromStdString(carpeta.path().string())});
  return guardado ? 0 : 1;
}

// From the menu, in a working folder of its own: "Comprobar un documento…" on the example school
// (its closing message, details open, into `comprobar`), the export it offers, a second export,
// "Deshacer la última exportación…" (the list of kept sets into `lista`, its message into
// `deshacer`) and "Abrir el registro" (into `registro`).
int CapturarComprobarYDeshacer(const QString& comprobar, const QString& deshacer,
                               const QString& registro, const QString& lista) {
  const puentia::testing::TempFolder carpeta;
  const fs::path KTEMP = carpeta.path() / "KTEMP";
  fs::create_directories(KTEMP);
  // The school's document where a user keeps it, so that the pictures show no build's path.
  const fs::path documento = KTEMP / "dalmora" / "instituto.xml";
  fs::create_directories(documento.parent_path());
  fs::copy_file(PUENTIA_EJEMPLO, documento);
  auto dialogos =
      std::make_unique<DialogosDeCaptura>(QString::fromStdString(documento.string()), comprobar);
  DialogosDeCaptura* capturas = dialogos.get();
  TMForm MForm(puentia::Env::Default(), KTEMP, std::move(dialogos));
  MForm.show();
  if (!QTest::qWaitForWindowExposed(&MForm)) return 1;
  QSignalSpy fin(&MForm, &TMForm::terminada);
  // Until the `n`th outcome has been shown.
  const auto hasta = [&](qsizetype n) {
    return QTest::qWaitFor([&] { return fin.size() >= n; }, 60'000);
  };
  capturas->solo_el_primero = true;
  MForm.Hacer(puentia::disposicion::Accion::Comprobar);
  if (!hasta(2)) return 1;  // the check's message, then the export it offers
  capturas->Capturar(QString());
  MForm.BExportarClick();
  if (!hasta(3)) return 1;
  capturas->Capturar(deshacer);
  capturas->lista = lista;
  MForm.Hacer(puentia::disposicion::Accion::Deshacer);
  if (!hasta(4) || !capturas->guardada || !capturas->lista_guardada) return 1;
  capturas->Capturar(registro);
  MForm.Hacer(puentia::disposicion::Accion::Registro);
  return capturas->guardada ? 0 : 1;
}

int main(int argc, char** argv) {
  QApplication aplicacion(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Puentia"));
  TraducirAlEspanol(aplicacion);  // as the program does
  const QStringList argumentos = QApplication::arguments();
  for (const char* opcion : {"--captura-en-marcha", "--captura-detalles"}) {
    const qsizetype i = argumentos.indexOf(QString::fromLatin1(opcion));
    if (i < 0) continue;
    if (i + 1 >= argumentos.size()) return 2;
    const bool en_marcha = std::string_view(opcion) == "--captura-en-marcha";
    return Capturar(en_marcha ? argumentos[i + 1] : QString(),
                    en_marcha ? QString() : argumentos[i + 1]);
  }
  if (const qsizetype i = argumentos.indexOf(QStringLiteral("--captura-carpeta")); i >= 0) {
    return i + 2 < argumentos.size() ? CapturarCarpeta(argumentos[i + 1], argumentos[i + 2]) : 2;
  }
  if (const qsizetype i = argumentos.indexOf(QStringLiteral("--captura-menu")); i >= 0) {
    return i + 1 < argumentos.size() ? CapturarMenu(argumentos[i + 1]) : 2;
  }
  if (const qsizetype i = argumentos.indexOf(QStringLiteral("--captura-comprobar-y-deshacer"));
      i >= 0) {
    return i + 4 < argumentos.size()
               ? CapturarComprobarYDeshacer(argumentos[i + 1], argumentos[i + 2], argumentos[i + 3],
                                            argumentos[i + 4])
               : 2;
  }
  const qsizetype captura = argumentos.indexOf(QStringLiteral("--captura"));
  if (captura >= 0) {
    if (captura + 1 >= argumentos.size()) return 2;
    TMForm MForm(puentia::Env::Default(), fs::temp_directory_path(),
                 std::make_unique<SinDialogos>());
    return MForm.grab().save(argumentos[captura + 1], "PNG") ? 0 : 1;
  }
  MainFormTest prueba;
  return QTest::qExec(&prueba, argc, argv);
}

#include "main_form_test.moc"
