/*
 * Tests CommLog, which writes a communication log to LOG_comm_file.TXT in the program folder, here
 * a temporary one set up by TempHome. StartLog empties the file and writes a header, which carries
 * the form geometry only for the start-up variant. Each AppendLogLine then adds one CRLF-ended
 * line at once: byte arrays go in unchanged and strings in the legacy code page. StopLog writes
 * the trailer that fits how logging ends and switches logging off. While logging is off, appends
 * succeed without touching the file. Time stamps are masked so whole files can be compared.
 */
#include "app/CommLog.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

const QByteArray kStamp = "<stamp>";

// The log with its time stamps replaced, so whole files can be compared.
QByteArray withoutStamps(const QByteArray &log) {
  QByteArray out = log;
  static const QRegularExpression stamp(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4}-\\d\\d:\\d\\d:\\d\\d"));
  // Latin-1 maps every byte to one character and back, so raw log bytes survive the replace
  // unchanged.
  return QString::fromLatin1(out).replace(stamp, QString::fromLatin1(kStamp)).toLatin1();
}

} // namespace

class TestCommLog : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void logPathIsInProgramFolder() {
    TempHome home;
    CommLog log;
    // A CommLog built without a path logs into the folder that TempHome provides.
    QCOMPARE(log.path(), home.file(QStringLiteral("LOG_comm_file.TXT")));
  }

  void timeStampFormat() {
    // The stamp is two digits, a dot, two digits, a dot, four digits and a dash, then three
    // colon-separated pairs.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}-\\d\\d:\\d\\d:\\d\\d$"))
                .match(CommLog::timeStamp())
                .hasMatch());
  }

  void headerAndTrailer_data() {
    QTest::addColumn<bool>("startUp");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<QByteArray>("expected");
    // The geometry is passed as left 5, top 7, height 765, width 1275 but written in the order
    // Top, Left, Width, Height.
    const QByteArray startUp =
        ">>>> Start Report <<<<\r\n========================\r\nTolma caption V0.1.\r\n<stamp>\r\n"
        "Size of form\r\nTop = 7 , Left = 5 , Width = 1275 , Height = 765\r\n";
    const QByteArray menu =
        ">>>> Start Report <<<<\r\n========================\r\nTolma caption V0.1.\r\n<stamp>\r\n";
    // The empty string from the second AppendLogLine still ends with CRLF, which gives the blank
    // line.
    const QByteArray body = "line one\r\n\r\n";
    const QByteArray closing =
        "Program close\r\n<stamp>\r\n========================\r\n>>> Report ended <<<\r\n";
    // Switching off from the menu writes the stamp first and has no "Program close" line.
    const QByteArray disable = "<stamp>\r\n========================\r\n>>> Disable report <<<\r\n";
    QTest::newRow("start-up, closing") << true << true << startUp + body + closing;
    QTest::newRow("start-up, switched off") << true << false << startUp + body + disable;
    QTest::newRow("menu, closing") << false << true << menu + body + closing;
    QTest::newRow("menu, switched off") << false << false << menu + body + disable;
  }
  void headerAndTrailer() {
    QFETCH(bool, startUp);
    QFETCH(bool, closing);
    QFETCH(QByteArray, expected);
    TempHome home;
    CommLog log;
    QVERIFY(log.StartLog(startUp ? CommLog::StartVariant::StartUp : CommLog::StartVariant::Menu,
                         QStringLiteral("Tolma caption V0.1."),
                         {.left = 5, .top = 7, .height = 765, .width = 1275}));
    QVERIFY(log.LoggingOn());
    QVERIFY(log.AppendLogLine(QStringLiteral("line one")));
    QVERIFY(log.AppendLogLine(QString()));
    log.StopLog(closing ? CommLog::StopVariant::Closing : CommLog::StopVariant::Menu);
    QVERIFY(!log.LoggingOn());
    QCOMPARE(withoutStamps(readFile(log.path())), expected);
  }

  // Received data goes in unchanged; texts in the legacy code page.
  void rawBytesAndTexts() {
    TempHome home;
    CommLog log;
    // The Menu variant is called here without geometry.
    QVERIFY(log.StartLog(CommLog::StartVariant::Menu, QStringLiteral("c")));
    const QByteArray raw("\x00\xFF\x80\r\x1A", 5);
    QVERIFY(log.AppendLogLine(raw));
    QVERIFY(log.AppendLogLine(QStringLiteral("\u010c\u0159")));
    log.StopLog(CommLog::StopVariant::Menu);
    const QByteArray file = readFile(log.path());
    // NUL, 0xFF, a lone CR and SUB stay as they are between CRLFs, while the string Čř becomes two
    // code page bytes.
    QVERIFY(file.contains(QByteArray("\r\n") + raw + "\r\n\xC8\xF8\r\n"));
  }

  // Every start empties the file: the log holds the latest period only,
  // whether the program restarts or logging is switched off and on.
  void restartReplacesOldLog() {
    TempHome home;
    {
      CommLog first;
      first.StartLog(CommLog::StartVariant::StartUp, QStringLiteral("c"), {});
      first.AppendLogLine(QStringLiteral("first run"));
      first.StopLog(CommLog::StopVariant::Closing);
    }
    CommLog second;
    second.StartLog(CommLog::StartVariant::StartUp, QStringLiteral("c"), {});
    second.AppendLogLine(QStringLiteral("second run"));
    second.StopLog(CommLog::StopVariant::Menu);
    second.StartLog(CommLog::StartVariant::Menu, QStringLiteral("c"));
    second.AppendLogLine(QStringLiteral("second period"));
    second.StopLog(CommLog::StopVariant::Closing);
    const QByteArray file = readFile(second.path());
    QVERIFY(!file.contains("first run"));
    QVERIFY(!file.contains("second run"));
    QVERIFY(file.contains("second period"));
    // One header proves that each StartLog truncated the file rather than appending to it.
    QCOMPARE(file.count(">>>> Start Report <<<<"), 1);
  }

  void loggingOffTouchesNothing() {
    TempHome home;
    CommLog log;
    // While logging is off, appends report success and create no file.
    QVERIFY(log.AppendLogLine(QStringLiteral("not written")));
    QVERIFY(!QFile::exists(log.path()));
    writeFile(log.path(), "old log\r\n");
    QVERIFY(log.AppendLogLine(QByteArray("raw")));
    // StopLog while logging is off writes no trailer, so the existing file is left byte for byte.
    log.StopLog(CommLog::StopVariant::Closing);
    QCOMPARE(readFile(log.path()), QByteArray("old log\r\n"));
  }

  // Each line is in the file as soon as it is appended, so a crash or a
  // kill keeps everything up to the exchange that went wrong.
  void everyLineReachesTheFileAtOnce() {
    TempHome home;
    CommLog log;
    QVERIFY(log.StartLog(CommLog::StartVariant::Menu, QStringLiteral("c")));
    // The Menu header is four CRLF-ended lines and must already be on disk before any line is
    // appended.
    QCOMPARE(readFile(log.path()).count("\r\n"), 4); // the header
    QVERIFY(log.AppendLogLine(QByteArray("R P\x1A", 4)));
    QVERIFY(readFile(log.path()).endsWith(QByteArray("\r\nR P\x1A\r\n", 8)));
    QVERIFY(log.AppendLogLine(QStringLiteral("\u010cteni")));
    QVERIFY(readFile(log.path()).endsWith("\r\nR P\x1A\r\n\xC8teni\r\n"));
  }

  // All lines reach the file, also when the log object goes away without a
  // trailer.
  void bufferedLinesReachTheDisk() {
    TempHome home;
    QString path;
    {
      CommLog log;
      path = log.path();
      log.StartLog(CommLog::StartVariant::Menu, QStringLiteral("c"));
      // The log object is destroyed without StopLog, so no trailer is written. The file then holds
      // exactly the four header lines plus 5000 lines.
      for (int i = 0; i < 5000; ++i)
        log.AppendLogLine(QStringLiteral("line %1").arg(i));
    }
    const QByteArray file = readFile(path);
    QVERIFY(file.endsWith("line 4999\r\n"));
    QCOMPARE(file.count("\r\n"), 4 + 5000);
  }

  void cannotCreateLog() {
    TempHome home;
    // The folder does not exist, so the file cannot be created.
    CommLog log(home.file(QStringLiteral("missing-folder/LOG_comm_file.TXT")));
    QVERIFY(!log.StartLog(CommLog::StartVariant::Menu, QStringLiteral("c")));
    // Logging stays on after the failed start, so later appends report failure rather than being
    // skipped.
    QVERIFY(log.LoggingOn()); // appends fail until logging is switched off
    QVERIFY(!log.AppendLogLine(QStringLiteral("x")));
    log.StopLog(CommLog::StopVariant::Menu);
    QVERIFY(!log.LoggingOn());
    // Once StopLog switches logging off, appends succeed again, even though nothing is written.
    QVERIFY(log.AppendLogLine(QStringLiteral("x")));
  }
};

QTEST_GUILESS_MAIN(TestCommLog)
#include "tst_commlog.moc"
