/*
 * Exercises ConfigIni, which reads and writes Config.ini in the program folder; tests that touch
 * the file get their own folder from TempHome. writeCreation writes a complete file, while
 * writeClosing rewrites the language, logging and window entries in place, appends what is missing
 * and keeps sections and lines it does not own. setPathValue and pathValue handle the PATH
 * section. Text is stored in a single-byte legacy code page unless some value cannot be
 * represented, in which case the whole file becomes UTF-8 with a byte-order mark. readStartup and
 * readActivation fall back to defaults field by field, and no write replaces a file that exists
 * but cannot be read.
 */
#include "app/ConfigIni.h"
#include "app/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

using Geometry = WindowGeometry;
Q_DECLARE_METATYPE(Geometry)

namespace {

// The [Info] line as both writeCreation and writeClosing store it. The file comparisons check it
// byte for byte.
const QByteArray kInfoLine = "Config file with basic setting of program Tolma elevatorphone setting=OK\r\n";

// The exact bytes writeCreation should produce: [Info], the [-] section with '-=-', [Setup] with
// USB, Lang and LOGFILE, then [SIZE] with the given lines, all CRLF-terminated.
QByteArray basicFile(const QByteArray &lang, const QByteArray &logFile, const QByteArray &size) {
  return "[Info]\r\n" + kInfoLine + "[-]\r\n-=-\r\n[Setup]\r\nUSB=1\r\nLang=" + lang +
         "\r\nLOGFILE=" + logFile + "\r\n[SIZE]\r\n" + size;
}

} // namespace

