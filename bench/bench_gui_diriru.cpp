// The window's longest event-loop stall while the Diriru dialog uploads a
// message and while it plays a sound. The window talks to tolmaset-sim
// --module diriru --wire-timing on a pseudo-terminal; the dialog opens by
// itself when the module identifies, takes a voice file, writes it as H1
// (288 blocks at wire speed, about 20 s) and then plays a 3 s sound through
// the first audio output (not measured on a machine without one). The
// longest stall of an idle event loop is measured first: on a loaded
// machine the scheduler alone keeps the loop waiting for a while.
//
//   bench_gui_diriru [h1|h2|h3|location]

#include "BenchSupport.h"
#include "StallProbe.h"
#include "gui/MainWindow.h"
#include "gui/talker/AudioPlayer.h"
#include "gui/talker/DiriruDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace tolmaset;

namespace {

// Every gap of the event loop, as StallProbe sees them, for the share of
// long ones: on a shared virtual machine the scheduler and the hypervisor
// alone keep an idle loop waiting for tens of milliseconds now and then, so
// the longest gap says little without the same figures of an idle loop.
class GapCounter : public QObject {
public:
  GapCounter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      m_gaps.append(now - m_last);
      m_last = now;
    });
  }
  void start() {
    reset();
    m_timer.start();
  }
  void stop() { m_timer.stop(); }
  void reset() {
    m_gaps.clear();
    m_clock.start();
    m_last = 0;
  }
  // "gaps >= 16 ms: 3 of 19876 (0.015 %), 99.9th percentile 4.1 ms"
  QString summary() const {
    QList<qint64> sorted = m_gaps;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype n = sorted.size();
    const qint64 limit = 16'000'000;
    const auto longOnes =
        std::count_if(sorted.cbegin(), sorted.cend(), [limit](qint64 g) { return g >= limit; });
    const double p999 = n ? sorted.at(std::min(n - 1, qsizetype(n * 0.999))) / 1e6 : 0;
    return QStringLiteral("gaps >= 16 ms: %1 of %2 (%3 %), 99.9th percentile %4 ms")
        .arg(longOnes)
        .arg(n)
        .arg(n ? 100.0 * double(longOnes) / double(n) : 0.0, 0, 'f', 3)
        .arg(p999, 0, 'f', 1);
  }

private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  QList<qint64> m_gaps;
};

// The longest single event the loop handled (one that ran no event loop of
// its own), with what it was: the program's own work, apart from the time
// the machine gave to others between events.
class TimedApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override {
    if (!measuring)
      return QApplication::notify(receiver, event);
    ++m_depth;
    m_nested = false;
    QElapsedTimer t;
    t.start();
    const bool r = QApplication::notify(receiver, event);
    const qint64 ns = t.nsecsElapsed();
    --m_depth;
    if (!m_nested)
      durations.append(ns);
    if (!m_nested && ns > longestNs) {
      longestNs = ns;
      longestWhat = QStringLiteral("%1 \"%2\", event %3")
                        .arg(QLatin1String(receiver->metaObject()->className()), receiver->objectName())
                        .arg(int(event->type()));
    }
    m_nested = m_depth > 0; // the event around this one ran a loop
    return r;
  }
  void resetLongest() {
    durations.clear();
    longestNs = 0;
    longestWhat.clear();
  }
  bool measuring = false;
  qint64 longestNs = 0;
  QString longestWhat;
  QList<qint64> durations;
  // "longest event 3.1 ms (QTimer "Timer1", event 1), 99.9th percentile 0.4 ms of 20000"
  QString summary() const {
    QList<qint64> sorted = durations;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype n = sorted.size();
    return QStringLiteral("longest event %1 ms (%2), 99.9th percentile %3 ms of %4 events")
        .arg(longestNs / 1e6, 0, 'f', 1)
        .arg(longestWhat)
        .arg(n ? sorted.at(std::min(n - 1, qsizetype(n * 0.999))) / 1e6 : 0.0, 0, 'f', 2)
        .arg(n);
  }

private:
  int m_depth = 0;
  bool m_nested = false;
};

// Answers the open dialog with one file; everything else as if cancelled.
class BenchPrompts final : public Prompts {
public:
  QString file;
  QString openFile(QWidget *, const FileRequest &) override { return file; }
  QString saveFile(QWidget *, const FileRequest &) override { return {}; }
  void message(QWidget *, const QString &, const QString &text, Icon) override { messages << text; }
  bool ask(QWidget *, const QString &, const QString &, bool) override { return false; }
  QStringList messages;
};

// 8-bit 11025 Hz mono: a tone of the given length.
QByteArray voiceFile(double seconds) {
  const int samples = int(seconds * 11025);
  auto le = [](quint32 v, int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i)
      b.append(char((v >> (8 * i)) & 0xFF));
    return b;
  };
  QByteArray f = "RIFF" + le(36 + samples, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(11025, 4) +
                 le(11025, 4) + le(1, 2) + le(8, 2) + "data" + le(samples, 4);
  for (int i = 0; i < samples; ++i)
    f.append(char(128 + int(60 * std::sin(i * 2 * M_PI * 440 / 11025))));
  return f;
}

} // namespace

