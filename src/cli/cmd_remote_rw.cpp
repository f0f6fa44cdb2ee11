// tolmaset-cli remote read and remote write: dial the communicator, hold the
// line through one keep-alive exchange, run the selective read or write
// with the engines the dialogs use, write the report, hang up.

#include "RemoteCli.h"

#include "app/CommLog.h"
#include "compare/Comparison.h"
#include "link/EngineRunner.h"
#include "params/SettingsFile.h"
#include "remote/RemoteConnection.h"
#include "remote/RemoteRead.h"
#include "remote/RemoteWrite.h"
#include "texts/LanguageTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace tolmaset::cli {

// Takes the call options out of ctx.args and checks them. --number and --password must both be
// present, and timeoutS changes only when --timeout is given, so the caller's default stands
// otherwise. Returns ExitOk, or the ExitUsage that usageError gives after printing the reason.
int takeCallOptions(Context &ctx, ConnectFields &f, int &timeoutS, const QString &usage) {
  QString timeoutText;
  const bool hasNumber = takeOption(ctx.args, QStringLiteral("--number"), &f.number);
  const bool hasPassword = takeOption(ctx.args, QStringLiteral("--password"), &f.password);
  takeOption(ctx.args, QStringLiteral("--parallel"), &f.parallel);
  const bool hasTimeout = takeOption(ctx.args, QStringLiteral("--timeout"), &timeoutText);
  f.gsm = takeFlag(ctx.args, QStringLiteral("--gsm"));
  f.addHash = takeFlag(ctx.args, QStringLiteral("--hash"));
  if (!hasNumber || !hasPassword)
    return usageError(ctx, usage);
  if (hasTimeout) {
    bool ok = false;
    timeoutS = timeoutText.toInt(&ok);
    // Whole seconds from 1 to one day; "90s" or "0" fail here.
    if (!ok || timeoutS < 1 || timeoutS > 24 * 3600)
      return usageError(ctx, QStringLiteral("--timeout takes whole seconds, 1 or more"));
  }
  // checkConnectFields answers with an empty text when the fields are acceptable and with the
  // reason otherwise.
  const QString bad = checkConnectFields(f);
  if (!bad.isEmpty())
    return usageError(ctx, bad);
  return ExitOk;
}

namespace {

// Seconds the whole call may last, from run() to the hang-up, unless --timeout gives another
// value.
constexpr int DefaultTimeoutS = 900;

enum class Kind { Read, Write };

// Joins group numbers for messages: {1, 3} gives "1, 3".
QString groupList(const QList<int> &groups) {
  QStringList l;
  for (int g : groups)
    l << QString::number(g);
  return l.join(QStringLiteral(", "));
}

// "--groups 1,3": the groups in 1..count, in order, each once; all without the option.
bool takeGroups(Context &ctx, int count, QList<int> &groups) {
  QString text;
  groups.clear();
  if (!takeOption(ctx.args, QStringLiteral("--groups"), &text)) {
    for (int g = 1; g <= count; ++g)
      groups << g;
    return true;
  }
  // An empty item, as in "1,,3", fails toInt and is a usage error; groups may be partly filled
  // when false returns, and callers stop then.
  for (const QString &item : text.split(u',')) {
    bool ok = false;
    const int g = item.trimmed().toInt(&ok);
    if (!ok || g < 1 || g > count) {
      usageError(ctx, QStringLiteral("--groups takes group numbers 1 to %1, separated by commas").arg(count));
      return false;
    }
    if (!groups.contains(g))
      groups << g;
  }
  // Sorted, so "3,1,3" gives {1, 3}. onTransferFinished compares the transfer's groupsDone with
  // this whole list, so order counts in that comparison.
  std::sort(groups.begin(), groups.end());
  return true;
}

// --report FILE as named; by default a new report in reports/ of the program folder.
bool takeReportPath(Context &ctx, Kind kind, QString &path) {
  if (!takeOption(ctx.args, QStringLiteral("--report"), &path)) {
    path = RemoteReport::pathFor(
        RemoteReport::defaultName(kind == Kind::Read ? RemoteReport::Kind::Read : RemoteReport::Kind::Write,
                                  QDateTime::currentDateTime()));
    return true;
  }
  // Only the folder is checked here; the report file itself is made when the transfer starts.
  if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists()) {
    usageError(ctx, QStringLiteral("no folder for the report %1").arg(path));
    return false;
  }
  return true;
}

