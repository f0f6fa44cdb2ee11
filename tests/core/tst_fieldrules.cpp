// Field input rules: typing filters, exit rules and the validator of stored values.

#include "params/FieldRules.h"

#include <QTest>

using namespace tolmaset;

// Qt Test runs each private slot once per row that its _data twin adds, and QFETCH pulls that
// row's columns by name, so a column's name and type must match between each pair of slots.
class TestFieldRules : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void typing_data();
  void typing();
  void codeRule_data();
  void codeRule();
  void passwordRule_data();
  void passwordRule();
  void choiceRule_data();
  void choiceRule();
  void fcccRefreshesPrefix();
  void unstorableTextsCutOnExit_data();
  void unstorableTextsCutOnExit();
  void storedValues_data();
  void storedValues();
};

// Each row pairs a parameter key and one typed character with what filterKey should let into the
// field. Some keys translate letters, as for Tci1, where "h" becomes "*" and "k" becomes "#", and
// Tci3 to Tci5, where lower case is raised to "P", "R" or "F". Code keys are narrower: Khg1 takes
// "*" but refuses "#", while Oip3 takes "#". List, flag and option keys take no typed character at
// all.
void TestFieldRules::typing_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("inserted"); // empty: discarded

  // Backspace is turned into a string so it can be both typed and expected. Pass and Tci9 let it
  // through unchanged, but the list key Park discards it.
  const QString bs(Backspace);
  QTest::newRow("Pass letter") << "Pass"
                               << "a"
                               << "";
  QTest::newRow("Pass digit") << "Pass"
                              << "7"
                              << "7";
  QTest::newRow("Pass backspace") << "Pass" << bs << bs;
  QTest::newRow("Cfk1 star") << "Cfk1"
                             << "*"
                             << "";
  QTest::newRow("Csc1 digit") << "Csc1"
                              << "0"
                              << "0";
  QTest::newRow("Khg1 star") << "Khg1"
                             << "*"
                             << "*";
  QTest::newRow("Khg1 hash") << "Khg1"
                             << "#"
                             << "";
  QTest::newRow("Oor4 letter") << "Oor4"
                               << "h"
                               << "";
  QTest::newRow("Oip3 hash") << "Oip3"
                             << "#"
                             << "#";
  QTest::newRow("Oip3 letter") << "Oip3"
                               << "k"
                               << "";
  QTest::newRow("Tci1 h") << "Tci1"
                          << "h"
                          << "*";
  QTest::newRow("Tci1 H") << "Tci1"
                          << "H"
                          << "*";
  QTest::newRow("Tci1 k") << "Tci1"
                          << "k"
                          << "#";
  QTest::newRow("Tci2 K") << "Tci2"
                          << "K"
                          << "#";
  QTest::newRow("Tci3 p") << "Tci3"
                          << "p"
                          << "P";
  QTest::newRow("Tci4 r") << "Tci4"
                          << "r"
                          << "R";
  QTest::newRow("Tci5 f") << "Tci5"
                          << "f"
                          << "F";
  QTest::newRow("Tci6 F") << "Tci6"
                          << "F"
                          << "F";
  QTest::newRow("Tci7 #") << "Tci7"
                          << "#"
                          << "#";
  QTest::newRow("Tci8 x") << "Tci8"
                          << "x"
                          << "";
  QTest::newRow("Tci9 blank") << "Tci9"
                              << " "
                              << "";
  QTest::newRow("Tci9 backspace") << "Tci9" << bs << bs;
  // A decimal digit from another script is discarded for Tci1, so accepting 0-9 there does not
  // extend to every character that counts as a digit.
  QTest::newRow("Tci1 other digit") << "Tci1" << QString(QChar(0x0663)) << ""; // Arabic-Indic three
  QTest::newRow("list digit") << "Tim6"
                              << "5"
                              << "";
  QTest::newRow("list backspace") << "Park" << bs << "";
  QTest::newRow("flag") << "Para"
                        << "1"
                        << "";
  QTest::newRow("option") << "Dial"
                          << "1"
                          << "";
}

// The result is a one-character string when the filter returns a value, and an empty string when
// it discards the key, so it compares directly with the "inserted" column.
void TestFieldRules::typing() {
  QFETCH(QString, key);
  QFETCH(QString, typed);
  QFETCH(QString, inserted);
  // findParam is dereferenced unchecked and typed.at(0) is read, so every row must name a known
  // key and type a non-empty string.
  const std::optional<QChar> got = filterKey(*findParam(key), typed.at(0));
  QCOMPARE(got ? QString(*got) : QString(), inserted);
}

