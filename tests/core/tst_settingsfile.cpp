// Settings files: byte layout, value encodings and the all-or-nothing reader.

#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QTest>
#include <utility>

using namespace tolmaset;

namespace {

// One record as the writer lays it out, built independently from the table.
QByteArray record(const QByteArray &key, const QByteArray &value) {
  // Builds a 50-byte record without the encoder. Byte 0 is 6, the length of a four-letter key plus
  // ": ". Bytes 1 to 16 hold that key text padded with zeros. Byte 17 holds the value length and
  // the value starts at byte 18. For "44": 18 + 2 + 29 blanks + 1 zero = 50. Keys of any other
  // length would shift the layout.
  QByteArray r;
  r += char(6);
  r += key + ": ";
  // The key field is 16 bytes, so 6 used leaves 10 zeros and puts the length byte at offset 17.
  r += QByteArray(16 - 6, '\0');
  r += char(value.size());
  r += value;
  // A 32-byte value fills bytes 18 to 49 with no blank padding and no closing zero. Values over 32
  // bytes would make the record longer than 50 bytes.
  if (value.size() < 32)
    r += QByteArray(31 - value.size(), ' ') + QByteArray(1, '\0');
  return r;
}

// Records are numbered from 1 and are 50 bytes each, so record 55 starts at byte 2700 and a
// 120-record file is 6000 bytes.
QByteArray recordAt(const QByteArray &file, int n) {
  return file.mid((n - 1) * 50, 50);
}

// QByteArray::replace swaps exactly 50 bytes for rec. A rec of another size would shift every
// later record.
void putRecord(QByteArray &file, int n, const QByteArray &rec) {
  file.replace((n - 1) * 50, 50, rec);
}

// Every entry set to some other valid value.
ParameterSet scrambled(quint32 seed) {
  // A fixed seed gives the same set on every run, so a failing seed can be replayed.
  QRandomGenerator rng(seed);
  ParameterSet p;
  // Non-phone texts draw only from the first ten characters, the digits. Phone texts may also use
  // *, #, P, R and F.
  const QString phoneChars = QStringLiteral("0123456789*#PRF");
  for (const ParamDef &d : catalogue()) {
    switch (d.kind) {
    case ParamKind::Choice:
    case ParamKind::Option:
      p.setValueAt(d.record, rng.bounded(int(d.values.size())));
      break;
    case ParamKind::Flag:
      p.setValueAt(d.record, rng.bounded(2));
      break;
    case ParamKind::Text: {
      QString t;
      // The length is between 0 and maxLength inclusive, so empty texts are produced too.
      const int len = rng.bounded(d.maxLength + 1);
      for (int i = 0; i < len; ++i)
        t += phoneChars[rng.bounded(d.rule == TextRule::Phone ? int(phoneChars.size()) : 10)];
      p.setTextAt(d.record, t);
      break;
    }
    // Placeholder and Mirror entries keep their factory values.
    case ParamKind::Placeholder:
    case ParamKind::Mirror:
      break;
    }
  }
  return p;
}

} // namespace

class TestSettingsFile : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void factoryFileLayout();
  void everyRecordCarriesItsKey();
  void roundTrip();
  void longValuesAreCut();
  // QTest calls readingByKind once for each row that this _data slot adds.
  void readingByKind_data();
  void readingByKind();
  void repeatedRecordsOverwriteFilters();
  void keyTextIsNotChecked();
  void ninetyRecordsAreEnough();
  void brokenFilesChangeNothing_data();
  void brokenFilesChangeNothing();
  void textsNoBlockHoldsAreRefused_data();
  void textsNoBlockHoldsAreRefused();
  void legacyCodePage();
  void files();
};