// Called after every other option has been taken out, since each take removes its own tokens.
// Whatever remains is reported by its first item, for example a "--report" given last without a
// value.
bool noOptionsLeft(Context &ctx, const QString &usage) {
  if (ctx.args.isEmpty())
    return true;
  usageError(ctx, QStringLiteral("unexpected '%1'; usage: %2").arg(ctx.args.first(), usage));
  return false;
}

QString textOf(const TransferMessage &m) {
  QString t = m.text(LanguageTable::english());
  t.remove(QStringLiteral("\r\n")); // a command quoted in a message keeps its line end
  return t;
}

// Runs one remote call on the Qt event loop. run() dials through a RemoteConnection. When the
// first keep-alive exchange is confirmed, startTransfer hands the LineBox to a RemoteRead or
// RemoteWrite driven by its own EngineRunner. The outcome is reported, the connection's runner is
// restarted, the line is hung up, and onRemoteFinished ends the loop with the exit code. params,
// groups, outPath and reportPath must be filled before run().
class TransferSession {
public:
  TransferSession(Context &ctx, Kind kind, const ConnectFields &fields, int timeoutS)
      : m_ctx(ctx), m_kind(kind), m_fields(fields), m_timeoutS(timeoutS) {}

  ParameterSet params;
  QList<int> groups;
  QString outPath; // read: where the parameters go
  QString reportPath;

  int run() {
    std::unique_ptr<BytePort> port;
    // When openCall returns anything but ExitOk, the command ends before anything is dialed.
    if (const int rc = openCall(m_ctx, port, m_log); rc != ExitOk)
      return rc;

    RemoteConnection remote(m_clock, m_log.get());
    // m_remote points at this local, so it is valid only while run() is on the stack; it is
    // cleared again before run() returns.
    m_remote = &remote;
    RemoteConnection::Callbacks calls;
    calls.lineBoxOpened = [this](const RemoteMessage &failure) {
      if (!dialWhenOpened(m_ctx, *m_remote, failure, m_fields))
        quit(ExitFailed);
    };
    calls.stateChanged = [this] { onRemoteState(); };
    calls.finished = [this](const RemoteOutcome &o) { onRemoteFinished(o); };
    remote.setCallbacks(calls);

    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] { onTimeout(); });
    // The guard covers the whole call. With the default it fires 900000 ms after this line, and
    // onTimeout hangs up.
    guard.start(m_timeoutS * 1000);

    StopOnSignal stop(m_ctx);
    EngineRunner runner(remote, m_clock);
    m_remoteRunner = &runner;
    remote.beginRemoteProgramming(port->serial());
    remote.selectLineBox(std::move(port));
    runner.start();
    // If quit() has already been called, exec is skipped. exit() has no effect before a loop runs,
    // so that loop would never end.
    if (m_rc < 0)
      QCoreApplication::exec();
    if (stop.signal() && remote.state() != RemoteConnection::State::Idle) {
      // The line is hung up before the program ends.
      m_rc = -1;
      m_failed = true;
      abandon();
      QCoreApplication::exec();
    }
    // Teardown order matters here. The transfer runner goes before the transfer it drives, and the
    // transfer goes before the connection whose LineBox it uses.
    endProgress();
    m_transferRunner.reset();
    m_transfer.reset(); // it drives the connection's LineBox, which ends here
    runner.stop();
    m_remote = nullptr;
    stopLog(m_log.get(), stop);
    // A signal fails the command even when the hang-up went cleanly. An m_rc still below zero
    // means the loop ended without quit().
    return stop.signal() || m_rc < 0 ? ExitFailed : m_rc;
  }

