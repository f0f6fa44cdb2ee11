// tolmaset-cli firmware: upgrade the communicator's firmware from a HEX file.
// The file is checked completely before anything goes to the device; the
// communicator is asked who it is first, since firmware 3.8 and later want
// "F" before the loader's "x".

#include "Cli.h"

#include "app/CommLog.h"
#include "app/ConfigIni.h"
#include "device/PortFactory.h"
#include "firmware/FirmwareTransfer.h"
#include "firmware/HexImage.h"
#include "link/EngineRunner.h"
#include "link/Identity.h"
#include "texts/LanguageTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace tolmaset::cli {

namespace {

// Opens the link, sends "V" and waits up to 200 ticks for the identity.
class IdentityProbe : public Engine {
public:
  // The transfer and clock are held by reference, so both must outlive the probe; runFirmware
  // declares them before it.
  IdentityProbe(FirmwareTransfer &t, const Clock &clock) : m_t(t), m_clock(clock) {}
  // Until the port is open each step returns at once. The first step after it opens sends "V"
  // once, and every later step adds whatever has arrived to the reply.
  void step() override {
    if (m_done)
      return;
    if (!m_sent) {
      if (!m_t.link().port().isOpen())
        return;
      // Bytes already waiting are read and dropped so that the reply holds only the answer to "V".
      m_t.link().ReadPending();
      m_t.link().SendText(QByteArrayLiteral("V"));
      m_sent = true;
      // The wait is measured in transfer ticks: 200 of them, in microseconds, from the moment "V"
      // went out.
      m_until = m_clock.nowUs() + 200 * FirmwareTransfer::TickUs;
    }
    m_reply += m_t.link().ReadPending();
    // Only the first 13 bytes are parsed and later bytes are ignored. When time runs out first,
    // m_values is left as it was.
    if (m_reply.size() >= 13) {
      ParseIdentity(m_reply.left(13), m_values);
      m_done = true;
    } else if (m_clock.nowUs() >= m_until) {
      m_done = true;
    }
    // Because step returns early once m_done is set, step calls the callback only in the step that
    // finishes.
    if (m_done && m_onDone)
      m_onDone();
  }
  // While waiting for the port the runner is asked back 1000 µs later; after sending, the deadline
  // is the end of the wait; -1 means nothing more to do.
  qint64 nextDeadlineUs() const override { return m_done ? -1 : (m_sent ? m_until : m_clock.nowUs() + 1000); }
  BytePort *port() const override { return &m_t.link().port(); }

