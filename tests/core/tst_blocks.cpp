// Parameter blocks: frames built from hand-made fixtures, decoders byte by
// byte, failure handling, and build -> decode -> build round trips.

#include "link/Blocks.h"
#include "link/Encoders.h"
#include "params/Catalogue.h"
#include "params/ParameterSet.h"
#include "texts/LanguageTable.h"

#include <QRandomGenerator>
#include <QTest>

using namespace tolmaset;

namespace {

// QByteArray::fromHex skips the spaces, so "00 0B" gives the two bytes 0x00 and 0x0B.
QByteArray hex(const char *text) {
  return QByteArray::fromHex(QByteArray(text));
}

// For example, repeated("FF", 32) gives 32 bytes of 0xFF.
QByteArray repeated(const char *text, int times) {
  return hex(text).repeated(times);
}

// The factory-default frames, worked out by hand from the frame tables.
QByteArray defaultAlarmBlock() {
  // Assembled from 16-byte rows up to 256 bytes: bytes 1-80 are spelled out, then come 81-176 (six
  // number slots), 177-208, 209-224, 225-240 and 241-256.
  QByteArray b;
  // Byte 16, 0x55, is the check byte. Tests that patch it to 0x54 get an error back, and
  // readThenWriteKeepsState writes 85 there in random blocks.
  b += hex("00 0B 44 05 07 03 08 23 00 02 00 00 00 00 00 55"); // 1-16
  b += hex("06 06 FF FF 06 07 FF FF 06 08 FF FF 06 09 FF FF"); // confirm codes
  b += hex("01 01 00 1D 01 01 11 06 4B 0A 0A 01 04 06 00 02"); // 33-48
  b += hex("03 09 7D 3C 03 3C 00 45 15 25 16 26 35 CC A7 46"); // 49-64
  b += hex("00 00 00 04 03 03 03 03 00 56 FF 36 0B 00 00 00"); // 65-80
  // One empty, unconfirmed number slot: 0x7F followed by fifteen 0xFF, 16 bytes in all.
  const QByteArray unconfirmed = hex("7F") + repeated("FF", 15);
  // Six such slots fill bytes 81-176.
  b += unconfirmed.repeated(6);
  b += repeated("FF", 32); // service and technical numbers confirm
  // One more slot, at bytes 209-224, comes after the 32 bytes of 177-208.
  b += unconfirmed;
  b += repeated("FF", 16);                                     // last and pre-last call
  b += hex("0B 01 04 00 01 00 01 01 03 0C 01 00 40 02 00 00"); // 241-256
  return b;
}
// 23 bytes. The 16th, 0x55, is the option check byte, and bytes 17-23 come after it.
QByteArray defaultOptionBlock() {
  return hex("00 00 00 0A 0A 0A 0A 04 04 00 FF FF FF FF FF 55 01 0A 0A 0A 0A 0A 00");
}
// 8 bytes. readThenWriteKeepsState writes byte 16 only for the other two modules.
QByteArray defaultSwitchBlock() {
  return hex("01 23 0B 1D 04 04 00 FF");
}

// Maps the lower-case names "alarm", "option" and "switch" used in the data rows.
Module moduleOf(const QString &name) {
  return moduleFromName(name);
}

// Every module other than Alarm and Option gets the switch block, so callers pass only these
// three.
QByteArray defaultBlock(Module m) {
  return m == Module::Alarm    ? defaultAlarmBlock()
         : m == Module::Option ? defaultOptionBlock()
                               : defaultSwitchBlock();
}

// Maps the "@name" spellings used by apply() and check() to fields of HeldValues. Any other name
// gives nullptr, which apply() reports as a failure.
QString *heldText(HeldValues &h, const QString &name) {
  if (name == QLatin1String("serial"))
    return &h.serial;
  if (name == QLatin1String("hours"))
    return &h.serviceHours;
  if (name == QLatin1String("resets"))
    return &h.resets;
  if (name == QLatin1String("firmware"))
    return &h.firmware;
  if (name == QLatin1String("last"))
    return &h.lastCall;
  if (name == QLatin1String("prelast"))
    return &h.prelastCall;
  return nullptr;
}

// "Key=value;..." sets entries by kind; "@name=value" sets a held value.
void apply(ParameterSet &p, const QString &changes) {
  // Items are split on ';' with empty items skipped. The key runs up to the first '=' and the
  // value is everything after it, so "Tci1=" sets an empty text and "Csc1= 0D" keeps its leading
  // space.
  for (const QString &c : changes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString key = c.section(QLatin1Char('='), 0, 0);
    const QString value = c.section(QLatin1Char('='), 1);
    // The repeat state is a number, not a text, so it goes through its own setter rather than
    // heldText().
    if (key == QLatin1String("@repeat")) {
      p.setServiceRepeatActive(value.toInt());
    } else if (key.startsWith(QLatin1Char('@'))) {
      // The held values are copied out, one field is changed through the pointer, and the whole
      // struct is set back.
      HeldValues held = p.held();
      QString *t = heldText(held, key.mid(1));
      QVERIFY2(t, qPrintable(key));
      *t = value;
      p.setHeld(held);
    } else {
      // An unknown key fails the test. A text entry takes the value as it stands; every other kind
      // takes its integer, where "" gives 0 and "-1" gives the unset index.
      const ParamDef *d = findParam(key);
      QVERIFY2(d, qPrintable(key));
      if (d->kind == ParamKind::Text)
        p.setText(key, value);
      else
        p.setValue(key, value.toInt());
    }
  }
}

// Same form as apply(); "%prefix" is the confirm prefix.
void check(ParameterSet &p, const QString &expected) {
  // Every comparison is made as text, so numbers are matched in decimal form: "Tim1=3" is checked
  // against QString::number(p.value("Tim1")).
  for (const QString &c : expected.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString key = c.section(QLatin1Char('='), 0, 0);
    const QString value = c.section(QLatin1Char('='), 1);
    QString actual;
    HeldValues held = p.held();
    // "%prefix" reads the derived confirm prefix. The "confirm prefix refreshed" row expects "#"
    // after byte 77 decodes to Fccc=11.
    if (key == QLatin1String("%prefix"))
      actual = p.ConfirmPrefix();
    else if (key == QLatin1String("@repeat"))
      actual = QString::number(p.held().serviceRepeatActive);
    else if (key.startsWith(QLatin1Char('@')))
      actual = *heldText(held, key.mid(1));
    else if (findParam(key)->kind == ParamKind::Text)
      actual = p.text(key);
    else
      actual = QString::number(p.value(key));
    // The failure message names the key and both texts, so a failing row shows which entry went
    // wrong.
    QVERIFY2(actual == value, qPrintable(QStringLiteral("%1: got '%2', want '%3'").arg(key, actual, value)));
  }
}

// Base 0 follows C rules: "0x95" reads as 149 and "255" as 255, while a leading 0 would mean
// octal.
int number(const QString &s) {
  return s.toInt(nullptr, 0);
}

// "n=v n-m=v ..." over a block, element numbers 1-based.
QByteArray patched(QByteArray block, const QString &patches) {
  // Patches are split on spaces. "85-96=255" sets bytes 85 through 96, and "3=0xF4" sets only byte
  // 3 to 244. Elements are 1-based, hence i - 1. A later patch overwrites an earlier one, and
  // because the block is taken by value, the caller's copy is left unchanged.
  for (const QString &pt : patches.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString at = pt.section(QLatin1Char('='), 0, 0);
    const int v = number(pt.section(QLatin1Char('='), 1));
    const int from = number(at.section(QLatin1Char('-'), 0, 0));
    const int to = at.contains(QLatin1Char('-')) ? number(at.section(QLatin1Char('-'), 1)) : from;
    for (int i = from; i <= to; ++i)
      block[i - 1] = char(v);
  }
  return block;
}

// Factory-default entries, whatever the held values.
bool hasDefaultEntries(const ParameterSet &p) {
  // The default set is given p's held values, so p == d tests only the entries; the confirm prefix
  // is compared separately.
  ParameterSet d;
  d.setHeld(p.held());
  return p == d && p.ConfirmPrefix() == d.ConfirmPrefix();
}

// ---- random parameter sets that every rule can carry both ways

QString randomText(QRandomGenerator &g, const QString &alphabet, int maxLength) {
  // The length is uniform over 0..maxLength inclusive, so empty texts are drawn too.
  const int n = g.bounded(maxLength + 1);
  QString s;
  for (int i = 0; i < n; ++i)
    s += alphabet.at(g.bounded(int(alphabet.size())));
  return s;
}

// Choices whose stored forms have no "nothing selected" that reads back as such.
bool unsetReadsBack(const ParamDef &d) {
  // Returns false for these four keys and for any choice that another entry names as its unitFrom.
  // randomSet draws -1 only where this returns true.
  static const QStringList without{QStringLiteral("Tim1"), QStringLiteral("Tim2"), QStringLiteral("Tim3"),
                                   QStringLiteral("Ale0")};
  for (const ParamDef &other : catalogue())
    if (other.unitFrom == d.key)
      return false; // a time unit is always seconds or minutes
  return !without.contains(d.key);
}

// Every state a decoder can give, so that a frame built from it must read back as it.
ParameterSet randomSet(QRandomGenerator &g, Module m) {
  // pairChars is used for two-character pair texts, nibbleChars adds P, R and D, and codeChars
  // adds the dash, for 16 characters in all.
  const QString pairChars = QStringLiteral("0123456789*#");
  const QString nibbleChars = QStringLiteral("0123456789*#PRD");
  const QString codeChars = nibbleChars + QLatin1Char('-');
  ParameterSet p;
  for (const ParamDef &d : catalogue()) {
    switch (d.kind) {
    // With unset allowed, the draw spans -1..size-1: a choice of three values draws bounded(4),
    // which gives 0..3, less 1.
    case ParamKind::Choice: {
      const int unset = unsetReadsBack(d) ? 1 : 0;
      p.setValue(d.key, g.bounded(int(d.values.size()) + unset) - unset);
      break;
    }
    case ParamKind::Option:
      // Options and flags never draw -1.
      p.setValue(d.key, g.bounded(int(d.values.size())));
      break;
    case ParamKind::Flag:
      p.setValue(d.key, g.bounded(2));
      break;
    case ParamKind::Text:
      if (d.key.startsWith(QLatin1String("Tci"))) {
        // A number that starts with D or - (no lead nibble holds them) has one character less room.
        QString n = randomText(g, codeChars, 16);
        if (n.size() == 16 && (n.startsWith(QLatin1Char('D')) || n.startsWith(QLatin1Char('-'))))
          n.chop(1);
        p.setText(d.key, n);
      } else if (d.key == QLatin1String("Csc1")) {
        p.setText(d.key, randomText(g, nibbleChars, 4));
      } else if (d.maxLength == 4) {
        p.setText(d.key, randomText(g, codeChars, 4));
      } else if (d.key == QLatin1String("Khg1") && m == Module::Switch) {
        p.setText(d.key, randomText(g, codeChars, 2));
      } else {
        p.setText(d.key, randomText(g, pairChars, 2));
      }
      break;
    case ParamKind::Placeholder:
    case ParamKind::Mirror:
      break;
    }
  }
  // A delay option travels only with Att3 on and without Aud4.
  if (!p.flag(u"Att3") || p.flag(u"Aud4"))
    p.setValue(u"Att4", 0);
  // Held values are drawn in ranges the alarm block can carry: a five-digit serial 00000-65535,
  // hours below 6144 (256 × 24), resets up to 65535, and firmware from fw 10..99, so 38 gives
  // "3.8".
  HeldValues h = p.held();
  h.serial = QStringLiteral("%1").arg(g.bounded(65536), 5, 10, QLatin1Char('0'));
  h.serviceHours = QString::number(g.bounded(256 * 24));
  h.resets = QString::number(g.bounded(65536));
  const int fw = 10 + g.bounded(90);
  h.firmware = QStringLiteral("%1.%2").arg(fw / 10).arg(fw % 10);
  h.lastCall = randomText(g, pairChars, 16);
  h.prelastCall = randomText(g, pairChars, 16);
  h.serviceRepeatActive = g.bounded(2);
  p.setHeld(h);
  // A decode refreshes the prefix (see the "confirm prefix refreshed" row), so the random source
  // must carry the prefix its own entries give.
  p.refreshConfirmPrefix();
  return p;
}

// Gives the catalogue's module bit; every module other than Alarm and Option maps to ModSwitch.
int moduleBit(Module m) {
  return m == Module::Alarm ? ModAlarm : m == Module::Option ? ModOption : ModSwitch;
}

// Both the value and the text stored at the entry's record must match.
bool sameEntry(const ParameterSet &a, const ParameterSet &b, const ParamDef &d) {
  return a.valueAt(d.record) == b.valueAt(d.record) && a.textAt(d.record) == b.textAt(d.record);
}

// The entries and held values that differ, for a failure message.
QString differences(const ParameterSet &got, const ParameterSet &want) {
  // Every catalogue entry is compared, Placeholders and Mirrors included. Held values are reported
  // as one note, not field by field.
  QString diff;
  for (const ParamDef &d : catalogue()) {
    if (!sameEntry(got, want, d))
      diff += QStringLiteral(" %1: got %2 '%3', want %4 '%5';")
                  .arg(d.key)
                  .arg(got.valueAt(d.record))
                  .arg(got.textAt(d.record))
                  .arg(want.valueAt(d.record))
                  .arg(want.textAt(d.record));
  }
  if (!(got.held() == want.held()))
    diff += QStringLiteral(" held values differ");
  return diff;
}

// The bytes that differ (numbered from 1), for a failure message.
QString byteDifferences(const QByteArray &actual, const QByteArray &expected) {
  // Only the common length is compared, so callers check the sizes first.
  QString diff;
  for (int i = 0; i < qMin(actual.size(), expected.size()); ++i) {
    if (actual[i] != expected[i])
      diff +=
          QStringLiteral(" %1: got %2 want %3;").arg(i + 1).arg(quint8(actual[i])).arg(quint8(expected[i]));
  }
  return diff;
}

// Builds the whole block, including byte 256 of the alarm block, which buildFrameBytes leaves out.
QByteArray wholeBlock(Module m, const ParameterSet &p) {
  return buildBlockBytes(m, p);
}

} // namespace