private:
  // Only the first call sets the exit code; later ones, such as a timeout after the hang-up, are
  // ignored.
  void quit(int rc) {
    if (m_rc >= 0)
      return;
    m_rc = rc;
    QCoreApplication::exit(rc);
  }

  // The first keep-alive exchange is confirmed: the line holds.
  void onRemoteState() {
    // m_started makes the transfer start once only, however many state changes follow.
    if (m_started || !m_remote || m_remote->state() != RemoteConnection::State::Connected ||
        !m_remote->keepAlivePausing())
      return;
    m_started = true;
    m_ctx.err << "connected; time of connection: " << m_remote->connectionTimeText() << Qt::endl;
    // Deferred with a zero timer, so the transfer is built after this state callback has returned.
    QTimer::singleShot(0, [this] { startTransfer(); });
  }

  void startTransfer() {
    // Checked again because a timeout or failure may come between the queuing and this call.
    if (m_failed || !m_remote || m_remote->state() != RemoteConnection::State::Connected)
      return;
    // The connection's runner stops here before the transfer's runner starts in attach(); hangUp
    // reverses that.
    m_remoteRunner->stop(); // the transfer takes the LineBox
    QString error;
    const auto kind = m_kind == Kind::Read ? RemoteReport::Kind::Read : RemoteReport::Kind::Write;
    // If the report cannot be opened, the command fails before anything is read or sent, and the
    // line is still hung up.
    if (!m_report.open(reportPath, kind, m_remote->fields(), &error)) {
      m_ctx.err << "tolmaset-cli: cannot write the report: " << error << Qt::endl;
      m_failed = true;
      hangUp();
      return;
    }
    TransferMessage refusal;
    bool started = false;
    if (m_kind == Kind::Read) {
      m_images = ReadingImages::of(params);
      auto read = std::make_unique<RemoteRead>(*m_remote, params, m_images, m_clock);
      // chosen[g - 1] marks group g, so groups {1, 3} mark entries 0 and 2. takeGroups lets
      // through only 1..ReadGroupCount, which keeps the index in range.
      std::array<bool, ReadGroupCount> chosen{};
      for (int g : std::as_const(groups))
        chosen[size_t(g - 1)] = true;
      m_transfer = std::move(read);
      // attach() comes before start() so the report and callbacks are in place for whatever
      // start() does.
      attach();
      started = static_cast<RemoteRead &>(*m_transfer).start(chosen, &refusal);
    } else {
      auto write = std::make_unique<RemoteWrite>(*m_remote, params, m_clock);
      std::array<bool, WriteGroupCount> chosen{};
      for (int g : std::as_const(groups))
        chosen[size_t(g - 1)] = true;
      m_transfer = std::move(write);
      attach();
      started = static_cast<RemoteWrite &>(*m_transfer).start(chosen, &refusal);
    }
    // refusal holds why start() would not begin; the transfer is closed and the line hung up.
    if (!started) {
      m_ctx.err << "tolmaset-cli: " << textOf(refusal) << Qt::endl;
      m_failed = true;
      m_transfer->close();
      hangUp();
    }
  }

  // Connects the current transfer to the report and to this session, and gives it its own
  // EngineRunner.
  void attach() {
    m_transfer->setReport(&m_report);
    m_transfer->setCallbacks({.stateChanged = [this] { showProgress(); },
                              .finished = [this](const TransferOutcome &o) { onTransferFinished(o); }});
    m_transferRunner = std::make_unique<EngineRunner>(*m_transfer, m_clock);
    m_transferRunner->start();
  }

  void onTransferFinished(const TransferOutcome &o) {
    if (m_transfer->state() != RemoteTransfer::State::Closed)
      m_transfer->close(); // a failure that leaves a dialog open ends here
    endProgress();
    if (o.message.isValid())
      m_ctx.err << "tolmaset-cli: " << textOf(o.message) << Qt::endl;
    // Complete means the transfer reports Completed and its groupsDone equals the chosen, sorted
    // groups. For groups {1, 3}, a groupsDone of {1} is a failure.
    const bool complete = o.result == TransferOutcome::Result::Completed && o.groupsDone == groups;
    if (!complete) {
      m_failed = true;
      // A failed read writes no output file; a failed write lists the groups it confirmed.
      if (m_kind == Kind::Read)
        m_ctx.err << "tolmaset-cli: the read did not end; nothing written" << Qt::endl;
      else
        m_ctx.err << "tolmaset-cli: groups confirmed: "
                  << (o.groupsDone.isEmpty() ? QStringLiteral("none") : groupList(o.groupsDone)) << Qt::endl;
    } else if (m_kind == Kind::Read) {
      QString error;
      // The output file is written only after a complete read.
      if (!WriteSettingsFile(outPath, params, &error)) {
        m_ctx.err << "tolmaset-cli: " << error << Qt::endl;
        m_failed = true;
      } else {
        m_ctx.err << "read groups " << groupList(groups) << " into " << outPath << Qt::endl;
      }
    } else {
      m_ctx.err << "wrote groups " << groupList(groups) << ", every command confirmed" << Qt::endl;
    }
    // The backup path or backup error is shown only after a complete transfer.
    if (complete && !o.backupPath.isEmpty())
      m_ctx.err << "backup: " << o.backupPath << Qt::endl;
    else if (complete && !o.backupError.isEmpty())
      m_ctx.err << "tolmaset-cli: no backup kept: " << o.backupError << Qt::endl;
    m_ctx.err << "report: " << m_report.path() << Qt::endl;
    // Deferred so hangUp stops the transfer runner after this finished callback has returned.
    QTimer::singleShot(0, [this] { hangUp(); });
  }

  // Back to the connection's engine for the hang-up.
  void hangUp() {
    // The connection's runner is started again to carry the hang-up. An already Idle connection
    // has nothing to disconnect and fails at once. Otherwise onRemoteFinished ends the loop after
    // disconnect().
    if (m_transferRunner)
      m_transferRunner->stop();
    if (!m_remote)
      return;
    m_remoteRunner->start();
    if (m_remote->state() == RemoteConnection::State::Idle)
      quit(ExitFailed);
    else
      m_remote->disconnect();
  }

  // Timeout or signal: whatever runs ends, the line is hung up.
  void abandon() {
    m_failed = true;
    // A running transfer is only closed here; its finished callback leads through
    // onTransferFinished to the hang-up.
    if (m_transfer && m_transfer->running()) {
      m_transfer->close(); // its outcome hangs up
      return;
    }
    hangUp();
  }

  void onTimeout() {
    // After quit() there is nothing left for the guard to end.
    if (m_rc >= 0)
      return;
    endProgress();
    m_ctx.err << "tolmaset-cli: the remote " << (m_kind == Kind::Read ? "read" : "write")
              << " did not end within " << m_timeoutS << " s; hanging up" << Qt::endl;
    abandon();
  }

  void onRemoteFinished(const RemoteOutcome &o) {
    // A valid message is a connection failure and fails the command whatever the transfer did.
    if (o.message.isValid()) {
      endProgress();
      m_ctx.err << "tolmaset-cli: " << remoteMessageText(o.message) << Qt::endl;
      quit(ExitFailed);
      return;
    }
    m_ctx.err << "hung up" << Qt::endl;
    // A clean hang-up succeeds only if a transfer was made and nothing failed.
    quit(m_failed || !m_transfer ? ExitFailed : ExitOk);
  }

  void showProgress() {
    // Progress is drawn only on a terminal and only while a transfer runs, so redirected stderr
    // holds messages alone.
    if (!m_ctx.stderrIsTerminal || !m_transfer || !m_transfer->running())
      return;
    QString where;
    if (m_kind == Kind::Read)
      where = QStringLiteral("block %1").arg(static_cast<RemoteRead &>(*m_transfer).currentText());
    else
      where = QStringLiteral("group %1 command %2")
                  .arg(static_cast<RemoteWrite &>(*m_transfer).group())
                  .arg(static_cast<RemoteWrite &>(*m_transfer).scriptStep() + 1);
    // Gives "12/40 block " plus currentText for a read, or "3/20 group 2 command 4" for a write,
    // where the command number counts from 1.
    const QString line =
        QStringLiteral("%1/%2 %3").arg(m_transfer->progress()).arg(m_transfer->progressMaximum()).arg(where);
    // An unchanged line is not drawn again.
    if (line == m_lastProgress)
      return;
    // '\r' returns to the line start, and padding to the previous length blanks what a shorter
    // line leaves. After "10/40 group 2 command 12", "11/40 group 3 command 1" gets one trailing
    // space.
    m_ctx.err << '\r' << line.leftJustified(m_lastProgress.size());
    m_ctx.err.flush();
    m_lastProgress = line;
  }

  // Ends a drawn progress line so the next message starts on its own line. Nothing is written when
  // no progress was shown.
  void endProgress() {
    if (m_lastProgress.isEmpty())
      return;
    m_ctx.err << Qt::endl;
    m_lastProgress.clear();
  }

  Context &m_ctx;
  Kind m_kind;
  ConnectFields m_fields;
  int m_timeoutS;
  SteadyClock m_clock;
  std::unique_ptr<CommLog> m_log;
  // m_remote and m_remoteRunner point at locals of run() and are used only while it runs.
  RemoteConnection *m_remote = nullptr;
  EngineRunner *m_remoteRunner = nullptr;
  ReadingImages m_images;
  RemoteReport m_report;
  std::unique_ptr<RemoteTransfer> m_transfer;
  std::unique_ptr<EngineRunner> m_transferRunner;
  QString m_lastProgress;
  // -1 while the call is under way; quit() sets it once to the exit code.
  int m_rc = -1;
  bool m_started = false;
  // Set by any failure or by abandon(); it turns a clean hang-up into ExitFailed.
  bool m_failed = false;
};

