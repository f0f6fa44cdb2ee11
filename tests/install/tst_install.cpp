// `cmake --install` of this build tree into a temporary DESTDIR: the files it
// puts under the prefix, the installed tolmaset-cli at work in a fresh home,
// the desktop entry and AppStream metadata, and manual pages that hold every
// line of the programs' help.

#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tolmaset;

namespace {

// initTestCase installs the build tree once into m_destdir with prefix /usr, using the cmake named
// in the tree's CMakeCache.txt. Every later test reads that tree through installed(), which puts
// usr/ in front of a path below the prefix. runProgram is how each program is started, and it
// turns a failed start, a timeout or a crash into exit code -1. filesBelow takes snapshots, so one
// test can demand an exact file set and another can check that running the CLI added nothing.
// pageText and collapsed reduce a man page to plain words before each help line is looked up in
// it.
const QString AppId = QStringLiteral("org.tolmaset.TolmaSet");

// exitCode stays -1 when the program did not start, did not finish within the waits or crashed;
// err then holds the reason.
struct Ran {
  int exitCode = -1;
  QString out;
  QString err;
};

Ran runProgram(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Ran r;
  // After a start or finish timeout the output is never read, so err holds only the program name
  // and QProcess's error string.
  if (!p.waitForStarted(30000) || !p.waitForFinished(120000)) {
    r.err = program + QStringLiteral(": did not run: ") + p.errorString();
    return r;
  }
  // A crash counts as -1 whatever exitCode() would report, so callers comparing against 0 treat it
  // as a failure.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// Every file below root, relative to it.
QSet<QString> filesBelow(const QString &root) {
  QSet<QString> files;
  // Hidden and System entries are listed too, so dot-files and special files also count against
  // the exact expected set; directories themselves never appear.
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext())
    files.insert(QDir(root).relativeFilePath(it.next()));
  return files;
}

// Any run of whitespace, line breaks included, becomes one space and the ends are trimmed, so help
// text and page text compare word for word whatever their wrapping.
QString collapsed(QString text) {
  return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

// A manual page as the words a reader sees: requests reduced to their
// arguments, font and spacing escapes dropped.
QString pageText(const QString &roff) {
  QStringList lines;
  for (QString l : roff.split(QLatin1Char('\n'))) {
    if (l.startsWith(QLatin1Char('.')))
      l = l.section(QLatin1Char(' '), 1).remove(QLatin1Char('"'));
    // The \fB, \fI, \fR and \fP font switches go, as do the \% and \& escapes, which add no
    // visible text.
    l.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")))
        .remove(QStringLiteral("\\%"))
        .remove(QStringLiteral("\\&"));
    // \- becomes a plain hyphen so options such as --help match the help output, and \e becomes a
    // single backslash.
    l.replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QStringLiteral("\\e"), QStringLiteral("\\"));
    lines << l;
  }
  // Lines are joined with spaces, so a help line that the page splits over several roff lines is
  // still found as one phrase.
  return collapsed(lines.join(QLatin1Char(' ')));
}

} // namespace

class TestInstall : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void installsFiles();
  void installedCliRunsInFreshHome();
  void desktopEntryAndMetadata();
  void manPagesHoldTheHelp_data();
  void manPagesHoldTheHelp();

private:
  // relative is a path below the /usr prefix, for example bin/tolmaset-cli, resolved inside the
  // temporary DESTDIR.
  QString installed(const QString &relative) const {
    return m_destdir.filePath(QStringLiteral("usr/") + relative);
  }
  QTemporaryDir m_destdir;
  // True when the build produced the tolmaset binary; it decides whether desktop files, icons and
  // the desktop man page are expected.
  bool m_gui = false;
};

void TestInstall::initTestCase() {
  QVERIFY(m_destdir.isValid());
  // The environment variable overrides the compiled-in bin directory, and the build tree is taken
  // as its parent.
  const QString bin = qEnvironmentVariable("TOLMASET_BIN_DIR", QStringLiteral(TOLMASET_BIN_DIR));
  const QString build = QDir(bin).absoluteFilePath(QStringLiteral(".."));
  m_gui = QFileInfo::exists(QDir(bin).filePath(QStringLiteral("tolmaset")));
  // The cmake that made this build tree installs it.
  QString cmake = QStringLiteral("cmake");
  const QString cache =
      QString::fromUtf8(test::readFile(QDir(build).filePath(QStringLiteral("CMakeCache.txt"))));
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^CMAKE_COMMAND:INTERNAL=(.*)$"), QRegularExpression::MultilineOption)
          .match(cache);
  // Without a CMAKE_COMMAND line in the cache, plain cmake from PATH is used.
  if (m.hasMatch())
    cmake = m.captured(1).trimmed();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // DESTDIR puts every installed file under the temporary dir, so --prefix /usr writes nothing to
  // the real /usr.
  env.insert(QStringLiteral("DESTDIR"), m_destdir.path());
  const Ran r = runProgram(
      cmake, {QStringLiteral("--install"), build, QStringLiteral("--prefix"), QStringLiteral("/usr")}, env);
  QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
}