// Each row gives the text left in a code field on exit, after correction, and whether a message
// appears. For Khg1, "4*" is rewritten as "*4" and "**" is cleared to blank, with no message. The
// single digit "4" is kept but raises a message, and padding it to " 4 " does not avoid that. Opqs
// accepts two digits. Oip3 and Cfk2 are left unchecked, so "#" and "6" pass silently.
void TestFieldRules::codeRule_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("corrected");
  QTest::addColumn<bool>("message");

  QTest::newRow("one digit") << "Khg1"
                             << "4"
                             << "4" << true;
  QTest::newRow("one digit padded") << "Khg1"
                                    << " 4 "
                                    << " 4 " << true;
  QTest::newRow("star moves in front") << "Khg1"
                                       << "4*"
                                       << "*4" << false;
  QTest::newRow("two stars blank") << "Khg1"
                                   << "**"
                                   << "" << false;
  QTest::newRow("blank accepted") << "Khg1"
                                  << ""
                                  << "" << false;
  QTest::newRow("two digits") << "Opqs"
                              << "70"
                              << "70" << false;
  QTest::newRow("star digit") << "Oio3"
                              << "*5"
                              << "*5" << false;
  QTest::newRow("Output 4 switch-on one char") << "Oos4"
                                               << "5"
                                               << "5" << true;
  QTest::newRow("Output 3 switch-off") << "Oor3"
                                       << "3*"
                                       << "*3" << false;
  QTest::newRow("reset code not checked") << "Oip3"
                                          << "#"
                                          << "#" << false;
  QTest::newRow("confirm code not checked") << "Cfk2"
                                            << "6"
                                            << "6" << false;
}

// leaveField has to leave the same corrected text both in the set and in r.text. Every message
// comes with keepFocus, so the user stays in the field. The code rule's message uses message key
// 16, caption key 17 and the information icon.
void TestFieldRules::codeRule() {
  QFETCH(QString, key);
  QFETCH(QString, text);
  QFETCH(QString, corrected);
  QFETCH(bool, message);
  ParameterSet p;
  p.setText(key, text);
  const ExitCheck r = leaveField(p, key);
  QCOMPARE(p.text(key), corrected);
  QCOMPARE(r.text, corrected);
  QCOMPARE(r.hasMessage(), message);
  QCOMPARE(r.keepFocus, message);
  if (message) {
    QCOMPARE(r.messageKey, 16);
    QCOMPARE(r.captionKey, 17);
    QCOMPARE(r.icon, MessageIcon::Information);
  }
}

// Four digits pass even with blanks around them (" 1234 "). Two digits or an empty field raise a
// message.
void TestFieldRules::passwordRule_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("message");
  QTest::newRow("four") << "5738" << false;
  QTest::newRow("four padded") << " 1234 " << false;
  QTest::newRow("two") << "12" << true;
  QTest::newRow("empty") << "" << true;
}

// When there is no message, messageKey is 0. A refusal keeps focus and uses the exclamation icon
// with caption key 19.
void TestFieldRules::passwordRule() {
  QFETCH(QString, text);
  QFETCH(bool, message);
  ParameterSet p;
  p.setText(u"Pass", text);
  const ExitCheck r = leaveField(p, u"Pass");
  QCOMPARE(p.text(u"Pass"), text); // the password rule never changes the value
  QCOMPARE(r.keepFocus, message);
  QCOMPARE(r.messageKey, message ? 18 : 0);
  if (message) {
    QCOMPARE(r.captionKey, 19);
    QCOMPARE(r.icon, MessageIcon::Exclamation);
  }
}

// An index of -1, or one past the list's end (Tim8 at 90), is replaced on exit by a fallback entry
// whose display text is "shown", and focus is kept. A valid index, such as 0 for Tim6, shows "4"
// and releases focus.
void TestFieldRules::choiceRule_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("shown"); // display text after leaving
  QTest::addColumn<bool>("keepFocus");

  QTest::newRow("Tim6 empty") << "Tim6" << -1 << "12" << true;
  QTest::newRow("Pard empty") << "Pard" << -1 << "2.5" << true;
  QTest::newRow("Tim8 beyond list") << "Tim8" << 90 << "25" << true;
  QTest::newRow("Dip9 empty") << "Dip9" << -1 << "4" << true;
  QTest::newRow("Oti5 empty") << "Oti5" << -1 << "11" << true;
  QTest::newRow("Ots2 empty") << "Ots2" << -1 << "sec" << true;
  QTest::newRow("Oip2 empty") << "Oip2" << -1 << "100000" << true;
  // Oti1 falls back to the same "11" that Oti5 shows.
  QTest::newRow("repeated record") << "Oti1" << -1 << "11" << true;
  QTest::newRow("valid kept") << "Tim6" << 0 << "4" << false;
}

