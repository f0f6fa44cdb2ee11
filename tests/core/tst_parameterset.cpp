// The catalogue table and the ParameterSet that holds its values.

#include "params/ParameterSet.h"

#include <QProcess>
#include <QSet>
#include <QTest>

using namespace tolmaset;

// Each slot ending in _data supplies the rows for the slot of the same name without it.
class TestParameterSet : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void catalogueIsConsistent();
  void entries_data();
  void entries();
  void pagesFormTheTree();
  void keyAndRecordAccessAgree();
  void mirrorsRepeatInputFilters();
  void factoryDefaultsRestoreEverything();
  void confirmPrefixFollowsFccc();
  void emptyChoiceShowsNothing();
  void unknownKeyStopsTheProgram_data();
  void unknownKeyStopsTheProgram();
};

// Every entry must be the same object whether found by record or by key, and each key may appear
// only once.
void TestParameterSet::catalogueIsConsistent() {
  const auto &cat = catalogue();
  QCOMPARE(int(cat.size()), 120);
  QSet<QString> keys;
  for (const ParamDef &d : cat) {
    QCOMPARE(&paramByRecord(d.record), &d);
    QCOMPARE(findParam(d.key), &d);
    QVERIFY2(!keys.contains(d.key), qPrintable(d.key));
    keys.insert(d.key);
    QCOMPARE(d.key.size(), 4);
    QCOMPARE(d.fileKey.size(), 4);
    // Choice and option defaults must index their lists; a choice's fallback must be below the
    // list size and may be negative only for Fccc.
    if (d.kind == ParamKind::Choice) {
      QVERIFY2(d.defaultValue >= 0 && d.defaultValue < d.values.size(), qPrintable(d.key));
      QVERIFY2(d.fallback < d.values.size(), qPrintable(d.key));
      QVERIFY2(d.fallback >= 0 || d.key == QLatin1String("Fccc"), qPrintable(d.key));
    }
    if (d.kind == ParamKind::Option)
      QVERIFY2(d.defaultValue >= 0 && d.defaultValue < d.values.size(), qPrintable(d.key));
    // Text entries need a positive length limit that their default fits in, and an input rule.
    if (d.kind == ParamKind::Text)
      QVERIFY2(d.maxLength > 0 && d.defaultText.size() <= d.maxLength && d.rule != TextRule::None,
               qPrintable(d.key));
    // Every entry except placeholders sits on one of the 14 pages (0 to 13) and has a label.
    if (d.kind != ParamKind::Placeholder) {
      QVERIFY2(d.page >= 0 && d.page <= 13, qPrintable(d.key));
      QVERIFY2(!d.label.isEmpty(), qPrintable(d.key));
    }
    // An entry that takes its unit from another must name a key that exists.
    if (!d.unitFrom.isEmpty())
      QVERIFY2(findParam(d.unitFrom), qPrintable(d.key));
  }
  QVERIFY(!findParam(u"Nope"));

  // Every entry with a value of its own is set by the factory defaults, exactly once.
  QList<int> order(factoryDefaultOrder().begin(), factoryDefaultOrder().end());
  // The set has as many members as the list only if no record repeats.
  QCOMPARE(QSet<int>(order.begin(), order.end()).size(), order.size());
  for (const ParamDef &d : cat) {
    // Placeholders and mirrors hold no value of their own, so they must be absent from the order;
    // every other kind must be present.
    const bool ownValue = d.kind != ParamKind::Placeholder && d.kind != ParamKind::Mirror;
    QCOMPARE(order.contains(d.record), ownValue);
  }
  // Fccc must be the eighth record that the factory defaults set.
  QCOMPARE(paramByRecord(order.at(7)).key, QStringLiteral("Fccc"));
}

