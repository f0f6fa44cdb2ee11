// tolmaset-cli diriru upload and inspect diriru: a voice message for the
// Diriru module. The file is read and checked against its message row
// before the device is touched; the connected module must identify
// itself as Diriru (through the device session the window and the other
// device commands use) before the upload, run by the engine the dialog
// uses, takes the port over.

#include "Cli.h"
#include "Inspect.h"

#include "app/CommLog.h"
#include "app/ConfigIni.h"
#include "device/PortFactory.h"
#include "link/EngineRunner.h"
#include "session/DeviceSession.h"
#include "talker/DiriruUpload.h"
#include "texts/LanguageTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace tolmaset::cli {

namespace {

// Information ticks without an identity reply before the upload gives up.
constexpr int IdentityTicks = 3;

// Takes --message and the one FILE and reads the file; nullptr after a
// usage message (a file that cannot be read or is no WAVE file included).
const DiriruRow *takeVoiceFile(Context &ctx, const QString &usage, DiriruVoiceFile *file) {
  // --message is taken out first; any other argument starting with "--" is refused, and then
  // exactly one file must remain. Each failure, including an unknown message name or an unreadable
  // file, prints through usageError and returns nullptr, so callers exit with 2.
  QString name;
  const bool given = takeOption(ctx.args, QStringLiteral("--message"), &name);
  for (const QString &a : std::as_const(ctx.args)) {
    if (a.startsWith(QLatin1String("--"))) {
      usageError(ctx, QStringLiteral("unknown option '%1'; usage: %2").arg(a, usage));
      return nullptr;
    }
  }
  if (!given || ctx.args.size() != 1) {
    usageError(ctx, QStringLiteral("usage: %1").arg(usage));
    return nullptr;
  }
  const DiriruRow *row = diriruRowByName(name);
  if (!row) {
    usageError(ctx, QStringLiteral("unknown message '%1' (location, h1, h2 or h3)").arg(name));
    return nullptr;
  }
  QString error;
  if (!readDiriruVoiceFile(ctx.args.first(), file, &error)) {
    usageError(ctx, error);
    return nullptr;
  }
  return row;
}

// Turns each carriage return into a space; every other character stays.
QString oneLine(QString text) {
  return text.replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// Rounds to the nearest second and prints m:ss. For example, 61499 ms gives (61499 + 500) / 1000 =
// 61 s, shown as "1:01", and 59500 ms gives 60 s, shown as "1:00".
QString minutes(qint64 ms) {
  const qint64 s = (ms + 500) / 1000;
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

const QString UploadUsage = QStringLiteral("diriru upload FILE.WAV --message location|h1|h2|h3");
const QString InspectUsage = QStringLiteral("inspect diriru FILE.WAV --message location|h1|h2|h3");

// Owns the session, the log, the upload engine and its runner. The link first waits for the module
// to identify itself; then the session hands the port over to the upload, which runs under the
// runner until onFinished calls quit.
class Upload {
public:
  explicit Upload(Context &ctx) : m_ctx(ctx) {}

  // The session is checked first (exit 2 on failure), then the log and the file. prepare() checks
  // the file against its row before the link starts: a refusal exits with 2, and any other failure
  // exits with 1. After the loop, the session and the runner are stopped, and an upload still
  // running is cancelled before finish.
  int run(const DiriruRow &row, const DiriruVoiceFile &file) {
    const LanguageTable &texts = LanguageTable::english();
    m_session = std::make_unique<DeviceSession>(
        m_ctx.deviceUri, [](const QString &uri, QString *error) { return createPort(uri, error); });
    if (!m_session->valid())
      return usageError(m_ctx, m_session->error());
    if (!m_ctx.logPath.isEmpty()) {
      m_log = std::make_unique<CommLog>(m_ctx.logPath);
      if (!m_log->StartLog(CommLog::StartVariant::Menu, applicationTitle())) {
        m_ctx.err << "tolmaset-cli: cannot write the log " << m_ctx.logPath << Qt::endl;
        return ExitFailed;
      }
    }
    m_ctx.err << "voice file: " << file.wav.describe() << Qt::endl;
    if (!file.wav.isModuleFormat())
      m_ctx.err << "note: the module plays 8-bit 11 kHz mono; the file goes out as it is" << Qt::endl;

    m_upload = std::make_unique<DiriruUpload>(m_session->port(), m_session->clock(), texts, m_log.get());
    if (!m_upload->prepare(row, file)) {
      m_ctx.err << "tolmaset-cli: " << oneLine(m_upload->message());
      if (!m_upload->detail().isEmpty())
        m_ctx.err << " (" << m_upload->detail() << ")";
      m_ctx.err << Qt::endl;
      // finish() also closes the log and the session on this early return.
      return finish(m_upload->ending() == DiriruUpload::Ending::Refused ? ExitUsage : ExitFailed);
    }
    m_ctx.err << "size: " << m_upload->sizeLabel() << " of the " << row.name << " message (" << file.blocks()
              << " of " << row.capacity << " blocks)" << Qt::endl;
    if (m_session->isSimulated())
      m_ctx.err << "simulated communicator: " << m_session->port().uri() << Qt::endl;

    LocalLink &link = m_session->createLink(m_params, m_log.get());
    link.setBackupsEnabled(false);
    LocalLink::Callbacks cb;
    // Counts only until identification; with IdentityTicks = 3 the fourth tick without a known
    // module fails the command with exit 1.
    cb.informationTick = [this] {
      if (!m_identified && ++m_ticks > IdentityTicks)
        fail(QStringLiteral("%1 (no identity reply from %2)")
                 .arg(LanguageTable::english().message(9), m_session->port().uri()));
    };
    cb.identityReceived = [this] { onIdentity(); };
    link.setCallbacks(std::move(cb));
    // Called for each progress step of the engine; showProgress limits how often the bar is
    // redrawn.
    m_upload->onProgress = [this] { showProgress(false); };
    m_upload->onFinished = [this](DiriruUpload::Ending e) { onFinished(e); };

    // Built here but only started in onIdentity, after the session has handed over the port.
    m_uploadRunner = std::make_unique<EngineRunner>(*m_upload, m_session->clock());
    m_session->start(0);
    // quit() posts exit through a zero-delay timer. When quit() has already run during start, m_rc
    // is set and the loop is skipped.
    if (m_rc < 0)
      QCoreApplication::exec();
    m_session->stop();
    m_uploadRunner->stop();
    // An upload still running here (for example, after a signal ended the loop) is cancelled.
    if (m_upload->running())
      m_upload->cancel();
    return finish(m_rc < 0 ? ExitFailed : m_rc);
  }

private:
  // Stops the log and closes the session, each only if it was created, so every return path in run
  // can use it.
  int finish(int rc) {
    if (m_log)
      m_log->StopLog(CommLog::StopVariant::Menu);
    if (m_session)
      m_session->close();
    return rc;
  }

  // The first code wins. exit() is posted through a zero-delay timer, so it runs from the event
  // loop rather than inside the callback that called quit.
  void quit(int rc) {
    if (m_rc >= 0)
      return;
    m_rc = rc;
    QTimer::singleShot(0, qApp, [rc] { QCoreApplication::exit(rc); });
  }

  void fail(const QString &text) {
    endProgress();
    m_ctx.err << "tolmaset-cli: " << text << Qt::endl;
    quit(ExitFailed);
  }

  // Module::None is ignored, so the next tick asks again. The first known module decides: anything
  // other than Diriru fails with exit 1. For Diriru, the firmware is printed and the handover is
  // queued for the next turn of the loop.
  void onIdentity() {
    if (m_identified || m_rc >= 0)
      return;
    const Module m = m_session->link().identity().ModuleType;
    if (m == Module::None)
      return; // the next tick asks again
    m_identified = true;
    if (m != Module::Diriru) {
      fail(QStringLiteral("the connected module (%1) is not a Diriru module").arg(moduleName(m)));
      return;
    }
    m_ctx.err << "Diriru module, firmware " << m_session->link().identity().VersionText << Qt::endl;
    // The upload drives the port from here on; the link lets go of it
    // first, outside the link's own step.
    QTimer::singleShot(0, qApp, [this] {
      m_session->handOver();
      m_uploadRunner->start();
      if (!m_upload->start())
        fail(QStringLiteral("the upload did not start"));
    });
  }

  // Draws only on a terminal and only after the stream has started. Redraws happen at most every
  // 200 ms unless forced. For example, 40 of 200 blocks after 10000 ms give a rate of 4.0
  // blocks/s, 160 / 4 * 1000 = 40000 ms shown as "0:40" left, and 40 * 30 / 200 = 6 '#'.
  void showProgress(bool force) {
    if (!m_ctx.stderrIsTerminal || m_upload->streamStartedUs() < 0 ||
        (!force && m_shown.isValid() && m_shown.elapsed() < 200))
      return;
    m_shown.start();
    const int total = m_upload->row()->capacity;
    // Clamped to the capacity so the bar never grows past its width.
    const int done = qMin(m_upload->blocksSent(), total);
    const qint64 ms = (m_session->clock().nowUs() - m_upload->streamStartedUs()) / 1000;
    const double rate = ms > 0 ? done * 1000.0 / ms : 0.0;
    // Until some block has been sent the rate is zero and the time left shows as "-:--".
    const QString left = rate > 0 ? minutes(qint64((total - done) / rate * 1000)) : QStringLiteral("-:--");
    const int width = 30;
    const int filled = done * width / total;
    m_ctx.err << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(width - filled, QLatin1Char('.'))
              << "] " << done << '/' << total << " blocks  " << QString::number(rate, 'f', 1) << " blocks/s  "
              << left << " left ";
    m_ctx.err.flush();
    m_progressShown = true;
  }

  void endProgress() {
    if (m_progressShown)
      m_ctx.err << '\n';
    m_progressShown = false;
  }

  // A forced final redraw shows the last count before the bar is ended. Done prints the block
  // count and the elapsed time and exits with 0; every other ending fails with the engine's
  // message and detail (exit 1).
  void onFinished(DiriruUpload::Ending e) {
    showProgress(true);
    endProgress();
    // Zero when the stream never started, so the elapsed time reads "0:00".
    const qint64 ms = m_upload->streamStartedUs() < 0
                          ? 0
                          : (m_session->clock().nowUs() - m_upload->streamStartedUs()) / 1000;
    if (e == DiriruUpload::Ending::Done) {
      m_ctx.err << DiriruEndLogLine << ": " << m_upload->blocksSent() << " blocks in " << minutes(ms)
                << Qt::endl;
      quit(ExitOk);
      return;
    }
    QString text = oneLine(m_upload->message());
    if (!m_upload->detail().isEmpty())
      text += QStringLiteral(" (") + m_upload->detail() + QLatin1Char(')');
    fail(text);
  }

  Context &m_ctx;
  ParameterSet m_params;
  std::unique_ptr<CommLog> m_log;
  std::unique_ptr<DeviceSession> m_session; // port, clock, local link
  std::unique_ptr<DiriruUpload> m_upload;
  std::unique_ptr<EngineRunner> m_uploadRunner;
  QElapsedTimer m_shown;
  bool m_progressShown = false;
  bool m_identified = false;
  int m_ticks = 0;
  int m_rc = -1;
};

// The first argument must be "upload"; it is removed so that takeVoiceFile sees only the file and
// its options.
int runDiriru(Context &ctx) {
  if (ctx.args.isEmpty() || ctx.args.first() != QLatin1String("upload"))
    return usageError(ctx, QStringLiteral("usage: %1").arg(UploadUsage));
  ctx.args.removeFirst();
  DiriruVoiceFile file;
  const DiriruRow *row = takeVoiceFile(ctx, UploadUsage, &file);
  return row ? Upload(ctx).run(*row, file) : int(ExitUsage);
}

// Needs no device: checks the file against its message row, writes the side file (a failure exits
// with 1), and prints name: value lines on stdout.
int runInspectDiriru(Context &ctx) {
  DiriruVoiceFile file;
  const DiriruRow *row = takeVoiceFile(ctx, InspectUsage, &file);
  if (!row)
    return ExitUsage;
  QString error;
  if (!writeDiriruSideFile(file.path, file.bytes, &error)) {
    ctx.err << "tolmaset-cli: " << error << Qt::endl;
    return ExitFailed;
  }
  const int blocks = file.blocks();
  ctx.out << "count: " << blocks << '\n'
          << "capacity: " << row->capacity << '\n'
          << "percent: " << diriruSizeLabel(*row, blocks) << '\n'
          << "accepted: " << (diriruAccepts(*row, blocks) ? "yes" : "no") << '\n'
          << "format: " << file.wav.describe() << '\n'
          << "side-file: " << diriruSideFilePath(file.path) << Qt::endl;
  return ExitOk;
}

const Registration reg{
    {"diriru",
     "diriru upload FILE.WAV --message location|h1|h2|h3\n"
     "                                 upload a voice message to the Diriru module (exit 0 when\n"
     "                                 the module's memory is full; 2 when the file is refused)",
     &runDiriru}};

const InspectRegistration inspectReg{
    {"diriru",
     "inspect diriru FILE.WAV --message location|h1|h2|h3\n"
     "                       blocks, capacity and percentage of a voice message; writes its side file",
     &runInspectDiriru}};

} // namespace

} // namespace tolmaset::cli
