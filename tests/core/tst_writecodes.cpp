// The DTMF side of remote programming without a line: the symbols a
// parameter value becomes in the write code tables (and how the
// communicator reads them back), the refusals, and the symbol pairs and
// checksums of the remote read.

#include "params/ParameterSet.h"
#include "remote/DtmfSymbols.h"
#include "remote/WriteCodes.h"

#include <QTest>

using namespace tolmaset;

namespace {

// "Key=value;Key=value": texts for text entries, numbers otherwise.
ParameterSet with(const QString &settings) {
  // Empty input gives the factory set. Each item sets text or a number according to the entry's
  // catalogue kind. Text after the first '=' is kept whole, and QString::toInt gives 0 for
  // non-numbers.
  ParameterSet p;
  for (const QString &item : settings.split(u';', Qt::SkipEmptyParts)) {
    const QString key = item.section(u'=', 0, 0);
    const QString value = item.section(u'=', 1);
    if (findParam(key)->kind == ParamKind::Text)
      p.setText(key, value);
    else
      p.setValue(key, value.toInt());
  }
  return p;
}

// Returns the index of code within the group's table, or -1 if it is absent.
int slotOf(int group, const QByteArray &code) {
  const WriteGroup &g = writeGroup(group);
  for (size_t i = 0; i < g.codes.size(); ++i)
    if (code == g.codes[i].code)
      return int(i);
  return -1;
}

} // namespace

class TestWriteCodes : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void commands_data();
  void commands();
  void refusals_data();
  void refusals();
  void heardRefused_data();
  void heardRefused();
  void scriptsOfTheGroups();
  void symbols_data();
  void symbols();
};

