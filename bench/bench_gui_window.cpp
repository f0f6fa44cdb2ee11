// Longest stall of the desktop window's event loop while it works the
// simulated communicator at wire timing: a local write, a local read, a
// firmware transfer through the Firmware upgrade dialog, and the end of
// that transfer (its log filled into the dialog). Run under Xvfb with a
// window manager for the painting a user's display does; offscreen by
// default.
//
//   bench_gui_window [FRAMES]      (default 600 firmware frames)

#include "BenchSupport.h"
#include "StallProbe.h"
#include "firmware/HexImage.h"
#include "gui/FirmwareDialog.h"
#include "gui/MainWindow.h"
#include "gui/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <ctime>

using namespace tolmaset;
using tolmaset::bench::StallProbe;

namespace {

// On a loaded machine a stall may be time the process waited for a core,
// not work of its own: beside the StallProbe, the longest gap in which this
// thread was busy on the processor for most of the gap.
class BusyProbe : public QObject {
public:
  BusyProbe() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      const qint64 wall = m_clock.nsecsElapsed(), cpu = cpuNs();
      const qint64 gapCpu = cpu - m_lastCpu;
      m_longestCpuNs = std::max(m_longestCpuNs, gapCpu);
      m_lastWall = wall;
      m_lastCpu = cpu;
    });
  }
  void start() {
    m_clock.start();
    reset();
    m_timer.start();
  }
  void reset() {
    m_longestCpuNs = 0;
    m_lastWall = m_clock.nsecsElapsed();
    m_lastCpu = cpuNs();
  }
  // The most processor time the thread spent between two firings.
  double longestBusyMs() const { return double(m_longestCpuNs) / 1e6; }

private:
  static qint64 cpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_lastWall = 0, m_lastCpu = 0, m_longestCpuNs = 0;
};

// Every question answered Yes, the HEX file supplied, messages only noted.
class BenchPrompts final : public Prompts {
public:
  QString hexPath;
  QStringList messages;
  QString openFile(QWidget *, const FileRequest &) override { return hexPath; }
  QString saveFile(QWidget *, const FileRequest &) override { return {}; }
  void message(QWidget *, const QString &, const QString &text, Icon) override { messages << text; }
  bool ask(QWidget *, const QString &, const QString &, bool) override { return true; }
};

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &done, int ms) {
  QElapsedTimer t;
  t.start();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || t.elapsed() > ms)
      loop.quit();
  });
  poll.start(2);
  if (!done())
    loop.exec();
  return done();
}

// With BENCH_SLOW set: every event that took longer than 4 ms to handle,
// with its receiver, to find what a stall is made of.
class TracingApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *e) override {
    if (e->type() == QEvent::UpdateRequest)
      ++repaints;
    else if (e->type() == QEvent::LayoutRequest)
      ++relayouts;
    if (!m_trace) {
      ++m_depth;
      const bool r = QApplication::notify(receiver, e);
      --m_depth;
      return r;
    }
    QElapsedTimer t;
    t.start();
    timespec c0{}, c1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    ++m_depth;
    const QString parent = receiver->parent()
                               ? QString::fromLatin1(receiver->parent()->metaObject()->className()) +
                                     QLatin1Char('/') + receiver->parent()->objectName()
                               : QString();
    const bool r = QApplication::notify(receiver, e);
    --m_depth;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    const double cpuMs = (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6;
    if (const qint64 ns = t.nsecsElapsed(); cpuMs > 3 && ns < 1'000'000'000)
      std::fprintf(stderr, "slow event (depth %d): %.1f ms (cpu %.1f), type %d, %s %s in %s\n", m_depth,
                   ns / 1e6, cpuMs, int(e->type()), receiver->metaObject()->className(),
                   qPrintable(receiver->objectName()), qPrintable(parent));
    return r;
  }
  bool m_trace = qEnvironmentVariableIsSet("BENCH_SLOW");
  // Window repaints and layout requests: the work the display does.
  int repaints = 0;
  int relayouts = 0;
  int m_depth = 0;
};

} // namespace

