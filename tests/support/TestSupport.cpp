/*
 * Helpers for the tests, in four groups. TempHome points TOLMASET_HOME at a private temporary
 * folder and puts the earlier setting back when destroyed. binary resolves built programs, and run
 * and startSimulator launch them. pdfTool calls an installed PDF tool, and readFile and writeFile
 * move whole files.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tolmaset::test {

TempHome::TempHome() {
  // Both presence and value are kept, so a variable that was set to an empty value is restored as
  // set rather than removed.
  m_hadHome = qEnvironmentVariableIsSet("TOLMASET_HOME");
  m_oldHome = qgetenv("TOLMASET_HOME");
  qputenv("TOLMASET_HOME", m_dir.path().toLocal8Bit());
}

TempHome::~TempHome() {
  if (m_hadHome)
    qputenv("TOLMASET_HOME", m_oldHome);
  else
    qunsetenv("TOLMASET_HOME");
}

QString binary(const QString &name) {
  const QString dir = qEnvironmentVariable("TOLMASET_BIN_DIR", QStringLiteral(TOLMASET_BIN_DIR));
  return QDir(dir).filePath(name);
}

RunResult run(const QString &program, const QStringList &args, const QByteArray &input, int timeoutMs) {
  QProcess p;
  p.start(binary(program), args);
  RunResult r;
  if (!p.waitForStarted(timeoutMs))
    return r;
  if (!input.isEmpty())
    p.write(input);
  // Closing stdin lets a program that reads its input to the end finish instead of waiting.
  p.closeWriteChannel();
  // On a timeout exitCode stays -1, and the note appended to err makes the kill visible in a
  // failure message.
  if (!p.waitForFinished(timeoutMs)) {
    // Still running: a hang, never a success.
    p.kill();
    p.waitForFinished(timeoutMs);
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError() + "\n(killed after " + QByteArray::number(timeoutMs) + " ms)";
    return r;
  }
  // A crash also gives -1, so the code alone does not tell it from a timeout.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

QString pdfTool(const QString &tool, const QString &pdf, const QStringList &options) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty())
    return {};
  QStringList args = options;
  args << pdf;
  if (tool == QLatin1String("pdftotext"))
    args << QStringLiteral("-"); // to stdout
  QProcess p;
  p.start(program, args);
  // An empty but non-null text here, unlike the null one for a missing tool, lets callers tell a
  // failed run from absence.
  if (!p.waitForStarted(30000) || !p.waitForFinished(30000))
    return QStringLiteral("");
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString startSimulator(QProcess &sim, const QStringList &args) {
  sim.start(binary(QStringLiteral("tolmaset-sim")), args);
  if (!sim.waitForStarted())
    return QString();
  QByteArray first;
  // Reads until a newline arrives or 5 s pass without output; anything after the first line is
  // dropped.
  while (!first.contains('\n') && sim.waitForReadyRead(5000))
    first += sim.readAllStandardOutput();
  return QString::fromUtf8(first.left(first.indexOf('\n'))).trimmed();
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data) {
  QFile f(path);
  // If the file cannot be opened, nothing is written and no error is reported.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(data);
}

} // namespace tolmaset::test
