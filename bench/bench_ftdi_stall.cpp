// Longest stall of the owner's event loop while the local link runs its
// information ticks on an FTDI port: every tick closes the port, looks for
// the device by its serial number again, configures the line and asks for
// the identity. libftdi is replaced by a stand-in that takes the time USB
// takes (the figures below) with a simulated communicator behind it, since
// the figure is about the port and not the bus. The same ticks run twice:
// with the search on a thread of its own, as the port does it, and with the
// search on the owner's thread, as a plain open() would do it.
//
// Usage: bench_ftdi_stall [TICKS]

#include "device/FtdiPort.h"
#include "link/EngineRunner.h"
#include "link/LocalLink.h"
#include "sim/SimCommunicator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace tolmaset;
using namespace std::chrono_literals;

namespace {

// What USB takes, roughly, on a full-speed FTDI chip.
constexpr auto kCreate = 5ms;   // a libusb context
constexpr auto kSearch = 15ms;  // one product id: list the bus, open, read the serial number
constexpr auto kPrepare = 3ms;  // three control transfers
constexpr auto kControl = 1ms;  // one control transfer
constexpr auto kTransfer = 1ms; // one bulk transfer (the latency timer)

SteadyClock g_clock;
sim::SimCommunicator g_device(Module::Alarm);
std::mutex g_deviceMutex;
char g_context;

FtdiOps usbLikeOps() {
  FtdiOps o{};
  o.create = [] {
    std::this_thread::sleep_for(kCreate);
    return reinterpret_cast<ftdi_context *>(&g_context);
  };
  o.destroy = [](ftdi_context *) {};
  o.openBySerial = [](ftdi_context *, int, int product, const char *) {
    std::this_thread::sleep_for(kSearch);
    if (product != 0x6001)
      return -3;
    std::lock_guard l(g_deviceMutex);
    g_device.resetLink(g_clock.nowUs());
    return 0;
  };
  o.prepare = [](ftdi_context *) { std::this_thread::sleep_for(kPrepare); };
  o.close = [](ftdi_context *) { std::this_thread::sleep_for(kControl); };
  o.read = [](ftdi_context *, unsigned char *buf, int size) {
    std::this_thread::sleep_for(kTransfer);
    std::lock_guard l(g_deviceMutex);
    const QByteArray due = g_device.takeDue(g_clock.nowUs()).left(size);
    memcpy(buf, due.constData(), size_t(due.size()));
    return int(due.size());
  };
  o.write = [](ftdi_context *, const unsigned char *buf, int size) {
    std::this_thread::sleep_for(kTransfer);
    std::lock_guard l(g_deviceMutex);
    for (int i = 0; i < size; ++i)
      g_device.hostWrite(buf[i], g_clock.nowUs());
    return size;
  };
  o.setBaudrate = [](ftdi_context *, int) {
    std::this_thread::sleep_for(kControl);
    return 0;
  };
  o.setBitmode = [](ftdi_context *, unsigned char, unsigned char) {
    std::this_thread::sleep_for(kControl);
    return 0;
  };
  o.setDtr = [](ftdi_context *, int) {
    std::this_thread::sleep_for(kControl);
    return 0;
  };
  o.setRts = [](ftdi_context *, int) {
    std::this_thread::sleep_for(kControl);
    return 0;
  };
  return o;
}

// Forwards to the port and keeps the longest time any call took on the
// owner's thread. With searchOnOwnerThread the open is the default one: the
// search runs inside finishOpen(), as a plain open() would run it.
class TimedPort final : public BytePort {
public:
  TimedPort(FtdiPort &port, bool searchOnOwnerThread) : m_port(port), m_inline(searchOnOwnerThread) {
    m_port.setDataReadyHandler([this] { notifyDataReady(); });
  }
  void open() override {
    timed("open", [&] { m_port.open(); });
  }
  void close() override {
    timed("close", [&] { m_port.close(); });
  }
  void beginOpen() override {
    if (!m_inline)
      timed("beginOpen", [&] { m_port.beginOpen(); });
  }
  bool openDone() const override { return m_inline || m_port.openDone(); }
  void finishOpen() override {
    timed("finishOpen", [&] { m_inline ? m_port.open() : m_port.finishOpen(); });
  }
  bool isOpen() const override { return m_port.isOpen(); }
  bool ReadByte(quint8 &out) override { return m_port.ReadByte(out); }
  bool WriteByte(quint8 b) override {
    return timed("WriteByte", [&] { return m_port.WriteByte(b); });
  }
  int RxCount() override { return m_port.RxCount(); }
  int Dtr(bool c) override {
    return timed("Dtr", [&] { return m_port.Dtr(c); });
  }
  int Rts(bool c) override {
    return timed("Rts", [&] { return m_port.Rts(c); });
  }
  bool SetBitModeReset(quint8 mask, quint8 mode) override {
    return timed("SetBitModeReset", [&] { return m_port.SetBitModeReset(mask, mode); });
  }
  int SetBaud(int rate) override {
    return timed("SetBaud", [&] { return m_port.SetBaud(rate); });
  }
  bool linkLost() const override { return m_port.linkLost(); }
  QString serial() const override { return m_port.serial(); }
  QString uri() const override { return m_port.uri(); }

