// tolmaset-sim as a program: a pseudo-terminal talked to directly, its
// options, faults and signals.

#include "link/Blocks.h"
#include "params/ParameterSet.h"
#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace tolmaset;

namespace {

// Waits for the other end of a terminal or another process: generous, as
// they end as soon as what is awaited is in, and the machine may be loaded.
constexpr int kWaitMs = 30000;

// Builds a byte string from small integers, so a reply can be written with letters and values side
// by side; each value is cut to one char, so 255 becomes 0xFF.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values)
    b.append(char(v));
  return b;
}

// A running tolmaset-sim and the program end of its terminal.
class Sim {
public:
  // Starts the program, then waits for its first output line, the path of the terminal it serves;
  // ok() stays false if the start, that line or the open fails.
  explicit Sim(const QStringList &args) {
    m_process.start(test::binary(QStringLiteral("tolmaset-sim")), args);
    if (!m_process.waitForStarted(kWaitMs))
      return;
    QElapsedTimer t;
    t.start();
    while (!m_process.canReadLine() && t.elapsed() < kWaitMs)
      m_process.waitForReadyRead(100);
    m_path = QString::fromLocal8Bit(m_process.readLine().trimmed());
    if (m_path.isEmpty())
      return;
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // makes read return EAGAIN instead of blocking, which receive relies on.
    m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd >= 0) {
      termios tio{};
      tcgetattr(m_fd, &tio);
      // Raw mode, so bytes pass both ways unchanged: no echo, no line buffering and no translation
      // of carriage returns or control bytes.
      cfmakeraw(&tio);
      tcsetattr(m_fd, TCSANOW, &tio);
    }
  }
  // Closes the terminal first, then asks the program to end, and kills it only if it has not ended
  // within the wait.
  ~Sim() {
    if (m_fd >= 0)
      ::close(m_fd);
    if (m_process.state() != QProcess::NotRunning) {
      m_process.terminate();
      if (!m_process.waitForFinished(kWaitMs))
        m_process.kill();
      m_process.waitForFinished(kWaitMs);
    }
  }
  bool ok() const { return m_fd >= 0; }
  QString path() const { return m_path; }
  QProcess &process() { return m_process; }

  // Writes the whole buffer in one call and records a failure if the terminal takes fewer bytes.
  void send(const QByteArray &bytes) {
    QCOMPARE(::write(m_fd, bytes.constData(), bytes.size()), bytes.size());
  }

  // Reads until n bytes are in or the wait is over. hungUp reports the
  // terminal's hang-up. A short wait only where nothing may come.
  QByteArray receive(int n, int waitMs = kWaitMs, bool *hungUp = nullptr) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < n && t.elapsed() < waitMs) {
      // Polls in 50 ms slices so the overall wait is checked between them; an empty slice just
      // loops.
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0)
        continue;
      char buf[512];
      // A read of zero bytes, or an error other than EAGAIN or EINTR, is taken as the other end
      // hanging up and ends the wait early.
      const ssize_t r = ::read(m_fd, buf, sizeof buf);
      if (r > 0) {
        got.append(buf, int(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (hungUp)
          *hungUp = true;
        break;
      }
    }
    return got;
  }

private:
  QProcess m_process;
  QString m_path;
  int m_fd = -1;
};

} // namespace

class TestSimTool : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void identity_data();
  void identity();
  void writeThenRead();
  void startState();
  void faults();
  void unplugHangsUp();
  void endsOnSignal_data();
  void endsOnSignal();
  void badArguments_data();
  void badArguments();
  void help();
};

void TestSimTool::identity_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QByteArray>("expected");
  QTest::newRow("default alarm") << QStringList{QStringLiteral("--identity"), QStringLiteral("service")}
                                 << bytes({'V', 38, 'I', 5, 'J', 1, 'H', 3, 'D', 2, 'C', 1, 2});
  // The counter 66051 is 0x010203, and its bytes follow S, T and U low byte first, while serial
  // 65535 ends the reply as 255, 255.
  QTest::newRow("option with values")
      << QStringList{QStringLiteral("--module"),     QStringLiteral("option"),
                     QStringLiteral("--serial"),     QStringLiteral("65535"),
                     QStringLiteral("--firmware"),   QStringLiteral("125"),
                     QStringLiteral("--counter"),    QStringLiteral("66051"),
                     QStringLiteral("--identity"),   QStringLiteral("counter"),
                     QStringLiteral("--wire-timing")}
      << bytes({'B', 125, 'S', 3, 'T', 2, 'U', 1, 'H', 3, 'C', 255, 255});
}

void TestSimTool::identity() {
  QFETCH(QStringList, args);
  QFETCH(QByteArray, expected);
  Sim sim(args);
  QVERIFY2(sim.ok(), qPrintable(sim.path()));
  QVERIFY(sim.path().startsWith(QStringLiteral("/dev/")));
  sim.send("V");
  QCOMPARE(sim.receive(13), expected);
  // Exactly 13: nothing follows.
  QCOMPARE(sim.receive(1, 200), QByteArray());
}