class TestBlocks : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void defaultFrames();
  void frameElements_data();
  void frameElements();
  void framesAreBuiltFromScratch();
  void unstorableTextsAreRefused_data();
  void unstorableTextsAreRefused();
  void decode_data();
  void decode();
  void wrongLength_data();
  void wrongLength();
  void alarmCheckByteRestoresDefaults();
  void optionCheckByteKeepsExtraInputs();
  void noBlockForOtherModules();
  void errorTexts();
  void roundTrip_data();
  void roundTrip();
  void readThenWriteKeepsBytes_data();
  void readThenWriteKeepsBytes();
  void readThenWriteKeepsState_data();
  void readThenWriteKeepsState();
};

// The alarm frame is its block without byte 256. The option and switch frames are their whole
// blocks, and Diriru has no block, so its frame is empty.
void TestBlocks::defaultFrames() {
  const ParameterSet p;
  QCOMPARE(wholeBlock(Module::Alarm, p), defaultAlarmBlock());
  QCOMPARE(buildFrameBytes(Module::Alarm, p), defaultAlarmBlock().left(255)); // element 256 is never sent
  QCOMPARE(buildFrameBytes(Module::Option, p), defaultOptionBlock());
  QCOMPARE(buildFrameBytes(Module::Switch, p), defaultSwitchBlock());
  QCOMPARE(buildFrameBytes(Module::Diriru, p), QByteArray());
}