// Loads a settings file argument. A failure is a usage error showing the reader's message, or the
// path when the message is empty.
bool readSettingsArg(Context &ctx, const QString &path, ParameterSet &p) {
  QString error;
  if (ReadSettingsFile(path, p, &error))
    return true;
  usageError(ctx, error.isEmpty() ? path : error);
  return false;
}

} // namespace

// Options are taken in turn and the leftover check comes last, because each take removes its
// tokens. Every check here runs before the session dials, so bad input costs no call.
int runRemoteRead(Context &ctx) {
  const QString usage =
      QStringLiteral("remote read [--groups 1,2,3] --out FILE.DOR [--base FILE.DOR] [--report FILE] "
                     "--number N --password P [--parallel D] [--gsm] [--hash] [--timeout SECONDS]");
  ConnectFields fields;
  int timeoutS = DefaultTimeoutS;
  QList<int> groups;
  QString out, base, report;
  if (!takeGroups(ctx, ReadGroupCount, groups))
    return ExitUsage;
  const bool hasOut = takeOption(ctx.args, QStringLiteral("--out"), &out);
  const bool hasBase = takeOption(ctx.args, QStringLiteral("--base"), &base);
  if (!takeReportPath(ctx, Kind::Read, report))
    return ExitUsage;
  const int rc = takeCallOptions(ctx, fields, timeoutS, QStringLiteral("usage: ") + usage);
  if (rc != ExitOk)
    return rc;
  if (!noOptionsLeft(ctx, usage))
    return ExitUsage;
  // "--out=" or "--base=" gives an empty value and is refused here.
  if (!hasOut || out.isEmpty() || (hasBase && base.isEmpty()))
    return usageError(ctx, QStringLiteral("usage: ") + usage);
  if (!QFileInfo(out).absoluteDir().exists())
    return usageError(ctx, QStringLiteral("no folder for %1").arg(out));
  TransferSession s(ctx, Kind::Read, fields, timeoutS);
  // With --base the parameters start from that file; without it they stay as a default-constructed
  // ParameterSet.
  if (hasBase && !readSettingsArg(ctx, base, s.params))
    return ExitUsage;
  QString why;
  // An empty alarm image refuses the parameters before dialing, and why holds the reason.
  if (alarmImage(s.params, &why).isEmpty())
    return usageError(ctx, QStringLiteral("%1: %2").arg(base, why));
  s.groups = groups;
  s.outPath = out;
  s.reportPath = report;
  return s.run();
}