void TestSettingsFile::factoryFileLayout() {
  // The factory set must encode to exactly 120 records of 50 bytes.
  const QByteArray f = encodeSettings(ParameterSet());
  QCOMPARE(f.size(), 6000);
  // Record 1 is spelled out byte by byte to check the record() helper as well. The literals are
  // split because "\x06Dial" or "\x010" would be read as longer hex escapes, since D and 0 are hex
  // digits.
  const QByteArray first = QByteArray("\x06"
                                      "Dial: ",
                                      7) +
                           QByteArray(10, '\0') +
                           QByteArray("\x01"
                                      "0",
                                      2) +
                           QByteArray(30, ' ') + QByteArray(1, '\0');
  QCOMPARE(recordAt(f, 1), first);
  // Record 74's 31-blank value leaves room only for the closing zero after it.
  QCOMPARE(recordAt(f, 74), record("Optc", QByteArray(31, ' ')));
  QCOMPARE(recordAt(f, 2), record("Khg1", "44"));
  QCOMPARE(recordAt(f, 6), record("Park", "1"));
  QCOMPARE(recordAt(f, 55), record("Tci1", ""));
  QCOMPARE(recordAt(f, 68), record("Chk7", "1"));
  QCOMPARE(recordAt(f, 86), record("Oio3", "##"));
  QCOMPARE(recordAt(f, 89), record("Oio6", "53"));
  QCOMPARE(recordAt(f, 92), record("Fccc", "10"));
  QCOMPARE(recordAt(f, 95), record("Oti1", "9"));
  QCOMPARE(recordAt(f, 120), record("Att5", "0"));
}

// Bytes 1 to 6 of every record must match the catalogue key plus ": ". "Oio3" and "Oio6" are
// counted because each labels two records.
void TestSettingsFile::everyRecordCarriesItsKey() {
  const QByteArray f = encodeSettings(ParameterSet());
  int oio3 = 0, oio6 = 0;
  for (int n = 1; n <= 120; ++n) {
    const QByteArray key = recordAt(f, n).mid(1, 6);
    QCOMPARE(key, (paramByRecord(n).fileKey + QStringLiteral(": ")).toLatin1());
    oio3 += key == "Oio3: ";
    oio6 += key == "Oio6: ";
  }
  QCOMPARE(oio3, 2);
  QCOMPARE(oio6, 2);
}

void TestSettingsFile::roundTrip() {
  // Twenty random sets must each survive encode then decode unchanged. The seed is reported on a
  // mismatch.
  for (quint32 seed = 1; seed <= 20; ++seed) {
    const ParameterSet original = scrambled(seed);
    ParameterSet back;
    QString error;
    QVERIFY2(decodeSettings(encodeSettings(original), back, &error), qPrintable(error));
    QVERIFY2(back == original, qPrintable(QStringLiteral("seed %1").arg(seed)));
  }
  // -1 is written as such and read back as nothing selected.
  ParameterSet p;
  p.setValue(u"Tim6", -1);
  // Tim6 is record 31, and its -1 is stored as the text "-1".
  const QByteArray f = encodeSettings(p);
  QCOMPARE(recordAt(f, 31), record("Tim6", "-1"));
  ParameterSet back;
  QVERIFY(decodeSettings(f, back));
  QCOMPARE(back.value(u"Tim6"), -1);
  // A full-length telephone number survives; trailing blanks do not (the reader trims).
  p.setText(u"Tci3", QStringLiteral("0123456789*#PRF0"));
  p.setText(u"Tci4", QStringLiteral("12  "));
  QVERIFY(decodeSettings(encodeSettings(p), back));
  QCOMPARE(back.text(u"Tci3"), QStringLiteral("0123456789*#PRF0"));
  QCOMPARE(back.text(u"Tci4"), QStringLiteral("12"));
}

// A 40-character value is cut to 32. The length byte at 17 reads 32, bytes 18 to 49 are all '7',
// and the file keeps its 6000 bytes.
void TestSettingsFile::longValuesAreCut() {
  ParameterSet p;
  p.setText(u"Tci1", QString(40, u'7'));
  const QByteArray f = encodeSettings(p);
  QCOMPARE(f.size(), 6000);
  const QByteArray r = recordAt(f, 55);
  QCOMPARE(int(r[17]), 32);
  QCOMPARE(r.mid(18), QByteArray(32, '7'));       // the last byte is a value character then
  QCOMPARE(recordAt(f, 56), record("Chk1", "0")); // and the next record is unaffected
}