void TestParameterSet::entries_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("record");
  QTest::addColumn<QString>("fileKey");
  // A count of -1 skips the list, first, last and fallback checks for that row.
  QTest::addColumn<int>("count");     // list length, -1 for text and flag entries
  QTest::addColumn<QString>("first"); // first list text
  QTest::addColumn<QString>("last");  // last list text
  QTest::addColumn<QString>("shown"); // factory display text
  QTest::addColumn<int>("fallback");  // list text index chosen when left empty
  QTest::addColumn<int>("modules");

  // The module columns are bit masks; AS is an entry offered for both the alarm and the switch
  // module.
  const int A = ModAlarm, AS = ModAlarm | ModSwitch, O = ModOption;
  QTest::newRow("Dial") << "Dial" << 1 << "Dial" << 2 << "Tone (DTMF)"
                        << "Pulse"
                        << "Tone (DTMF)" << -1 << A;
  QTest::newRow("Khg1") << "Khg1" << 2 << "Khg1" << -1 << ""
                        << ""
                        << "44" << -1 << AS;
  QTest::newRow("Pass") << "Pass" << 4 << "Pass" << -1 << ""
                        << ""
                        << "5738" << -1 << A;
  QTest::newRow("Park") << "Park" << 6 << "Park" << 5 << "1"
                        << "5"
                        << "2" << 0 << AS;
  QTest::newRow("Pard") << "Pard" << 7 << "Pard" << 40 << "1.0"
                        << "4.9"
                        << "3.5" << 15 << AS;
  QTest::newRow("Tdfs") << "Tdfs" << 21 << "Tdfs" << 10 << "0"
                        << "9"
                        << "4" << 4 << A;
  QTest::newRow("Rep2") << "Rep2" << 23 << "Rep2" << 100 << "0"
                        << "99"
                        << "3" << 0 << A;
  QTest::newRow("Tim1") << "Tim1" << 26 << "Tim1" << 12 << "0.5"
                        << "--"
                        << "15" << 2 << AS;
  QTest::newRow("Tim2") << "Tim2" << 27 << "Tim2" << 40 << "0.5"
                        << "39"
                        << "2" << 1 << A;
  QTest::newRow("Tim6") << "Tim6" << 31 << "Tim6" << 96 << "4"
                        << "99"
                        << "60" << 8 << A;
  QTest::newRow("Tim8") << "Tim8" << 33 << "Tim8" << 90 << "10"
                        << "99"
                        << "60" << 15 << A;
  QTest::newRow("Dip1") << "Dip1" << 35 << "Dip1" << 13 << "40"
                        << "160"
                        << "100" << 6 << A;
  QTest::newRow("Dip4") << "Dip4" << 38 << "Dip4" << 10 << "500"
                        << "1400"
                        << "800" << 3 << A;
  QTest::newRow("Dip5") << "Dip5" << 39 << "Dip5" << 13 << "-16"
                        << "-4"
                        << "-10" << 6 << A;
  QTest::newRow("Dip7") << "Dip7" << 41 << "Dip7" << 4 << "-15"
                        << "+3"
                        << "-9" << 1 << A;
  QTest::newRow("Dip9") << "Dip9" << 43 << "Dip9" << 9 << "2"
                        << "10"
                        << "6" << 2 << A;
  QTest::newRow("Ale4") << "Ale4" << 48 << "Ale4" << 13 << "-16"
                        << "-4"
                        << "-4" << 6 << A;
  QTest::newRow("Chk7") << "Chk7" << 68 << "Chk7" << -1 << ""
                        << ""
                        << "1" << -1 << A;
  QTest::newRow("Chk9") << "Chk9" << 72 << "Chk9" << -1 << ""
                        << ""
                        << "0" << -1 << A;
  QTest::newRow("Opqs") << "Opqs" << 75 << "Opqs" << -1 << ""
                        << ""
                        << "70" << -1 << A;
  QTest::newRow("Oio1") << "Oio1" << 76 << "Oio1" << 99 << "1"
                        << "99"
                        << "10" << 10 << O;
  QTest::newRow("Oio5") << "Oio5" << 80 << "Oio5" << 100 << "0"
                        << "99"
                        << "0" << 0 << O;
  QTest::newRow("Oip2") << "Oip2" << 85 << "Oip2" << 99 << "10000"
                        << "990000"
                        << "100000" << 9 << O;
  // The file key may differ from the key: Oip3 and Oip6 are stored under Oio3 and Oio6.
  QTest::newRow("Oip3") << "Oip3" << 86 << "Oio3" << -1 << ""
                        << ""
                        << "##" << -1 << A;
  QTest::newRow("Oip6") << "Oip6" << 89 << "Oio6" << -1 << ""
                        << ""
                        << "53" << -1 << A;
  // Fccc's -1 fallback is the one exception allowed by catalogueIsConsistent.
  QTest::newRow("Fccc") << "Fccc" << 92 << "Fccc" << 12 << "1"
                        << "#"
                        << "*" << -1 << A;
  QTest::newRow("Ots1") << "Ots1" << 96 << "Ots1" << 2 << "sec"
                        << "min"
                        << "sec" << 0 << O;
  QTest::newRow("Oti8") << "Oti8" << 107 << "Oti8" << 99 << "1"
                        << "99"
                        << "10" << 10 << O;
  QTest::newRow("Oor3") << "Oor3" << 112 << "Oor3" << -1 << ""
                        << ""
                        << "63" << -1 << A;
  QTest::newRow("Att4") << "Att4" << 119 << "Att4" << 3 << "Without delay open microphone after confirmation"
                        << "6sec delay open microphone after confirmation"
                        << "Without delay open microphone after confirmation" << -1 << A;
  QTest::newRow("Att5") << "Att5" << 120 << "Att5" << -1 << ""
                        << ""
                        << "0" << -1 << A;
}

