// tolmaset: the desktop program. One instance per user; a second start
// ends silently.

#include "app/ConfigIni.h"
#include "app/ShutdownSignals.h"
#include "app/Version.h"
#include "gui/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

using namespace tolmaset;

namespace {

QString lockPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty())
    dir = QDir::tempPath();
  QDir().mkpath(dir);
  return QDir(dir).filePath(QStringLiteral("TolmaSet.lock"));
}

void usage() {
  std::fputs("usage: tolmaset [--device URI] [--linebox URI] [FILE.DOR]\n"
             "       tolmaset --help | --version\n"
             "  --device URI  ftdi:SERIAL (default ftdi:DUZad, or TOLMASET_DEVICE), tty:/dev/ttyUSB0,\n"
             "                sim:alarm | sim:option | sim:switch | sim:diriru (a simulated communicator)\n"
             "  --linebox URI the LineBox of remote programming (or TOLMASET_LINEBOX): ftdi: lists the\n"
             "                attached ones (default), ftdi:SERIAL, tty:PATH, sim:linebox (simulated)\n",
             stdout);
}

// Help and version are answered before the application object exists, so
// they work without a display (a terminal over ssh, the build's manual pages).
bool answeredWithoutWindow(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--device" || a == "--linebox") {
      ++i; // its value is a URI, never an option
    } else if (a == "--help" || a == "-h") {
      usage();
      return true;
    } else if (a == "--version") {
      std::printf("tolmaset %s\n", qPrintable(programVersion()));
      return true;
    }
  }
  return false;
}

} // namespace

int main(int argc, char **argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  if (answeredWithoutWindow(argc, argv))
    return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TolmaSet"));
  QApplication::setOrganizationName(QStringLiteral("TolmaSet"));
  // Ties the window to the installed desktop entry (Wayland app id).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tolmaset.TolmaSet"));

  MainWindow::Options options;
  options.deviceUri = qEnvironmentVariable("TOLMASET_DEVICE", QStringLiteral("ftdi:DUZad"));
  options.lineBoxUri = qEnvironmentVariable("TOLMASET_LINEBOX");
  const QStringList args = QApplication::arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    const QString &a = args.at(i);
    if (a == QLatin1String("--device") && i + 1 < args.size()) {
      options.deviceUri = args.at(++i);
    } else if (a.startsWith(QLatin1String("--device="))) {
      options.deviceUri = a.mid(9);
    } else if (a == QLatin1String("--linebox") && i + 1 < args.size()) {
      options.lineBoxUri = args.at(++i);
    } else if (a.startsWith(QLatin1String("--linebox="))) {
      options.lineBoxUri = a.mid(10);
    } else {
      options.arguments << a;
    }
  }

  QLockFile lock(lockPath());
  lock.setStaleLockTime(0); // a crashed instance's lock is taken over at once
  if (!lock.tryLock(0))
    return 0; // another instance runs: end without a window or message

  // The installed icon; a build tree has none installed and borrows the theme's telephone.
  QApplication::setWindowIcon(
      QIcon::fromTheme(QStringLiteral("org.tolmaset.TolmaSet"), QIcon::fromTheme(QStringLiteral("phone"))));
  MainWindow w(options);
  // A logout, a service manager or Ctrl+C in the terminal closes the window
  // in order (log trailer, Config.ini) without the save question. Open
  // dialogs end through their own closing first, then every event loop,
  // so the window closes once the code that opened a dialog has returned.
  bool signalled = false;
  ShutdownSignals shutdown([&](int) {
    signalled = true;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
        dialog->reject();
    QApplication::exit(0);
  });
  w.show();

  // Start-up figure for measurements: time to the first shown window.
  if (qEnvironmentVariableIsSet("TOLMASET_STARTUP_REPORT")) {
    QTimer::singleShot(0, &w, [&] {
      std::fprintf(stderr, "first window shown after %lld ms\n",
                   static_cast<long long>(sinceStart.elapsed()));
      if (qEnvironmentVariable("TOLMASET_STARTUP_REPORT") == QLatin1String("quit"))
        QCoreApplication::exit(0); // no closing sequence: nothing is asked or written
    });
  }
  // A signal taken by a message box of the start-up ends the program here.
  const int rc = signalled ? 0 : QApplication::exec();
  if (signalled && w.isVisible()) {
    w.closeWithoutQuestion();
    if (w.isVisible()) // a remote line is being hung up: the window closes when it is down
      QApplication::exec();
  }
  return rc;
}
