// The window's size and place, and every page at the sizes technicians
// use: a first start opens at the default size fitted to the screen, the
// stored place is brought back onto the screen, a move or resize lasts the
// session (a dialog does not undo it), and at 1275x765 and 1024x600 no page
// scrolls sideways and no field, value or caption is squeezed or cut.
//
// Two offscreen screens stand for a large desktop (1600x1000 at 0,0) and a
// small one (1024x600 at 2000,0). With TOLMASET_SHOTS_DIR set, each page at
// both sizes is also saved as PNG for a look.

#include "app/ConfigIni.h"
#include "gui/GuiTestSupport.h"
#include "gui/MainWindow.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

const QRect kLarge(0, 0, 1600, 1000);
const QRect kSmall(2000, 0, 1024, 600);

struct Fixture {
  explicit Fixture(const QByteArray &config = {}) {
    if (!config.isEmpty())
      writeFile(home.file(QStringLiteral("Config.ini")), config);
    MainWindow::Options o;
    o.prompts = &prompts;
    w = std::make_unique<MainWindow>(o);
    w->show();
    QApplication::setActiveWindow(w.get());
    QCoreApplication::processEvents();
  }
  WindowGeometry stored() const {
    return ConfigIni(home.file(QStringLiteral("Config.ini"))).readStartup().size;
  }
  TempHome home;
  FakePrompts prompts;
  std::unique_ptr<MainWindow> w;
};

QByteArray sizeConfig(const QByteArray &size) {
  return "[Setup]\r\nUSB=1\r\nLang=English.lng\r\nLOGFILE=0\r\n[SIZE]\r\n" + size;
}

// Why a visible control of a page is squeezed or cut at the window's size;
// empty when it shows whole.
QString cutControl(QWidget *page, QWidget *viewport) {
  for (QWidget *c : page->findChildren<QWidget *>()) {
    if (!c->isVisibleTo(page) || c->width() == 0 ||
        !(qobject_cast<QLabel *>(c) || qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c) ||
          qobject_cast<QAbstractButton *>(c)))
      continue;
    const QString name =
        c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName();
    const QRect inPage(c->mapTo(page, QPoint(0, 0)), c->size());
    if (inPage.right() >= viewport->width())
      return QStringLiteral("%1 ends at %2, beyond %3").arg(name).arg(inPage.right()).arg(viewport->width());
    auto *label = qobject_cast<QLabel *>(c);
    if (label && label->wordWrap()) {
      if (label->height() < label->heightForWidth(label->width()))
        return QStringLiteral("%1 is cut: %2 high, needs %3")
            .arg(name)
            .arg(label->height())
            .arg(label->heightForWidth(label->width()));
    } else if (c->width() < c->minimumSizeHint().width()) {
      return QStringLiteral("%1 is squeezed: %2 wide, needs %3")
          .arg(name)
          .arg(c->width())
          .arg(c->minimumSizeHint().width());
    }
  }
  return {};
}

} // namespace

class TestLayout : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void firstStartOpensAtDefaultSize();
  void storedPlaceFittedToScreen_data();
  void storedPlaceFittedToScreen();
  void moveLastsTheSession();
  void everyPageFits_data();
  void everyPageFits();
};

void TestLayout::firstStartOpensAtDefaultSize() {
  Fixture f;
  QCOMPARE(f.w->pos(), QPoint(5, 5));
  QCOMPARE(f.w->size(), QSize(1275, 765));
  // What was applied is what Config.ini keeps.
  QCOMPARE(f.stored(), (WindowGeometry{.left = 5, .top = 5, .height = 765, .width = 1275}));
}

void TestLayout::storedPlaceFittedToScreen_data() {
  QTest::addColumn<QByteArray>("size");
  QTest::addColumn<bool>("frame"); // expected is the frame's rectangle, else the window's place and size
  QTest::addColumn<QRect>("expected");
  QTest::newRow("fits") << QByteArray("Left=20\r\nTop=25\r\nHeight=700\r\nWidth=1100\r\n") << false
                        << QRect(20, 25, 1100, 700);
  QTest::newRow("larger than the screen")
      << QByteArray("Left=2005\r\nTop=5\r\nHeight=765\r\nWidth=1275\r\n") << true << kSmall;
  // Moved back to the screen's bottom right corner, its size kept.
  QTest::newRow("partly off the screen") << QByteArray("Left=1500\r\nTop=900\r\nHeight=700\r\nWidth=1100\r\n")
                                         << true << QRect(QPoint(0, 0), QSize(-1, -1));
  QTest::newRow("broken value: its default")
      << QByteArray("Left=5\r\nTop=5\r\nHeight=600\r\nWidth=abc\r\n") << false << QRect(5, 5, 1275, 600);
}