void TestSettingsFile::readingByKind_data() {
  // Each row gives a record number, the raw value bytes put in it, and the expected value or text
  // after decoding.
  QTest::addColumn<int>("recordNo");
  QTest::addColumn<QByteArray>("stored");
  QTest::addColumn<int>("value"); // expected value after reading
  QTest::addColumn<QString>("text");

  // Options: only an exact option number selects; anything else leaves the factory value.
  QTest::newRow("Blck 4 not offered on the page") << 18 << QByteArray("4") << 4 << "";
  QTest::newRow("Att4 2 is 6 seconds") << 119 << QByteArray("2") << 2 << "";
  QTest::newRow("Att4 1 is 3 seconds") << 119 << QByteArray("1") << 1 << "";
  QTest::newRow("option trimmed") << 20 << QByteArray(" 2 ") << 2 << "";
  QTest::newRow("option beyond") << 20 << QByteArray("3") << 0 << "";
  QTest::newRow("option not a number") << 1 << QByteArray("x") << 0 << "";
  QTest::newRow("option 01") << 1 << QByteArray("01") << 0 << "";
  // Flags: "1" is on, anything else off.
  QTest::newRow("flag on") << 5 << QByteArray("1") << 1 << "";
  QTest::newRow("flag other text") << 14 << QByteArray("yes") << 0 << "";
  QTest::newRow("flag empty") << 14 << QByteArray("") << 0 << "";
  // Choices: a whole number; outside the list selects nothing.
  QTest::newRow("choice") << 31 << QByteArray("8") << 8 << "";
  QTest::newRow("choice padded") << 31 << QByteArray("  8") << 8 << "";
  // 96 lies outside Tim6's list, so the entry reads back as -1, meaning nothing selected.
  QTest::newRow("choice beyond") << 31 << QByteArray("96") << -1 << "";
  QTest::newRow("choice negative") << 31 << QByteArray("-5") << -1 << "";
  QTest::newRow("Tim1 --") << 26 << QByteArray("11") << 11 << "";
  // Texts are taken trimmed and not filtered: what a device read gave is kept.
  QTest::newRow("text") << 2 << QByteArray(" 4*") << 0 << "4*";
  QTest::newRow("number as a device holds it") << 57 << QByteArray("D-5") << 0 << "D-5";
  QTest::newRow("switch code") << 2 << QByteArray("-D") << 0 << "-D";
  // Record 74 holds nothing and its contents never matter.
  QTest::newRow("placeholder") << 74 << QByteArray("garbage") << 0 << "";
}

void TestSettingsFile::readingByKind() {
  QFETCH(int, recordNo);
  QFETCH(QByteArray, stored);
  QFETCH(int, value);
  QFETCH(QString, text);
  // The factory file is changed in one record only, under the key the catalogue gives for that
  // record.
  QByteArray f = encodeSettings(ParameterSet());
  putRecord(f, recordNo, record(paramByRecord(recordNo).fileKey.toLatin1(), stored));
  ParameterSet p;
  QString error;
  QVERIFY2(decodeSettings(f, p, &error), qPrintable(error));
  const ParamDef &d = paramByRecord(recordNo);
  // Text entries are compared by text and placeholders are not compared. All other kinds are
  // compared by value.
  if (d.kind == ParamKind::Text)
    QCOMPARE(p.textAt(recordNo), text);
  else if (d.kind != ParamKind::Placeholder)
    QCOMPARE(p.valueAt(recordNo), value);
  // The expected set is the factory set with only this record's value and text copied from the
  // result. Equality then shows the decode moved nothing else.
  ParameterSet rest = ParameterSet();
  rest.setValueAt(recordNo, p.valueAt(recordNo));
  rest.setTextAt(recordNo, p.textAt(recordNo));
  QVERIFY(p == rest); // no other entry moved
}

// Records 76 and 95 both feed Oio1, and the later record wins, so 30 beats 20. Record 77 is set to
// 40, but record 97 still holds the factory 9 and overrides it.
void TestSettingsFile::repeatedRecordsOverwriteFilters() {
  QByteArray f = encodeSettings(ParameterSet());
  putRecord(f, 76, record("Oio1", "20"));
  putRecord(f, 95, record("Oti1", "30"));
  putRecord(f, 77, record("Oio2", "40"));
  ParameterSet p;
  QVERIFY(decodeSettings(f, p));
  QCOMPARE(p.value(u"Oio1"), 30);
  QCOMPARE(p.value(u"Oio2"), 9); // record 97 still holds the factory 9
}

