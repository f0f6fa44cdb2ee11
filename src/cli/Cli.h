#pragma once
// tolmaset-cli: each command lives in its own file and registers itself
// here, so commands are added without touching the dispatcher.
//
// stdout carries data, stderr messages and progress. Exit codes: 0 success;
// 1 the operation failed (or, for diff, differences were found); 2 bad input
// or usage, and then nothing was written.

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <memory>

namespace tolmaset {
class CommLog;
class ShutdownSignals;
} // namespace tolmaset

namespace tolmaset::cli {

enum Exit { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

struct Context {
  QStringList args;  // the command's own arguments (global options removed)
  QString deviceUri; // --device, TOLMASET_DEVICE, or ftdi:DUZad
  QString logPath;   // --log FILE, empty when not given
  QTextStream &out;  // stdout
  QTextStream &err;  // stderr
  bool stderrIsTerminal = false;
  bool stdinIsTerminal = false;
  QString lineBoxUri; // --linebox, TOLMASET_LINEBOX, or ftdi: (the attached LineBox)
};

using Handler = int (*)(Context &ctx);

struct Command {
  const char *name;
  const char *usage; // one or more lines shown by --help
  Handler handler;
  bool paints = false; // draws text: fonts need a GUI application (made on the offscreen platform)
};

// Registers a command at static-initialisation time:
//   static const cli::Registration reg{{"new", "new OUT.DOR  ...", &runNew}};
struct Registration {
  explicit Registration(const Command &c);
};

const QList<Command> &commands();

// Small helpers shared by the commands.
// Takes "--name VALUE" out of args; returns true when present.
bool takeOption(QStringList &args, const QString &name, QString *value);
// Takes a flag "--name" out of args.
bool takeFlag(QStringList &args, const QString &name);
// The usage lines of the commands, sorted by name and indented by two
// spaces, as --help and inspect --help list them.
void printUsages(QTextStream &s, QList<Command> commands);
// Prints "tolmaset-cli: <message>" on stderr and returns ExitUsage.
int usageError(Context &ctx, const QString &message);
// Starts the communication log of --log, if given, into log. False, with a
// message, when it cannot be written.
bool startLog(Context &ctx, std::unique_ptr<CommLog> &log);

// While it lives, SIGTERM, SIGINT and SIGHUP end the command's event loops
// instead of the process, so the command still closes its log and its port
// in order (and a remote command hangs up its line there) and exits with 1.
class StopOnSignal {
public:
  explicit StopOnSignal(Context &ctx);
  ~StopOnSignal();
  int signal() const { return m_signal; } // 0 until one arrived
  QString logLine() const;                // "Stopped by SIGTERM"

private:
  std::unique_ptr<ShutdownSignals> m_signals;
  int m_signal = 0;
};

// Ends the log started by startLog (nothing without one): the signal that
// stopped the command, if any, then the closing lines.
void stopLog(CommLog *log, const StopOnSignal &stop);

} // namespace tolmaset::cli
