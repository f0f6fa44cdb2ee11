// Longest event-loop stall of the window during remote programming, in real
// time against the simulated LineBox: connect (through a GSM gateway, so
// the 5 s pause after the dialled number is in it), one keep-alive cycle, a
// remote read (the "Other numbers" group), a remote write (the lift
// parameters) and the hang-up, each driven through the window's dialogs.
// The simulator's DTMF symbols are shortened (dtmf=20 ms); the program's own
// pauses keep their lengths.
//
//   tools/bench.sh gui-remote [LINEBOX-URI]

#include "StallProbe.h"

#include "gui/MainWindow.h"
#include "gui/remote/RemoteControl.h"
#include "remote/RemoteConnection.h"
#include "sim/SimPort.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace tolmaset;

namespace {

constexpr int kLimitMs = 240000;

qint64 threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The longest time the window's thread spent on the CPU handling one event,
// not counting events handled by event loops nested in it. Unlike a wall
// clock gap it does not grow when a loaded machine takes the CPU away, so
// it tells the program's own work from the machine's load. An event whose
// handler ran an event loop of its own (a modal dialog, the bench's waits)
// is left out: its time is the loop's, not one piece of work.
class ProbedApplication : public QApplication {
public:
  ProbedApplication(int &argc, char **argv) : QApplication(argc, argv) {
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      for (Frame &f : m_stack)
        f.looped = true;
    });
  }
  bool notify(QObject *receiver, QEvent *event) override {
    // The receiver may be gone when the event is handled (a deferred delete).
    const char *className = receiver->metaObject()->className();
    const int type = int(event->type());
    const QString name = m_explain ? receiver->objectName() : QString();
    m_stack.push_back({threadCpuNs(), 0, false});
    const bool result = QApplication::notify(receiver, event);
    const Frame f = m_stack.back();
    m_stack.pop_back();
    const qint64 total = threadCpuNs() - f.start;
    if (!f.looped) {
      const qint64 own = total - f.nested;
      m_longestNs = std::max(m_longestNs, own);
      m_samples.push_back(own);
      if (m_explain && own > 5000000)
        m_what += QStringLiteral("      %1 ms %2 %3, event type %4\n")
                      .arg(double(own) / 1e6, 0, 'f', 1)
                      .arg(QString::fromLatin1(className), name)
                      .arg(type);
    }
    if (!m_stack.empty())
      m_stack.back().nested += total;
    return result;
  }
  // The event time that this share of the events stay under.
  double percentileMs(double share) {
    if (m_samples.empty())
      return 0;
    const size_t i = std::min(m_samples.size() - 1, size_t(share * double(m_samples.size())));
    std::nth_element(m_samples.begin(), m_samples.begin() + qsizetype(i), m_samples.end());
    return double(m_samples[i]) / 1e6;
  }
  size_t events() const { return m_samples.size(); }
  void resetLongest() {
    m_longestNs = 0;
    m_samples.clear();
    m_what.clear();
  }
  QString what() const { return m_what; }
  double longestMs() const { return double(m_longestNs) / 1e6; }

private:
  struct Frame {
    qint64 start;
    qint64 nested;
    bool looped;
  };
  std::vector<Frame> m_stack;
  qint64 m_longestNs = 0;
  std::vector<qint64> m_samples;
  QString m_what;
  const bool m_explain = qEnvironmentVariableIsSet("BENCH_EXPLAIN"); // name the longest event
};

// Lets the event loop run until the condition holds (false after the limit).
bool waitFor(const std::function<bool()> &done, int limitMs = kLimitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs)
      return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

struct Phase {
  const char *name;
  double seconds = 0;
  double stallMs = 0;
  double cpuMs = 0;
  double p999Ms = 0;
  size_t events = 0;
  bool ok = false;
};

class Bench {
public:
  explicit Bench(const QString &lineBox) {
    qputenv("TOLMASET_HOME", m_home.path().toLocal8Bit());
    MainWindow::Options o;
    o.lineBoxUri = lineBox;
    m_window = std::make_unique<MainWindow>(o);
    m_window->show();
  }