void TestLayout::storedPlaceFittedToScreen() {
  QFETCH(QByteArray, size);
  QFETCH(bool, frame);
  QFETCH(QRect, expected);
  Fixture f(sizeConfig(size));
  if (!frame) {
    QCOMPARE(QRect(f.w->pos(), f.w->size()), expected);
  } else if (expected.isValid()) {
    QCOMPARE(f.w->frameGeometry(), expected);
  } else {
    QCOMPARE(f.w->size(), QSize(1100, 700));
    QCOMPARE(f.w->frameGeometry().bottomRight(), kLarge.bottomRight());
  }
  QVERIFY(kLarge.contains(f.w->frameGeometry()) || kSmall.contains(f.w->frameGeometry()));
  QVERIFY(f.prompts.messages.isEmpty());
}

// Closing a dialog or another window does not undo a move or resize; the
// new place is stored on closing only.
void TestLayout::moveLastsTheSession() {
  Fixture f;
  f.w->setGeometry(100, 80, 1100, 700);
  const QRect moved = f.w->geometry();
  QDialog other;
  other.show();
  QApplication::setActiveWindow(&other);
  QCoreApplication::processEvents();
  other.close();
  QApplication::setActiveWindow(f.w.get());
  QCoreApplication::processEvents();
  QTimer::singleShot(0, f.w.get(), [] {
    if (QWidget *about = QApplication::activeModalWidget())
      about->close();
  });
  f.w->action(QStringLiteral("About1"))->trigger();
  QCoreApplication::processEvents();
  QCOMPARE(f.w->geometry(), moved);
  QCOMPARE(f.stored().width, 1275);
  f.w->close();
  const WindowGeometry stored = f.stored();
  QCOMPARE(QRect(stored.left, stored.top, stored.width, stored.height), QRect(f.w->pos(), f.w->size()));
  QCOMPARE(stored.width, 1100);
}

void TestLayout::everyPageFits_data() {
  QTest::addColumn<QRect>("place");
  QTest::newRow("1275x765") << QRect(5, 5, 1275, 765);
  QTest::newRow("1024x600") << QRect(kSmall.topLeft(), QSize(1024, 600));
}

void TestLayout::everyPageFits() {
  QFETCH(QRect, place);
  Fixture f;
  QVERIFY2(f.w->minimumSizeHint().width() <= place.width() &&
               f.w->minimumSizeHint().height() <= place.height(),
           qPrintable(QStringLiteral("minimum %1x%2")
                          .arg(f.w->minimumSizeHint().width())
                          .arg(f.w->minimumSizeHint().height())));
  f.w->setGeometry(place);
  QCoreApplication::processEvents();
  QCOMPARE(f.w->size(), place.size());

  const QString shots = qEnvironmentVariable("TOLMASET_SHOTS_DIR");
  if (!shots.isEmpty())
    QDir().mkpath(shots);
  auto *pages = f.w->findChild<QStackedWidget *>(QStringLiteral("PageControl1"));
  for (int node = 0; node < pages->count(); ++node) {
    f.w->selectNode(node);
    QCoreApplication::processEvents();
    if (!shots.isEmpty())
      f.w->grab().save(QStringLiteral("%1/page%2-%3x%4.png")
                           .arg(shots)
                           .arg(node, 2, 10, QLatin1Char('0'))
                           .arg(place.width())
                           .arg(place.height()));
    auto *scroll = qobject_cast<QScrollArea *>(pages->widget(node));
    QVERIFY2(!scroll->horizontalScrollBar()->isVisible() || scroll->horizontalScrollBar()->maximum() == 0,
             qPrintable(QStringLiteral("page %1 scrolls sideways").arg(node)));
    const QString cut = cutControl(scroll->widget(), scroll->viewport());
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("page %1: %2").arg(node).arg(cut)));
  }
  // The quick panel and the status bar's fields are whole too.
  auto *quick = f.w->findChild<QScrollArea *>(QStringLiteral("QuickPanel"));
  const QString cut = cutControl(quick->widget(), quick->viewport());
  QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("quick panel: %1").arg(cut)));
  for (int i = 0; i < 5; ++i) {
    auto *field = f.w->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i));
    QVERIFY2(field->width() >= field->minimumSizeHint().width(), qPrintable(field->text()));
  }
}

int main(int argc, char **argv) {
  // The two screens, unless the tests run on a real display.
  QTemporaryDir dir;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    writeFile(config, QStringLiteral(R"({"screens":[
      {"name":"large","x":%1,"y":%2,"width":%3,"height":%4,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
      {"name":"small","x":%5,"y":%6,"width":%7,"height":%8,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                          .arg(kLarge.x())
                          .arg(kLarge.y())
                          .arg(kLarge.width())
                          .arg(kLarge.height())
                          .arg(kSmall.x())
                          .arg(kSmall.y())
                          .arg(kSmall.width())
                          .arg(kSmall.height())
                          .toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
  }
  QApplication app(argc, argv);
  TestLayout t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_layout.moc"