void TestSettingsFile::ninetyRecordsAreEnough() {
  // The base set differs from the factory set so that entries left unread can be told apart.
  // refreshConfirmPrefix brings its derived prefix up to date.
  ParameterSet p;
  p.setValue(u"Fccc", 11); // record 92, beyond the file
  p.setValue(u"Att4", 2);
  p.setValue(u"Dial", 1);
  p.refreshConfirmPrefix();
  ParameterSet source = scrambled(7);
  // Past record 90 a cut-off record ends the file like a missing one.
  const std::pair<int, int> cuts[] = {{90, 0}, {90, 10}, {91, 0}, {99, 10}, {119, 49}};
  for (const auto &[cut, tail] : cuts) {
    ParameterSet q = p;
    QString error;
    QVERIFY2(decodeSettings(encodeSettings(source).left(cut * 50 + tail), q, &error), qPrintable(error));
    for (int n = 1; n <= 120; ++n) {
      const ParamDef &d = paramByRecord(n);
      // Records up to the cut must come from source, and the later ones must keep the base set's
      // values.
      const ParameterSet &expected = n <= cut ? source : p;
      if (d.kind == ParamKind::Mirror && n > cut)
        continue; // a missing record 95 leaves Oio1 as record 76 gave it
      QCOMPARE(q.textAt(n), expected.textAt(n));
      QCOMPARE(q.valueAt(n), expected.valueAt(n));
    }
    // After any cut the prefix must follow whichever Fccc value was taken, from source when record
    // 92 was read, else the base 11.
    QCOMPARE(q.ConfirmPrefix(), q.displayText(u"Fccc"));
  }
  // Data after the 120th record is not looked at.
  ParameterSet q;
  // Seven extra bytes after the 6000 are ignored and the set still equals source.
  QVERIFY(decodeSettings(encodeSettings(source) + QByteArray(7, 'x'), q));
  QVERIFY(q == source);
}

void TestSettingsFile::keyTextIsNotChecked() {
  // Records apply by position whatever their key field holds.
  QByteArray f = encodeSettings(ParameterSet());
  // Byte 0 is set to 5 and all of record 6's first 17 bytes are 0xFF. Both records still apply to
  // Para and Park by position.
  QByteArray odd = record("Xyz9", "1");
  odd[0] = 5;
  putRecord(f, 5, odd);
  putRecord(f, 6, QByteArray(17, '\xff') + record("Park", "3").mid(17));
  ParameterSet p;
  QString error;
  QVERIFY2(decodeSettings(f, p, &error), qPrintable(error));
  QVERIFY(p.flag(u"Para"));
  QCOMPARE(p.value(u"Park"), 3);
}

void TestSettingsFile::brokenFilesChangeNothing_data() {
  QTest::addColumn<QByteArray>("file");
  const QByteArray good = encodeSettings(ParameterSet());
  // Copies the good file with one record replaced.
  auto with = [&](int n, const QByteArray &rec) {
    QByteArray f = good;
    putRecord(f, n, rec);
    return f;
  };
  QTest::newRow("empty") << QByteArray();
  // 89 whole records is 4450 bytes, one record short of the 90 the reader needs.
  QTest::newRow("89 records") << good.left(89 * 50);
  QTest::newRow("cut inside record 90") << good.left(89 * 50 + 49);
  QTest::newRow("choice not whole") << with(6, record("Park", "1.5"));
  QTest::newRow("choice empty") << with(31, record("Tim6", ""));
  QTest::newRow("choice words") << with(114, record("Dela", "ten"));
  QTest::newRow("repeated record not whole") << with(97, record("Oti2", "x"));
  QByteArray valueLength = record("Tci1", "1");
  // A length byte of 33 exceeds the 32 value bytes a record can hold.
  valueLength[17] = char(33);
  QTest::newRow("value length") << with(55, valueLength);
}

void TestSettingsFile::brokenFilesChangeNothing() {
  QFETCH(QByteArray, file);
  // The target set has random entries and a held serial, so a partial apply or a reset of held
  // values would show up.
  ParameterSet p = scrambled(3);
  {
    HeldValues held = p.held();
    held.serial = QStringLiteral("54321");
    p.setHeld(held);
  }
  const ParameterSet before = p;
  // The confirm prefix is saved and compared on its own as well.
  const QString prefix = p.ConfirmPrefix();
  QString error;
  QVERIFY(!decodeSettings(file, p, &error));
  QVERIFY(!error.isEmpty());
  QVERIFY(p == before);
  QCOMPARE(p.ConfirmPrefix(), prefix);
}