// Each row gives a module, the changes that apply() makes to a default set, and, in patched()
// form, the bytes by which the built block differs from the factory default. Every byte not named
// must keep its default.
void TestBlocks::frameElements_data() {
  QTest::addColumn<QString>("module");
  QTest::addColumn<QString>("changes");
  QTest::addColumn<QString>("elements");
  QTest::newRow("call duration 15") << "alarm"
                                    << "Tim1=10"
                                    << "36=29";
  QTest::newRow("call duration --") << "alarm"
                                    << "Tim1=11"
                                    << "36=59";
  // Tim1 at -1 is still built, and goes out as 1 in byte 36.
  QTest::newRow("call duration unset") << "alarm"
                                       << "Tim1=-1"
                                       << "36=1";
  // The lead byte of a confirming number has its top bit set: 138 = 128 + 10.
  QTest::newRow("confirming number") << "alarm"
                                     << "Chk1=1;Tci1=0612"
                                     << "81=138 82=6 83=1 84=2 85-96=255 97=127";
  QTest::newRow("empty number, confirming") << "alarm"
                                            << "Chk1=1;Tci1="
                                            << "81-96=255";
  QTest::newRow("number codes") << "alarm"
                                << "Tci2=F*#PRD"
                                << "97=14 98=11 99=12 100=13 101=14 102=0 103=255";
  QTest::newRow("number of 16") << "alarm"
                                << "Chk3=1;Tci3=1234567890123456"
                                << "113=129 114=2 115=3 116=4 117=5 118=6 119=7 120=8 121=9 122=10 123=1 "
                                   "124=2 125=3 126=4 127=5 128=6 129=127";
  // A code is a pair of nibbles with its first character in the low nibble and 0xF filling a
  // missing one, so "4" gives 0xF4 and an empty code gives 0xFF.
  QTest::newRow("one-character code") << "alarm"
                                      << "Khg1=4"
                                      << "3=0xF4";
  QTest::newRow("empty code") << "alarm"
                              << "Khg1=;Oor3=*5"
                              << "3=0xFF 76=0x5B";
  // A password shorter than four characters leaves 255 in its unused bytes 6-7.
  QTest::newRow("short password") << "alarm"
                                  << "Pass=57"
                                  << "4=5 5=7 6=255 7=255";
  QTest::newRow("confirm code trimmed") << "alarm"
                                        << "Csc1= 0D"
                                        << "74=0x0A 75=0xFF";
  QTest::newRow("confirm code of four") << "alarm"
                                        << "Csc1=1234"
                                        << "74=0x21 75=0x43";
  // Byte 254 carries Aud4, Att2, Att3 and Att4 together. With Att3 on, a delay in Att4 goes out in
  // place of Aud4 (28, or 14 with Att2 on); with Att3 off, the delay is not sent.
  QTest::newRow("Att4 delay replaces Aud4") << "alarm"
                                            << "Aud4=1;Att2=0;Att3=1;Att4=2"
                                            << "254=28";
  QTest::newRow("short delay with Att2") << "alarm"
                                         << "Aud4=1;Att2=1;Att3=1;Att4=1"
                                         << "254=14";
  QTest::newRow("delay ignored without Att3") << "alarm"
                                              << "Aud4=1;Att2=0;Att3=0;Att4=2"
                                              << "254=1";
  QTest::newRow("status bits") << "alarm"
                               << "Atau=1;Attl=0;Att5=1;@repeat=1"
                               << "253=161";
  QTest::newRow("line loss") << "alarm"
                             << "Ale0=1"
                             << "249=0";
  // An unset index is sent rather than refused: Park at -1 gives 0 in byte 10, and Aud1 at -1
  // gives 255 in byte 34.
  QTest::newRow("unset index goes out as 255") << "alarm"
                                               << "Park=-1;Aud1=-1"
                                               << "10=0 34=255";
  // Hours 53 = 2 × 24 + 5 go out as 5 in byte 12 and 2 in byte 13. Resets 258 = 256 + 2 give bytes
  // 14-15 = 1, 2. Firmware "3.8" gives 38, and serial 01234 = 0x04D2 gives bytes 79-80 = 4, 0xD2.
  QTest::newRow("held values") << "alarm"
                               << "@hours=53;@resets=258;@firmware=3.8;@serial=01234"
                               << "12=5 13=2 14=1 15=2 78=38 79=4 80=0xD2";
  QTest::newRow("firmware of three digits") << "alarm"
                                            << "@firmware=1.25"
                                            << "78=125";
  // Held values left empty are sent as zeros.
  QTest::newRow("held values not shown") << "alarm"
                                         << "@hours=;@resets=;@firmware=;@serial="
                                         << "12-15=0 78-80=0";
  // Call digits are packed two to a byte with 0xF filling the gaps, so the one-digit "9" gives
  // 0xF9 and then 0xFF.
  QTest::newRow("last calls") << "alarm"
                              << "@last=0123*#;@prelast=9"
                              << "225=0x1A 226=0x32 227=0xCB 228=0xFF 233=0xF9 234=0xFF";
  // Every neighbour differs, so an element taken from the wrong entry shows.
  QTest::newRow("neighbours, times")
      << "alarm"
      << "Rep1=0;Rep2=5;Rep3=6;Rep4=7;Tim5=2;Tim4=4;Dip1=0;Dip2=12;Dip3=5;Dip4=9;Dip5=12;Dip6=1;Dip7=3;"
         "Tim2=0;Tim3=39;Tim7=9;Tim8=89;Tim9=58;Tim6=95;Dip8=9;Dip9=8;Dip0=4;Park=4;Pard=0;Tdfs=9;Fccc=0"
      << "69=1 70=7 71=8 72=5 37=3 38=5 42=4 43=16 44=6 45=10 46=12 47=1 48=4 49=0 50=77 51=250 52=99 "
         "53=59 54=99 39=31 40=10 41=125 10=5 8=10 68=9 77=1";
  QTest::newRow("neighbours, codes and levels")
      << "alarm"
      << "Oos4=11;Oio3=22;Oio6=33;Oio4=44;Oio7=55;Oip6=66;Oip3=77;Opqs=88;Oor4=99;Oor3=*#;Cfk1=1;Cfk2=22;"
         "Cfk3=333;Cfk4=4444;Aud1=2;Aud2=1;Aud3=0;Ale1=0;Ale2=15;Ale3=7;Ale7=3;Ale8=2;Ale9=0;Ale4=0;Aud5=1;"
         "Thf1=0;Ale5=1;Ale6=0;Dela=99;Bt22=1;Bt11=1;Blck=3;Serv=2;Opft=5;Tci4=4;Tci9=9;Chk9=1"
      << "56=0x11 57=0x22 58=0x33 59=0x44 60=0x55 61=0x66 62=0x77 63=0x88 64=0x99 76=0xCB 17=1 18=255 21=2 "
         "22=2 "
         "25-27=3 29-32=4 34=2 35=1 33=0 241=0 242=15 243=7 246=3 247=2 248=0 250=0 255=1 251=0 244=1 245=0 "
         "252=99 66=1 73=1 65=3 67=2 55=5 129=4 209=137";
  QTest::newRow("neighbours, option")
      << "option"
      << "Oio5=1;Oio8=2;Oip7=3;Oio1=0;Oio2=1;Ots2=1;Oip1=2;Oip2=4;Oip4=5;Oip5=6;Oti4=10;Oti5=11;Ots5=1;"
         "Oti6=12;Oti7=13;Oti8=14;Oot4=15"
      << "1=1 2=2 3=3 4=1 5=130 6=3 7=5 8=6 9=7 18=11 19=140 20=13 21=14 22=15 23=15";
  // A filter counted in minutes sets the top bit: Oio1=9 with Ots1=1 gives 138 = 128 + 10 in byte
  // 4, and Oti8=0 with Ots8=1 gives 129 in byte 22.
  QTest::newRow("filters in minutes") << "option"
                                      << "Oio1=9;Ots1=1;Oti8=0;Ots8=1"
                                      << "4=138 22=129";
  QTest::newRow("start counter") << "option"
                                 << "Oip2=98;Oot4=99"
                                 << "7=99 23=99";
  QTest::newRow("switch") << "switch"
                          << "Park=4;Khg1=*5;Tim1=11;Prol=1;Para=1"
                          << "1=4 3=12 4=59 5=11 6=5 7=1 8=255";
  QTest::newRow("switch short code") << "switch"
                                     << "Khg1=D"
                                     << "5=0 6=255";
}