int main(int argc, char **argv) {
  TracingApplication app(argc, argv);
  QTextStream out(stdout);
  const int frames = app.arguments().value(1, QStringLiteral("600")).toInt();
  QTemporaryDir home;
  qputenv("TOLMASET_HOME", home.path().toLocal8Bit());

  BenchPrompts prompts;
  prompts.hexPath = home.filePath(QStringLiteral("image.hex"));
  {
    QFile f(prompts.hexPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(bench::hexImage(frames)) < 0)
      return 1;
  }
  MainWindow::Options o;
  o.deviceUri = QStringLiteral("sim:alarm?persist=0&wire=1");
  o.prompts = &prompts;
  MainWindow w(o);
  w.show();
  QAction *write = w.action(QStringLiteral("Writeparameters1"));
  QAction *read = w.action(QStringLiteral("Readparameters1"));
  if (!waitFor([&] { return read->isEnabled(); }, 30000)) {
    out << "the simulated communicator did not answer" << Qt::endl;
    return 1;
  }
  StallProbe probe;
  BusyProbe busy;
  probe.start();
  busy.start();
  bool allOk = true;
  auto reset = [&] {
    probe.reset();
    busy.reset();
    app.repaints = app.relayouts = 0;
  };
  auto report = [&](const char *what, double ms, qint64 took) {
    out << QStringLiteral("%1: longest stall %2 ms, longest busy gap %3 ms, %4 s, %5 repaints/s, "
                          "%6 layouts/s")
               .arg(QLatin1String(what), -30)
               .arg(ms, 5, 'f', 1)
               .arg(busy.longestBusyMs(), 5, 'f', 1)
               .arg(took / 1000.0, 0, 'f', 1)
               .arg(app.repaints * 1000.0 / std::max<qint64>(1, took), 0, 'f', 1)
               .arg(app.relayouts * 1000.0 / std::max<qint64>(1, took), 0, 'f', 1)
        << Qt::endl;
    allOk = allOk && ms < 16;
  };

  // The machine's own floor: the window idle, only its information tick.
  {
    QElapsedTimer t;
    t.start();
    reset();
    waitFor([] { return false; }, 5000);
    report("idle window (the floor)", probe.longestMs(), t.elapsed());
  }

  for (QAction *command : {write, read}) {
    bool finished = false;
    const auto c = QObject::connect(&w, &MainWindow::exchangeFinished, [&] { finished = true; });
    QElapsedTimer t;
    t.start();
    reset();
    command->trigger();
    waitFor([&] { return finished; }, 120000);
    report(command == write ? "local write (wire timing)" : "local read (wire timing)", probe.longestMs(),
           t.elapsed());
    QObject::disconnect(c);
    if (!finished || !w.lastOutcome().ok())
      return 1;
    waitFor([&] { return read->isEnabled(); }, 30000);
  }

  // The dialog is modal: it is driven from inside its own event loop.
  QTimer::singleShot(0, &w, [&] {
    auto *dialog = w.findChild<FirmwareDialog *>(QStringLiteral("TForm4"));
    auto button = [dialog](const char *name) {
      return dialog->findChild<QPushButton *>(QLatin1String(name));
    };
    waitFor([&] { return button("Button1")->isEnabled(); }, 30000);
    button("Button1")->click();
    QElapsedTimer t;
    t.start();
    reset();
    button("Button2")->click();
    if (qEnvironmentVariableIsSet("BENCH_SPLIT")) {
      report("firmware start (the click)", probe.longestMs(), t.elapsed());
      reset();
    }
    waitFor([&] { return !dialog->transfer().running() && dialog->transfer().statusText() != "--------"; },
            3600000);
    report("firmware transfer", probe.longestMs(), t.elapsed());
    t.restart();
    reset();
    waitFor([&] { return dialog->logShown() && !prompts.messages.isEmpty(); }, 60000);
    waitFor([] { return false; }, 200); // what the end leaves to the event loop
    report("its end (log into the dialog)", probe.longestMs(), t.elapsed());
    out << "firmware: " << dialog->transfer().statusText() << ", " << frames << " frames" << Qt::endl;
    button("Button3")->click();
  });
  w.action(QStringLiteral("Firmwareupgrade1"))->trigger();
  probe.stop();
  out << (allOk ? "all under 16 ms" : "SOME AT OR OVER 16 ms") << Qt::endl;
  w.closeWithoutQuestion();
  return allOk ? 0 : 2;
}