  // Called once the identity is in or the wait is over.
  void setOnDone(std::function<void()> done) { m_onDone = std::move(done); }
  // Gives up without asking (the link did not open).
  void giveUp() {
    // Marks the probe finished without touching the link, so the same completion path runs as
    // after a reply or a timeout.
    m_done = true;
    if (m_onDone)
      m_onDone();
  }
  const IdentityValues &values() const { return m_values; }

private:
  std::function<void()> m_onDone;
  IdentityValues m_values;
  bool m_done = false;
  FirmwareTransfer &m_t;
  const Clock &m_clock;
  bool m_sent = false;
  qint64 m_until = 0;
  QByteArray m_reply;
};

// Rounds to the nearest second and shows minutes and two-digit seconds. For example, 90500 ms
// becomes (90500+500)/1000 = 91 s, shown as "1:31".
QString duration(qint64 ms) {
  const qint64 s = (ms + 500) / 1000;
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

int runFirmware(Context &ctx) {
  // Once --yes is taken, any argument still starting with "--" is unknown.
  const bool yes = takeFlag(ctx.args, QStringLiteral("--yes"));
  for (const QString &a : std::as_const(ctx.args)) {
    if (a.startsWith(QLatin1String("--")))
      return usageError(ctx, QStringLiteral("firmware: unknown option '%1'").arg(a));
  }
  if (ctx.args.size() != 1)
    return usageError(ctx, QStringLiteral("usage: firmware FILE.HEX [--yes]"));
  const LanguageTable &texts = LanguageTable::english();
  // The absolute path is used in messages and in the log's "Source" line.
  const QString fileName = QFileInfo(ctx.args.first()).absoluteFilePath();
  if (!isHexFileName(fileName))
    return usageError(ctx, QStringLiteral("%1: %2").arg(texts.message(27), ctx.args.first()));
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return usageError(ctx, QStringLiteral("%1: %2").arg(fileName, file.errorString()));
  FirmwareImage image;
  HexError hexError;
  // The whole file is parsed before a port is created, so a bad file ends the command without
  // touching the device.
  if (!parseHexImage(file.readAll(), &image, &hexError))
    return usageError(ctx, hexErrorMessage(texts, hexError));

  QString portError;
  std::unique_ptr<BytePort> port = createPort(ctx.deviceUri, &portError);
  if (!port)
    return usageError(ctx, portError);

  // The wire time of every byte and its answer, 10 bits each way at 9600 baud.
  const qint64 wireMs = qint64(image.count()) * 10 * 2 * 10 * 1000 / 9600;
  // Without --yes the answer must come from a terminal; piped input is refused rather than read as
  // a confirmation.
  if (!yes) {
    if (!ctx.stdinIsTerminal)
      return usageError(ctx, QStringLiteral("firmware: confirm on a terminal, or give --yes"));
    // The time estimate comes from wireMs: 1000 frames gives 1000*200*1000/9600 = 20833 ms, shown
    // as "0:21".
    ctx.err << texts.message(31) << "\n\n"
            << texts.message(32) << '\n'
            << texts.message(33) << '\n'
            << texts.message(34) << "\n\n"
            << texts.message(35) << '\n'
            << QStringLiteral("(%1 frames, about %2 at 9600 baud) [y/N] ")
                   .arg(image.count())
                   .arg(duration(wireMs));
    // The prompt is flushed before fgets blocks, so it is visible while the program waits.
    ctx.err.flush();
    char answer[16] = {};
    // Only an answer starting with y or Y goes on. End of input or any other answer fails before
    // anything is sent.
    if (!std::fgets(answer, sizeof answer, stdin) || (answer[0] != 'y' && answer[0] != 'Y')) {
      ctx.err << "tolmaset-cli: firmware upgrade not started" << Qt::endl;
      return ExitFailed;
    }
  }

  // A communication log is kept only when a log path was given.
  std::unique_ptr<CommLog> log;
  if (!ctx.logPath.isEmpty()) {
    log = std::make_unique<CommLog>(ctx.logPath);
    log->StartLog(CommLog::StartVariant::Menu, applicationTitle());
    log->AppendLogLine(QStringLiteral("Go to FIRMWARE programing"));
    log->AppendLogLine(QStringLiteral("Source : ") + fileName);
  }
  if (port->isSimulated())
    ctx.err << "Simulated communicator (" << port->uri() << ")" << Qt::endl;

  SteadyClock clock;
  FirmwareTransfer transfer(*port, clock, texts);
  IdentityProbe probe(transfer, clock);
  EngineRunner transferRunner(transfer, clock);
  EngineRunner probeRunner(probe, clock);
  QEventLoop loop;
  // rc changes to ExitOk only in onFinished, for a transfer that ended with Finish; every other
  // way out keeps the failure.
  int rc = ExitFailed;

  QElapsedTimer shown;
  // Progress is redrawn at most every 200 ms unless forced, and only on a terminal once the
  // transfer is connected.
  auto showProgress = [&](bool force) {
    if (!ctx.stderrIsTerminal || !transfer.connected() ||
        (!force && shown.isValid() && shown.elapsed() < 200))
      return;
    shown.start();
    const int total = transfer.frameCount();
    const int done = transfer.framesDone();
    // The rate counts frames since the connection. For example, 300 of 1000 frames in 15000 ms
    // gives 20.0 frames/s and (700/20)*1000 = 35000 ms left. Before any rate exists, wireMs is
    // shown instead.
    const qint64 ms = (clock.nowUs() - transfer.connectedUs()) / 1000;
    const double rate = ms > 0 ? done * 1000.0 / ms : 0.0;
    const qint64 leftMs = rate > 0 ? qint64((total - done) / rate * 1000) : wireMs;
    const int width = 30;
    // With 300 of 1000 frames done, 300*30/1000 = 9 of the 30 cells are filled.
    const int filled = total > 0 ? done * width / total : 0;
    // The leading carriage return redraws the same terminal line each time.
    ctx.err << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(width - filled, QLatin1Char('.'))
            << "] " << done << '/' << total << " frames  " << QString::number(rate, 'f', 1) << " frames/s  "
            << duration(leftMs) << " left ";
    ctx.err.flush();
  };
  transfer.onProgress = [&] { showProgress(false); };
  // After a forced final redraw, a newline ends the progress line if one was drawn. The message's
  // CRLF pairs become plain newlines, and the loop is quit on its next turn instead of from inside
  // the transfer's callback.
  transfer.onFinished = [&](FirmwareTransfer::Ending e) {
    showProgress(true);
    if (ctx.stderrIsTerminal && transfer.connectedUs() >= 0)
      ctx.err << '\n';
    ctx.err << transfer.statusText() << ": "
            << QString(transfer.message()).replace(QLatin1String("\r\n"), "\n") << Qt::endl;
    ctx.err << "Firmware log: " << transfer.logPath() << Qt::endl;
    rc = e == FirmwareTransfer::Ending::Finish ? ExitOk : ExitFailed;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
  };
  // The follow-up runs on the next turn of the event loop, outside the probe's step. It stops the
  // probe's runner, checks the link, reports the identity and starts the transfer with the
  // identity's NewFirmware flag.
  probe.setOnDone([&] {
    QTimer::singleShot(0, &loop, [&] {
      probeRunner.stop();
      if (!transfer.linkConnected()) {
        ctx.err << "tolmaset-cli: the communicator's USB interface cannot be opened (" << port->uri() << ")"
                << Qt::endl;
        loop.quit();
        return;
      }
      const IdentityValues &id = probe.values();
      if (id.ModuleType == Module::None)
        ctx.err << "No identity answer; starting the loader without \"F\"" << Qt::endl;
      else
        ctx.err << "Communicator " << moduleName(id.ModuleType) << ", firmware " << id.VersionText
                << Qt::endl;
      // A refused start ends the loop with rc still ExitFailed.
      if (!transfer.start(image, id.NewFirmware)) {
        ctx.err << "tolmaset-cli: " << transfer.errorString() << Qt::endl;
        loop.quit();
        return;
      }
      transferRunner.start();
    });
  });

  // openLink only begins opening; the open attempts are driven by transferRunner.
  transfer.openLink();
  // The link opens in the transfer's own steps; the probe starts once the
  // port is open (or the attempts gave up).
  transferRunner.start();
  // Every 5 ms the poll checks whether the transfer has a deadline left. At -1 the open attempts
  // are over, so the transfer's runner stops and the probe is either started on the open link or
  // told to give up.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (transfer.nextDeadlineUs() >= 0)
      return; // open attempts still running
    poll.stop();
    transferRunner.stop();
    if (!transfer.linkConnected()) {
      probe.giveUp();
      return;
    }
    probeRunner.start();
  });
  poll.start();
  // The stop object lives for the whole loop; afterwards its signal() decides the log's last lines
  // and its stop variant.
  StopOnSignal stop(ctx);
  loop.exec();
  // Both runners stop after the loop, and a transfer still running when the loop ends is cancelled
  // before the port closes.
  transferRunner.stop();
  probeRunner.stop();
  if (transfer.running())
    transfer.cancel();
  if (log) {
    log->AppendLogLine(QStringLiteral("Leave the FIRMWARE programing"));
    if (stop.signal())
      log->AppendLogLine(stop.logLine());
    // The log ends as Closing when a signal stopped the command, and as Menu otherwise.
    log->StopLog(stop.signal() ? CommLog::StopVariant::Closing : CommLog::StopVariant::Menu);
  }
  port->close();
  return rc;
}

// This static object registers the command when the program loads, together with its help text and
// handler.
const Registration reg{
    {"firmware",
     "firmware FILE.HEX [--yes]        upgrade the communicator's firmware (exit 0 only when\n"
     "                                 the loader confirmed the whole image)",
     &runFirmware}};

} // namespace

} // namespace tolmaset::cli