// The choice rule only moves focus and the value. No row ever expects a message.
void TestFieldRules::choiceRule() {
  QFETCH(QString, key);
  QFETCH(int, index);
  QFETCH(QString, shown);
  QFETCH(bool, keepFocus);
  ParameterSet p;
  p.setValue(key, index);
  const ExitCheck r = leaveField(p, key);
  QCOMPARE(p.displayText(key), shown);
  QCOMPARE(r.keepFocus, keepFocus);
  QVERIFY(!r.hasMessage());
}

// A valid Fccc value raises refreshConfirmPrefix, and ConfirmPrefix becomes "#". Because the same
// set is reused, the -1 case also proves that the prefix is cleared again rather than left over
// from the first exit.
void TestFieldRules::fcccRefreshesPrefix() {
  ParameterSet p;
  p.setValue(u"Fccc", 11);
  ExitCheck r = leaveField(p, u"Fccc");
  QVERIFY(r.refreshConfirmPrefix);
  QCOMPARE(p.ConfirmPrefix(), QStringLiteral("#"));
  // Unlike the lists in choiceRule, Fccc at -1 gets no fallback. The value stays -1 and focus is
  // released.
  p.setValue(u"Fccc", -1); // no fallback: stays empty
  r = leaveField(p, u"Fccc");
  QCOMPARE(p.value(u"Fccc"), -1);
  QVERIFY(!r.keepFocus);
  QCOMPARE(p.ConfirmPrefix(), QString());
}

// On exit, characters that cannot be stored are dropped and focus is kept. For example, "12a3"
// becomes "123", a blank or a leading dash is removed, and a 17-digit Tci4 number is cut to its
// first 16. With a leading "D" the kept text is 15 characters: "D123456789012345" loses its last
// digit. Texts such as "D-5" for Tci3, or "D-" for Khg1, stay as they are and release focus.
void TestFieldRules::unstorableTextsCutOnExit_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("corrected");
  QTest::addColumn<bool>("keepFocus");
  QTest::newRow("letter in a number") << "Tci1"
                                      << "12a3"
                                      << "123" << true;
  QTest::newRow("number of 17") << "Tci4"
                                << "12345678901234567"
                                << "1234567890123456" << true;
  QTest::newRow("number after an empty lead, 16") << "Tci2"
                                                  << "D123456789012345"
                                                  << "D12345678901234" << true;
  QTest::newRow("number as a device holds it") << "Tci3"
                                               << "D-5"
                                               << "D-5" << false;
  QTest::newRow("switch code kept") << "Khg1"
                                    << "D-"
                                    << "D-" << false;
  QTest::newRow("blank inside a number") << "Tci5"
                                         << "12 3"
                                         << "123" << true;
  QTest::newRow("dash in a pair") << "Oio4"
                                  << "-12"
                                  << "12" << true;
  QTest::newRow("password letter, then the password rule") << "Pass"
                                                           << "12x4"
                                                           << "124" << true;
}

// r.changed must be true exactly when the exit altered the text.
void TestFieldRules::unstorableTextsCutOnExit() {
  QFETCH(QString, key);
  QFETCH(QString, text);
  QFETCH(QString, corrected);
  QFETCH(bool, keepFocus);
  ParameterSet p;
  p.setText(key, text);
  const ExitCheck r = leaveField(p, key);
  QCOMPARE(p.text(key), corrected);
  QCOMPARE(r.changed, corrected != text);
  QCOMPARE(r.keepFocus, keepFocus);
  // Only the Pass row expects a message, because its cut text "124" then fails the password rule
  // as well.
  QCOMPARE(r.hasMessage(), key == QLatin1String("Pass"));
}

