// Throughput of the local link at wire speed: tolmaset-sim --wire-timing
// on a pseudo-terminal, the link engine on tty:PATH, as the CLI and the
// window run it. Measures the transfer phase of an Alarm write (from "W",
// "P" to "Z") and of an Alarm read (from "R","P" to the moment the engine
// takes the complete block) against its floor: the wire time of every byte
// both ways plus the 2 ms pauses after written bytes.
//
// Usage: bench_link [ROUNDS]   (tools/bench.sh builds and runs it)

#include "BenchSupport.h"
#include "device/PortFactory.h"
#include "link/EngineRunner.h"
#include "link/LocalLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

using namespace tolmaset;

namespace {

constexpr double ByteMs = 10.0 / 9.6; // 10 bits at 9600 baud
constexpr double PauseMs = 2.0;

// Forwards to the real port and notes when the transfer phases begin and end.
class TimingPort final : public BytePort {
public:
  TimingPort(std::unique_ptr<BytePort> inner, const Clock &clock)
      : m_inner(std::move(inner)), m_clock(clock) {
    m_inner->setDataReadyHandler([this] { notifyDataReady(); });
  }
  void open() override { m_inner->open(); }
  void close() override { m_inner->close(); }
  bool isOpen() const override { return m_inner->isOpen(); }
  bool ReadByte(quint8 &out) override {
    const bool ok = m_inner->ReadByte(out);
    if (ok && m_phase != None) {
      ++m_received;
      if ((m_phase == Write && out == 'Z') || (m_phase == Read && m_received == 256))
        m_endUs = m_clock.nowUs();
    }
    return ok;
  }
  bool WriteByte(quint8 b) override {
    if (m_phase != None && m_startUs < 0 && (b == 'W' || b == 'R'))
      m_startUs = m_clock.nowUs();
    return m_inner->WriteByte(b);
  }
  int RxCount() override { return m_inner->RxCount(); }
  int Dtr(bool c) override { return m_inner->Dtr(c); }
  int Rts(bool c) override { return m_inner->Rts(c); }
  bool SetBitModeReset(quint8 mask, quint8 mode) override { return m_inner->SetBitModeReset(mask, mode); }
  int SetBaud(int rate) override { return m_inner->SetBaud(rate); }
  bool linkLost() const override { return m_inner->linkLost(); }
  QString serial() const override { return m_inner->serial(); }
  QString uri() const override { return m_inner->uri(); }

  enum Phase { None, Write, Read };
  void arm(Phase p) {
    m_phase = p;
    m_startUs = m_endUs = -1;
    m_received = 0;
  }
  double takenMs() const { return m_startUs < 0 || m_endUs < 0 ? -1 : (m_endUs - m_startUs) / 1000.0; }

private:
  std::unique_ptr<BytePort> m_inner;
  const Clock &m_clock;
  Phase m_phase = None;
  qint64 m_startUs = -1, m_endUs = -1;
  int m_received = 0;
};

double median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 3;

  QTemporaryDir home; // the simulator keeps its memory in the program folder
  qputenv("TOLMASET_HOME", home.path().toLocal8Bit());

  QProcess sim;
  const QString tty = bench::startSimTty(
      sim, {QStringLiteral("--module"), QStringLiteral("alarm"), QStringLiteral("--wire-timing")});
  if (tty.isEmpty()) {
    fprintf(stderr, "bench_link: tolmaset-sim did not start\n");
    return 1;
  }

  SteadyClock clock;
  QString error;
  std::unique_ptr<BytePort> tty_port = createPort(QStringLiteral("tty:") + tty, &error, nullptr);
  if (!tty_port) {
    fprintf(stderr, "bench_link: %s\n", qPrintable(error));
    return 1;
  }
  TimingPort port(std::move(tty_port), clock);
  ParameterSet params;
  LocalLink link(port, clock, params);
  link.setBackupsEnabled(false);
  EngineRunner runner(link, clock);

  QList<double> writes, reads;
  int failures = 0;
  bool identified = false;
  auto next = [&] {
    if (writes.size() < rounds) {
      port.arm(TimingPort::Write);
      link.writeParameters();
    } else if (reads.size() < rounds) {
      port.arm(TimingPort::Read);
      link.readParameters();
    } else {
      QCoreApplication::exit(0);
    }
  };
  LocalLink::Callbacks cb;
  cb.identityReceived = [&] {
    if (!identified) {
      identified = true;
      next();
    }
  };
  cb.exchangeFinished = [&](const ExchangeOutcome &o) {
    if (o.kind == ExchangeKind::Identity)
      return;
    if (!o.ok() && ++failures > 2) {
      fprintf(stderr, "bench_link: exchanges fail\n");
      QCoreApplication::exit(1);
      return;
    }
    if (o.ok())
      (o.kind == ExchangeKind::Write ? writes : reads).append(port.takenMs());
    next();
  };
  link.setCallbacks(std::move(cb));
  link.start(0);
  runner.start();
  const int rc = QCoreApplication::exec();
  runner.stop();
  sim.terminate();
  sim.waitForFinished(3000);
  if (rc != 0)
    return rc;

  // Write: "W","P" and 255 frame bytes out, 255 acknowledgements back, a
  // 2 ms pause after each written byte. Read: "R","P" out, 256 bytes back.
  const double writeFloor = (257 + 255) * ByteMs + 257 * PauseMs;
  const double readFloor = (2 + 256) * ByteMs + 2 * PauseMs;
  const double w = median(writes), r = median(reads);
  out << QStringLiteral("link over %1 with wire timing, %2 rounds (median)\n").arg(tty).arg(rounds);
  out << QStringLiteral("write Alarm frame: %1 ms, floor %2 ms, ratio %3\n")
             .arg(w, 0, 'f', 1)
             .arg(writeFloor, 0, 'f', 1)
             .arg(w / writeFloor, 0, 'f', 2);
  out << QStringLiteral("read Alarm block:  %1 ms, floor %2 ms, ratio %3\n")
             .arg(r, 0, 'f', 1)
             .arg(readFloor, 0, 'f', 1)
             .arg(r / readFloor, 0, 'f', 2);
  out.flush();
  return 0;
}
