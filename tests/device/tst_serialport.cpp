// The tty backend over a pseudo-terminal pair: the test holds the master end
// as the "device", the port opens the slave end by path.

#include "device/SerialPort.h"

#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

using namespace tolmaset;

namespace {

// Waits for the other end of a terminal or another process: generous, as
// they end as soon as what is awaited is in, and the machine may be loaded.
constexpr int kWaitMs = 30000;

struct Pty {
  int master = -1;
  int slave = -1;
  QString path;
  Pty() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
      path = QString::fromLocal8Bit(name);
  }
  ~Pty() {
    closeMaster();
    if (slave >= 0)
      ::close(slave);
  }
  void closeMaster() {
    if (master >= 0)
      ::close(master);
    master = -1;
  }
  // Reads from the master until n bytes came or a generous wait is over.
  QByteArray readMaster(int n) {
    QByteArray got;
    QDeadlineTimer deadline(kWaitMs);
    while (got.size() < n && !deadline.hasExpired()) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) == 1) {
        char buf[512];
        const ssize_t r = ::read(master, buf, sizeof buf);
        if (r > 0)
          got.append(buf, r);
      }
    }
    return got;
  }
};

QByteArray allByteValues() {
  QByteArray b;
  for (int i = 0; i < 256; ++i)
    b.append(char(i));
  return b;
}

} // namespace

class TestSerialPort : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void bytesBothWaysUnchanged();
  void reopensAfterClose();
  void closedMasterIsLostLink();
  void openFailure_data();
  void openFailure();
};

void TestSerialPort::bytesBothWaysUnchanged() {
  Pty pty;
  QVERIFY(!pty.path.isEmpty());
  SerialPort port(pty.path);
  int notified = 0;
  port.setDataReadyHandler([&] { ++notified; });
  port.open();
  QVERIFY(port.isOpen());
  // The link's set-up: a pseudo-terminal has no modem lines, which must not
  // count as a lost link.
  QVERIFY(port.SetBitModeReset(0, 0));
  port.Dtr(false);
  port.Rts(true);
  QCOMPARE(port.SetBaud(9600), int(FT_OK));
  QVERIFY(!port.linkLost());

  quint8 b = 0;
  QVERIFY(!port.ReadByte(b));
  QCOMPARE(port.RxCount(), 0);

  // Every byte value, control characters included, arrives as sent.
  const QByteArray all = allByteValues();
  QCOMPARE(::write(pty.master, all.constData(), all.size()), ssize_t(all.size()));
  QTRY_COMPARE_WITH_TIMEOUT(port.RxCount(), 256, kWaitMs);
  QVERIFY(notified > 0);
  QByteArray got;
  while (port.ReadByte(b))
    got.append(char(b));
  QCOMPARE(got, all);
  QCOMPARE(port.RxCount(), 0);

  for (char c : all)
    QVERIFY(port.WriteByte(quint8(c)));
  QCOMPARE(pty.readMaster(256), all);
  QVERIFY(!port.linkLost());
}

void TestSerialPort::reopensAfterClose() {
  // The link is closed after every identity reply and opened again on the
  // next tick.
  Pty pty;
  SerialPort port(pty.path);
  port.open();
  port.close();
  QVERIFY(!port.isOpen());
  QVERIFY(!port.WriteByte('V'));
  port.open();
  QVERIFY(port.WriteByte('V'));
  QCOMPARE(pty.readMaster(1), QByteArray("V"));
  QCOMPARE(::write(pty.master, "ok", 2), ssize_t(2));
  QTRY_COMPARE_WITH_TIMEOUT(port.RxCount(), 2, kWaitMs);
}

void TestSerialPort::closedMasterIsLostLink() {
  Pty pty;
  SerialPort port(pty.path);
  bool notified = false;
  port.setDataReadyHandler([&] { notified = true; });
  port.open();
  // The port keeps the slave open on its own descriptor.
  ::close(pty.slave);
  pty.slave = -1;
  QVERIFY(!port.linkLost());
  pty.closeMaster();
  QTRY_VERIFY_WITH_TIMEOUT(port.linkLost(), kWaitMs);
  QVERIFY(notified); // a waiting engine is woken to end its exchange
  QVERIFY(!port.WriteByte(0x55));
  port.close();
}

void TestSerialPort::openFailure_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("missing") << QStringLiteral("/nonexistent/ttyUSB9");
  QTest::newRow("not a tty") << QStringLiteral("/proc/version");
  QTest::newRow("empty") << QString();
}

void TestSerialPort::openFailure() {
  QFETCH(QString, path);
  SerialPort port(path);
  try {
    port.open();
    QFAIL("open did not fail");
  } catch (const TFT232Exception &e) {
    QCOMPARE(e.message(), QStringLiteral("Device ") + path + QStringLiteral(" can not open"));
  }
  QVERIFY(!port.isOpen());
  quint8 b;
  QVERIFY(!port.ReadByte(b));
  QVERIFY(!port.WriteByte(1));
  QCOMPARE(port.RxCount(), 0);
  QVERIFY(port.Dtr(false) != FT_OK);
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