void TestParameterSet::entries() {
  QFETCH(QString, key);
  QFETCH(int, record);
  QFETCH(QString, fileKey);
  QFETCH(int, count);
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QString, shown);
  QFETCH(int, fallback);
  QFETCH(int, modules);
  // Stopping on a null pointer here keeps the dereferences below from running.
  const ParamDef *d = findParam(key);
  QVERIFY(d);
  QCOMPARE(d->record, record);
  QCOMPARE(d->fileKey, fileKey);
  QCOMPARE(d->modules, modules);
  if (count >= 0) {
    QCOMPARE(d->values.size(), count);
    QCOMPARE(d->values.first(), first);
    QCOMPARE(d->values.last(), last);
    QCOMPARE(d->fallback, fallback);
  }
  // A default-constructed set must already show the factory text, so a new ParameterSet starts at
  // the factory values.
  QCOMPARE(ParameterSet().displayText(key), shown);
}

// Each page is listed at the index equal to its node, and each parent index is lower than the
// child's, so one forward pass sees every parent before its children.
void TestParameterSet::pagesFormTheTree() {
  const auto &p = pages();
  QCOMPARE(int(p.size()), 14);
  // Title keys follow the node order except at the end, where node 12 uses 16 and node 13 uses 15.
  const int treeKeys[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 16, 15};
  int topLevel = 0;
  for (int n = 0; n < 14; ++n) {
    QCOMPARE(p[n].node, n);
    QVERIFY(p[n].parent < n); // parents before their children
    QCOMPARE(QString::fromLatin1(p[n].titleKey.section), QStringLiteral("Tree"));
    QCOMPARE(p[n].titleKey.key, treeKeys[n]);
    topLevel += p[n].parent < 0 ? 1 : 0;
  }
  QCOMPARE(topLevel, 7);
  QCOMPARE(p[7].title, QStringLiteral("Dial parameters"));
  QCOMPARE(p[7].parent, 6);
  QCOMPARE(p[13].title, QStringLiteral("Input 3 / Output 3"));
  QCOMPARE(p[13].parent, 10);
  QCOMPARE(findParam(u"Dela")->page, 6);
  QCOMPARE(findParam(u"Bt11")->page, 4);
  QCOMPARE(findParam(u"Oor3")->page, 13);
}

// Access by key and by record must read and write the same storage.
void TestParameterSet::keyAndRecordAccessAgree() {
  ParameterSet p;
  p.setValue(u"Tim6", 3);
  QCOMPARE(p.valueAt(31), 3);
  p.setValueAt(31, 7);
  QCOMPARE(p.value(u"Tim6"), 7);
  // Tim6's list starts at "4", so index 7 shows "11".
  QCOMPARE(p.displayText(u"Tim6"), QStringLiteral("11"));
  p.setText(u"Oip3", QStringLiteral("1#"));
  QCOMPARE(p.textAt(86), QStringLiteral("1#"));
  QCOMPARE(p.text(u"Oio3"), QStringLiteral("51")); // record 78 is another entry with the same file key
  p.setTextAt(89, QStringLiteral("*7"));
  QCOMPARE(p.text(u"Oip6"), QStringLiteral("*7"));
  // A flag keeps only 0 or 1: storing 5 reads back as 1.
  p.setValue(u"Para", 5);
  QCOMPARE(p.value(u"Para"), 1);
  QVERIFY(p.flag(u"Para"));
}

// Records 95 and 97 read and write Oio1 and Oio2 themselves, and Oti2 writes land in record 77.
void TestParameterSet::mirrorsRepeatInputFilters() {
  ParameterSet p;
  p.setValue(u"Oio1", 20);
  p.setValue(u"Oio2", 30);
  QCOMPARE(p.valueAt(95), 20);
  QCOMPARE(p.valueAt(97), 30);
  p.setValueAt(95, 44);
  p.setValue(u"Oti2", 55);
  QCOMPARE(p.value(u"Oio1"), 44);
  QCOMPARE(p.valueAt(77), 55);
  // Oti1 shows Oio1's value 44 through Oio1's list, which starts at "1", hence "45".
  QCOMPARE(p.displayText(u"Oti1"), QStringLiteral("45"));
}

