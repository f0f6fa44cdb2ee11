// The FTDI backend without hardware: open failure, listing failures and the
// listing texts; and, with a fake libftdi, the reader thread, the owner's
// calls on the same context and the open on a thread of its own.

#include "device/FtdiPort.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tolmaset;

namespace {

// A libftdi stand-in: one device "FAKE1" of product 0x6010, a read that
// takes a USB transfer's time and hands out scripted bytes, and a check
// that no two calls are ever on the context at once.
struct FakeLibftdi {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> creates{0};
  std::atomic<int> searches{0};
  std::atomic<bool> searchOnOwnerThread{false};
  std::atomic<int> readError{0}; // returned by the next read when set
  Qt::HANDLE owner = nullptr;
  std::mutex m;
  std::condition_variable cv;
  bool holdSearch = false; // the search waits until this is cleared
  bool searching = false;
  QByteArray script; // bytes the device sends
  QByteArray written;
  int controlCalls = 0;

  void reset() {
    inside = overlaps = creates = searches = 0;
    readError = 0;
    searchOnOwnerThread = false;
    owner = QThread::currentThreadId();
    std::lock_guard l(m);
    holdSearch = searching = false;
    script.clear();
    written.clear();
    controlCalls = 0;
  }
  // Marks a call on the context for as long as it lasts.
  template <class F> int call(std::chrono::microseconds takes, F f) {
    if (inside.fetch_add(1) != 0)
      ++overlaps;
    std::this_thread::sleep_for(takes);
    const int rc = f();
    --inside;
    return rc;
  }
};
FakeLibftdi fake;
char fakeContext;

FtdiOps fakeOps() {
  FtdiOps o{};
  o.create = [] {
    ++fake.creates;
    return reinterpret_cast<ftdi_context *>(&fakeContext);
  };
  o.destroy = [](ftdi_context *) {};
  o.openBySerial = [](ftdi_context *, int vendor, int product, const char *serial) {
    ++fake.searches;
    if (QThread::currentThreadId() == fake.owner)
      fake.searchOnOwnerThread = true;
    std::unique_lock l(fake.m);
    fake.searching = true;
    fake.cv.notify_all();
    fake.cv.wait(l, [] { return !fake.holdSearch; });
    return vendor == 0x0403 && product == 0x6010 && qstrcmp(serial, "FAKE1") == 0 ? 0 : -3;
  };
  o.prepare = [](ftdi_context *) {};
  o.close = [](ftdi_context *) {};
  o.read = [](ftdi_context *, unsigned char *buf, int size) {
    return fake.call(std::chrono::microseconds(300), [&] {
      if (const int e = fake.readError.exchange(0))
        return e;
      std::lock_guard l(fake.m);
      const int n = std::min<int>(size, std::min<int>(2, int(fake.script.size())));
      memcpy(buf, fake.script.constData(), size_t(n));
      fake.script.remove(0, n);
      return n;
    });
  };
  o.write = [](ftdi_context *, const unsigned char *buf, int size) {
    return fake.call(std::chrono::microseconds(50), [&] {
      std::lock_guard l(fake.m);
      fake.written.append(reinterpret_cast<const char *>(buf), size);
      return size;
    });
  };
  o.setBaudrate = [](ftdi_context *, int) {
    return fake.call(std::chrono::microseconds(50), [] { return 0; });
  };
  o.setBitmode = [](ftdi_context *, unsigned char, unsigned char) {
    return fake.call(std::chrono::microseconds(50), [] { return 0; });
  };
  o.setDtr = [](ftdi_context *, int) { return fake.call(std::chrono::microseconds(50), [] { return 0; }); };
  o.setRts = [](ftdi_context *, int) { return fake.call(std::chrono::microseconds(50), [] { return 0; }); };
  return o;
}

// The fake for the ports of one test.
struct FakeScope {
  FakeScope() : ops(fakeOps()) { fake.reset(); }
  FtdiOps ops;
};

} // namespace

class TestFtdiPort : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void openFailureMessage_data();
  void openFailureMessage();
  void listingOutOfRangeKeepsString();
  void listingErrorText_data();
  void listingErrorText();
  void deviceStringCut_data();
  void deviceStringCut();
  void devicesCommand();
  void readerAndOwnerTakeTurns();
  void lostDeviceIsReported();
  void openSearchesOnAnotherThread();
};

