// Dispatcher of tolmaset-cli: global options, --help, and the command table.

#include "Cli.h"

#include "app/CommLog.h"
#include "app/ShutdownSignals.h"
#include "app/Version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace tolmaset::cli {

// A function-local static is built on first use. A Registration constructed at namespace scope in
// any file therefore finds it ready, whatever the initialization order.
static QList<Command> &registry() {
  static QList<Command> r;
  return r;
}

Registration::Registration(const Command &c) {
  registry().append(c);
}

const QList<Command> &commands() {
  return registry();
}

// Takes the first "NAME VALUE" or "NAME=VALUE" out of args; the value token is taken even if it
// starts with "--". A NAME that stands last has no value, so it is not taken and stays in args for
// later checks. {"--out", "a.DOR"} gives "a.DOR" and leaves args empty.
bool takeOption(QStringList &args, const QString &name, QString *value) {
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      if (value)
        *value = args[i + 1];
      args.remove(i, 2);
      return true;
    }
    if (args[i].startsWith(name + QLatin1Char('='))) {
      if (value)
        *value = args[i].mid(name.size() + 1);
      args.removeAt(i);
      return true;
    }
  }
  return false;
}

// Removes every occurrence, so a flag given twice counts once.
bool takeFlag(QStringList &args, const QString &name) {
  return args.removeAll(name) > 0;
}

// Sorts the copy by name, so help lists commands alphabetically whatever order they registered in.
// Each line of a multi-line usage is indented.
void printUsages(QTextStream &s, QList<Command> commands) {
  std::sort(commands.begin(), commands.end(),
            [](const Command &a, const Command &b) { return qstrcmp(a.name, b.name) < 0; });
  for (const Command &c : std::as_const(commands)) {
    const QStringList lines = QString::fromUtf8(c.usage).split(QLatin1Char('\n'));
    for (const QString &l : lines)
      s << "  " << l << '\n';
  }
  s.flush();
}

// Prints with the program prefix and returns ExitUsage, so callers can return its result directly.
int usageError(Context &ctx, const QString &message) {
  ctx.err << "tolmaset-cli: " << message << Qt::endl;
  return ExitUsage;
}

StopOnSignal::StopOnSignal(Context &ctx) {
  // Only the first signal counts: it is remembered and reported, and it ends the running event
  // loop with ExitFailed. Later signals are ignored.
  m_signals = std::make_unique<ShutdownSignals>([this, &ctx](int signal) {
    if (m_signal)
      return;
    m_signal = signal;
    if (ctx.stderrIsTerminal)
      ctx.err << '\n'; // below a progress bar
    ctx.err << "tolmaset-cli: " << ShutdownSignals::signalName(signal) << ", stopping" << Qt::endl;
    QCoreApplication::exit(ExitFailed);
  });
}

StopOnSignal::~StopOnSignal() = default;

QString StopOnSignal::logLine() const {
  return QStringLiteral("Stopped by ") + ShutdownSignals::signalName(m_signal);
}

// Without --log no log is kept and this still succeeds; a log that cannot start is reported as a
// failure.
bool startLog(Context &ctx, std::unique_ptr<CommLog> &log) {
  if (ctx.logPath.isEmpty())
    return true;
  log = std::make_unique<CommLog>(ctx.logPath);
  if (log->StartLog(CommLog::StartVariant::Menu, QStringLiteral("TolmaSet CLI")))
    return true;
  ctx.err << "tolmaset-cli: cannot write the log " << ctx.logPath << Qt::endl;
  return false;
}

void stopLog(CommLog *log, const StopOnSignal &stop) {
  if (!log)
    return;
  // A stop by signal is recorded before the closing lines.
  if (stop.signal())
    log->AppendLogLine(stop.logLine());
  log->StopLog(CommLog::StopVariant::Closing);
}

static void printHelp(QTextStream &s) {
  s << "Usage: tolmaset-cli [--device URI] [--linebox URI] [--log FILE] COMMAND [ARGS...]\n"
       "       tolmaset-cli --help | --version\n\n"
       "TolmaSet configures the lift communicator from the command line.\n"
       "Devices: ftdi:SERIAL (default ftdi:DUZad), tty:/dev/ttyUSB0, sim:alarm|option|switch|diriru;\n"
       "TOLMASET_DEVICE sets the default.\n"
       "LineBox: ftdi: (the attached LineBox, the default), ftdi:SERIAL, tty:PATH, sim:linebox;\n"
       "TOLMASET_LINEBOX sets the default.\n\nCommands:\n";
  printUsages(s, commands());
  s << "\nExit codes: 0 success; 1 operation failed (or differences for diff); 2 bad input or usage.\n";
  s.flush();
}

// Painting text needs fonts, and fonts need a GUI application; the offscreen
// platform gives one without a display. Other commands stay console programs.
static std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, bool paints) {
  if (!paints)
    return std::make_unique<QCoreApplication>(argc, argv);
  // The platform is read when the application object is built, so the variable is set first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace tolmaset::cli

int main(int argc, char **argv) {
  using namespace tolmaset::cli;
  // The command decides which application object is made, so the arguments
  // are taken from argv as the application would take them.
  QStringList args;
  for (int i = 1; i < argc; ++i)
    args << QString::fromLocal8Bit(argv[i]);
  QString deviceUri = qEnvironmentVariable("TOLMASET_DEVICE", QStringLiteral("ftdi:DUZad"));
  QString logPath;
  QString value;
  // takeOption scans the whole list, so these global options are taken wherever they stand, even
  // after the command name.
  if (takeOption(args, QStringLiteral("--device"), &value))
    deviceUri = value;
  QString lineBoxUri = qEnvironmentVariable("TOLMASET_LINEBOX", QStringLiteral("ftdi:"));
  if (takeOption(args, QStringLiteral("--linebox"), &value))
    lineBoxUri = value;
  if (takeOption(args, QStringLiteral("--log"), &value))
    logPath = value;
  const Command *command = nullptr;
  // The command is found before the application object exists, because its paints flag picks the
  // application class. With duplicate names, the last one registered wins.
  for (const Command &c : commands())
    if (!args.isEmpty() && args.first() == QLatin1String(c.name))
      command = &c;
  const auto app = makeApplication(argc, argv, command && command->paints);

  QTextStream out(stdout);
  QTextStream err(stderr);
  Context ctx{{}, deviceUri, logPath, out, err};
  ctx.lineBoxUri = lineBoxUri;
  ctx.stderrIsTerminal = isatty(STDERR_FILENO);
  ctx.stdinIsTerminal = isatty(STDIN_FILENO);

  // With no arguments, help goes to stderr and exits as a usage error; when asked for, it goes to
  // stdout with success.
  if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
      args.first() == QLatin1String("help")) {
    printHelp(args.isEmpty() ? err : out);
    return args.isEmpty() ? ExitUsage : ExitOk;
  }
  if (args.first() == QLatin1String("--version")) {
    out << "tolmaset-cli " << tolmaset::programVersion() << Qt::endl;
    return ExitOk;
  }
  if (!command)
    return usageError(ctx, QStringLiteral("unknown command '%1' (see --help)").arg(args.first()));
  // The command sees only the arguments after its name.
  ctx.args = args.mid(1);
  const int rc = command->handler(ctx);
  out.flush();
  err.flush();
  return rc;
}
