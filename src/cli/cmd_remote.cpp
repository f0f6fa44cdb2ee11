// tolmaset-cli remote call: dials a communicator through the LineBox with the
// engine the window uses, holds the line through one keep-alive exchange
// and hangs up. SIGTERM, SIGINT and SIGHUP end the call with the hang-up as
// well, before the log is closed. remote read and remote write: cmd_remote_rw.cpp.

#include "RemoteCli.h"

#include "app/CommLog.h"
#include "device/LineBoxList.h"
#include "device/PortFactory.h"
#include "link/EngineRunner.h"
#include "remote/RemoteConnection.h"
#include "texts/LanguageTable.h"

#include <QCoreApplication>
#include <QTimer>

namespace tolmaset::cli {

namespace {

constexpr int DefaultTimeoutS = 180;

QString textOf(const RemoteMessage &m) {
  QString t = m.text(LanguageTable::english());
  t.remove(QStringLiteral("\r\n")); // a command quoted in a message keeps its line end
  return t;
}

QString shown(const QByteArray &command) {
  return QString::fromLatin1(command).trimmed();
}

} // namespace

QString remoteMessageText(const RemoteMessage &m) {
  return textOf(m);
}

// The port of the LineBox the URI names. "ftdi:" alone takes the attached
// LineBox (the first one when there are several). rc is set on failure:
// 2 for a URI that names no LineBox, 1 when none is attached.
std::unique_ptr<BytePort> lineBoxPort(Context &ctx, int &rc) {
  QString uri = ctx.lineBoxUri.trimmed();
  if (uri.isEmpty() || uri.compare(QLatin1String("ftdi:"), Qt::CaseInsensitive) == 0) {
    QString error;
    const QStringList offered = listLineBoxes(&error).offered();
    if (!error.isEmpty()) {
      ctx.err << "tolmaset-cli: cannot list FTDI devices: " << error << Qt::endl;
      rc = ExitFailed;
      return nullptr;
    }
    if (offered.isEmpty()) {
      ctx.err << "tolmaset-cli: " << textOf({RemoteMessage::Kind::LineBoxNotConnected, {}}) << Qt::endl;
      rc = ExitFailed;
      return nullptr;
    }
    if (offered.size() > 1)
      ctx.err << "several LineBoxes (" << offered.join(QStringLiteral(", ")) << "): using " << offered.first()
              << "; name one with --linebox ftdi:SERIAL" << Qt::endl;
    uri = QStringLiteral("ftdi:") + offered.first();
  }
  if (uri.startsWith(QLatin1String("sim:"), Qt::CaseInsensitive) &&
      !uri.mid(4).startsWith(QLatin1String("linebox"), Qt::CaseInsensitive)) {
    rc = usageError(ctx, QStringLiteral("%1 is no LineBox (sim:linebox simulates one)").arg(uri));
    return nullptr;
  }
  QString error;
  std::unique_ptr<BytePort> port = createPort(uri, &error, nullptr);
  if (!port)
    rc = usageError(ctx, error.isEmpty() ? QStringLiteral("unknown LineBox %1").arg(uri) : error);
  return port;
}

int openCall(Context &ctx, std::unique_ptr<BytePort> &port, std::unique_ptr<CommLog> &log) {
  int rc = ExitOk;
  port = lineBoxPort(ctx, rc);
  if (!port)
    return rc;
  if (port->isSimulated())
    ctx.err << "simulated LineBox: " << port->uri() << Qt::endl;
  return startLog(ctx, log) ? ExitOk : ExitFailed;
}

bool dialWhenOpened(Context &ctx, RemoteConnection &remote, const RemoteMessage &failure,
                    const ConnectFields &fields) {
  if (failure.isValid()) {
    ctx.err << "tolmaset-cli: " << textOf(failure) << Qt::endl;
    return false;
  }
  if (!remote.connect(fields)) {
    ctx.err << "tolmaset-cli: the call cannot start" << Qt::endl;
    return false;
  }
  return true;
}

namespace {

class RemoteCall {
public:
  RemoteCall(Context &ctx, const ConnectFields &fields, int timeoutS)
      : m_ctx(ctx), m_fields(fields), m_timeoutS(timeoutS) {}

  int run() {
    std::unique_ptr<BytePort> port;
    if (const int rc = openCall(m_ctx, port, m_log); rc != ExitOk)
      return rc;

    RemoteConnection remote(m_clock, m_log.get());
    m_remote = &remote;
    RemoteConnection::Callbacks cb;
    cb.lineBoxOpened = [this](const RemoteMessage &failure) { onOpened(failure); };
    cb.commandSent = [this](int step, const QByteArray &command) { onSent(step, command); };
    cb.connected = [this] {
      m_ctx.out << "connected in " << QString::number((m_clock.nowUs() - m_startUs) / 1e6, 'f', 1) << " s"
                << Qt::endl;
    };
    cb.stateChanged = [this] { onState(); };
    cb.finished = [this](const RemoteOutcome &o) { onFinished(o); };
    remote.setCallbacks(std::move(cb));

    // However the communicator behaves, the run ends: a loop without
    // confirmation or a silent line is cut off here, with a hang-up.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] { onTimeout(); });
    guard.start(m_timeoutS * 1000);

    StopOnSignal stop(m_ctx);
    m_stop = &stop;
    EngineRunner runner(remote, m_clock);
    remote.beginRemoteProgramming(port->serial());
    remote.selectLineBox(std::move(port));
    runner.start();
    if (m_rc < 0)
      QCoreApplication::exec();
    if (m_rc < 0 && stop.signal() && hangUpOnSignal())
      QCoreApplication::exec(); // until the hang-up has finished
    runner.stop();
    m_remote = nullptr;
    m_stop = nullptr;
    stopLog(m_log.get(), stop);
    return stop.signal() || m_rc < 0 ? ExitFailed : m_rc;
  }

private:
  // A signal ends the call as closing the program does: an attempt or a
  // connection is hung up, and so is a LineBox still being opened. False
  // when nothing is left to end.
  bool hangUpOnSignal() {
    if (!m_remote->closeForExit())
      m_remote->disconnect();
    return m_remote->state() != RemoteConnection::State::Idle;
  }