void TestWriteCodes::commands_data() {
  // A command is "ATDE", the group code and the value symbols. readsBack is false where the
  // symbols lose something, such as F sent like R, trimmed blanks, or a lone Khg1 character padded
  // with '*'.
  QTest::addColumn<int>("group");
  QTest::addColumn<QByteArray>("code");
  QTest::addColumn<QString>("settings");
  QTest::addColumn<QByteArray>("command");
  QTest::addColumn<bool>("readsBack"); // the communicator gets the same value back

  // Chk1=1 adds "1" after code 11. Then "0P123" becomes "0*0123" and "B" ends the number. In the
  // next rows * becomes "**", # stays "#" and R becomes "*#".
  QTest::newRow("first number, confirming, P")
      << 1 << QByteArray("11") << "Tci1=0P123;Chk1=1" << QByteArray("ATDE1110*0123B") << true;
  QTest::newRow("empty second number")
      << 1 << QByteArray("12") << "Tci2=;Chk2=0" << QByteArray("ATDE120B") << true;
  QTest::newRow("first number of 16 digits: no B") << 1 << QByteArray("11") << "Tci1=0612345678901234;Chk1=0"
                                                   << QByteArray("ATDE1100612345678901234") << true;
  QTest::newRow("other number of 16 digits keeps its B")
      << 1 << QByteArray("13") << "Tci3=0612345678901234;Chk3=0" << QByteArray("ATDE1300612345678901234B")
      << true;
  QTest::newRow("*, #, R in a number")
      << 1 << QByteArray("22") << "Tci7=1*2#3R4;Chk7=0" << QByteArray("ATDE2201**2#3*#4B") << true;
  QTest::newRow("F sent as R") << 1 << QByteArray("21") << "Tci8=F5;Chk8=1" << QByteArray("ATDE211*#5B")
                               << false;
  QTest::newRow("confirm code, default") << 2 << QByteArray("47") << "" << QByteArray("ATDE4766B") << true;
  QTest::newRow("confirm code, blanks around")
      << 2 << QByteArray("48") << "Cfk2= 123 " << QByteArray("ATDE48123B") << false;
  QTest::newRow("Khg1 one character") << 2 << QByteArray("43") << "Khg1=7" << QByteArray("ATDE43*7") << false;
  QTest::newRow("Khg1 two characters")
      << 2 << QByteArray("43") << "Khg1=44" << QByteArray("ATDE4344") << true;
  QTest::newRow("Khg1 empty") << 2 << QByteArray("43") << "Khg1=" << QByteArray("ATDE43*") << true;
  QTest::newRow("password as stored")
      << 2 << QByteArray("44") << "Pass=1234" << QByteArray("ATDE441234") << true;
  // Several entries send an offset rather than the value. Pard 0 goes as 10, Tim8 89 as 99, Tim6 0
  // as 04 and Ale1 15 as 16.
  QTest::newRow("Pard two digits from 10")
      << 2 << QByteArray("4*") << "Pard=0" << QByteArray("ATDE4*10") << true;
  QTest::newRow("Prol hash") << 2 << QByteArray("42") << "Prol=1" << QByteArray("ATDE42#") << true;
  QTest::newRow("Park one digit") << 2 << QByteArray("46") << "Park=4" << QByteArray("ATDE465") << true;
  QTest::newRow("Fccc value text") << 2 << QByteArray("4#") << "" << QByteArray("ATDE4#*") << true;
  QTest::newRow("Fccc zero") << 2 << QByteArray("4#") << "Fccc=9" << QByteArray("ATDE4#0") << true;
  // Tim1 sends its eleventh and twelfth values as "*" and "#", and lower ones as a single digit.
  QTest::newRow("Tim1 eleventh") << 3 << QByteArray("51") << "Tim1=10" << QByteArray("ATDE51*") << true;
  QTest::newRow("Tim1 twelfth") << 3 << QByteArray("51") << "Tim1=11" << QByteArray("ATDE51#") << true;
  QTest::newRow("Tim1 digit") << 3 << QByteArray("51") << "Tim1=3" << QByteArray("ATDE513") << true;
  QTest::newRow("Tim2 two digits") << 3 << QByteArray("52") << "Tim2=7" << QByteArray("ATDE5207") << true;
  QTest::newRow("Tim7 ten as zero") << 3 << QByteArray("56") << "Tim7=9" << QByteArray("ATDE560") << true;
  QTest::newRow("Tim8 from 10") << 3 << QByteArray("57") << "Tim8=89" << QByteArray("ATDE5799") << true;
  QTest::newRow("Tim6 from 4") << 3 << QByteArray("58") << "Tim6=0" << QByteArray("ATDE5804") << true;
  QTest::newRow("Dip9 above nine") << 3 << QByteArray("501") << "Dip9=8" << QByteArray("ATDE5010") << true;
  QTest::newRow("Dip9 below") << 3 << QByteArray("501") << "Dip9=7" << QByteArray("ATDE5019") << true;
  QTest::newRow("Dip5 -10") << 3 << QByteArray("507") << "Dip5=6" << QByteArray("ATDE50710") << true;
  QTest::newRow("Dela") << 3 << QByteArray("02") << "Dela=5" << QByteArray("ATDE0205") << true;
  // Code 64 carries two entries: Aud4's digit, then "2" when Att2 is set. A 0 is sent for Aud4
  // only when Att2 follows.
  QTest::newRow("Aud4 and Att2") << 4 << QByteArray("64") << "Aud4=1;Att2=1" << QByteArray("ATDE6412")
                                 << true;
  QTest::newRow("Att2 alone") << 4 << QByteArray("64") << "Aud4=0;Att2=1" << QByteArray("ATDE6402") << true;
  QTest::newRow("Aud4 alone") << 4 << QByteArray("64") << "Aud4=1;Att2=0" << QByteArray("ATDE641") << true;
  QTest::newRow("Att5 flag") << 4 << QByteArray("095") << "Att5=1" << QByteArray("ATDE0951") << true;
  QTest::newRow("lift slot 1, default") << 5 << QByteArray("32") << "" << QByteArray("ATDE324") << true;
  QTest::newRow("Rep2 two digits") << 5 << QByteArray("38") << "Rep2=99" << QByteArray("ATDE3899") << true;
  QTest::newRow("Ale4 -4") << 6 << QByteArray("70") << "Ale4=12" << QByteArray("ATDE7004") << true;
  QTest::newRow("Ale1 from 1") << 6 << QByteArray("71") << "Ale1=15" << QByteArray("ATDE7116") << true;
  QTest::newRow("Opft digit") << 7 << QByteArray("01") << "Opft=7" << QByteArray("ATDE017") << true;
  QTest::newRow("Oip3 code") << 7 << QByteArray("098") << "Oip3=##" << QByteArray("ATDE098##") << true;
  QTest::newRow("Opqs empty") << 7 << QByteArray("08") << "Opqs=" << QByteArray("ATDE08*") << true;
}

void TestWriteCodes::commands() {
  QFETCH(int, group);
  QFETCH(QByteArray, code);
  QFETCH(QString, settings);
  QFETCH(QByteArray, command);
  QFETCH(bool, readsBack);
  const ParameterSet p = with(settings);
  // A code missing from the group's table gives -1 and fails here, not at an out-of-range index.
  const int slot = slotOf(group, code);
  QVERIFY(slot >= 0);
  QString why;
  // writeCommand appends CR LF and leaves why empty when it accepts the set.
  QCOMPARE(writeCommand(writeGroup(group), slot, p, &why), command + "\r\n");
  QVERIFY(why.isEmpty());

  // The communicator's side reads the symbols into the same entries.
  ParameterSet heard;
  const WriteCode &c = writeGroup(group).codes[size_t(slot)];
  // mid(4) drops "ATDE", so the communicator side sees only the code and value symbols without CR
  // LF.
  QVERIFY(applyWriteSequence(command.mid(4), heard));
  if (readsBack) {
    QCOMPARE(heard.value(c.key), p.value(c.key));
    QCOMPARE(heard.text(c.key), p.text(c.key));
    // Codes that carry a second entry, such as 64, also check key2.
    if (c.key2)
      QCOMPARE(heard.value(c.key2), p.value(c.key2));
  }
}