void TestSimTool::writeThenRead() {
  Sim sim({QStringLiteral("--module"), QStringLiteral("switch"), QStringLiteral("--wire-timing")});
  QVERIFY(sim.ok());
  ParameterSet p;
  p.setValue(u"Pard", 3);
  p.setText(u"Khg1", QStringLiteral("78"));
  const QByteArray frame = buildFrameBytes(Module::Switch, p);
  sim.send("WP");
  QByteArray acks;
  // Each frame byte goes out only after the acknowledgement of the one before; eight bytes give
  // seven D and a final Z.
  for (char c : frame) {
    sim.send(QByteArray(1, c));
    acks += sim.receive(1);
  }
  QCOMPARE(acks, QByteArray("DDDDDDDZ"));
  // Reading back returns exactly the frame just written, so the device keeps what it took.
  sim.send("RP");
  QCOMPARE(sim.receive(8), frame);
}

void TestSimTool::startState() {
  test::TempHome home;
  ParameterSet p;
  p.setValue(u"Oio5", 9);
  const QString path = home.file(QStringLiteral("start.DOR"));
  QVERIFY(WriteSettingsFile(path, p));
  // --state loads the settings file at start, so a read returns the frame built from the same
  // parameters, 23 bytes for the option module.
  Sim sim({QStringLiteral("--module"), QStringLiteral("option"), QStringLiteral("--state"), path});
  QVERIFY(sim.ok());
  sim.send("RP");
  QCOMPARE(sim.receive(23), buildFrameBytes(Module::Option, p));
}

void TestSimTool::faults() {
  // Two faults at once: no answer at all to the identity request, and a read reply cut after its
  // twentieth byte.
  Sim sim({QStringLiteral("--fault"), QStringLiteral("silent@identity"), QStringLiteral("--fault"),
           QStringLiteral("cut:20@read")});
  QVERIFY(sim.ok());
  sim.send("V");
  QCOMPARE(sim.receive(1, 300), QByteArray());
  sim.send("RP");
  QCOMPARE(sim.receive(20).size(), 20);
  QCOMPARE(sim.receive(1, 300), QByteArray()); // the reply is cut there
}

void TestSimTool::unplugHangsUp() {
  // The unplug fault hangs up the terminal after the second byte of the identity reply, so receive
  // stops early with two bytes and hungUp set.
  Sim sim({QStringLiteral("--fault"), QStringLiteral("unplug:2@identity")});
  QVERIFY(sim.ok());
  sim.send("V");
  bool hungUp = false;
  QCOMPARE(sim.receive(13, kWaitMs, &hungUp), bytes({'V', 38}));
  QVERIFY(hungUp);
  // The program stays until it is told to end.
  QCOMPARE(sim.process().state(), QProcess::Running);
}

void TestSimTool::endsOnSignal_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << int(SIGTERM);
  QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSimTool::endsOnSignal() {
  QFETCH(int, signal);
  // With no arguments the program runs on its defaults, and it must then end on the signal with
  // exit code 0, not be killed by it.
  Sim sim({});
  QVERIFY(sim.ok());
  ::kill(pid_t(sim.process().processId()), signal);
  QVERIFY(sim.process().waitForFinished(kWaitMs));
  QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
  QCOMPARE(sim.process().exitCode(), 0);
}

void TestSimTool::badArguments_data() {
  QTest::addColumn<QStringList>("args");
  QTest::newRow("module") << QStringList{QStringLiteral("--module"), QStringLiteral("linebox")};
  QTest::newRow("fault") << QStringList{QStringLiteral("--fault"), QStringLiteral("drop")};
  QTest::newRow("state") << QStringList{QStringLiteral("--state"), QStringLiteral("/nonexistent/a.DOR")};
  QTest::newRow("serial") << QStringList{QStringLiteral("--serial"), QStringLiteral("-1")};
  QTest::newRow("identity") << QStringList{QStringLiteral("--identity"), QStringLiteral("both")};
  QTest::newRow("diriru fault") << QStringList{QStringLiteral("--diriru-fault"), QStringLiteral("late:0")};
  QTest::newRow("unknown option") << QStringList{QStringLiteral("--speed")};
  QTest::newRow("argument") << QStringList{QStringLiteral("extra")};
}

// Each bad argument makes the program stop with exit code 2, print nothing on standard output and
// start its error message with its own name.
void TestSimTool::badArguments() {
  QFETCH(QStringList, args);
  const test::RunResult r = test::run(QStringLiteral("tolmaset-sim"), args);
  QCOMPARE(r.exitCode, 2);
  QVERIFY(r.out.isEmpty());
  QVERIFY(r.err.startsWith("tolmaset-sim: "));
}

void TestSimTool::help() {
  // --help exits with 0, and its text names the wire-timing option and the unplug fault.
  const test::RunResult r = test::run(QStringLiteral("tolmaset-sim"), {QStringLiteral("--help")});
  QCOMPARE(r.exitCode, 0);
  QVERIFY(r.out.contains("--wire-timing"));
  QVERIFY(r.out.contains("unplug:N"));
}

QTEST_GUILESS_MAIN(TestSimTool)
#include "tst_simtool.moc"