class TestConfigIni : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void pathIsInProgramFolder() {
    TempHome home;
    ConfigIni ini;
    QCOMPARE(ini.path(), home.file(QStringLiteral("Config.ini")));
    QVERIFY(!ini.exists());
  }

  // Without TOLMASET_HOME the build tree, which the build marks as a
  // portable copy, is the program folder.
  void programFolderChoice() {
    // Keeps both the value and whether the variable exists, so an empty value and an unset
    // variable are restored differently.
    const QByteArray old = qgetenv("TOLMASET_HOME");
    const bool had = qEnvironmentVariableIsSet("TOLMASET_HOME");
    qunsetenv("TOLMASET_HOME");
    const QString folder = programFolder();
    // Restored before the first QCOMPARE, which returns from the test on failure and would
    // otherwise leave the variable unset for the tests that follow.
    if (had)
      qputenv("TOLMASET_HOME", old);
    QCOMPARE(folder, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    QCOMPARE(dataFolders().first(), programFolder());
    // A set TOLMASET_HOME is returned as the program folder exactly as given, trailing slash
    // included.
    qputenv("TOLMASET_HOME", "/tmp/some/home/");
    QCOMPARE(programFolder(), QStringLiteral("/tmp/some/home/"));
    if (had)
      qputenv("TOLMASET_HOME", old);
    else
      qunsetenv("TOLMASET_HOME");
  }

  void creationWritesEveryKeyInOrder() {
    TempHome home;
    ConfigIni ini;
    // Only the file name of the language path is stored. The geometry {12, 34, 700, 1000} is Left,
    // Top, Height, Width in that order.
    QVERIFY(ini.writeCreation(home.file(QStringLiteral("English.lng")), {12, 34, 700, 1000}));
    QCOMPARE(readFile(ini.path()),
             basicFile("English.lng", "1", "Left=12\r\nTop=34\r\nHeight=700\r\nWidth=1000\r\n"));
  }

  // Closing updates the entries in place and keeps what others wrote
  // (the dialogs' PATH section, unknown lines).
  void closingUpdatesInPlaceAndKeepsOtherEntries() {
    TempHome home;
    ConfigIni ini;
    // Starts from a file with a lowercase 'lang' key, a blank line, foreign [PATH] entries, a
    // comment line and a [SIZE] section holding only Width.
    writeFile(ini.path(), "[Setup]\r\nlang=Czech.lng\r\nLOGFILE=1\r\n\r\n[PATH]\r\nFIRM=C:\\fw\\a.HEX\r\n"
                          "AUDIO1=/m/loc.WAV\r\n; note\r\n[SIZE]\r\nWidth=1\r\n");
    QVERIFY(ini.writeClosing(QStringLiteral("/somewhere/German.lng"), false, {1, 2, 3, 4}));
    // Existing keys keep their spelling and place but get new values. USB is appended to [Setup]
    // before the blank line, the missing SIZE keys follow Width, [Info] and [-] go to the end, and
    // false gives LOGFILE=0.
    QCOMPARE(readFile(ini.path()),
             "[Setup]\r\nlang=German.lng\r\nLOGFILE=0\r\nUSB=1\r\n\r\n[PATH]\r\nFIRM=C:\\fw\\a.HEX\r\n"
             "AUDIO1=/m/loc.WAV\r\n; note\r\n[SIZE]\r\nWidth=4\r\nLeft=1\r\nTop=2\r\nHeight=3\r\n"
             "[Info]\r\n" +
                 kInfoLine + "[-]\r\n-=-\r\n");
    QCOMPARE(ini.pathValue(QStringLiteral("FIRM")), QStringLiteral("C:\\fw\\a.HEX"));

    // Written once more, the file no longer changes.
    const QByteArray once = readFile(ini.path());
    QVERIFY(ini.writeClosing(QStringLiteral("German.lng"), false, {1, 2, 3, 4}));
    QCOMPARE(readFile(ini.path()), once);
  }

  void pathEntries() {
    TempHome home;
    ConfigIni ini;
    QVERIFY(ini.writeCreation(QStringLiteral("English.lng"), {5, 5, 765, 1275}));
    // A missing key reads as an empty string.
    QCOMPARE(ini.pathValue(QStringLiteral("AUDIO2")), QString());
    QVERIFY(ini.setPathValue(QStringLiteral("AUDIO2"), QStringLiteral("/home/t/h\u010d1.WAV")));
    QVERIFY(ini.setPathValue(QStringLiteral("FIRM"), QStringLiteral("/fw/x.HEX")));
    QVERIFY(ini.setPathValue(QStringLiteral("AUDIO2"), QString())); // a cancelled choice stores empty
    // Updating AUDIO2 keeps it ahead of FIRM, and the empty value is written as 'AUDIO2=' rather
    // than removed.
    QVERIFY(readFile(ini.path()).endsWith("[PATH]\r\nAUDIO2=\r\nFIRM=/fw/x.HEX\r\n"));
    QVERIFY(ini.setPathValue(QStringLiteral("AUDIO1"), QStringLiteral("/home/t/\u010dech.WAV")));
    QVERIFY(readFile(ini.path())
                .contains("AUDIO1=/home/t/\xE8"
                          "ech.WAV\r\n")); // legacy code page
    // The one-byte form in the file reads back as the original Unicode character.
    QCOMPARE(ini.pathValue(QStringLiteral("AUDIO1")), QStringLiteral("/home/t/\u010dech.WAV"));
    // writeClosing keeps the PATH entries that were set before it.
    QVERIFY(ini.writeClosing(QStringLiteral("English.lng"), true, {5, 5, 765, 1275}));
    QCOMPARE(ini.pathValue(QStringLiteral("FIRM")), QStringLiteral("/fw/x.HEX"));
  }

  // A path the code page cannot hold is kept exactly: the whole file turns
  // to UTF-8 with a byte-order mark, and back to the code page once every
  // value fits again.
  void valuesOutsideTheCodePageReadBackExactly() {
    TempHome home;
    ConfigIni ini;
    const QString firmware =
        QStringLiteral("/home/t/\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac/fw.HEX");
    const QString lang = QStringLiteral("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.lng");
    QVERIFY(ini.writeCreation(QStringLiteral("English.lng"), {5, 5, 765, 1275}));
    QVERIFY(ini.setPathValue(QStringLiteral("AUDIO1"), QStringLiteral("/home/t/\u010dech.WAV")));
    QVERIFY(ini.setPathValue(QStringLiteral("FIRM"), firmware));
    QVERIFY(ini.writeClosing(lang, true, {5, 5, 765, 1275}));
    // The Greek firmware path and language name do not fit the code page. The file therefore
    // starts with the UTF-8 byte-order mark, and every value, the Czech one included, reads back
    // unchanged.
    QVERIFY(readFile(ini.path()).startsWith("\xEF\xBB\xBF[Info]\r\n"));
    QCOMPARE(ini.pathValue(QStringLiteral("FIRM")), firmware);
    QCOMPARE(ini.pathValue(QStringLiteral("AUDIO1")), QStringLiteral("/home/t/\u010dech.WAV"));
    QCOMPARE(ini.readStartup().lang, lang);

    // Once no value needs UTF-8, the next writeClosing returns to the code page: no mark, and the
    // Czech letter is one byte again.
    QVERIFY(ini.setPathValue(QStringLiteral("FIRM"), QStringLiteral("/fw/x.HEX")));
    QVERIFY(ini.writeClosing(QStringLiteral("English.lng"), true, {5, 5, 765, 1275}));
    const QByteArray legacy = readFile(ini.path());
    QVERIFY(legacy.startsWith("[Info]\r\n"));
    QVERIFY(legacy.contains("AUDIO1=/home/t/\xE8"
                            "ech.WAV\r\n"));
  }

  // Geometry values are Left, Top, Height, Width. The defaults are English.lng, logging on, {5, 5,
  // 765, 1275} at start-up and {5, 5, 768, 1280} on activation. Values present in the file serve
  // both.
  void startupRead_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("loggingOn");
    QTest::addColumn<Geometry>("startup");
    QTest::addColumn<Geometry>("activation");
    QTest::newRow("complete") << basicFile("Czech.lng", "0",
                                           "Left=10\r\nTop=20\r\nHeight=600\r\nWidth=800\r\n")
                              << "Czech.lng" << false << Geometry{10, 20, 600, 800}
                              << Geometry{10, 20, 600, 800};
    // An empty file gives every default. In the next row each field falls back on its own: 'abc',
    // an empty value and '12.5' take defaults, while Top=-3 is kept.
    QTest::newRow("empty file: defaults")
        << QByteArray() << "English.lng" << true << Geometry{5, 5, 765, 1275} << Geometry{5, 5, 768, 1280};
    // Broken SIZE values take their default instead of stopping start-up.
    QTest::newRow("broken size") << basicFile("English.lng", "1",
                                              "Left=abc\r\nTop=-3\r\nHeight=\r\nWidth=12.5\r\n")
                                 << "English.lng" << true << Geometry{5, -3, 765, 1275}
                                 << Geometry{5, -3, 768, 1280};
    // LF-only line ends and blanks around key and value are accepted, so '  Width = 900 ' gives
    // 900. LOGFILE is on only when its number is 1, and a present LOGFILE that is not 1 overrides
    // the default of on.
    QTest::newRow("LOGFILE other than 1 is off")
        << QByteArray("[Setup]\nLOGFILE=2\n[SIZE]\n  Width = 900 \n") << "English.lng" << false
        << Geometry{5, 5, 765, 900} << Geometry{5, 5, 768, 900};
    // The lowercase [setup] section is still found; otherwise LOGFILE would keep its default of
    // on.
    QTest::newRow("LOGFILE not a number is off")
        << QByteArray("[setup]\r\nLOGFILE=yes\r\n") << "English.lng" << false << Geometry{5, 5, 765, 1275}
        << Geometry{5, 5, 768, 1280};
    // Text after the number is ignored, so '1 ;on' counts as 1.
    QTest::newRow("LOGFILE with trailing text")
        << QByteArray("[Setup]\r\nLOGFILE=1 ;on\r\n") << "English.lng" << true << Geometry{5, 5, 765, 1275}
        << Geometry{5, 5, 768, 1280};
  }
  void startupRead() {
    QFETCH(QByteArray, file);
    QFETCH(QString, lang);
    QFETCH(bool, loggingOn);
    QFETCH(Geometry, startup);
    QFETCH(Geometry, activation);
    TempHome home;
    ConfigIni ini;
    writeFile(ini.path(), file);
    const auto v = ini.readStartup();
    QCOMPARE(v.lang, lang);
    QCOMPARE(v.loggingOn, loggingOn);
    QCOMPARE(v.size, startup);
    QCOMPARE(ini.readActivation(), activation);
  }

  // A file that exists but cannot be read is never overwritten: its other
  // entries would be lost.
  void unreadableFileIsNotReplaced() {
    TempHome home;
    // home.path() is a folder, which exists but cannot be read as a file. writeClosing must fail
    // and set an error text rather than create a new file there.
    ConfigIni ini(home.path()); // a folder: exists, cannot be read as a file
    QVERIFY(!ini.writeClosing(QStringLiteral("English.lng"), true, {}));
    QVERIFY(!ini.errorString().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestConfigIni)
#include "tst_configini.moc"