// After the options, exactly one argument must remain: the settings file, which may not look like
// an option.
int runRemoteWrite(Context &ctx) {
  const QString usage = QStringLiteral("remote write FILE.DOR [--groups 1,...,7] [--report FILE] --number N "
                                       "--password P [--parallel D] [--gsm] [--hash] [--timeout SECONDS]");
  ConnectFields fields;
  int timeoutS = DefaultTimeoutS;
  QList<int> groups;
  QString report;
  if (!takeGroups(ctx, WriteGroupCount, groups))
    return ExitUsage;
  if (!takeReportPath(ctx, Kind::Write, report))
    return ExitUsage;
  const int rc = takeCallOptions(ctx, fields, timeoutS, QStringLiteral("usage: ") + usage);
  if (rc != ExitOk)
    return rc;
  if (ctx.args.size() != 1 || ctx.args.first().startsWith(QLatin1String("--")))
    return usageError(ctx, QStringLiteral("usage: ") + usage);
  const QString file = ctx.args.takeFirst();
  TransferSession s(ctx, Kind::Write, fields, timeoutS);
  if (!readSettingsArg(ctx, file, s.params))
    return ExitUsage;
  // Every chosen group is checked against the file before dialing, so a refusal ends the command
  // with nothing sent.
  for (int g : std::as_const(groups)) {
    const QString why = writeScriptRefusal(g, s.params);
    if (!why.isEmpty())
      return usageError(
          ctx, QStringLiteral("%1: group %2 cannot be sent: %3; nothing sent").arg(file).arg(g).arg(why));
  }
  s.groups = groups;
  s.reportPath = report;
  return s.run();
}

} // namespace tolmaset::cli
