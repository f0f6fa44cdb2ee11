// tolmaset-cli identify, read, write, defaults: the device commands of the
// local link, run by the same device session the window uses.

#include "Cli.h"

#include "app/CommLog.h"
#include "device/PortFactory.h"
#include "params/SettingsFile.h"
#include "session/DeviceSession.h"
#include "texts/LanguageTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <optional>

namespace tolmaset::cli {

namespace {

// Which exchange onIdentity starts once the module has answered; Identify starts none and only
// prints the identity values.
enum class Action { Identify, Read, Write, Defaults };

// Information ticks without an identity reply before the CLI gives up (a
// window would go on asking).
constexpr int IdentityTicks = 3;

// Messages come with CRLF line ends; turning them into LF keeps stderr lines from carrying a stray
// carriage return.
QString textOf(const LinkMessage &m) {
  QString t = m.text(LanguageTable::english());
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

// One command's run over the device session: it waits for the identity,
// starts the exchange and turns the outcome into output and an exit code.
class DeviceCommand {
public:
  // Holds ctx by reference, so the Context must outlive the command.
  DeviceCommand(Context &ctx, Action action) : m_ctx(ctx), m_action(action) {}

  // The parameters a write sends and a read starts from.
  ParameterSet &params() { return m_params; }
  // Bit set of ClearServiceTime and ClearResets passed unchanged to writeParameters; zero clears
  // neither.
  void setWriteFlags(int flags) { m_writeFlags = flags; }
  void setOutPath(const QString &path) { m_outPath = path; } // read: where the parameters go

  // Runs the whole command in this order: the session is created and checked, the log is started,
  // the link is built over m_params and the log, the callbacks are wired, and the event loop runs
  // until quit(). An unknown device URI ends here with exit 2 before any log is written. After the
  // loop, the session is stopped, the progress line is ended, the log is closed (with the signal,
  // if any), and the session is closed.
  int run() {
    DeviceSession session(m_ctx.deviceUri,
                          [](const QString &uri, QString *error) { return createPort(uri, error); });
    if (!session.valid())
      return usageError(m_ctx, session.error().isEmpty()
                                   ? QStringLiteral("unknown device %1").arg(m_ctx.deviceUri)
                                   : session.error());
    // Taken from the opened port so that messages name the URI the session actually resolved.
    m_uri = session.port().uri();
    if (session.isSimulated())
      m_ctx.err << "simulated communicator: " << m_uri << Qt::endl;
    // A log that cannot be written ends the command with exit 1; startLog has already printed the
    // reason.
    if (!startLog(m_ctx, m_log))
      return ExitFailed;

    // The link works on m_params directly: a read fills them for the save in onFinished, and a
    // write sends them.
    m_link = &session.createLink(m_params, m_log.get());
    LocalLink::Callbacks cb;
    cb.informationTick = [this] { onInformationTick(); };
    cb.statusChanged = [this] { onStatus(); };
    cb.identityReceived = [this] { onIdentity(); };
    cb.progress = [this](int v, bool visible) { showProgress(v, visible); };
    cb.message = [this](const LinkMessage &m) { m_messages.append(textOf(m)); };
    cb.exchangeFinished = [this](const ExchangeOutcome &o) { onFinished(o); };
    m_link->setCallbacks(std::move(cb));

    // Lives until the end of run, so a signal ends exec() instead of the process, and stopLog can
    // still record which signal it was.
    StopOnSignal stop(m_ctx);
    session.start(0);
    // A callback may already have called quit() while start ran, before any loop existed; skipping
    // exec() then keeps the command from waiting forever.
    if (m_rc < 0)
      QCoreApplication::exec();
    session.stop();
    endProgress();
    stopLog(m_log.get(), stop);
    session.close();
    m_link = nullptr;
    // m_rc is still -1 only when the loop ended without quit(), such as after a signal, and that
    // counts as a failure.
    return m_rc < 0 ? ExitFailed : m_rc;
  }

private:
  // The first result wins: later calls are ignored, so a failure reported after a success cannot
  // change the exit code. m_rc is set before exit() so run sees it after the loop.
  void quit(int rc) {
    if (m_rc >= 0)
      return;
    m_rc = rc;
    endProgress();
    QCoreApplication::exit(rc);
  }

  // The bar is ended first so that the message starts on a line of its own.
  void fail(const QString &text) {
    endProgress();
    m_ctx.err << "tolmaset-cli: " << text << Qt::endl;
    quit(ExitFailed);
  }

  // Counts ticks only until an exchange has started; with IdentityTicks = 3 the fourth tick
  // without a start fails the command with exit 1.
  void onInformationTick() {
    if (m_started)
      return;
    if (++m_ticks > IdentityTicks)
      fail(LanguageTable::english().message(9) + QStringLiteral(" (no identity reply from %1)").arg(m_uri));
  }

  // Acts only before the exchange, while no result is set, after at least one tick and while the
  // link is idle; an unconnected link with the information timer still running means the device
  // could not open.
  void onStatus() {
    // After the first open: a missing interface is final for a command.
    if (m_started || m_rc >= 0 || m_ticks == 0 || m_link->busy())
      return;
    if (!m_link->link().LinkConnected() && m_link->informationTimerRunning())
      fail(LanguageTable::english().message(9) + QStringLiteral(" (device %1 can not open)").arg(m_uri));
  }

  // ModuleType always takes the latest reply, but each text takes only non-empty values, so a
  // second reply fills gaps without wiping what the first one brought.
  void mergeIdentity() {
    const IdentityValues &id = m_link->identity();
    auto take = [](QString &to, const QString &from) {
      if (!from.isEmpty())
        to = from;
    };
    m_id.ModuleType = id.ModuleType;
    take(m_id.VersionText, id.VersionText);
    take(m_id.SerialNumberText, id.SerialNumberText);
    take(m_id.ResetsText, id.ResetsText);
    take(m_id.CounterText, id.CounterText);
    take(m_id.ServiceIntervalText, id.ServiceIntervalText);
  }

  // Identify waits for a complete set of values, a second reply, or a Diriru module. For example,
  // a first reply without a counter returns here, and the second reply prints whatever has been
  // merged by then. Every other action first checks that the module has a parameter block, then
  // starts its exchange exactly once.
  void onIdentity() {
    if (m_started || m_rc >= 0)
      return;
    mergeIdentity();
    ++m_replies;
    const Module m = m_id.ModuleType;
    if (m_action == Action::Identify) {
      // One reply carries five values at most: a second one fills the rest.
      const bool complete =
          !m_id.ResetsText.isEmpty() && !m_id.CounterText.isEmpty() && !m_id.ServiceIntervalText.isEmpty();
      // A Diriru module is printed after its first reply.
      if (!complete && m_replies < 2 && m != Module::Diriru)
        return;
      // Set before printing so that later ticks and identity replies do nothing.
      m_started = true;
      QTextStream &o = m_ctx.out;
      o << "module: " << moduleName(m) << '\n'
        << "serial: " << m_id.SerialNumberText << '\n'
        << "firmware: " << m_id.VersionText << '\n'
        << "resets: " << m_id.ResetsText << '\n'
        << "counter: " << m_id.CounterText << '\n'
        << "service-hours: " << m_id.ServiceIntervalText << Qt::endl;
      quit(ExitOk);
      return;
    }
    // A module without a parameter block, including an unidentified one (shown as "unknown"),
    // fails with exit 1 before anything is sent.
    if (!moduleInfo(m).hasBlock()) {
      m_started = true;
      fail(QStringLiteral("the connected module (%1) has no parameters to read or write")
               .arg(m == Module::None ? QStringLiteral("unknown") : moduleName(m)));
      return;
    }
    // Set before the exchange starts, so information ticks stop counting against the identity
    // limit.
    m_started = true;
    bool ok = false;
    switch (m_action) {
    case Action::Read:
      ok = m_link->readParameters();
      break;
    case Action::Write:
      m_link->showIdentity(); // serial number and firmware as the window would show them
      ok = m_link->writeParameters(m_writeFlags);
      break;
    case Action::Defaults:
      m_link->showIdentity();
      ok = m_link->defaultValue();
      break;
    case Action::Identify:
      break;
    }
    // A refusal that produced messages is a problem with the input and exits with 2; a refusal
    // without any message means the link was not ready, and exits with 1.
    if (!ok && !m_messages.isEmpty()) {
      // Refused before anything was sent: these parameters cannot be written to this module.
      endProgress();
      for (const QString &text : std::as_const(m_messages))
        m_ctx.err << "tolmaset-cli: " << text << Qt::endl;
      m_ctx.err << "tolmaset-cli: nothing written" << Qt::endl;
      quit(ExitUsage);
    } else if (!ok) {
      fail(QStringLiteral("the communicator is not ready for the command"));
    }
  }

  // Identity exchanges are ignored. For other exchanges, messages gathered during the exchange are
  // printed and then cleared. A failed outcome exits with 1. A successful read is saved to
  // m_outPath, and a save that fails also exits with 1. The backup path, or the reason no backup
  // was kept, is reported last.
  void onFinished(const ExchangeOutcome &o) {
    if (o.kind == ExchangeKind::Identity) {
      return; // the next information tick asks again
    }
    endProgress();
    for (const QString &m : std::as_const(m_messages))
      m_ctx.err << "tolmaset-cli: " << m << Qt::endl;
    m_messages.clear();
    if (!o.ok()) {
      if (o.result == ExchangeOutcome::Result::BlockFailed)
        m_ctx.err << "tolmaset-cli: the parameters were not read; nothing written" << Qt::endl;
      quit(ExitFailed);
      return;
    }
    const QString what = moduleName(o.module);
    // Only a read writes a file; a write and a restore of defaults both report "wrote".
    if (o.kind == ExchangeKind::Read) {
      QString error;
      if (!WriteSettingsFile(m_outPath, m_params, &error)) {
        m_ctx.err << "tolmaset-cli: " << error << Qt::endl;
        quit(ExitFailed);
        return;
      }
      m_ctx.err << "read " << what << " parameters from " << m_uri << " into " << m_outPath << Qt::endl;
    } else {
      m_ctx.err << "wrote " << what << " parameters to " << m_uri << Qt::endl;
    }
    if (!o.backupPath.isEmpty())
      m_ctx.err << "backup: " << o.backupPath << Qt::endl;
    else if (!o.backupError.isEmpty())
      m_ctx.err << "tolmaset-cli: no backup kept: " << o.backupError << Qt::endl;
    quit(ExitOk);
  }

  // Draws only when stderr is a terminal and the link says the progress is visible. The value is
  // clamped to 0..ProgressMax and drawn as a 30-character bar. For example, a value halfway to
  // ProgressMax gives 15 '#', 15 '-' and 50%.
  void showProgress(int v, bool visible) {
    if (!m_ctx.stderrIsTerminal || !visible)
      return;
    const int shown = qBound(0, v, ProgressMax);
    const int width = 30;
    const int filled = shown * width / ProgressMax;
    const int percent = qRound(shown * 100.0 / ProgressMax);
    // The bar is redrawn only when the whole percent changes, which limits how much is written to
    // the terminal.
    if (m_progressShown && percent == m_lastPercent)
      return;
    m_lastPercent = percent;
    // The leading carriage return overwrites the previous bar in place; the newline comes only
    // from endProgress.
    m_ctx.err << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(width - filled, QLatin1Char('-'))
              << "] " << percent << '%';
    m_ctx.err.flush();
    m_progressShown = true;
  }

  // Ends a drawn bar with a newline so that the next stderr text starts on its own line; does
  // nothing when no bar is shown.
  void endProgress() {
    if (m_progressShown) {
      m_ctx.err << Qt::endl;
      m_progressShown = false;
    }
  }

  Context &m_ctx;
  Action m_action;
  ParameterSet m_params;
  int m_writeFlags = 0;
  QString m_outPath;
  QString m_uri;
  std::unique_ptr<CommLog> m_log;
  LocalLink *m_link = nullptr; // the session's, while it runs
  IdentityValues m_id;
  QStringList m_messages;
  // -1 while the command is still undecided; quit() stores the exit code here.
  int m_rc = -1;
  // Information ticks seen before the exchange started; onStatus treats zero as "not yet past the
  // first open".
  int m_ticks = 0;
  // Identity replies merged so far; Identify prints at the second reply at the latest.
  int m_replies = 0;
  // Once true, ticks, status changes and identity replies no longer act.
  bool m_started = false;
  bool m_progressShown = false;
  // Starts at -1 so the first bar is always drawn.
  int m_lastPercent = -1;
};

// Prints the reader's error, or only the path when the reader gives none; callers then exit with
// 2.
bool readSettings(Context &ctx, const QString &path, ParameterSet &p) {
  QString error;
  if (ReadSettingsFile(path, p, &error))
    return true;
  ctx.err << "tolmaset-cli: " << (error.isEmpty() ? path : error) << Qt::endl;
  return false;
}

// Any argument is a usage error (exit 2).
int runIdentify(Context &ctx) {
  if (!ctx.args.isEmpty())
    return usageError(ctx, QStringLiteral("usage: identify"));
  DeviceCommand s(ctx, Action::Identify);
  return s.run();
}

// --out is required and must not be empty; --base, when given, must not be empty either. No other
// arguments may remain. The base file and the output folder are both checked before the device is
// touched.
int runRead(Context &ctx) {
  QString out, base;
  const bool hasOut = takeOption(ctx.args, QStringLiteral("--out"), &out);
  const bool hasBase = takeOption(ctx.args, QStringLiteral("--base"), &base);
  if (!hasOut || out.isEmpty() || !ctx.args.isEmpty() || (hasBase && base.isEmpty()))
    return usageError(ctx, QStringLiteral("usage: read --out FILE.DOR [--base FILE.DOR]"));
  DeviceCommand s(ctx, Action::Read);
  // The base file is read into the parameters the read starts from; an unreadable base file exits
  // with 2.
  if (hasBase && !readSettings(ctx, base, s.params()))
    return ExitUsage;
  const QFileInfo outInfo(out);
  if (!outInfo.absoluteDir().exists())
    return usageError(ctx, QStringLiteral("no folder for %1").arg(out));
  s.setOutPath(out);
  return s.run();
}

// The flags are taken out first, so they may stand before or after the file. Exactly one argument
// must remain, and it must not look like an option.
int runWrite(Context &ctx) {
  int flags = 0;
  if (takeFlag(ctx.args, QStringLiteral("--clear-service-time")))
    flags |= ClearServiceTime;
  if (takeFlag(ctx.args, QStringLiteral("--clear-resets")))
    flags |= ClearResets;
  if (ctx.args.size() != 1 || ctx.args.first().startsWith(QLatin1String("--")))
    return usageError(ctx, QStringLiteral("usage: write FILE.DOR [--clear-service-time] [--clear-resets]"));
  DeviceCommand s(ctx, Action::Write);
  if (!readSettings(ctx, ctx.args.first(), s.params()))
    return ExitUsage;
  s.setWriteFlags(flags);
  return s.run();
}

// Without --yes, the command asks on a terminal. "y" or "yes" (after trimming, in any case) goes
// ahead; any other answer exits with 1 and writes nothing.
int runDefaults(Context &ctx) {
  const bool yes = takeFlag(ctx.args, QStringLiteral("--yes"));
  if (!ctx.args.isEmpty())
    return usageError(ctx, QStringLiteral("usage: defaults --yes"));
  if (!yes) {
    // A piped or redirected stdin cannot confirm the question, so --yes is required there (exit
    // 2).
    if (!ctx.stdinIsTerminal)
      return usageError(ctx, QStringLiteral("defaults overwrites the communicator's settings: give --yes"));
    ctx.err << DefaultValueTitle << ' ' << DefaultValueQuestion << " [y/N] ";
    ctx.err.flush();
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    if (answer != QLatin1String("y") && answer != QLatin1String("yes")) {
      ctx.err << "nothing written" << Qt::endl;
      return ExitFailed;
    }
  }
  DeviceCommand s(ctx, Action::Defaults);
  return s.run();
}

// Registered while static objects are initialised; the text after the command is padded to the
// column that --help aligns.
const Registration identifyReg{
    {"identify", "identify                         the connected module's identity as name: value lines",
     &runIdentify}};
const Registration readReg{
    {"read",
     "read --out FILE.DOR [--base FILE.DOR]\n"
     "                                 read the module's parameters onto the base file\n"
     "                                 (factory defaults without --base) and save them",
     &runRead}};
const Registration writeReg{
    {"write",
     "write FILE.DOR [--clear-service-time] [--clear-resets]\n"
     "                                 write the file's parameters to the connected module",
     &runWrite}};
const Registration defaultsReg{
    {"defaults", "defaults --yes                   write the factory defaults to the connected module",
     &runDefaults}};

} // namespace

} // namespace tolmaset::cli