int main(int argc, char **argv) {
  TimedApplication app(argc, argv);
  QTextStream out(stdout);
  const DiriruRow *row = diriruRowByName(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("h1"));
  if (!row) {
    out << "usage: bench_gui_diriru [h1|h2|h3|location]" << Qt::endl;
    return 2;
  }
  bench::StallProbe idle;
  GapCounter idleGaps;
  idle.start();
  idleGaps.start();
  QTimer::singleShot(10000, &app, &QCoreApplication::quit);
  app.exec();
  const double idleStall = idle.longestMs();
  const QString idleSummary = idleGaps.summary();
  idle.stop();
  idleGaps.stop();

  QTemporaryDir dir;
  qputenv("TOLMASET_HOME", dir.path().toLocal8Bit());
  // The message fills its row but for a few blocks; the sound is played
  // from the location row.
  const QString voice = dir.filePath(QStringLiteral("voice.WAV"));
  const QString sound = dir.filePath(QStringLiteral("sound.WAV"));
  for (const auto &[path, seconds] :
       {std::pair{voice, (row->capacity - 8) * 64.0 / 11025}, std::pair{sound, 3.0}}) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(voiceFile(seconds)) < 0)
      return 1;
  }

  QProcess sim;
  const QString pty = bench::startSimTty(
      sim, {QStringLiteral("--module"), QStringLiteral("diriru"), QStringLiteral("--wire-timing")});
  if (pty.isEmpty()) {
    out << "tolmaset-sim did not start" << Qt::endl;
    return 1;
  }

  BenchPrompts prompts;
  prompts.file = voice;
  MainWindow::Options o;
  o.prompts = &prompts;
  o.deviceUri = QStringLiteral("tty:") + pty;
  MainWindow w(o);
  w.show();

  bench::StallProbe probe;
  GapCounter gaps;
  QString uploadSummary, playSummary, uploadEvent, playEvent;
  double uploadStall = -1, playStall = -1, uploadS = 0;
  QString outcome = QStringLiteral("the dialog did not open");
  const int index = int(row->message) + 1;
  auto button = [](QWidget *d, const char *kind, int n) {
    return d->findChild<QPushButton *>(QLatin1String(kind) + QString::number(n));
  };

  // Polls for the dialog (modal: the steps run inside its own loop).
  QTimer poll;
  poll.setInterval(20);
  enum { Waiting, Uploading, Playing, Done } phase = Waiting;
  QElapsedTimer clock;
  QObject::connect(&poll, &QTimer::timeout, &w, [&] {
    auto *d = w.findChild<DiriruDialog *>(QStringLiteral("TForm8"));
    if (!d || !d->isVisible())
      return;
    switch (phase) {
    case Waiting:
      button(d, "Select", index)->click();
      probe.start();
      gaps.start();
      app.resetLongest();
      app.measuring = true;
      clock.start();
      button(d, "Write", index)->click();
      phase = Uploading;
      return;
    case Uploading:
      if (!d->idle())
        return;
      uploadStall = probe.longestMs();
      uploadSummary = gaps.summary();
      uploadEvent = app.summary();
      uploadS = clock.elapsed() / 1000.0;
      outcome = d->upload()->ending() == DiriruUpload::Ending::Done
                    ? QStringLiteral("K")
                    : QStringLiteral("failed: ") + d->upload()->message();
      if (audioOutputNames().isEmpty()) {
        phase = Done;
        return;
      }
      prompts.file = sound;
      button(d, "Select", 1)->click();
      probe.reset();
      gaps.reset();
      app.resetLongest();
      button(d, "Play", 1)->click();
      phase = Playing;
      return;
    case Playing:
      if (!d->idle())
        return;
      playStall = probe.longestMs();
      playSummary = gaps.summary();
      playEvent = app.summary();
      app.measuring = false;
      phase = Done;
      return;
    case Done:
      d->accept();
      poll.stop();
      QTimer::singleShot(200, &app, &QCoreApplication::quit);
      return;
    }
  });
  poll.start();
  QTimer::singleShot(180000, &app, &QCoreApplication::quit); // a stuck run ends
  app.exec();
  probe.stop();
  gaps.stop();
  w.closeWithoutQuestion();
  sim.terminate();
  sim.waitForFinished(5000);

  out << QStringLiteral("idle event loop (10 s), for comparison: longest stall %1 ms; %2")
             .arg(idleStall, 0, 'f', 1)
             .arg(idleSummary)
      << Qt::endl;
  out << QStringLiteral("%1 upload (%2 blocks, wire timing): %3 in %4 s; longest event-loop stall %5 ms; %6")
             .arg(QLatin1String(row->name))
             .arg(row->capacity)
             .arg(outcome)
             .arg(uploadS, 0, 'f', 1)
             .arg(uploadStall, 0, 'f', 1)
             .arg(uploadSummary)
      << "\n  " << uploadEvent << Qt::endl;
  if (playStall >= 0)
    out << QStringLiteral("3 s sound on \"%1\": longest event-loop stall %2 ms; %3")
               .arg(audioOutputNames().value(0))
               .arg(playStall, 0, 'f', 1)
               .arg(playSummary)
        << "\n  " << playEvent << Qt::endl;
  else
    out << "no audio output on this machine: the stall while a sound plays is not measured" << Qt::endl;
  if (!prompts.messages.isEmpty())
    out << "messages: " << prompts.messages.join(QStringLiteral(" | ")) << Qt::endl;
  const bool ok = outcome == QLatin1String("K") && uploadStall >= 0 && uploadStall < 16 && playStall < 16;
  return ok ? 0 : 1;
}
