// A save cut short by kill -9 leaves a whole settings file behind: the one
// before or the new one, never a mix or a stump. The test runs itself as
// the writer ("--save-loop PATH"), which saves two different sets in turn
// for as long as it lives, and kills it at random moments.

#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

constexpr int kRounds = 100;
constexpr qint64 kBudgetMs = 20000; // fewer rounds on a slow machine, never a failure
constexpr int kWaitMs = 30000;

ParameterSet first() {
  return ParameterSet();
}

// Differs from the first set from the first record to the last.
ParameterSet second() {
  ParameterSet p;
  for (const ParamDef &d : catalogue())
    if (d.kind == ParamKind::Text)
      p.setTextAt(d.record, QStringLiteral("12"));
  p.setValueAt(1, 1);
  return p;
}

int saveLoop(const QString &path) {
  const ParameterSet sets[2] = {first(), second()};
  std::puts("saving");
  std::fflush(stdout);
  for (unsigned n = 1;; ++n)
    if (!WriteSettingsFile(path, sets[n % 2]))
      return 1;
}

} // namespace

class TestSaveKill : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void killedWriterLeavesWholeFile();
};

void TestSaveKill::killedWriterLeavesWholeFile() {
  const QByteArray fileA = encodeSettings(first()), fileB = encodeSettings(second());
  QVERIFY(fileA != fileB);
  TempHome home;
  const QString path = home.file(QStringLiteral("saved.DOR"));
  QVERIFY(WriteSettingsFile(path, first()));

  QRandomGenerator rng(20240611u);
  QElapsedTimer budget;
  budget.start();
  int rounds = 0, seenA = 0, seenB = 0;
  while (rounds < kRounds && (rounds < 10 || budget.elapsed() < kBudgetMs)) {
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-loop"), path});
    QVERIFY(writer.waitForStarted(kWaitMs));
    QVERIFY(writer.waitForReadyRead(kWaitMs)); // in its loop of saves
    QTest::qSleep(int(rng.bounded(15)));
    ::kill(pid_t(writer.processId()), SIGKILL);
    QVERIFY(writer.waitForFinished(kWaitMs));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    ++rounds;

    const QByteArray now = readFile(path);
    QVERIFY2(now == fileA || now == fileB,
             qPrintable(QStringLiteral("round %1: %2 bytes, neither save").arg(rounds).arg(now.size())));
    (now == fileA ? seenA : seenB)++;
    ParameterSet read;
    QVERIFY(ReadSettingsFile(path, read));
  }
  qInfo("%d writers killed; the file held the first set %d times, the second %d times", rounds, seenA, seenB);
  qInfo("folder after the kills: %s", qPrintable(QDir(home.path()).entryList(QDir::Files).join(u' ')));
}

int main(int argc, char **argv) {
  if (argc == 3 && qstrcmp(argv[1], "--save-loop") == 0)
    return saveLoop(QString::fromLocal8Bit(argv[2]));
  QCoreApplication app(argc, argv);
  TestSaveKill test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_savekill.moc"