void TestParameterSet::factoryDefaultsRestoreEverything() {
  ParameterSet fresh;
  ParameterSet p;
  for (const ParamDef &d : catalogue()) {
    // Every record is scrambled: flags are flipped, other values set to -1 and every text set to
    // "9".
    p.setValueAt(d.record, d.kind == ParamKind::Flag ? 1 - p.valueAt(d.record) : -1);
    p.setTextAt(d.record, QStringLiteral("9"));
  }
  {
    HeldValues held = p.held();
    held.serviceRepeatActive = 1;
    held.serial = QStringLiteral("12345");
    p.setHeld(held);
  }
  // The scrambled set must differ from a fresh one, so the later equality shows the defaults
  // really restored it.
  QVERIFY(!(p == fresh));
  p.ApplyFactoryDefaults();
  QCOMPARE(p.held().serviceRepeatActive, 0);
  QCOMPARE(p.held().serial, QStringLiteral("12345")); // identity is not a setting
  // The held values are copied back from a fresh set first, so that the comparison after it checks
  // only what the factory defaults cover.
  p.setHeld(fresh.held());
  QVERIFY(p == fresh);
  QCOMPARE(p.value(u"Park"), 1);
  QCOMPARE(p.text(u"Khg1"), QStringLiteral("44"));
  QCOMPARE(p.ConfirmPrefix(), QStringLiteral("*"));
  // After the defaults, Tci1 to Tci9 are empty and of Chk1 to Chk9 only Chk7 and Chk8 are set.
  for (int n = 1; n <= 9; ++n) {
    QCOMPARE(p.text(QStringLiteral("Tci%1").arg(n)), QString());
    QCOMPARE(p.flag(QStringLiteral("Chk%1").arg(n)), n == 7 || n == 8);
  }
}

// The pairs checked here are: default "*" with size 10, Fccc 11 with "#" and 12, Fccc 10 with 10,
// and Fccc -1 with an empty prefix and 12.
void TestParameterSet::confirmPrefixFollowsFccc() {
  ParameterSet p;
  QCOMPARE(p.ConfirmPrefix(), QStringLiteral("*"));
  QCOMPARE(p.confirmPrefixSize(), 10);
  p.setValue(u"Fccc", 11);
  QCOMPARE(p.ConfirmPrefix(), QStringLiteral("*")); // only a refresh changes it
  p.refreshConfirmPrefix();
  QCOMPARE(p.ConfirmPrefix(), QStringLiteral("#"));
  QCOMPARE(p.confirmPrefixSize(), 12);
  p.setValue(u"Fccc", 10);
  p.refreshConfirmPrefix();
  QCOMPARE(p.confirmPrefixSize(), 10);
  p.setValue(u"Fccc", -1);
  p.refreshConfirmPrefix();
  QCOMPARE(p.ConfirmPrefix(), QString());
  QCOMPARE(p.confirmPrefixSize(), 12);
}

// A value outside its list is kept as stored but shows as empty text: -1, or 96 for Tim6's 96
// entries.
void TestParameterSet::emptyChoiceShowsNothing() {
  ParameterSet p;
  p.setValue(u"Tim6", -1);
  QCOMPARE(p.displayText(u"Tim6"), QString());
  QCOMPARE(p.value(u"Tim6"), -1);
  p.setValue(u"Tim6", 96); // one past the list
  QCOMPARE(p.displayText(u"Tim6"), QString());
  // The value is accepted whether or not the page offers it, and it is shown with its list text.
  p.setValue(u"Blck", 4); // not offered on the page, still a value
  QCOMPARE(
      p.displayText(u"Blck"),
      QStringLiteral("Blocking of dialing from Pushbutton 2 is done by opening the terminals + send info"));
}

void TestParameterSet::unknownKeyStopsTheProgram_data() {
  QTest::addColumn<QString>("access");
  QTest::newRow("value") << "value";
  QTest::newRow("setText") << "setText";
}

// A key the program names wrongly must never read or write another entry
// quietly, whatever the build: the program stops and says which key. The
// lookup runs in a child process of this test (see main).
void TestParameterSet::unknownKeyStopsTheProgram() {
  QFETCH(QString, access);
  // The test starts its own executable with the child arguments that main checks for.
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--unknown-key"), access});
  QVERIFY(child.waitForFinished(30000));
  // The lookup must end the child abnormally, not with an ordinary return, and its standard error
  // must name the key.
  QCOMPARE(child.exitStatus(), QProcess::CrashExit);
  const QByteArray err = child.readAllStandardError();
  QVERIFY2(err.contains("unknown parameter key \"Xyz9\""), err.constData());
}

// main is written out so that the child branch runs before any QCoreApplication or QTest set-up.
int main(int argc, char **argv) {
  // In child mode one bad lookup is made; the returns after it run only if the lookup did not stop
  // the program.
  if (argc == 3 && qstrcmp(argv[1], "--unknown-key") == 0) {
    ParameterSet p;
    if (qstrcmp(argv[2], "value") == 0)
      return p.value(u"Xyz9");
    p.setText(u"Xyz9", QStringLiteral("1"));
    return p.text(u"Dial").size();
  }
  QCoreApplication app(argc, argv);
  TestParameterSet t;
  // This macro records the source folder for QFINDTESTDATA before qExec runs the slots.
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&t, argc, argv);
}
#include "tst_parameterset.moc"
