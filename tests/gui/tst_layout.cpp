// The window fits the 1280x768 screens technicians use, every page and the
// quick panel included. With TOLMASET_SHOTS_DIR set, each page and the
// quick panel are also saved as PNG for a look.

#include "gui/GuiTestSupport.h"
#include "gui/MainWindow.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

class TestLayout : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void fitsSmallScreen();
};

void TestLayout::fitsSmallScreen() {
  TempHome home;
  FakePrompts prompts;
  MainWindow::Options o;
  o.prompts = &prompts;
  MainWindow w(o);
  w.show();
  QCoreApplication::processEvents();
  const QSize min = w.minimumSizeHint();
  if (qEnvironmentVariableIsSet("TOLMASET_LAYOUT_DEBUG"))
    for (const char *n : {"QuickPanel", "GroupBox1", "TreeView1", "PageControl1", "StatusBar1", "MainMenu1"})
      if (auto *c = w.findChild<QWidget *>(QLatin1String(n)))
        qInfo("%s min %d hint %d", n, c->minimumSizeHint().width(), c->sizeHint().width());
  QVERIFY2(min.width() <= 1280 && min.height() <= 740,
           qPrintable(QStringLiteral("minimum %1x%2").arg(min.width()).arg(min.height())));
  w.setGeometry(0, 0, 1280, 740);
  QCoreApplication::processEvents();

  const QString shots = qEnvironmentVariable("TOLMASET_SHOTS_DIR");
  if (!shots.isEmpty())
    QDir().mkpath(shots);
  auto *pages = w.findChild<QStackedWidget *>(QStringLiteral("PageControl1"));
  for (int node = 0; node < pages->count(); ++node) {
    w.selectNode(node);
    QCoreApplication::processEvents();
    if (!shots.isEmpty())
      w.grab().save(QStringLiteral("%1/page%2.png").arg(shots).arg(node, 2, 10, QLatin1Char('0')));
    // No page needs a sideways scroll: captions wrap instead of being cut.
    auto *scroll = qobject_cast<QScrollArea *>(pages->widget(node));
    QVERIFY2(!scroll->horizontalScrollBar()->isVisible() || scroll->horizontalScrollBar()->maximum() == 0,
             qPrintable(QStringLiteral("page %1 scrolls sideways").arg(node)));
  }
  if (!shots.isEmpty()) {
    w.findChild<QWidget *>(QStringLiteral("QuickPanelContents"))
        ->grab()
        .save(shots + QStringLiteral("/quickpanel.png"));
    for (const char *name : {"TForm2", "TForm3"}) {
      auto *d = w.findChild<QDialog *>(QLatin1String(name));
      d->adjustSize();
      d->show();
      QCoreApplication::processEvents();
      d->grab().save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
      d->hide();
    }
  }
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
