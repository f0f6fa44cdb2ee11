// Dispatcher of tolmaset-cli: global options, --help, and the command table.

#include "Cli.h"

#include "app/CommLog.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <cstdio>
#include <unistd.h>

namespace tolmaset::cli {

static QList<Command> &registry() {
  static QList<Command> r;
  return r;
}

Registration::Registration(const Command &c) { registry().append(c); }

const QList<Command> &commands() { return registry(); }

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

bool takeFlag(QStringList &args, const QString &name) { return args.removeAll(name) > 0; }

int usageError(Context &ctx, const QString &message) {
  ctx.err << "tolmaset-cli: " << message << Qt::endl;
  return ExitUsage;
}

bool startLog(Context &ctx, std::unique_ptr<CommLog> &log) {
  if (ctx.logPath.isEmpty())
    return true;
  log = std::make_unique<CommLog>(ctx.logPath);
  if (log->StartLog(CommLog::StartVariant::Menu, QStringLiteral("TolmaSet CLI")))
    return true;
  ctx.err << "tolmaset-cli: cannot write the log " << ctx.logPath << Qt::endl;
  return false;
}

static void printHelp(QTextStream &s) {
  s << "Usage: tolmaset-cli [--device URI] [--linebox URI] [--log FILE] COMMAND [ARGS...]\n\n"
       "TolmaSet configures the lift communicator from the command line.\n"
       "Devices: ftdi:SERIAL (default ftdi:DUZad), tty:/dev/ttyUSB0, sim:alarm|option|switch|diriru;\n"
       "TOLMASET_DEVICE sets the default.\n"
       "LineBox: ftdi: (the attached LineBox, the default), ftdi:SERIAL, tty:PATH, sim:linebox;\n"
       "TOLMASET_LINEBOX sets the default.\n\nCommands:\n";
  QList<Command> sorted = commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command &a, const Command &b) { return qstrcmp(a.name, b.name) < 0; });
  for (const Command &c : sorted) {
    const QStringList lines = QString::fromUtf8(c.usage).split(QLatin1Char('\n'));
    for (const QString &l : lines)
      s << "  " << l << '\n';
  }
  s << "\nExit codes: 0 success; 1 operation failed (or differences for diff); 2 bad input or usage.\n";
  s.flush();
}

} // namespace tolmaset::cli

int main(int argc, char **argv) {
  using namespace tolmaset::cli;
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);

  QStringList args = app.arguments().mid(1);
  Context ctx{{}, {}, {}, out, err, false, false, {}};
  ctx.stderrIsTerminal = isatty(STDERR_FILENO);
  ctx.stdinIsTerminal = isatty(STDIN_FILENO);
  ctx.deviceUri = qEnvironmentVariable("TOLMASET_DEVICE", QStringLiteral("ftdi:DUZad"));
  QString value;
  if (takeOption(args, QStringLiteral("--device"), &value))
    ctx.deviceUri = value;
  ctx.lineBoxUri = qEnvironmentVariable("TOLMASET_LINEBOX", QStringLiteral("ftdi:"));
  if (takeOption(args, QStringLiteral("--linebox"), &value))
    ctx.lineBoxUri = value;
  if (takeOption(args, QStringLiteral("--log"), &value))
    ctx.logPath = value;

  if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
      args.first() == QLatin1String("help")) {
    printHelp(args.isEmpty() ? err : out);
    return args.isEmpty() ? ExitUsage : ExitOk;
  }
  const QString name = args.takeFirst();
  for (const Command &c : commands()) {
    if (name == QLatin1String(c.name)) {
      ctx.args = args;
      const int rc = c.handler(ctx);
      out.flush();
      err.flush();
      return rc;
    }
  }
  return usageError(ctx, QStringLiteral("unknown command '%1' (see --help)").arg(name));
}