void TestInstall::installsFiles() {
  QSet<QString> expected{
      QStringLiteral("usr/bin/tolmaset-cli"),
      QStringLiteral("usr/bin/tolmaset-sim"),
      QStringLiteral("usr/share/tolmaset/English.lng"),
      QStringLiteral("usr/lib/udev/rules.d/99-tolmaset-ftdi.rules"),
      QStringLiteral("usr/share/man/man1/tolmaset-cli.1.gz"),
      QStringLiteral("usr/share/man/man1/tolmaset-sim.1.gz"),
      QStringLiteral("usr/share/bash-completion/completions/tolmaset-cli"),
  };
  // The tone list comes from the source tree, so each WAV added there must also be installed under
  // share/tolmaset.
  const QDir sounds(QStringLiteral(TOLMASET_SOURCE_DIR "/packaging/sounds"));
  const QStringList tones = sounds.entryList({QStringLiteral("*.WAV")}, QDir::Files);
  QVERIFY(!tones.isEmpty());
  for (const QString &tone : tones)
    expected << QStringLiteral("usr/share/tolmaset/") + tone;
  if (m_gui) {
    expected << QStringLiteral("usr/bin/tolmaset") << QStringLiteral("usr/share/man/man1/tolmaset.1.gz")
             << QStringLiteral("usr/share/applications/%1.desktop").arg(AppId)
             << QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(AppId)
             << QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(AppId);
    // Six PNG sizes, with the SVG above, make seven icon files for the GUI build.
    for (int size : {16, 32, 48, 64, 128, 256})
      expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
  }
  const QSet<QString> files = filesBelow(m_destdir.path());
  // No portable marker: an installed copy must use the per-user folder.
  QVERIFY(!files.contains(QStringLiteral("usr/bin/tolmaset.portable")));
  // Both set differences are printed before the check, so a failure names the surplus files and
  // the missing ones.
  if (files != expected) {
    qWarning() << "not expected:" << (files - expected).values();
    qWarning() << "missing:" << (expected - files).values();
  }
  QVERIFY(files == expected);
  QVERIFY(QFileInfo(installed(QStringLiteral("bin/tolmaset-cli"))).isExecutable());
}