  int run() {
    waitFor([this] { return m_window->startedUp(); });
    measure(m_phases[0], [] { return waitFor([] { return false; }, 10000) || true; });
    measure(m_phases[1], [this] { return connect(); });
    measure(m_phases[2], [this] {
      const int cycles = remote().connection().keepAliveCycles();
      return waitFor([&] { return remote().connection().keepAliveCycles() > cycles; }) &&
             waitFor([&] { return remote().connection().keepAlivePausing(); });
    });
    measure(m_phases[3], [this] { return transfer("readdata1", "TForm11", {"CheckBox1", "CheckBox3"}); });
    measure(m_phases[4], [this] {
      return transfer("Writedata1", "TForm12",
                      {"CheckBox4", "CheckBox1", "CheckBox2", "CheckBox7", "CheckBox3", "CheckBox6"});
    });
    measure(m_phases[5], [this] {
      m_window->action(QStringLiteral("Unconnect1"))->trigger();
      return waitFor([this] { return remote().connection().state() == RemoteConnection::State::Idle; });
    });
    // What the window does with the parameters after each group of a read.
    const qint64 before = threadCpuNs();
    Q_EMIT remote().parametersChanged();
    const double refreshMs = double(threadCpuNs() - before) / 1e6;
    bool allOk = true;
    double longest = 0, longestCpu = 0;
    std::printf("window stall during remote programming (real time, simulated LineBox)\n"
                "  stall: longest wall-clock gap of a 1 ms timer; event: CPU time of one event handled\n"
                "  (longest, and what 99.9 %% of the events stay under)\n");
    for (const Phase &p : m_phases) {
      std::printf("  %-32s %6.1f s  stall %7.2f ms  event %6.2f ms, 99.9%% < %5.2f ms of %zu%s\n", p.name,
                  p.seconds, p.stallMs, p.cpuMs, p.p999Ms, p.events, p.ok ? "" : "   FAILED");
      allOk = allOk && p.ok;
      if (&p != &m_phases[0]) {
        longest = std::max(longest, p.stallMs);
        longestCpu = std::max(longestCpu, p.cpuMs);
      }
    }
    std::printf("  (the pages' refresh after a group of a read takes %.2f ms of CPU)\n", refreshMs);
    std::printf("  remote work: longest stall %.2f ms, longest event %.2f ms (target < 16 ms)\n", longest,
                longestCpu);
    m_window->hide();
    return allOk ? 0 : 1;
  }

private:
  RemoteControl &remote() { return m_window->remote(); }

  void measure(Phase &phase, const std::function<bool()> &work) {
    QElapsedTimer t;
    t.start();
    auto *app = static_cast<ProbedApplication *>(QCoreApplication::instance());
    m_probe.start();
    app->resetLongest();
    phase.ok = work();
    m_probe.stop();
    phase.seconds = double(t.elapsed()) / 1000.0;
    phase.stallMs = m_probe.longestMs();
    phase.cpuMs = app->longestMs();
    phase.p999Ms = app->percentileMs(0.999);
    phase.events = app->events();
    if (!app->what().isEmpty())
      std::printf("    %s, events over 5 ms:\n%s", phase.name, qPrintable(app->what()));
  }

  // Runs the modal dialog that the action opens; work() acts in it.
  bool inDialog(const char *actionName, const char *dialogName, const std::function<bool(QDialog *)> &work) {
    bool ok = false;
    QTimer::singleShot(0, m_window.get(), [&] {
      auto *d = m_window->findChild<QDialog *>(QLatin1String(dialogName));
      ok = d && d->isVisible() && work(d);
      if (d && d->isVisible())
        d->reject();
    });
    m_window->action(QLatin1String(actionName))->trigger();
    return ok;
  }

  bool connect() {
    return inDialog("Connect1", "TForm10", [this](QDialog *d) {
      auto *combo = d->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
      if (combo->count() < 1)
        return false;
      combo->setCurrentIndex(0);
      Q_EMIT combo->activated(0);
      d->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
      auto *connectButton = d->findChild<QPushButton *>(QStringLiteral("Button4"));
      if (!waitFor([&] { return connectButton->isVisible(); }))
        return false;
      auto *number = d->findChild<QLineEdit *>(QStringLiteral("Edit1"));
      number->setText(QStringLiteral("0612345"));
      Q_EMIT number->textEdited(number->text());
      d->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true); // GSM
      connectButton->click();
      return waitFor([&] { return !d->isVisible(); }) &&
             remote().connection().state() == RemoteConnection::State::Connected;
    });
  }

  bool transfer(const char *actionName, const char *dialogName, const QStringList &untick) {
    return inDialog(actionName, dialogName, [&](QDialog *d) {
      for (const QString &name : untick)
        d->findChild<QCheckBox *>(name)->setChecked(false);
      d->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
      return waitFor([&] { return !d->isVisible(); }) && d->result() == QDialog::Accepted;
    });
  }

  QTemporaryDir m_home;
  std::unique_ptr<MainWindow> m_window;
  bench::StallProbe m_probe;
  Phase m_phases[6] = {
      {"idle window (machine's noise)"},  {"connect (GSM)"},          {"keep-alive cycle"},
      {"read: other numbers (4 blocks)"}, {"write: lift parameters"}, {"disconnect and hang-up"}};
};

} // namespace

int main(int argc, char **argv) {
  ProbedApplication app(argc, argv);
  const QString lineBox =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sim:linebox?persist=0&dtmf=20");
  Bench bench(lineBox);
  return bench.run();
}
