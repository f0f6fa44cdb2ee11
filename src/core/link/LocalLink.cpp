// The local link engine: link manager part (BeginExchange, EndExchange),
// the information tick and the device commands. The poll loop and the
// dispatcher are in ExchangeEngine.cpp.

#include "link/LocalLink.h"

#include "app/Backups.h"
#include "app/CommLog.h"

namespace tolmaset {

namespace {
constexpr int InformationIntervalMs = 1120;

bool allows(Module m, DeviceCommand c) {
  return moduleInfo(m).allows(c);
}
} // namespace

LocalLink::LocalLink(BytePort &port, const Clock &clock, ParameterSet &params, CommLog *log)
    : m_clock(clock), m_queue(clock), m_link(port, clock, m_queue), m_params(params), m_log(log) {}

LocalLink::~LocalLink() = default;

// --- engine ---------------------------------------------------------------

void LocalLink::step() {
  for (int guard = 0; guard < 64; ++guard) {
    if (!m_queue.run())
      return; // a pause is running
    bool acted = false;
    if (m_pollRunning)
      acted = pollTick() && !m_queue.idle();
    if (!m_busy && m_queue.idle() && m_infoDueUs >= 0 && m_clock.nowUs() >= m_infoDueUs) {
      InformationTick();
      acted = true;
    }
    if (!acted)
      return;
  }
}

qint64 LocalLink::nextDeadlineUs() const {
  if (!m_queue.idle())
    return m_queue.deadlineUs();
  qint64 d = -1;
  auto take = [&d](qint64 t) {
    if (t >= 0 && (d < 0 || t < d))
      d = t;
  };
  if (m_pollRunning && m_x.ExchangeActive)
    take(m_x.timeoutStartUs + ExchangeTimeoutUs);
  take(m_infoDueUs);
  return d;
}

// --- start-up and suspension -----------------------------------------------

void LocalLink::start(int firstTickMs) {
  m_link.OpenLink();
  m_queue.then([this, firstTickMs] {
    m_infoIntervalMs = firstTickMs;
    if (m_busy || m_suspended)
      return; // a command came first (its EndExchange starts the tick), or suspended
    if (m_link.LinkConnected())
      m_link.setIdentityPollArmed(true);
    m_infoDueUs = m_clock.nowUs() + qint64(firstTickMs) * 1000;
    notifyStatus();
  });
  requestStep();
}

void LocalLink::suspend() {
  m_suspended = true;
  m_infoDueUs = -1;
  if (m_busy)
    return; // the exchange ends first; EndExchange then starts no tick
  m_pollRunning = false;
  m_x.ExchangeActive = false;
  m_queue.clear(); // an information tick half-way through its open
}

void LocalLink::resume(int firstTickMs) {
  m_suspended = false;
  if (m_busy)
    return;
  m_infoDueUs = m_clock.nowUs() + qint64(firstTickMs) * 1000;
  requestStep();
}

// --- busy state -----------------------------------------------------------

void LocalLink::BeginExchange() {
  m_busy = true;
  m_identityAsked = false; // the exchange answers for the communicator now
  m_link.setIdentityPollArmed(false);
  m_pollRunning = false;
  m_infoDueUs = -1;
  m_commands.readParameters = false;
  m_commands.writeParameters = false;
  m_commands.firmwareUpgrade = false;
  notifyStatus();
  m_queue.wait(PauseExchange1Us);
  m_queue.then([this] { setProgressVisible(true); });
  m_queue.wait(PauseExchange2Us);
  m_queue.then([this] {
    m_pollRunning = true;
    m_lastPartialUs = -1;
  });
}

void LocalLink::EndExchange(const ExchangeOutcome &outcome) {
  m_link.setIdentityPollArmed(true);
  m_commands.readParameters = true;
  m_commands.writeParameters = true;
  m_commands.firmwareUpgrade = true;
  m_commands.remote = true;
  notifyStatus();
  m_queue.wait(PauseExchange1Us);
  m_queue.then([this] {
    m_progressVisible = false;
    setProgress(1);
  });
  m_queue.wait(PauseExchange2Us);
  m_queue.then([this, outcome] {
    m_pollRunning = false;
    m_infoDueUs = m_suspended ? -1 : m_clock.nowUs() + qint64(m_infoIntervalMs) * 1000;
    m_busy = false;
    m_kind = ExchangeKind::None;
    notifyStatus();
    if (m_callbacks.exchangeFinished)
      m_callbacks.exchangeFinished(outcome);
  });
}

// The identity exchange closes the link after every reply, so a command
// usually starts with the link released: open it before the request.
void LocalLink::ensureLinkThen(std::function<void()> next) {
  m_queue.then([this, next] {
    if (m_link.LinkPort() && !m_link.port().linkLost()) {
      next();
      return;
    }
    m_link.releasePort();
    m_link.OpenLink();
    m_queue.then([this, next] {
      if (m_link.LinkConnected() && m_link.LinkPort())
        next();
      else
        abortExchange(ExchangeOutcome::Result::LinkLost);
    });
  });
}

// --- device commands ------------------------------------------------------

bool LocalLink::readParameters() {
  const Module m = m_id.ModuleType;
  if (m_busy || m_suspended || !m_link.LinkConnected() || !allows(m, DeviceCommand::ReadParameters))
    return false;
  m_kind = ExchangeKind::Read;
  m_exchangeModule = m;
  setProgress(moduleInfo(m).readProgressStart);
  BeginExchange();
  ensureLinkThen([this, m] {
    log(QStringLiteral(">>> Read parameters <<<"));
    startBlockRead(m);
  });
  requestStep();
  return true;
}

void LocalLink::startBlockRead(Module m) {
  m_x.SendAlarmFrame = m_x.SendOptionFrame = m_x.SendSwitchFrame = false;
  m_x.ExpectedLength = blockLength(m);
  m_x.Command = QStringLiteral("PC");
  m_x.timeoutStartUs = m_clock.nowUs();
  m_x.ExchangeActive = true;
  m_pollRunning = true;
  log(QStringLiteral("R+P - ") + QString::fromUtf16(moduleInfo(m).longName));
  m_x.Reply = m_link.ReadPending(); // stale bytes are discarded
  sendRequest('R', nullptr);
}

// "R","P" or "W","P", each letter followed by its 2 ms pause; a write that
// fails ends the exchange like a lost link.
void LocalLink::sendRequest(char first, std::function<void()> afterPause) {
  m_x.LastWriteOk = m_link.SendText(QByteArray(1, first));
  if (!m_x.LastWriteOk) {
    abortExchange(ExchangeOutcome::Result::LinkLost);
    return;
  }
  m_queue.wait(PauseAfterByteUs);
  m_queue.then([this, afterPause = std::move(afterPause)] {
    m_x.LastWriteOk = m_link.SendText("P");
    if (!m_x.LastWriteOk) {
      abortExchange(ExchangeOutcome::Result::LinkLost);
      return;
    }
    m_queue.wait(PauseAfterByteUs);
    if (afterPause)
      m_queue.then(afterPause);
  });
}

bool LocalLink::writeParameters(int flags) {
  const Module m = m_id.ModuleType;
  if (m_busy || m_suspended || !m_link.LinkConnected() || !allows(m, DeviceCommand::WriteParameters))
    return false;
  // A frame that cannot be built whole is refused before anything is sent.
  QString why;
  if (TxFrame probe; !buildFrame(m, m_params, probe, &why)) {
    showMessage(LinkMessage{.kind = LinkMessage::Kind::Refused, .detail = why});
    return false;
  }
  m_kind = ExchangeKind::Write;
  m_exchangeModule = m;
  m_writeFlags = flags;
  // What the window shows while the cleared values go out.
  HeldValues shown = m_params.held();
  if (flags & ClearServiceTime)
    shown.serviceHours = QStringLiteral("0");
  if (flags & ClearResets) {
    m_id.ResetsText = QStringLiteral("0");
    shown.resets = QStringLiteral("0");
  }
  m_params.setHeld(shown);
  setProgress(moduleInfo(m).writeProgressStart);
  BeginExchange();
  ensureLinkThen([this, m] {
    log(QStringLiteral(">>> Write parameters <<<"));
    // The block of the basic module holds what the communicator keeps of
    // itself: read it first (leaving the parameters alone) when that is not known.
    if (m == Module::Alarm && !reportedKnown())
      startBlockRead(m);
    else
      startWrite(m);
  });
  requestStep();
  return true;
}

void LocalLink::startWrite(Module m) {
  m_x.TxTrace.clear();
  m_x.TxIndex = 0;
  m_x.SendAlarmFrame = m_x.SendOptionFrame = m_x.SendSwitchFrame = false;
  *sendRequest(m) = true;
  m_x.ExpectedLength = frameLength(m);
  m_x.Command = QString::fromLatin1(moduleInfo(m).writeCommand);
  m_x.timeoutStartUs = m_clock.nowUs();
  m_x.ExchangeActive = true;
  m_pollRunning = true;
  log(QStringLiteral("W+P - ") + moduleName(m));
  m_x.Reply = m_link.ReadPending();
  sendRequest('W', [this] { setProgress(1); });
}

void LocalLink::finishReadBeforeWrite() {
  const BlockError e = noteReportedBlock(m_x.Reply);
  logRaw(m_x.Reply);
  if (e != BlockError::None) {
    ExchangeOutcome outcome;
    outcome.kind = ExchangeKind::Write;
    outcome.module = Module::Alarm;
    outcome.result = ExchangeOutcome::Result::BlockFailed;
    outcome.message = LinkMessage{LinkMessage::Kind::Block, e};
    showMessage(outcome.message);
    m_queue.wait(PauseBeforeEndUs);
    m_queue.then([this, outcome] { EndExchange(outcome); });
    return;
  }
  m_queue.wait(PauseBeforeEndUs);
  m_queue.then([this] { startWrite(Module::Alarm); });
}

void LocalLink::noteReported(const QString &resets, const QString &hours) {
  Reported &c = m_reported[m_id.SerialNumberText];
  bool ok = false;
  if (const int v = resets.toInt(&ok); ok)
    c.resets = v;
  if (const int v = hours.toInt(&ok); ok)
    c.hours = v;
}

// An image of the basic module's block the communicator holds: one it sent,
// or a frame it took whole. A block the decoder refuses tells nothing.
BlockError LocalLink::noteReportedBlock(const QByteArray &image) {
  ParameterSet decoded;
  const BlockError e = ReadAlarmBlock(image, decoded);
  if (e != BlockError::None)
    return e;
  noteReported(decoded.held().resets, decoded.held().serviceHours);
  // The bytes themselves: a call number may hold nibbles its text does not show.
  m_reported[m_id.SerialNumberText].calls = image.mid(AlarmCallNumbers.first - 1, AlarmCallNumbers.count);
  return e;
}

bool LocalLink::reportedKnown() const {
  const Reported c = m_reported.value(m_id.SerialNumberText);
  return (c.resets || (m_writeFlags & ClearResets)) && (c.hours || (m_writeFlags & ClearServiceTime)) &&
         !c.calls.isEmpty();
}

// The parameters with the resets and service hours the communicator keeps
// (or 0 where the user clears them) in place of what the window shows.
ParameterSet LocalLink::frameSource(Module m) const {
  ParameterSet p = m_params;
  if (m != Module::Alarm)
    return p;
  const Reported c = m_reported.value(m_id.SerialNumberText);
  HeldValues held = p.held();
  if (m_writeFlags & ClearResets)
    held.resets = QStringLiteral("0");
  else if (c.resets)
    held.resets = QString::number(*c.resets);
  if (m_writeFlags & ClearServiceTime)
    held.serviceHours = QStringLiteral("0");
  else if (c.hours)
    held.serviceHours = QString::number(*c.hours);
  p.setHeld(held);
  return p;
}

// The frame a write sends: built from frameSource, with the last call
// numbers exactly as the communicator holds them.
bool LocalLink::buildWriteFrame(Module m, TxFrame &f, QString *why) const {
  if (!buildFrame(m, frameSource(m), f, why))
    return false;
  if (m == Module::Alarm) {
    const QByteArray calls = m_reported.value(m_id.SerialNumberText).calls;
    for (int i = 0; i < calls.size(); ++i)
      f[AlarmCallNumbers.first + i] = quint8(calls[i]);
  }
  return true;
}

bool LocalLink::defaultValue() {
  if (m_busy || m_suspended || !m_link.LinkConnected() ||
      !allows(m_id.ModuleType, DeviceCommand::DefaultValue))
    return false;
  m_params.ApplyFactoryDefaults();
  if (m_callbacks.parametersChanged)
    m_callbacks.parametersChanged();
  return writeParameters();
}

// --- information tick -----------------------------------------------------

void LocalLink::InformationTick() {
  m_infoDueUs = -1; // stopped while it runs
  if (m_callbacks.informationTick)
    m_callbacks.informationTick();
  m_link.OpenLink();
  m_queue.then([this] { informationTickAfterOpen(); });
}

void LocalLink::informationTickAfterOpen() {
  // A command that started while this tick opened the link owns it now;
  // its EndExchange starts the next tick.
  if (m_busy || m_suspended)
    return;
  const bool connected = m_link.LinkConnected();
  const ModuleInfo &info = moduleInfo(connected ? m_id.ModuleType : Module::None);
  // A Diriru module takes the menus over while it is attached; the tick
  // itself goes on asking who is there.
  const bool diriru = info.allows(DeviceCommand::DiriruUpload);
  m_commands.communicator = m_commands.help = m_commands.file = m_commands.option = !diriru;
  m_commands.diriruVisible = diriru;
  m_commands.readParameters = info.allows(DeviceCommand::ReadParameters);
  m_commands.writeParameters = info.allows(DeviceCommand::WriteParameters);
  m_commands.deleteServiceTime = info.allows(DeviceCommand::DeleteServiceTime);
  m_commands.deleteResets = info.allows(DeviceCommand::DeleteResets);
  m_commands.defaultValue = info.allows(DeviceCommand::DefaultValue);
  m_commands.firmwareUpgrade = info.allows(DeviceCommand::FirmwareUpgrade);
  m_commands.remote = info.allows(DeviceCommand::Remote);
  if (!info.hasBlock())
    m_indicator = ServiceIndicator::Neutral;

  m_identityMissed = connected && m_identityAsked && !m_id.IdentityFresh;
  m_identityAsked = m_link.IdentityPollArmed() && connected && m_link.LinkPort();
  if (m_identityAsked)
    startIdentityQuery();

  showIdentity();
  notifyStatus(); // the status bar and labels show what this tick found

  if (!m_id.IdentityFresh) {
    // No identity reply since the last tick: nothing is connected any more
    // (unless the Diriru dialog held the port, so that nobody asked).
    m_id.SerialNumberText.clear();
    m_id.ServiceIntervalText.clear();
    m_id.CounterText.clear();
    m_id.VersionText.clear();
    m_id.ResetsText.clear();
    m_id.ModuleType = Module::None;
    m_menuKey = 8;
    if (!m_afterDiriru)
      m_diriruOpened = false;
  }
  m_afterDiriru = false;
  if (m_id.ModuleType != m_id.LastLoggedModule) {
    if (m_id.ModuleType != Module::None)
      for (const QString &l : identityLogLines(m_id))
        log(l);
    m_id.LastLoggedModule = m_id.ModuleType;
  }
  m_infoIntervalMs = InformationIntervalMs;
  m_id.IdentityFresh = false;
  m_infoDueUs = m_clock.nowUs() + qint64(m_infoIntervalMs) * 1000;
  notifyStatus();
  if (diriru && !m_diriruOpened) {
    m_diriruOpened = true;
    if (m_callbacks.diriru)
      m_callbacks.diriru();
  }
}

void LocalLink::diriruClosed() {
  m_id.ModuleType = Module::None;
  m_id.SerialNumberText.clear();
  m_id.ServiceIntervalText.clear();
  m_id.CounterText.clear();
  m_id.VersionText.clear();
  m_id.ResetsText.clear();
  m_id.IdentityFresh = false;
  m_menuKey = 8;
  m_afterDiriru = true;
  m_identityAsked = false; // nobody asked while the dialog held the port
  m_link.setIdentityPollArmed(true);
  showIdentity();
  if (!m_busy && !m_suspended) {
    m_infoDueUs = m_clock.nowUs() + qint64(InformationIntervalMs) * 1000;
    requestStep();
  }
  notifyStatus();
}

void LocalLink::startIdentityQuery() {
  m_kind = ExchangeKind::Identity;
  m_exchangeModule = m_id.ModuleType;
  m_x.ExchangeActive = true;
  m_x.ExpectedLength = IdentityReplyLength;
  m_x.Command = QStringLiteral("VER");
  m_pollRunning = true;
  m_x.Reply = m_link.ReadPending();
  m_x.LastWriteOk = m_link.SendText("V");
  m_x.timeoutStartUs = m_clock.nowUs();
}

void LocalLink::showIdentity() {
  HeldValues held = m_params.held();
  held.serial = m_id.SerialNumberText;
  held.serviceHours = m_id.ServiceIntervalText;
  held.counter = m_id.CounterText;
  held.firmware = m_id.VersionText;
  held.resets = m_id.ResetsText;
  m_params.setHeld(held);
}

QString LocalLink::usbStatusText() const {
  if (!m_link.LinkConnected())
    return LinkStatusNone;
  if (m_id.ModuleType != Module::None)
    return QStringLiteral("OK-") + moduleName(m_id.ModuleType);
  return m_identityMissed ? QStringLiteral("no answer") : QStringLiteral("OK");
}

// --- helpers --------------------------------------------------------------

void LocalLink::log(const QString &line) {
  if (m_log && m_log->LoggingOn())
    m_log->AppendLogLine(line);
}

void LocalLink::logRaw(const QByteArray &raw) {
  if (m_log && m_log->LoggingOn())
    m_log->AppendLogLine(raw);
}

void LocalLink::setProgress(int value) {
  m_progress = value;
  if (m_callbacks.progress)
    m_callbacks.progress(m_progress, m_progressVisible);
}

void LocalLink::setProgressVisible(bool on) {
  m_progressVisible = on;
  if (m_callbacks.progress)
    m_callbacks.progress(m_progress, m_progressVisible);
}

void LocalLink::notifyStatus() {
  if (m_callbacks.statusChanged)
    m_callbacks.statusChanged();
}

void LocalLink::showMessage(const LinkMessage &m) {
  if (m_callbacks.message)
    m_callbacks.message(m);
}

QString LocalLink::backup(bool read, QString *error) {
  if (!m_backups)
    return QString();
  QString serial = m_id.SerialNumberText;
  if (serial.isEmpty())
    serial = m_params.held().serial;
  return saveBackup(m_params, serial, moduleName(m_exchangeModule),
                    read ? BackupKind::Read : BackupKind::Write, error);
}

} // namespace tolmaset