void TestInstall::installedCliRunsInFreshHome() {
  QTemporaryDir home;
  QTemporaryDir work;
  QVERIFY(home.isValid() && work.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Removing these variables and pointing HOME at an empty dir leaves the CLI only its default
  // per-user locations.
  for (const char *name : {"TOLMASET_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TOLMASET_DEVICE"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("HOME"), home.path());
  const QString cli = installed(QStringLiteral("bin/tolmaset-cli"));
  const QSet<QString> before = filesBelow(m_destdir.path());

  Ran r = runProgram(cli, {QStringLiteral("--version")}, env);
  QCOMPARE(r.exitCode, 0);
  QCOMPARE(r.out.trimmed(), QStringLiteral("tolmaset-cli " TOLMASET_VERSION));

  const QString file = work.filePath(QStringLiteral("a.DOR"));
  r = runProgram(cli, {QStringLiteral("new"), file}, env);
  QVERIFY2(r.exitCode == 0, qPrintable(r.err));
  r = runProgram(cli, {QStringLiteral("show"), file}, env);
  QVERIFY2(r.exitCode == 0, qPrintable(r.err));
  QVERIFY(!r.out.isEmpty());
  // A read keeps its backup in the program folder: the per-user one.
  r = runProgram(cli,
                 {QStringLiteral("--device"), QStringLiteral("sim:alarm"), QStringLiteral("read"),
                  QStringLiteral("--out"), work.filePath(QStringLiteral("b.DOR"))},
                 env);
  QVERIFY2(r.exitCode == 0, qPrintable(r.err));
  // The read's single backup is expected under $HOME/.local/share/tolmaset/backups, not beside the
  // installed binary.
  const QDir backups(home.filePath(QStringLiteral(".local/share/tolmaset/backups")));
  QCOMPARE(backups.entryList(QDir::Files).size(), 1);

  // The installed tree must be unchanged by all three runs, so no backup or settings file was
  // written under the prefix.
  QCOMPARE(filesBelow(m_destdir.path()), before);
}

void TestInstall::desktopEntryAndMetadata() {
  if (!m_gui)
    QSKIP("the desktop program is not built");
  const QString desktop = installed(QStringLiteral("share/applications/%1.desktop").arg(AppId));
  const QString metainfo = installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId));

  // The entry starts an installed program and shows an installed icon.
  const QString entry = QString::fromUtf8(test::readFile(desktop));
  // Only the first word after Exec= is taken, so arguments such as %F are dropped before the
  // binary is looked up.
  const QString exec = QRegularExpression(QStringLiteral("^Exec=(\\S+)"), QRegularExpression::MultilineOption)
                           .match(entry)
                           .captured(1);
  QVERIFY(QFileInfo::exists(installed(QStringLiteral("bin/") + exec)));
  // The newlines on both sides make this match a whole Icon line, not a longer name that merely
  // begins with the id.
  QVERIFY(entry.contains(QStringLiteral("\nIcon=%1\n").arg(AppId)));
  QVERIFY(
      QString::fromUtf8(test::readFile(metainfo))
          .contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(AppId)));

  // Each validator runs only if it is found; the test is skipped only when neither is present.
  bool validated = false;
  if (const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
      !tool.isEmpty()) {
    const Ran r = runProgram(tool, {desktop});
    // desktop-file-validate must also print nothing, so warnings fail the test as well as errors.
    QVERIFY2(r.exitCode == 0 && r.out.isEmpty(), qPrintable(r.out + r.err));
    validated = true;
  }
  if (const QString tool = QStandardPaths::findExecutable(QStringLiteral("appstreamcli")); !tool.isEmpty()) {
    const Ran r = runProgram(tool, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    validated = true;
  }
  if (!validated)
    QSKIP("neither desktop-file-validate nor appstreamcli is installed");
}

void TestInstall::manPagesHoldTheHelp_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<QStringList>("args");
  QTest::newRow("tolmaset-cli") << "tolmaset-cli" << QStringList{"--help"};
  QTest::newRow("tolmaset-cli inspect") << "tolmaset-cli" << QStringList{"inspect", "--help"};
  QTest::newRow("tolmaset-sim") << "tolmaset-sim" << QStringList{"--help"};
  QTest::newRow("tolmaset") << "tolmaset" << QStringList{"--help"};
}

void TestInstall::manPagesHoldTheHelp() {
  QFETCH(QString, program);
  QFETCH(QStringList, args);
  const QString binary = installed(QStringLiteral("bin/") + program);
  // Only the desktop program can be absent from a build, so a missing binary is taken as a build
  // without it.
  if (!QFileInfo::exists(binary))
    QSKIP("the desktop program is not built");
  const Ran help = runProgram(binary, args);
  QCOMPARE(help.exitCode, 0);
  const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
  QVERIFY(!gzip.isEmpty());
  // gzip -dc writes the decompressed roff to standard output, which runProgram collects in out.
  const Ran page = runProgram(
      gzip, {QStringLiteral("-dc"), installed(QStringLiteral("share/man/man1/%1.1.gz").arg(program))});
  QCOMPARE(page.exitCode, 0);
  const QString text = pageText(page.out);

  // Every line of the help, as a reader of the page finds it: the usage
  // without the path the program was called by, a heading without its colon.
  const QRegularExpression usage(QStringLiteral("^[Uu]sage: \\S*/"));
  int checked = 0;
  for (QString line : help.out.split(QLatin1Char('\n'))) {
    line = collapsed(line.replace(usage, QString()));
    // A usage line whose program has no directory did not match above and loses its 7-character
    // prefix here.
    if (line.startsWith(QLatin1String("Usage: ")) || line.startsWith(QLatin1String("usage: ")))
      line = line.mid(7);
    // A heading such as Options: is looked up as Options.
    if (line.endsWith(QLatin1Char(':')))
      line.chop(1);
    if (line.isEmpty())
      continue;
    QVERIFY2(text.contains(line), qPrintable(QStringLiteral("not in the page: ") + line));
    ++checked;
  }
  // Stops an empty help output from passing without a single line checked.
  QVERIFY(checked > 0);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