// setStoredValue checks a value given as text. An accepted value is normalised the way typing
// would do it: "0h12kp3" becomes "0*12#P3", "5*" becomes "*5", and "**" becomes empty. Unlike the
// exit rules, storing never cuts. "12x" and a one-digit code are refused outright, and the
// parameter keeps its default, such as "5738" for Pass, "44" for Khg1 or "60" for Tim6. Options
// and choices take an index, so Dial 1 shows "Pulse" and Tim6 95 shows "99". Index 2 for Dial, or
// 2 for the flag Aud2, is refused.
void TestFieldRules::storedValues_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("stored"); // display text afterwards

  QTest::newRow("phone translated") << "Tci1"
                                    << "0h12kp3" << true << "0*12#P3";
  QTest::newRow("phone 16") << "Tci2"
                            << "0123456789012345" << true << "0123456789012345";
  QTest::newRow("phone 17") << "Tci2"
                            << "01234567890123456" << false << "";
  QTest::newRow("phone letter") << "Tci3"
                                << "12x" << false << "";
  QTest::newRow("phone blank") << "Tci3"
                               << "12 3" << false << "";
  QTest::newRow("phone empty") << "Tci7"
                               << "" << true << "";
  QTest::newRow("phone dash not typed") << "Tci7"
                                        << "-5" << false << "";
  QTest::newRow("password") << "Pass"
                            << "1234" << true << "1234";
  QTest::newRow("password short") << "Pass"
                                  << "123" << false << "5738";
  QTest::newRow("password long") << "Pass"
                                 << "12345" << false << "5738";
  QTest::newRow("password letter") << "Pass"
                                   << "12a4" << false << "5738";
  QTest::newRow("code star corrected") << "Khg1"
                                       << "5*" << true << "*5";
  QTest::newRow("code two stars") << "Oor4"
                                  << "**" << true << "";
  QTest::newRow("code one char") << "Khg1"
                                 << "5" << false << "44";
  QTest::newRow("code hash") << "Khg1"
                             << "#1" << false << "44";
  QTest::newRow("code too long") << "Opqs"
                                 << "123" << false << "70";
  QTest::newRow("reset code hash") << "Oip3"
                                   << "#1" << true << "#1";
  QTest::newRow("confirm code") << "Cfk4"
                                << "9" << true << "9";
  QTest::newRow("confirm code star") << "Cfk4"
                                     << "*9" << false << "69";
  QTest::newRow("option") << "Dial"
                          << "1" << true << "Pulse";
  QTest::newRow("option hidden")
      << "Blck"
      << "4" << true << "Blocking of dialing from Pushbutton 2 is done by opening the terminals + send info";
  QTest::newRow("option beyond") << "Dial"
                                 << "2" << false << "Tone (DTMF)";
  QTest::newRow("flag") << "Aud2"
                        << "1" << true << "1";
  QTest::newRow("flag other") << "Aud2"
                              << "2" << false << "0";
  QTest::newRow("choice") << "Tim6"
                          << "95" << true << "99";
  QTest::newRow("choice beyond") << "Tim6"
                                 << "96" << false << "60";
  QTest::newRow("choice -1") << "Tim6"
                             << "-1" << false << "60";
  QTest::newRow("choice blank") << "Tim6"
                                << " 5" << false << "60";
  QTest::newRow("choice empty") << "Park"
                                << "" << false << "2";
  QTest::newRow("repeated record") << "Oti1"
                                   << "3" << true << "4";
  // Optc is known to findParam, yet refused, and it displays as empty.
  QTest::newRow("placeholder") << "Optc"
                               << "1" << false << "";
  // Xyz1 is unknown, so it is refused, and the display check below is skipped for it.
  QTest::newRow("unknown key") << "Xyz1"
                               << "1" << false << "";
}

// A copy taken before the call proves that a refusal leaves the whole set unchanged, not just this
// key. Every refusal text must begin with the key and a colon.
void TestFieldRules::storedValues() {
  QFETCH(QString, key);
  QFETCH(QString, value);
  QFETCH(bool, accepted);
  QFETCH(QString, stored);
  ParameterSet p;
  const ParameterSet before = p;
  const QString error = setStoredValue(p, key, value);
  QCOMPARE(error.isEmpty(), accepted);
  if (!accepted) {
    QVERIFY2(error.startsWith(key + QLatin1Char(':')), qPrintable(error));
    QVERIFY(p == before);
  }
  // displayText is only compared for keys that findParam knows.
  if (findParam(key))
    QCOMPARE(p.displayText(key), stored);
}

// This builds main on a core application without a GUI. The .moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFieldRules)
#include "tst_fieldrules.moc"
