#pragma once
// Shared helpers of the tests: a fresh temporary program folder per test,
// paths of the built programs, and running them.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tolmaset::test {

// A temporary program folder, set as TOLMASET_HOME for as long as it lives.
class TempHome {
public:
  TempHome();
  ~TempHome();
  QString path() const { return m_dir.path(); }
  QString file(const QString &name) const { return m_dir.filePath(name); }
private:
  QTemporaryDir m_dir;
  QByteArray m_oldHome;
  bool m_hadHome = false;
};

// Full path of a program built in this tree ("tolmaset-cli", "tolmaset-sim").
QString binary(const QString &name);

struct RunResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};
// Runs a built program with the arguments and optional stdin; waits up to
// timeoutMs (generous: the machine may be loaded), then kills it and reports
// exit code -1.
RunResult run(const QString &program, const QStringList &args, const QByteArray &input = {},
              int timeoutMs = 120000);

// Starts tolmaset-sim with the arguments and returns the pseudo-terminal
// path it prints on its first line; empty when it did not start.
QString startSimulator(QProcess &sim, const QStringList &args);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &data);

// A poppler-utils tool ("pdftotext", "pdfinfo") run on a PDF file with
// options: its output, or a null text when the tool is not installed.
QString pdfTool(const QString &tool, const QString &pdf, const QStringList &options = {});

} // namespace tolmaset::test
