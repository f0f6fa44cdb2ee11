// Whether the communicator a URI names is attached, decided from a listing.

#include "device/DevicePresence.h"

#include <QTemporaryFile>
#include <QTest>

using namespace tolmaset;

// Registers Presence with Qt's metatype system so that it can be a data-table column, fetched by
// QFETCH and compared by QCOMPARE.
Q_DECLARE_METATYPE(tolmaset::Presence)

class TestDevicePresence : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void fromListing_data();
  void fromListing();
  void ttyNode();
};

void TestDevicePresence::fromListing_data() {
  QTest::addColumn<QString>("uri");
  QTest::addColumn<QStringList>("listing"); // serial|description
  QTest::addColumn<QString>("listingError");
  QTest::addColumn<Presence>("expected");

  // Entries are "serial|description". The rows mix these two, with box as the LineBox that an
  // "ftdi:" URI with no serial must pass over.
  const QString box = QStringLiteral("VOR0001|VORNAbridge");
  const QString usb = QStringLiteral("DUZad|USB <-> Serial");
  // clang-format off
  QTest::newRow("serial attached") << "ftdi:DUZad" << QStringList{box, usb} << "" << Presence::Attached;
  // A blank URI stands for the default FTDI serial, as the port factory test also shows, so the
  // usb entry alone makes it attached.
  QTest::newRow("blank is the default") << "" << QStringList{usb} << "" << Presence::Attached;
  QTest::newRow("nothing attached") << "ftdi:DUZad" << QStringList{} << "" << Presence::Absent;
  QTest::newRow("only a LineBox") << "ftdi:DUZad" << QStringList{box} << "" << Presence::Absent;
  // Serials are compared with their case, so "duzad" does not match the listed "DUZad".
  QTest::newRow("serial case differs") << "ftdi:duzad" << QStringList{usb} << "" << Presence::Absent;
  QTest::newRow("any but a LineBox") << "ftdi:" << QStringList{box, "A1|FT232R USB UART"} << "" << Presence::Attached;
  QTest::newRow("any: only a LineBox") << "ftdi:" << QStringList{box} << "" << Presence::Absent;
  // When the listing itself failed, an FTDI URI cannot be decided. The row expects Unknown, with
  // the error text as the detail.
  QTest::newRow("listing failed") << "ftdi:DUZad" << QStringList{} << "GetFTDeviceCount - General IO Error"
                                  << Presence::Unknown;
  // A sim URI answers Simulated without looking at the listing, even though the listing has an
  // error.
  QTest::newRow("sim ignores the listing") << "sim:alarm" << QStringList{} << "no bus" << Presence::Simulated;
  QTest::newRow("unknown kind") << "com:COM3" << QStringList{usb} << "" << Presence::Unknown;
  // A tty URI is judged by its path and not by the FTDI listing, so a node that does not exist is
  // Absent.
  QTest::newRow("missing tty node") << "tty:/dev/tolmaset-no-such-node" << QStringList{usb} << ""
                                    << Presence::Absent;
  // clang-format on
}

void TestDevicePresence::fromListing() {
  QFETCH(QString, uri);
  QFETCH(QStringList, listing);
  QFETCH(QString, listingError);
  QFETCH(Presence, expected);
  QList<FtdiDeviceInfo> devices;
  // section(0,0) takes the text before the first '|' as the serial, and section(1) takes
  // everything after it as the description. For example, "A1|FT232R USB UART" gives serial "A1".
  for (const QString &d : listing)
    devices.append({d.section(u'|', 0, 0), d.section(u'|', 1)});
  // Starting from "stale" shows that devicePresence clears detail whenever the answer is known,
  // instead of leaving the old text behind.
  QString detail = QStringLiteral("stale");
  QCOMPARE(devicePresence(uri, devices, listingError, &detail), expected);
  // Only an unknown answer says why, and a failed listing says it in its own words.
  QCOMPARE(detail.isEmpty(), expected != Presence::Unknown);
  if (!listingError.isEmpty() && expected == Presence::Unknown)
    QCOMPARE(detail, listingError);
}

void TestDevicePresence::ttyNode() {
  QTemporaryFile node;
  QVERIFY(node.open());
  // open() creates the temporary file on disk, so its name is an existing path. The one-argument
  // overload then reports a tty URI naming it as attached.
  QCOMPARE(devicePresence(QStringLiteral("tty:") + node.fileName()), Presence::Attached);
  QCOMPARE(devicePresence(QStringLiteral("sim:option")), Presence::Simulated);
}

QTEST_GUILESS_MAIN(TestDevicePresence)
#include "tst_devicepresence.moc"