// Sizes are compared first because byteDifferences covers only the shorter length.
void TestBlocks::frameElements() {
  QFETCH(QString, module);
  QFETCH(QString, changes);
  QFETCH(QString, elements);
  const Module m = moduleOf(module);
  ParameterSet p;
  apply(p, changes);
  const QByteArray expected = patched(defaultBlock(m), elements);
  const QByteArray actual = wholeBlock(m, p);
  QCOMPARE(actual.size(), expected.size());
  const QString diff = byteDifferences(actual, expected);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A frame that held leftovers (0x177 in every slot, more than a byte can hold) must come out equal
// to one built into a fresh frame. The slot just past the block must read 0, so building clears
// more than the block's own bytes.
void TestBlocks::framesAreBuiltFromScratch() {
  ParameterSet p;
  apply(p, QStringLiteral("Tci1=12;Khg1=4;Pass=57;Ale0=-1"));
  for (Module m : {Module::Alarm, Module::Option, Module::Switch}) {
    TxFrame used;
    for (int i = 1; i <= TxFrame::Capacity; ++i)
      used[i] = 0x177;
    QVERIFY(buildFrame(m, p, used));
    TxFrame fresh;
    QVERIFY(buildFrame(m, p, fresh));
    for (int i = 1; i <= TxFrame::Capacity; ++i)
      QCOMPARE(used[i], fresh[i]);
    QCOMPARE(used[blockLength(m) + 1], 0);
  }
  QCOMPARE(quint8(wholeBlock(Module::Alarm, p).at(248)), quint8(255)); // Ale0 unset: a value read as "keep"
}

// Each row is a text the module's block cannot store. textRefusal gives an empty reason only for
// rows marked storedElsewhere.
void TestBlocks::unstorableTextsAreRefused_data() {
  QTest::addColumn<QString>("module");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("storedElsewhere"); // another module's block holds the entry and can store it
  QTest::newRow("letters in a number") << "alarm"
                                       << "Tci2"
                                       << "abc" << false;
  QTest::newRow("number of 17") << "alarm"
                                << "Tci1"
                                << "12345678901234567" << false;
  QTest::newRow("number of 16 after an empty lead") << "alarm"
                                                    << "Tci9"
                                                    << "D123456789012345" << false;
  QTest::newRow("dash in a pair") << "alarm"
                                  << "Oio3"
                                  << "-1" << false;
  QTest::newRow("D in a pair") << "alarm"
                               << "Opqs"
                               << "D1" << false;
  QTest::newRow("dash in the service confirm code") << "alarm"
                                                    << "Csc1"
                                                    << "1-" << false;
  QTest::newRow("password of five") << "alarm"
                                    << "Pass"
                                    << "12345" << false;
  QTest::newRow("switch code letter") << "switch"
                                      << "Khg1"
                                      << "a" << false;
  QTest::newRow("switch code on the alarm") << "alarm"
                                            << "Khg1"
                                            << "D-" << true;
}

void TestBlocks::unstorableTextsAreRefused() {
  QFETCH(QString, module);
  QFETCH(QString, key);
  QFETCH(QString, text);
  QFETCH(bool, storedElsewhere);
  const Module m = moduleOf(module);
  ParameterSet p;
  p.setText(key, text);
  TxFrame f;
  // Slot 3 is filled beforehand, so a refused build is shown to clear the frame rather than leave
  // partial bytes.
  f[3] = 0x177;
  QString why;
  QVERIFY(!buildFrame(m, p, f, &why));
  QVERIFY2(why.startsWith(key + QLatin1Char(':')), qPrintable(why));
  QCOMPARE(f[3], 0); // nothing of a frame is left to send
  QCOMPARE(buildFrameBytes(m, p), QByteArray());
  QCOMPARE(textRefusal(key, text).isEmpty(), storedElsewhere);
}

// Each row gives the entries set before reading, the byte patches over the default block, and the
// entries expected afterwards. In the "kept" rows, a byte outside the decoder's table leaves the
// earlier value in place.
void TestBlocks::decode_data() {
  QTest::addColumn<QString>("module");
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("bytes");
  QTest::addColumn<QString>("expected");
  // alarm
  QTest::newRow("confirming number") << "alarm"
                                     << ""
                                     << "81=0x95"
                                     << "Chk1=1;Tci1=5";
  // A byte of 15 ends the number, so bytes 1, 2, 3 give "123"; without the top bit in byte 81,
  // Chk1 stays 0.
  QTest::newRow("number ends at 15") << "alarm"
                                     << ""
                                     << "81=1 82=2 83=3 84-96=15"
                                     << "Chk1=0;Tci1=123";
  QTest::newRow("number codes") << "alarm"
                                << ""
                                << "81=0xFA 82=0 83=16 84=255 85=5"
                                << "Chk1=1;Tci1=0D-5";
  QTest::newRow("code pair low first") << "alarm"
                                       << ""
                                       << "3=0x15 62=0x0A"
                                       << "Khg1=51;Oip3=00";
  QTest::newRow("code pair stars") << "alarm"
                                   << ""
                                   << "3=0xBB"
                                   << "Khg1=**";
  QTest::newRow("password codes") << "alarm"
                                  << ""
                                  << "4=0 5=16 6=255 7=13"
                                  << "Pass=D-P";
  QTest::newRow("call duration 4") << "alarm"
                                   << ""
                                   << "36=4"
                                   << "Tim1=2";
  QTest::newRow("call duration 5") << "alarm"
                                   << ""
                                   << "36=5"
                                   << "Tim1=3";
  QTest::newRow("call duration 20") << "alarm"
                                    << ""
                                    << "36=20"
                                    << "Tim1=10";
  QTest::newRow("call duration 40") << "alarm"
                                    << ""
                                    << "36=40"
                                    << "Tim1=11";
  // Tim1 was 3 before; byte 61 decodes to no listed value, so the 3 remains.
  QTest::newRow("call duration 61 kept") << "alarm"
                                         << "Tim1=3"
                                         << "36=61"
                                         << "Tim1=3";
  // 78 decodes to Tim2 = 39, which is 78 / 2; the odd 79 fits no entry in the list and gives -1.
  QTest::newRow("press time 78") << "alarm"
                                 << ""
                                 << "49=78 50=0"
                                 << "Tim2=39;Tim3=0";
  QTest::newRow("press time 79 out of list") << "alarm"
                                             << ""
                                             << "49=79"
                                             << "Tim2=-1";
  QTest::newRow("press time 80 kept") << "alarm"
                                      << "Tim3=7"
                                      << "50=80"
                                      << "Tim3=7";
  QTest::newRow("truncating divisions") << "alarm"
                                        << ""
                                        << "39=12 41=24 51=49"
                                        << "Dip8=0;Dip0=-1;Tim7=0";
  QTest::newRow("index outside list") << "alarm"
                                      << ""
                                      << "10=0 8=50 241=16"
                                      << "Park=-1;Pard=-1;Ale1=-1";
  // 2 is neither 0 nor 1, so Para keeps its 1, while 0 in byte 255 clears Aud5.
  QTest::newRow("flag other value kept") << "alarm"
                                         << "Para=1;Aud5=1"
                                         << "9=2 255=0"
                                         << "Para=1;Aud5=0";
  QTest::newRow("option outside map kept") << "alarm"
                                           << "Blck=2;Prol=1;Dial=1"
                                           << "65=5 2=13 1=2"
                                           << "Blck=2;Prol=1;Dial=1";
  QTest::newRow("option map") << "alarm"
                              << ""
                              << "65=4 2=12 55=7 67=2"
                              << "Blck=4;Prol=1;Opft=7;Serv=2";
  QTest::newRow("line loss map") << "alarm"
                                 << "Ale0=2"
                                 << "249=0"
                                 << "Ale0=1";
  QTest::newRow("line loss kept") << "alarm"
                                  << "Ale0=2"
                                  << "249=1"
                                  << "Ale0=2";
  QTest::newRow("status bits") << "alarm"
                               << "Attl=1"
                               << "253=0xA1"
                               << "Atau=1;Attl=0;Att5=1;@repeat=1";
  QTest::newRow("audio 28") << "alarm"
                            << "Aud4=1"
                            << "254=28"
                            << "Aud4=0;Att2=0;Att3=1;Att4=2";
  QTest::newRow("audio 14") << "alarm"
                            << ""
                            << "254=14"
                            << "Aud4=0;Att2=1;Att3=1;Att4=1";
  QTest::newRow("audio 5") << "alarm"
                           << "Att4=2"
                           << "254=5"
                           << "Aud4=1;Att2=0;Att3=1;Att4=0";
  QTest::newRow("audio 9 kept") << "alarm"
                                << "Att3=1;Att4=1"
                                << "254=9"
                                << "Aud4=0;Att2=1;Att3=1;Att4=1";
  QTest::newRow("service confirm code") << "alarm"
                                        << ""
                                        << "74=0x0D 75=0x21"
                                        << "Csc1=PD12";
  QTest::newRow("service confirm code ends") << "alarm"
                                             << ""
                                             << "74=0x5F 75=0x21"
                                             << "Csc1=";
  // Bytes 12-13 give 2 × 24 + 5 = 53 hours, bytes 14-15 give 256 + 2 = 258 resets, and bytes 79-80
  // give the serial 258, zero-padded to "00258".
  QTest::newRow("held values") << "alarm"
                               << ""
                               << "12=5 13=2 14=1 15=2 78=38 79=1 80=2"
                               << "@hours=53;@resets=258;@firmware=3.8;@serial=00258";
  // A firmware byte of 5 gives "5.", and 0xFFFF in bytes 79-80 gives serial 65535.
  QTest::newRow("firmware of one digit") << "alarm"
                                         << ""
                                         << "78=5 79=0xFF 80=0xFF"
                                         << "@firmware=5.;@serial=65535";
  QTest::newRow("firmware of three digits") << "alarm"
                                            << ""
                                            << "78=123"
                                            << "@firmware=1.23";
  QTest::newRow("last calls") << "alarm"
                              << ""
                              << "225=0x1A 226=0xD3 227=0xCB 233=0xFE 234=0x12"
                              << "@last=013*#;@prelast=21";
  QTest::newRow("confirm prefix refreshed") << "alarm"
                                            << ""
                                            << "77=12"
                                            << "Fccc=11;%prefix=#";
  // option
  QTest::newRow("filter seconds") << "option"
                                  << "Ots1=1"
                                  << "4=10"
                                  << "Oio1=9;Ots1=0";
  QTest::newRow("filter minutes") << "option"
                                  << ""
                                  << "4=138"
                                  << "Oio1=9;Ots1=1";
  QTest::newRow("filter edges") << "option"
                                << ""
                                << "5=0 6=128 18=129 22=255"
                                << "Oio2=-1;Ots2=0;Oip1=-1;Ois3=0;Oti4=0;Ots4=1;Oti8=-1;Ots8=1";
  QTest::newRow("option indexes") << "option"
                                  << ""
                                  << "7=99 8=100 23=99 1=100"
                                  << "Oip2=98;Oip4=-1;Oot4=99;Oio5=-1";
  // switch
  QTest::newRow("switch values") << "switch"
                                 << ""
                                 << "1=0 2=10 3=12 4=40 5=11 6=5 7=1"
                                 << "Park=0;Pard=0;Prol=1;Tim1=11;Khg1=*5;Para=1";
  QTest::newRow("switch edges") << "switch"
                                << "Prol=1;Para=1"
                                << "1=5 3=0 5=255 6=255 7=9"
                                << "Park=-1;Prol=1;Khg1=;Para=1";
}

// The read starts from a set holding the row's "before" entries, so the "kept" rows can show
// values surviving the read.
void TestBlocks::decode() {
  QFETCH(QString, module);
  QFETCH(QString, before);
  QFETCH(QString, bytes);
  QFETCH(QString, expected);
  const Module m = moduleOf(module);
  ParameterSet p;
  apply(p, before);
  QCOMPARE(readBlock(m, patched(defaultBlock(m), bytes), p), BlockError::None);
  check(p, expected);
}

// For each module, lengths one off, empty and far off.
void TestBlocks::wrongLength_data() {
  QTest::addColumn<QString>("module");
  QTest::addColumn<int>("length");
  QTest::newRow("alarm 255") << "alarm" << 255;
  QTest::newRow("alarm 257") << "alarm" << 257;
  QTest::newRow("alarm empty") << "alarm" << 0;
  QTest::newRow("option 22") << "option" << 22;
  QTest::newRow("option 256") << "option" << 256;
  QTest::newRow("switch 9") << "switch" << 9;
  QTest::newRow("switch 7") << "switch" << 7;
}

// The entries changed from their defaults, and byte 1 patched to 2, must all be dropped: a wrong
// length leaves factory-default entries. Held values are not checked.
void TestBlocks::wrongLength() {
  QFETCH(QString, module);
  QFETCH(int, length);
  const Module m = moduleOf(module);
  ParameterSet p;
  apply(p, QStringLiteral("Park=3;Tci1=123;Oio1=5;Fccc=11"));
  p.refreshConfirmPrefix();
  // leftJustified with truncate set both pads with 0x01 and cuts, so one call gives any length.
  const QByteArray block =
      patched(defaultBlock(m), QStringLiteral("1=2")).leftJustified(length, '\x01', true);
  QCOMPARE(readBlock(m, block, p), BlockError::WrongLength);
  QVERIFY(hasDefaultEntries(p));
}

// Check byte 0x54 instead of 0x55 makes ReadAlarmBlock answer Eeprom and reset every entry, even
// though the block sets Park (byte 10) and Tci1 (byte 81).
void TestBlocks::alarmCheckByteRestoresDefaults() {
  ParameterSet p;
  apply(p, QStringLiteral("Tci5=777;Oio1=3;@serial=00042"));
  const QByteArray block = patched(defaultAlarmBlock(), QStringLiteral("1=1 10=4 12=1 16=0x54 81=0x95 79=9"));
  QCOMPARE(ReadAlarmBlock(block, p), BlockError::Eeprom);
  QVERIFY(hasDefaultEntries(p));
  // Decoding stopped at the check byte: the serial further on was never read.
  check(p, QStringLiteral("@serial=00042;@hours=1"));
}

void TestBlocks::optionCheckByteKeepsExtraInputs() {
  ParameterSet p;
  apply(p, QStringLiteral("Tci1=555;Oio5=7"));
  // Bytes 1 and 4 lie before the check byte at 16, and 18 and 23 lie after it. Oio1 reads back 9
  // in seconds from the default byte 10, not from 138, while 138 in byte 18 gives Oti4=9 in
  // minutes.
  const QByteArray block = patched(defaultOptionBlock(), QStringLiteral("1=5 4=138 16=0x54 18=138 23=42"));
  QCOMPARE(ReadOptionBlock(block, p), BlockError::InternalMemory);
  // Bytes before the check byte are overwritten by the defaults; the extra inputs after it still land.
  check(p, QStringLiteral("Tci1=;Oio5=0;Oio1=9;Ots1=0;Oti4=9;Ots4=1;Oot4=42"));
}

// Diriru has no block, so any bytes read for it give WrongLength and leave every entry unchanged,
// unlike a wrong length for a real block, which resets the entries.
void TestBlocks::noBlockForOtherModules() {
  ParameterSet p;
  p.setText(u"Tci1", QStringLiteral("12"));
  const ParameterSet before = p;
  QCOMPARE(readBlock(Module::Diriru, defaultAlarmBlock(), p), BlockError::WrongLength);
  QVERIFY(p == before);
}

// Each error maps to a fixed English text; None gives an empty string.
void TestBlocks::errorTexts() {
  const LanguageTable &en = LanguageTable::english();
  QCOMPARE(blockErrorText(BlockError::None, en), QString());
  QCOMPARE(blockErrorText(BlockError::WrongLength, en),
           QStringLiteral("Error in data reading - length of data\r\n      - not reading any data -"));
  QCOMPARE(blockErrorText(BlockError::Eeprom, en),
           QStringLiteral("Error in data reading - EEPROM\r\n      - default data -"));
  QCOMPARE(blockErrorText(BlockError::InternalMemory, en), QStringLiteral("Internal memory error!"));
}

void TestBlocks::roundTrip_data() {
  QTest::addColumn<QString>("module");
  QTest::newRow("alarm") << "alarm";
  QTest::newRow("option") << "option";
  QTest::newRow("switch") << "switch";
}

// The seed is fixed per module (20240517 plus the module's value), so a failing round repeats. The
// read goes into a second random set, so entries of other modules must keep that set's earlier
// values.
void TestBlocks::roundTrip() {
  QFETCH(QString, module);
  const Module m = moduleOf(module);
  QRandomGenerator g(20240517u + uint(m));
  for (int round = 0; round < 300; ++round) {
    const ParameterSet source = randomSet(g, m);
    const QByteArray block = wholeBlock(m, source);
    QCOMPARE(block.size(), blockLength(m));
    ParameterSet target = randomSet(g, m);
    const ParameterSet before = target;
    QCOMPARE(readBlock(m, block, target), BlockError::None);
    for (const ParamDef &d : catalogue()) {
      if (d.kind == ParamKind::Placeholder || d.kind == ParamKind::Mirror)
        continue;
      const ParameterSet &want = (d.modules & moduleBit(m)) ? source : before;
      if (!sameEntry(target, want, d))
        QFAIL(qPrintable(QStringLiteral("round %1, %2: got %3 '%4', want %5 '%6'")
                             .arg(round)
                             .arg(d.key)
                             .arg(target.valueAt(d.record))
                             .arg(target.textAt(d.record))
                             .arg(want.valueAt(d.record))
                             .arg(want.textAt(d.record))));
    }
    // Only the alarm block carries held values, so for the other modules the target keeps its own.
    // The counter never comes from a block, so it is taken from before in every case.
    HeldValues held = m == Module::Alarm ? source.held() : before.held();
    held.counter = before.held().counter;
    QCOMPARE(target.held(), held);
    // Rebuilding from the decoded set must give back the same bytes.
    QCOMPARE(wholeBlock(m, target), block);
  }
}

// Blocks as a device may hold them: a read followed by a write of the
// unchanged parameters gives back every byte (the written form of a state
// that has several is given).
void TestBlocks::readThenWriteKeepsBytes_data() {
  QTest::addColumn<QString>("module");
  QTest::addColumn<QString>("bytes");
  QTest::addColumn<QString>("written"); // bytes that go out otherwise, "" when none
  QTest::newRow("D and dash in the password") << "alarm"
                                              << "4=0 5=16 6=13 7=255"
                                              << "";
  QTest::newRow("dashes in a confirm code") << "alarm"
                                            << "17=16 18=0 19=16 20=255"
                                            << "";
  QTest::newRow("number with an empty lead, then D") << "alarm"
                                                     << "81=0x7F 82=0 83=16 84=5"
                                                     << "";
  QTest::newRow("confirming, empty lead, then dash") << "alarm"
                                                     << "97=0xFF 98=16 99=1"
                                                     << "";
  QTest::newRow("empty lead, 15 codes") << "alarm"
                                        << "113=0x7F 114-128=0"
                                        << "";
  QTest::newRow("number of 16 with dashes") << "alarm"
                                            << "129=0x81 130-144=16"
                                            << "";
  QTest::newRow("service confirm code with D and P") << "alarm"
                                                     << "74=0x0D 75=0x21"
                                                     << "";
  QTest::newRow("unset indexes") << "alarm"
                                 << "8=9 10=0 34=255 39=11 41=0 51=0 54=3"
                                 << "";
  QTest::newRow("pair nibble 0 reads 0") << "alarm"
                                         << "3=0x00"
                                         << "3=0xAA";
  QTest::newRow("empty lead, then a digit") << "alarm"
                                            << "81=0x7F 82=5"
                                            << "81=5 82=255";
  QTest::newRow("filters unset") << "option"
                                 << "4=255 5=0 6=0xE4 18=0xF8"
                                 << "6=255 18=255";
  QTest::newRow("switch codes D and dash") << "switch"
                                           << "5=0 6=16"
                                           << "";
  QTest::newRow("switch unset index") << "switch"
                                      << "1=255 2=9"
                                      << "";
}

// The expected frame is the block with the row's written patches, cut to frameLength, so alarm
// byte 256 is not compared.
void TestBlocks::readThenWriteKeepsBytes() {
  QFETCH(QString, module);
  QFETCH(QString, bytes);
  QFETCH(QString, written);
  const Module m = moduleOf(module);
  const QByteArray block = patched(defaultBlock(m), bytes);
  ParameterSet p;
  QCOMPARE(readBlock(m, block, p), BlockError::None);
  const QByteArray expected = patched(block, written).left(frameLength(m));
  const QByteArray actual = buildFrameBytes(m, p);
  QCOMPARE(actual.size(), expected.size());
  const QString diff = byteDifferences(actual, expected);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestBlocks::readThenWriteKeepsState_data() {
  roundTrip_data();
}

// Any block at all (with a good check byte): what a read decodes, the write
// sends in a form that the next read decodes to the same values.
void TestBlocks::readThenWriteKeepsState() {
  // The seed gives 1000 repeatable random blocks per module. Only the check byte and the alarm
  // hours byte are constrained.
  QFETCH(QString, module);
  const Module m = moduleOf(module);
  QRandomGenerator g(77001u + uint(m));
  for (int round = 0; round < 1000; ++round) {
    QByteArray block(blockLength(m), '\0');
    for (char &c : block)
      c = char(g.bounded(256));
    // 85 is the 0x55 check byte; any other value there would turn the read into an error.
    if (m != Module::Switch)
      block[15] = char(85);
    // bounded(24) keeps byte 12 in 0..23.
    if (m == Module::Alarm)
      block[11] = char(g.bounded(24)); // the hours of the day beside the days of byte 13
    ParameterSet read;
    QCOMPARE(readBlock(m, block, read), BlockError::None);
    QString why;
    // The write must not refuse anything a read produced; if it does, why names the entry.
    const QByteArray written = buildBlockBytes(m, read, &why);
    QVERIFY2(!written.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(why)));
    // Reading into a copy of read means entries of other modules and held values start out equal,
    // so differences() shows only what this block changed.
    ParameterSet again = read;
    QCOMPARE(readBlock(m, written, again), BlockError::None);
    const QString diff = differences(again, read);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("round %1, block %2:%3")
                                            .arg(round)
                                            .arg(QString::fromLatin1(block.toHex()), diff)));
    // The second build must match the first byte for byte, so each decoded state has a single
    // written form.
    QCOMPARE(buildBlockBytes(m, again), written);
  }
}

QTEST_MAIN(TestBlocks)
#include "tst_blocks.moc"