  double longestCallMs = 0;
  QString longestCall;

private:
  template <class F> auto timed(const char *name, F f) -> decltype(f()) {
    QElapsedTimer t;
    t.start();
    struct Note {
      TimedPort *self;
      const char *name;
      QElapsedTimer &t;
      ~Note() {
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > self->longestCallMs) {
          self->longestCallMs = ms;
          self->longestCall = QLatin1String(name);
        }
      }
    } note{this, name, t};
    return f();
  }
  FtdiPort &m_port;
  bool m_inline;
};

struct Figures {
  qint64 longestGapMs = 0;
  double longestCallMs = 0;
  QString longestCall;
  int identities = 0;
};

// The longest gap between the 2 ms ticks of a timer on this thread.
class StallMeter {
public:
  StallMeter() {
    m_timer.setInterval(2);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_since.elapsed();
      m_longest = std::max(m_longest, now - m_last);
      m_last = now;
    });
    m_since.start();
    m_timer.start();
  }
  qint64 longestGapMs() const { return m_longest; }

private:
  QTimer m_timer;
  QElapsedTimer m_since;
  qint64 m_last = 0;
  qint64 m_longest = 0;
};

void runFor(int ms) {
  QTimer::singleShot(ms, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

// Runs the link for the given information ticks.
Figures measure(FtdiPort &ftdi, bool searchOnOwnerThread, int ticks) {
  TimedPort port(ftdi, searchOnOwnerThread);
  ParameterSet params;
  LocalLink link(port, g_clock, params);
  link.setBackupsEnabled(false);
  EngineRunner runner(link, g_clock);
  Figures f;
  LocalLink::Callbacks cb;
  cb.identityReceived = [&] { ++f.identities; };
  link.setCallbacks(std::move(cb));
  link.start(0);
  runner.start();
  {
    const StallMeter meter;
    runFor(ticks * 1120 + 500);
    f.longestGapMs = meter.longestGapMs();
  }
  runner.stop();
  port.close();
  f.longestCallMs = port.longestCallMs;
  f.longestCall = port.longestCall;
  return f;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const int ticks = argc > 1 ? qMax(1, atoi(argv[1])) : 8;
  QTemporaryDir home;
  qputenv("TOLMASET_HOME", home.path().toLocal8Bit());

  qint64 idle = 0; // what the machine itself adds
  {
    const StallMeter meter;
    runFor(ticks * 1120 + 500);
    idle = meter.longestGapMs();
  }
  const FtdiOps ops = usbLikeOps();
  Figures own, owner;
  {
    FtdiPort port(QStringLiteral("DUZad"), ops);
    own = measure(port, false, ticks);
  }
  {
    FtdiPort port(QStringLiteral("DUZad"), ops);
    owner = measure(port, true, ticks);
  }

  out << QStringLiteral("%1 information ticks on an FTDI port (search %2 ms per product id, "
                        "control transfer %3 ms, bulk transfer %4 ms)\n")
             .arg(ticks)
             .arg(kSearch.count())
             .arg(kControl.count())
             .arg(kTransfer.count());
  const auto line = [&out](const char *what, const Figures &f) {
    out << QStringLiteral("%1: longest event-loop stall %2 ms, longest port call %3 ms (%4), %5 identity "
                          "replies\n")
               .arg(QLatin1String(what))
               .arg(f.longestGapMs)
               .arg(f.longestCallMs, 0, 'f', 1)
               .arg(f.longestCall)
               .arg(f.identities);
  };
  out << QStringLiteral("idle event loop, for comparison: longest stall %1 ms\n").arg(idle);
  line("search on its own thread    ", own);
  line("search on the owner's thread", owner);
  out.flush();
  return own.identities > 0 ? 0 : 1;
}