void TestWriteCodes::refusals_data() {
  QTest::addColumn<int>("group");
  QTest::addColumn<QString>("settings");
  QTest::addColumn<QString>("why");
  // Each row gives a group, a set the group cannot send, and the start of the expected refusal,
  // which names the entry.
  QTest::newRow("nothing selected") << 3 << "Tim2=-1"
                                    << "Tim2: nothing selected";
  QTest::newRow("B inside a confirm code") << 2 << "Cfk1=1B"
                                           << "Cfk1: '1B' holds a character no DTMF";
  QTest::newRow("letter in a code") << 7 << "Oio3=x1"
                                    << "Oio3: 'x1' holds a character";
  QTest::newRow("empty password") << 2 << "Pass="
                                  << "Pass: empty";
  QTest::newRow("option out of its list") << 5 << "Serv=7"
                                          << "Serv: nothing selected";
}

void TestWriteCodes::refusals() {
  QFETCH(int, group);
  QFETCH(QString, settings);
  QFETCH(QString, why);
  const ParameterSet p = with(settings);
  QVERIFY2(writeScriptRefusal(group, p).startsWith(why), qPrintable(writeScriptRefusal(group, p)));
  // The factory set must raise no refusal for the same group.
  QVERIFY(writeScriptRefusal(group, ParameterSet()).isEmpty());
}

// The communicator's side takes nothing it could not have heard or cannot store.
void TestWriteCodes::heardRefused_data() {
  QTest::addColumn<QByteArray>("symbols");
  // "11B" leaves out the Chk1 flag digit that code 11 expects before the number.
  QTest::newRow("no symbol in a code") << QByteArray("041-");
  QTest::newRow("letter in a confirm ID") << QByteArray("471A2B");
  QTest::newRow("number too long") << "111" + QByteArray(40, '5') + "B";
  QTest::newRow("password too long") << QByteArray("44123456");
  QTest::newRow("number without its flag") << QByteArray("11B");
}

void TestWriteCodes::heardRefused() {
  QFETCH(QByteArray, symbols);
  ParameterSet p;
  // A refused sequence must leave the set at factory values, with nothing partly applied.
  QVERIFY(!applyWriteSequence(symbols, p));
  QVERIFY(p == ParameterSet());
}

void TestWriteCodes::scriptsOfTheGroups() {
  // Lengths and order as the dialog writes them; slot n holds the end marker.
  const int lengths[] = {9, 13, 20, 9, 9, 11, 11};
  const QByteArray firsts[] = {"ATDE1", "ATDE41", "ATDE51", "ATDE61", "ATDE31", "ATDE71", "ATDE01"};
  const ParameterSet p;
  ScriptTable t;
  for (int g = 1; g <= WriteGroupCount; ++g) {
    // loadWriteScript returns the command count. The slot at that count holds ScriptEnd, and every
    // command before it ends in CR LF and expects "OK".
    QCOMPARE(loadWriteScript(t, g, p), lengths[g - 1]);
    QVERIFY(t.commands[0].startsWith(firsts[g - 1]));
    QCOMPARE(t.commands[size_t(lengths[g - 1])], ScriptEnd);
    for (int s = 0; s < lengths[g - 1]; ++s) {
      QVERIFY(t.commands[size_t(s)].endsWith("\r\n"));
      QCOMPARE(t.answers[size_t(s)], QByteArray("OK"));
    }
  }
  // Group 1 is paced at 0.6 s per tick and group 7 at 0.12 s.
  QCOMPARE(writeGroup(1).tickUs, 600000);
  QCOMPARE(writeGroup(7).tickUs, 120000);
}

void TestWriteCodes::symbols_data() {
  // Two symbols make one byte, with the first symbol as the high nibble. In the rows, "0D" is A0,
  // "#*" is CB and "ABCD" is DE F0.
  QTest::addColumn<QByteArray>("symbols");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("0 D") << QByteArray("0D") << QByteArray::fromHex("A0");
  QTest::newRow("# *") << QByteArray("#*") << QByteArray::fromHex("CB");
  QTest::newRow("digits") << QByteArray("1928") << QByteArray::fromHex("1928");
  QTest::newRow("A B C") << QByteArray("ABCD") << QByteArray::fromHex("DEF0");
  QTest::newRow("a lone last symbol is not read") << QByteArray("123") << QByteArray::fromHex("12");
}

void TestWriteCodes::symbols() {
  QFETCH(QByteArray, symbols);
  QFETCH(QByteArray, bytes);
  QCOMPARE(bytesFromSymbols(symbols), bytes);
  // A trailing odd symbol is dropped, so the reverse check is made only for even counts.
  if (symbols.size() % 2 == 0)
    QCOMPARE(symbolsFromBytes(bytes), symbols);
  // Both cases match the byte sum kept to its low byte: 16 × 0xFF = 0xFF0 gives "F0", and 1 + 2
  // gives "03".
  QCOMPARE(checksumText(QByteArray(16, char(0xFF))), QByteArray("F0"));
  QCOMPARE(checksumText(QByteArray::fromHex("0102")), QByteArray("03"));
  QCOMPARE(symbolHexDigit('0'), 'A');
  QCOMPARE(symbolHexDigit('D'), '0');
  // A character that is not a symbol has value 0.
  QCOMPARE(symbolValue('x'), 0);
}

QTEST_GUILESS_MAIN(TestWriteCodes)
#include "tst_writecodes.moc"
