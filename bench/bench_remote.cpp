// Time of a full remote connect (from Connect until the communicator is
// connected) against its floor: the pauses the connect script states plus
// the simulated LineBox's answer times (from a command's first byte to its
// answer's last byte). Normal and GSM calls, in virtual time with and
// without wire timing, and in real time through tolmaset-sim --linebox
// --wire-timing on a pseudo-terminal.
//
// Then, in virtual time, the selective remote read of all three groups and
// the remote write of all seven against the same kind of floor: the pauses
// the transfer took plus the LineBox's answer times (for the read also the
// wait for its own "FULL" lines). GSM: every DTMF answer of the
// communicator 3 s late.
//
// Usage: bench_remote [--virtual]   (tools/bench.sh builds and runs it)

#include "BenchSupport.h"
#include "compare/Comparison.h"
#include "device/PortFactory.h"
#include "link/EngineRunner.h"
#include "remote/RemoteConnection.h"
#include "remote/RemoteRead.h"
#include "remote/RemoteWrite.h"
#include "sim/SimPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace tolmaset;

namespace {

// 100 ms before the first command, 50 ms before each of the other eleven,
// 500 ms more before five of them, 2 s more before two, and the wait after
// the dialled number is confirmed.
qint64 statedPausesUs(bool gsm) {
  return ConnectPauseUs + 11 * StepPauseUs + 5 * ShortPauseUs + 2 * LongPauseUs +
         (gsm ? DialPauseGsmUs : DialPauseUs);
}

ConnectFields fields(bool gsm) {
  ConnectFields f;
  f.number = QStringLiteral("0612345");
  f.password = QStringLiteral("5738");
  f.gsm = gsm;
  return f;
}

QString lineBoxOptions(bool gsm) {
  return gsm ? QStringLiteral("delay=4") : QString();
}

struct Figure {
  qint64 takenUs = -1;
  qint64 answersUs = 0;
};

// One connect in virtual time against an in-process LineBox.
Figure virtualConnect(bool gsm, bool wire) {
  VirtualClock clock;
  sim::SimOptions o;
  sim::parseDeviceString(QStringLiteral("linebox?") + lineBoxOptions(gsm) + (wire ? "&wire=1" : ""), o);
  auto box = std::make_shared<sim::SimLineBox>(std::make_shared<sim::SimCommunicator>(Module::Alarm));
  box->setOptions(o.lineBoxOptions);
  RemoteConnection remote(clock);
  bool opened = false;
  qint64 connectedUs = -1;
  RemoteConnection::Callbacks cb;
  cb.lineBoxOpened = [&opened](const RemoteMessage &) { opened = true; };
  cb.connected = [&] { connectedUs = clock.nowUs(); };
  remote.setCallbacks(std::move(cb));
  remote.selectLineBox(sim::createSimPort(box, &clock));
  const auto runUntil = [&](const std::function<bool()> &done) {
    remote.step();
    for (int guard = 0; guard < 1000000 && !done(); ++guard) {
      qint64 next = remote.nextDeadlineUs();
      const qint64 rx = remote.port() ? remote.port()->nextEventUs() : -1;
      if (rx >= 0 && (next < 0 || rx < next))
        next = rx;
      if (next < 0)
        return;
      clock.advanceToUs(next);
      if (remote.port())
        remote.port()->poll();
      remote.step();
    }
  };
  runUntil([&] { return opened; });
  box->clearObservations();
  const qint64 start = clock.nowUs();
  remote.connect(fields(gsm));
  runUntil([&] { return connectedUs >= 0 || remote.state() == RemoteConnection::State::Idle; });
  Figure f;
  f.answersUs = box->answerTimeUs();
  if (connectedUs >= 0)
    f.takenUs = connectedUs - start;
  return f;
}

// One connect in real time through tolmaset-sim on a pseudo-terminal.
qint64 realConnect(bool gsm, QTextStream &out) {
  QStringList args{QStringLiteral("--linebox"), QStringLiteral("--wire-timing")};
  if (gsm)
    args << QStringLiteral("--delay") << QStringLiteral("4");
  QProcess sim;
  const QString tty = bench::startSimTty(sim, args);
  if (tty.isEmpty()) {
    out << "bench_remote: tolmaset-sim did not start" << Qt::endl;
    return -1;
  }
  SteadyClock clock;
  QString error;
  std::unique_ptr<BytePort> port = createPort(QStringLiteral("tty:") + tty, &error, nullptr);
  RemoteConnection remote(clock);
  EngineRunner runner(remote, clock);
  qint64 start = -1, taken = -1;
  RemoteConnection::Callbacks cb;
  cb.lineBoxOpened = [&](const RemoteMessage &failure) {
    if (failure.isValid()) {
      QCoreApplication::exit(1);
      return;
    }
    start = clock.nowUs();
    remote.connect(fields(gsm));
  };
  cb.connected = [&] {
    taken = clock.nowUs() - start;
    remote.disconnect();
  };
  cb.finished = [](const RemoteOutcome &) { QCoreApplication::exit(0); };
  remote.setCallbacks(std::move(cb));
  QTimer::singleShot(120000, [] { QCoreApplication::exit(1); });
  remote.selectLineBox(std::move(port));
  runner.start();
  QCoreApplication::exec();
  runner.stop();
  sim.terminate();
  sim.waitForFinished(3000);
  return taken;
}

// Steps an engine in virtual time until done() or nothing more can happen.
bool runVirtual(Engine &e, VirtualClock &clock, const std::function<bool()> &done) {
  e.step();
  for (int guard = 0; guard < 10000000 && !done(); ++guard) {
    qint64 next = e.nextDeadlineUs();
    const qint64 rx = e.port() ? e.port()->nextEventUs() : -1;
    if (rx >= 0 && (next < 0 || rx < next))
      next = rx;
    if (next < 0)
      return done();
    clock.advanceToUs(next);
    if (e.port())
      e.port()->poll();
    e.step();
  }
  return done();
}

struct TransferFigure {
  qint64 takenUs = -1;
  qint64 pausesUs = 0;
  qint64 answersUs = 0;
};

// A read of all three groups or a write of all seven over a connected call.
TransferFigure virtualTransfer(bool read, bool gsm, bool wire) {
  VirtualClock clock;
  sim::SimOptions o;
  sim::parseDeviceString(QStringLiteral("linebox?") + lineBoxOptions(gsm) + (wire ? "&wire=1" : ""), o);
  auto alarm = std::make_shared<sim::SimCommunicator>(Module::Alarm);
  auto box = std::make_shared<sim::SimLineBox>(alarm);
  box->setOptions(o.lineBoxOptions);
  RemoteConnection remote(clock);
  bool opened = false;
  remote.setCallbacks({.lineBoxOpened = [&opened](const RemoteMessage &) { opened = true; }});
  remote.selectLineBox(sim::createSimPort(box, &clock));
  runVirtual(remote, clock, [&] { return opened; });
  remote.connect(fields(gsm));
  if (!runVirtual(remote, clock, [&] { return remote.keepAlivePausing(); }))
    return {};
  if (gsm) {
    // From here on every DTMF answer of the communicator comes 3 s late.
    sim::SimOptions late;
    sim::parseDeviceString(
        QStringLiteral("linebox?fault=gsm&") + lineBoxOptions(gsm) + (wire ? "&wire=1" : ""), late);
    box->setOptions(late.lineBoxOptions);
  }
  box->clearObservations();

  ParameterSet params;
  params.setText(u"Tci1", QStringLiteral("0612345"));
  params.setText(u"Tci7", QStringLiteral("0P1234#"));
  ReadingImages images = ReadingImages::of(params);
  std::unique_ptr<RemoteTransfer> t;
  if (read) {
    auto r = std::make_unique<RemoteRead>(remote, params, images, clock);
    r->setBackups(false);
    r->start({true, true, true});
    t = std::move(r);
  } else {
    auto w = std::make_unique<RemoteWrite>(remote, params, clock);
    w->setBackups(false);
    w->start({true, true, true, true, true, true, true});
    t = std::move(w);
  }
  const qint64 start = clock.nowUs();
  bool completed = false;
  bool ended = false;
  t->setCallbacks({.finished = [&](const TransferOutcome &out) {
    ended = true;
    completed = out.result == TransferOutcome::Result::Completed;
  }});
  runVirtual(*t, clock, [&] { return ended; });
  TransferFigure f;
  if (completed)
    f.takenUs = clock.nowUs() - start;
  f.pausesUs = t->pausedUs();
  f.answersUs = box->answerTimeUs() + box->ownLineTimeUs();
  return f;
}

QString seconds(qint64 us) {
  return QString::number(us / 1e6, 'f', 3) + QStringLiteral(" s");
}

void report(QTextStream &out, const char *what, qint64 takenUs, qint64 pausesUs, qint64 answersUs) {
  const qint64 floor = pausesUs + answersUs;
  out << QStringLiteral("  %1 %2, stated pauses %3 + answers %4 = %5, ratio %6\n")
             .arg(QLatin1String(what), -13)
             .arg(seconds(takenUs), seconds(pausesUs), seconds(answersUs), seconds(floor))
             .arg(double(takenUs) / double(floor), 0, 'f', 4);
  out.flush();
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const bool virtualOnly = argc > 1 && QByteArray(argv[1]) == "--virtual";
  QTemporaryDir home;
  qputenv("TOLMASET_HOME", home.path().toLocal8Bit());

  Figure wired[2];
  for (bool wire : {false, true}) {
    out << "full connect in virtual time, simulated LineBox" << (wire ? " with wire timing" : "") << '\n';
    for (bool gsm : {false, true}) {
      const Figure f = virtualConnect(gsm, wire);
      if (f.takenUs < 0) {
        out << "bench_remote: the connect failed" << Qt::endl;
        return 1;
      }
      report(out, gsm ? "GSM:" : "normal:", f.takenUs, statedPausesUs(gsm), f.answersUs);
      if (wire)
        wired[gsm] = f;
    }
  }
  for (bool read : {true, false}) {
    out << (read ? "remote read of all three groups" : "remote write of all seven groups")
        << " in virtual time, simulated LineBox\n";
    for (bool wire : {false, true}) {
      for (bool gsm : {false, true}) {
        const TransferFigure f = virtualTransfer(read, gsm, wire);
        if (f.takenUs < 0) {
          out << "bench_remote: the transfer failed" << Qt::endl;
          return 1;
        }
        const QString what = QLatin1String(gsm ? "GSM" : "normal") + (wire ? QStringLiteral(", wire:") : ":");
        report(out, qPrintable(what), f.takenUs, f.pausesUs, f.answersUs);
      }
    }
  }
  if (virtualOnly)
    return 0;
  out << "full connect in real time through tolmaset-sim --linebox --wire-timing\n";
  for (bool gsm : {false, true}) {
    const qint64 taken = realConnect(gsm, out);
    if (taken < 0) {
      out << "bench_remote: the connect failed" << Qt::endl;
      return 1;
    }
    report(out, gsm ? "GSM:" : "normal:", taken, statedPausesUs(gsm), wired[gsm].answersUs);
  }
  return 0;
}