// A text that would go to the device half is refused with the record
// that holds it, and the file changes nothing.
void TestSettingsFile::textsNoBlockHoldsAreRefused_data() {
  QTest::addColumn<int>("recordNo");
  QTest::addColumn<QByteArray>("stored");
  QTest::newRow("letters in a number") << 57 << QByteArray("abc");
  QTest::newRow("number of 17") << 55 << QByteArray("12345678901234567");
  QTest::newRow("code of three") << 2 << QByteArray("123");
  QTest::newRow("dash in the service confirm code") << 94 << QByteArray("1-");
  QTest::newRow("D in a pair") << 86 << QByteArray("D#");
  QTest::newRow("inner blank") << 4 << QByteArray("12 4");
}

void TestSettingsFile::textsNoBlockHoldsAreRefused() {
  QFETCH(int, recordNo);
  QFETCH(QByteArray, stored);
  // The error must name the record as "Record N (key)", for example "Record 57 (Tci2)".
  const QByteArray key = paramByRecord(recordNo).fileKey.toLatin1();
  QByteArray f = encodeSettings(ParameterSet());
  putRecord(f, recordNo, record(key, stored));
  // A random target makes any partly applied record visible against the copy in before.
  ParameterSet p = scrambled(5);
  const ParameterSet before = p;
  QString error;
  QVERIFY(!decodeSettings(f, p, &error));
  QVERIFY2(error.contains(QStringLiteral("Record %1 (%2)").arg(recordNo).arg(QString::fromLatin1(key))),
           qPrintable(error));
  QVERIFY(p == before);
}

void TestSettingsFile::legacyCodePage() {
  // Values are written in the legacy code page; such letters have no code
  // in any block, so the reader refuses them.
  ParameterSet p;
  // The two letters are written as one byte each in the file. The decoder then refuses the file
  // with an error that quotes them.
  p.setText(u"Tci2", QStringLiteral(u"\u010D\u0161")); // c and s with caron
  const QByteArray f = encodeSettings(p);
  QCOMPARE(recordAt(f, 57), record("Tci2", "\xe8\x9a"));
  ParameterSet back;
  QString error;
  QVERIFY(!decodeSettings(f, back, &error));
  QVERIFY2(error.contains(QStringLiteral(u"'\u010D\u0161'")), qPrintable(error));
}

void TestSettingsFile::files() {
  test::TempHome home;
  const QString path = home.file(QStringLiteral("a.DOR"));
  // Fccc is fixed at 11 so the prefix read back can be checked against a known value.
  ParameterSet p = scrambled(11);
  p.setValue(u"Fccc", 11);
  QString error;
  QVERIFY2(WriteSettingsFile(path, p, &error), qPrintable(error));
  // The file on disk must hold exactly the encoder's bytes.
  QCOMPARE(test::readFile(path), encodeSettings(p));

  ParameterSet q;
  QVERIFY2(ReadSettingsFile(path, q, &error), qPrintable(error));
  QVERIFY(q == p);
  QCOMPARE(q.ConfirmPrefix(), QStringLiteral("#"));

  // A failed save leaves no file behind and reports why.
  const QString nowhere = home.file(QStringLiteral("missing/b.DOR"));
  error.clear();
  QVERIFY(!WriteSettingsFile(nowhere, p, &error));
  QVERIFY(error.contains(nowhere));
  QVERIFY(!QFile::exists(nowhere));

  // A missing or refused file changes nothing.
  ParameterSet r;
  QVERIFY(!ReadSettingsFile(home.file(QStringLiteral("none.DOR")), r, &error));
  // 4000 bytes is 80 records, under 90, so the read is refused and r stays the factory set.
  test::writeFile(home.file(QStringLiteral("short.DOR")), encodeSettings(p).left(4000));
  QVERIFY(!ReadSettingsFile(home.file(QStringLiteral("short.DOR")), r, &error));
  QVERIFY(r == ParameterSet());
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