void TestFtdiPort::openFailureMessage_data() {
  QTest::addColumn<QString>("serial");
  QTest::newRow("no such device") << QStringLiteral("NoSuchDev42");
  QTest::newRow("no serial chosen") << QString();
}

void TestFtdiPort::openFailureMessage() {
  // Whether or not USB is usable here, a serial no attached device has
  // cannot open, and the port stays closed and harmless.
  QFETCH(QString, serial);
  FtdiPort port(serial);
  try {
    port.open();
    QFAIL("open did not fail");
  } catch (const TFT232Exception &e) {
    QCOMPARE(e.message(), QStringLiteral("Device ") + serial + QStringLiteral(" can not open"));
  }
  QVERIFY(!port.isOpen());
  QVERIFY(!port.linkLost());
  quint8 b = 0;
  QVERIFY(!port.ReadByte(b));
  QVERIFY(!port.WriteByte(0x56));
  QCOMPARE(port.RxCount(), 0);
  QCOMPARE(port.Dtr(false), int(FT_DEVICE_NOT_OPENED));
  QVERIFY(!port.SetBitModeReset(0, 0));
  QCOMPARE(port.lastStatus(), int(FT_DEVICE_NOT_OPENED));
  port.close(); // closing a port that never opened is fine
}

void TestFtdiPort::listingOutOfRangeKeepsString() {
  QString text = QStringLiteral("previous");
  QVERIFY(GetFTDeviceSerialNo(100000, &text) != FT_OK);
  QVERIFY(GetFTDeviceDescription(-1, &text) != FT_OK);
  QCOMPARE(text, QStringLiteral("previous"));
  quint32 count = 0;
  if (GetFTDeviceCount(&count) != FT_OK)
    QSKIP("USB cannot be listed here");
  const QList<FtdiDeviceInfo> all = listFtdiDevices();
  QCOMPARE(int(count), all.size());
}

void TestFtdiPort::listingErrorText_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("text");
  QTest::newRow("ok") << "GetFTDeviceCount" << 0 << "";
  QTest::newRow("1") << "GetFTDeviceCount" << 1 << "GetFTDeviceCount - Invalid Handle...";
  QTest::newRow("2") << "GetFTDeviceSerialNo" << 2 << "GetFTDeviceSerialNo - Device Not Found....";
  QTest::newRow("3") << "GetFTDeviceDescription" << 3 << "GetFTDeviceDescription - Device Not Opened...";
  QTest::newRow("4") << "GetFTDeviceCount" << 4 << "GetFTDeviceCount - General IO Error...";
  QTest::newRow("5") << "GetFTDeviceCount" << 5 << "GetFTDeviceCount - Insufficient Resources...";
  QTest::newRow("6") << "GetFTDeviceCount" << 6 << "GetFTDeviceCount - Invalid Parameter ...";
  QTest::newRow("other") << "GetFTDeviceCount" << 18 << "GetFTDeviceCount - status 18";
}

void TestFtdiPort::listingErrorText() {
  QFETCH(QString, operation);
  QFETCH(int, status);
  QFETCH(QString, text);
  QCOMPARE(ftListingErrorText(operation, status), text);
}

void TestFtdiPort::deviceStringCut_data() {
  QTest::addColumn<QByteArray>("buffer");
  QTest::addColumn<QString>("text");
  QTest::newRow("short") << QByteArray("VORNAbridge\0junk", 16) << "VORNAbridge";
  QTest::newRow("49") << QByteArray(49, 'a') << QString(49, QLatin1Char('a'));
  QTest::newRow("50 cut") << QByteArray(50, 'b') << QString(49, QLatin1Char('b'));
  QTest::newRow("80 cut") << QByteArray(80, 'c') << QString(49, QLatin1Char('c'));
  QTest::newRow("empty") << QByteArray(50, '\0') << "";
  QTest::newRow("no terminator") << QByteArray("DUZad") << "DUZad";
}

void TestFtdiPort::deviceStringCut() {
  QFETCH(QByteArray, buffer);
  QFETCH(QString, text);
  QCOMPARE(deviceStringFromBuffer(buffer.constData(), int(buffer.size())), text);
}