  bool signalled() const { return m_stop && m_stop->signal(); }

  void quit(int rc) {
    if (m_rc >= 0)
      return;
    m_rc = rc;
    QCoreApplication::exit(rc);
  }

  void onOpened(const RemoteMessage &failure) {
    m_startUs = m_clock.nowUs();
    if (!dialWhenOpened(m_ctx, *m_remote, failure, m_fields))
      quit(ExitFailed);
  }

  void onSent(int step, const QByteArray &command) {
    // The connection's own log has no line for the hang-up; this one shows it went out.
    if (step < 0 && m_log)
      m_log->AppendLogLine(QStringLiteral("hang-up: ") + shown(command));
    if (!m_ctx.stderrIsTerminal)
      return;
    if (step < 0)
      m_ctx.err << "hang-up: " << shown(command) << Qt::endl;
    else if (m_remote->state() == RemoteConnection::State::Connected)
      m_ctx.err << "keep-alive " << step << ": " << shown(command) << Qt::endl;
    else
      m_ctx.err << "step " << step << ": " << shown(command) << Qt::endl;
  }

  void onState() {
    // One keep-alive exchange confirmed: the line holds. Hang up.
    if (m_held || !m_remote || m_remote->state() != RemoteConnection::State::Connected ||
        !m_remote->keepAlivePausing())
      return;
    m_held = true;
    m_ctx.out << "time of connection: " << m_remote->connectionTimeText() << Qt::endl;
    m_remote->disconnect();
  }

  void onTimeout() {
    if (m_rc >= 0 || m_held || signalled())
      return;
    m_timedOut = true;
    m_ctx.err << "tolmaset-cli: no connection within " << m_timeoutS << " s; hanging up" << Qt::endl;
    if (m_remote->state() == RemoteConnection::State::Idle)
      quit(ExitFailed);
    else
      m_remote->disconnect();
  }

  void onFinished(const RemoteOutcome &o) {
    if (o.message.isValid()) {
      m_ctx.err << "tolmaset-cli: " << textOf(o.message) << Qt::endl;
      quit(ExitFailed);
      return;
    }
    if (m_held && !m_timedOut && !signalled()) {
      m_ctx.err << "hung up" << Qt::endl;
      quit(ExitOk);
      return;
    }
    quit(ExitFailed);
  }

  Context &m_ctx;
  ConnectFields m_fields;
  int m_timeoutS;
  SteadyClock m_clock;
  std::unique_ptr<CommLog> m_log;
  RemoteConnection *m_remote = nullptr;
  StopOnSignal *m_stop = nullptr;
  qint64 m_startUs = 0;
  int m_rc = -1;
  bool m_held = false;
  bool m_timedOut = false;
};

int runRemote(Context &ctx) {
  const QString usage = QStringLiteral("usage: remote call|read|write --number N --password P [--parallel D] "
                                       "[--gsm] [--hash] [--timeout SECONDS]");
  const QString sub = ctx.args.isEmpty() ? QString() : ctx.args.takeFirst();
  if (sub == QLatin1String("read"))
    return runRemoteRead(ctx);
  if (sub == QLatin1String("write"))
    return runRemoteWrite(ctx);
  if (sub != QLatin1String("call"))
    return usageError(ctx, usage);
  ConnectFields f;
  int timeoutS = DefaultTimeoutS;
  const int rc = takeCallOptions(ctx, f, timeoutS, usage);
  if (rc != ExitOk)
    return rc;
  if (!ctx.args.isEmpty())
    return usageError(ctx, usage);
  RemoteCall call(ctx, f, timeoutS);
  return call.run();
}

const Registration remoteReg{
    {"remote",
     "remote call --number N --password P [--parallel D] [--gsm] [--hash] [--timeout SECONDS]\n"
     "                                 dial the communicator through the LineBox (--linebox),\n"
     "                                 hold the line for one keep-alive exchange and hang up;\n"
     "                                 --timeout (default 180) ends a call that is not confirmed\n"
     "remote read [--groups 1,2,3] --out FILE.DOR [--base FILE.DOR] [--report FILE] CALL\n"
     "                                 read the chosen groups of the basic module over the line onto\n"
     "                                 the base (factory defaults without it) and save them\n"
     "remote write FILE.DOR [--groups 1,...,7] [--report FILE] CALL\n"
     "                                 write the chosen groups over the line, each command confirmed;\n"
     "                                 CALL is --number N --password P and the options of remote call\n"
     "                                 (--timeout default 900); reports go to reports/ unless named",
     &runRemote}};

} // namespace

} // namespace tolmaset::cli