void TestFtdiPort::devicesCommand() {
  if (!QFileInfo::exists(test::binary(QStringLiteral("tolmaset-cli"))))
    QSKIP("tolmaset-cli is not built");
  test::TempHome home;
  const test::RunResult r = test::run(QStringLiteral("tolmaset-cli"), {QStringLiteral("devices")});
  if (r.exitCode == 1) { // USB cannot be listed here
    QVERIFY(r.err.contains("cannot list FTDI devices"));
    QVERIFY(r.out.isEmpty());
    return;
  }
  QCOMPARE(r.exitCode, 0);
  const QList<FtdiDeviceInfo> devices = listFtdiDevices();
  if (devices.isEmpty()) {
    QVERIFY(r.err.contains("no FTDI devices"));
    QVERIFY(r.out.isEmpty());
    return;
  }
  const QList<QByteArray> lines = r.out.trimmed().split('\n');
  QCOMPARE(lines.size(), devices.size());
  for (int i = 0; i < lines.size(); ++i)
    QCOMPARE(lines[i], QByteArray::number(i) + '\t' + devices[i].serial.toLatin1() + '\t' +
                           devices[i].description.toLatin1());
}

// The reader reads while the owner writes and configures: never both on
// the context at once, and every byte the device sent arrives in order.
void TestFtdiPort::readerAndOwnerTakeTurns() {
  FakeScope scope;
  FtdiPort port(QStringLiteral("FAKE1"), scope.ops);
  int ready = 0;
  port.setDataReadyHandler([&] { ++ready; });
  port.open();
  QVERIFY(port.isOpen());
  {
    std::lock_guard l(fake.m);
    fake.script = "VXYZ0123";
  }
  for (int i = 0; i < 200; ++i) {
    QVERIFY(port.WriteByte(quint8(i)));
    QCOMPARE(port.SetBaud(9600), int(FT_OK));
    QCOMPARE(port.Dtr(false), int(FT_OK));
    QCOMPARE(port.Rts(true), int(FT_OK));
    QVERIFY(port.SetBitModeReset(0, 0));
  }
  QTRY_COMPARE(port.RxCount(), 8);
  QTRY_VERIFY(ready > 0); // told on the owner's thread
  QByteArray got;
  quint8 b = 0;
  while (port.ReadByte(b))
    got.append(char(b));
  QCOMPARE(got, QByteArray("VXYZ0123"));
  port.close();
  QCOMPARE(fake.overlaps.load(), 0);
  QCOMPARE(fake.written.size(), 200);
  QVERIFY(!port.linkLost());
}

void TestFtdiPort::lostDeviceIsReported() {
  FakeScope scope;
  FtdiPort port(QStringLiteral("FAKE1"), scope.ops);
  bool told = false;
  port.setDataReadyHandler([&] { told = true; });
  port.open();
  fake.readError = -4; // LIBUSB_ERROR_NO_DEVICE
  QTRY_VERIFY(port.linkLost());
  QTRY_VERIFY(told);
  port.close();
  QVERIFY(!port.linkLost());
}

// The search for the device by its serial number runs on a thread of its
// own: beginOpen() returns while it is still going on, the port says when it
// is done, and only the FTDI products are asked for that serial number.
void TestFtdiPort::openSearchesOnAnotherThread() {
  FakeScope scope;
  for (const QString &serial : {QStringLiteral("FAKE1"), QStringLiteral("OTHER")}) {
    FtdiPort port(serial, scope.ops);
    bool told = false;
    port.setDataReadyHandler([&] { told = true; });
    fake.searches = 0;
    {
      std::lock_guard l(fake.m);
      fake.holdSearch = true;
      fake.searching = false;
    }
    port.beginOpen();
    {
      std::unique_lock l(fake.m);
      QVERIFY(fake.cv.wait_for(l, std::chrono::seconds(30), [] { return fake.searching; }));
    }
    QVERIFY(!port.openDone()); // the search is held, this thread is not
    QVERIFY(!port.isOpen());
    {
      std::lock_guard l(fake.m);
      fake.holdSearch = false;
    }
    fake.cv.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(port.openDone() && told, 30000);
    QVERIFY(!fake.searchOnOwnerThread);
    QCOMPARE(fake.searches.load(), serial == QLatin1String("FAKE1") ? 2 : 5);
    if (serial == QLatin1String("FAKE1")) {
      port.finishOpen();
      QVERIFY(port.isOpen());
      // The next open keeps the context: one libusb context per port.
      port.close();
      port.open();
      QVERIFY(port.isOpen());
      QCOMPARE(fake.creates.load(), 1);
    } else {
      QVERIFY_THROWS_EXCEPTION(TFT232Exception, port.finishOpen());
      QVERIFY(!port.isOpen());
    }
  }
}

QTEST_GUILESS_MAIN(TestFtdiPort)
#include "tst_ftdiport.moc"
