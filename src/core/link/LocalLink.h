#pragma once
// The local link to the communicator as one engine: the link manager, the
// poll loop and reply dispatcher, the information tick with its identity
// query, and the device commands Read parameters, Write parameters,
// Delete time of service call, Delete resets and Default value.
//
// The window and the CLI own the ParameterSet, the port and the log; the
// engine reads and changes them, and reports through Callbacks. It is
// stepped by an EngineRunner (or a virtual-time driver in tests):
//
//   LocalLink link(*port, clock, params, &log);
//   EngineRunner runner(link, clock);
//   LocalLink::Callbacks cb;
//   cb.exchangeFinished = [](const ExchangeOutcome &o) { ... };
//   link.setCallbacks(std::move(cb));
//   link.start();          // open the link, first information tick after 2 s
//   runner.start();
//   ... link.readParameters();
//
// Busy state: from BeginExchange to the end of EndExchange (about 1 s on
// each side, waited out, never slept); the information tick does not run
// in between, and the device commands refuse to start (they return false).
//
// Names: the system's own steps keep their names (BeginExchange,
// EndExchange, InformationTick); the commands and helpers of this engine
// are lowerCamelCase.

#include "link/DeviceCommands.h"
#include "link/Engine.h"
#include "link/ExchangeEngine.h"
#include "link/Identity.h"
#include "link/LinkManager.h"
#include "params/ParameterSet.h"

#include <QHash>
#include <functional>
#include <optional>

namespace tolmaset {

class CommLog;

class LocalLink : public Engine {
public:
  struct Callbacks {
    // Step 1 of every information tick: refresh the quick panel copies.
    std::function<void()> informationTick;
    // Link status, identity values, enabled commands, indicator or the
    // "Communicator" menu caption changed.
    std::function<void()> statusChanged;
    // pbPB: value 1..255 (above 250 shows full) and whether it is shown.
    std::function<void(int value, bool visible)> progress;
    // A message for the user, reported when the failure is found. Like every
    // callback it runs inside a step: it must neither block nor run an event
    // loop (a modal box), nor destroy the engine. A window queues the box.
    std::function<void(const LinkMessage &)> message;
    // An identity reply has been parsed.
    std::function<void()> identityReceived;
    // A read applied new values to the ParameterSet.
    std::function<void()> parametersChanged;
    // A read or write ended (after EndExchange); also an identity
    // exchange ended by time-out or a dropped link.
    std::function<void(const ExchangeOutcome &)> exchangeFinished;
    // A Diriru module was identified: once per attachment, at the end of
    // the information tick that first finds it. The information tick goes
    // on (a module unplugged is noticed as any other); the Diriru dialog
    // takes the port and calls diriruClosed() when it closes.
    std::function<void()> diriru;
  };

  LocalLink(BytePort &port, const Clock &clock, ParameterSet &params, CommLog *log = nullptr);
  ~LocalLink() override;

  // Replaces every callback; one not set is not called.
  void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
  const Callbacks &callbacks() const { return m_callbacks; }

  // Start-up: OpenLink once (arming the identity query when it opened),
  // then the first information tick after firstTickMs (2000 in the
  // window; the CLI asks at once).
  void start(int firstTickMs = 2000);
  // Stops the information tick and the poll (remote mode, firmware upgrade
  // driving the port); resume() starts the information tick again. A port
  // has one data-ready handler: stop this engine's runner before another
  // engine's runner starts on the port, and start it again afterwards.
  void suspend();
  void resume(int firstTickMs = 1120);
  // The Diriru dialog closed: the module type and identity values are
  // cleared, the identity query is armed again and the information tick
  // resumes. A module still attached identifies again without the
  // dialog opening by itself; one unplugged meanwhile is noticed.
  void diriruClosed();

  // Engine
  void step() override;
  qint64 nextDeadlineUs() const override;
  BytePort *port() const override { return &m_link.port(); }

  // Device commands. Each returns false and does nothing unless the link
  // is connected, a parameter module is identified, no exchange is busy
  // and the link is not suspended. The caller commits a field still being edited first.
  bool readParameters();
  // The Alarm frame carries the resets, service hours and last call numbers
  // the communicator last reported for its serial number (identity reply,
  // block read or completed write), never what the window shows; when one
  // is unknown, the block is read first, inside the same exchange. Only the
  // WriteFlag bits clear the resets and service hours.
  bool writeParameters(int writeFlags = 0); // WriteFlag bits
  bool deleteServiceTime() { return writeParameters(ClearServiceTime); }
  bool deleteResets() { return writeParameters(ClearResets); }
  // After the user said Yes to DefaultValueQuestion: factory defaults, then write.
  bool defaultValue();

  // Copies the identity values to what the window shows and the Alarm
  // frame carries (ParameterSet::held): serial number, service hours,
  // counter, firmware, resets. The information tick does this every tick.
  void showIdentity();

  // State for the window.
  const LinkManager &link() const { return m_link; }
  const ExchangeState &exchange() const { return m_x; }
  const IdentityValues &identity() const { return m_id; }
  const CommandStates &commands() const { return m_commands; }
  ServiceIndicator indicator() const { return m_indicator; }
  int communicatorMenuCaptionKey() const { return m_menuKey; } // section "Menu"
  // The last identity query went unanswered (the link is open, nobody replies).
  bool identityMissed() const { return m_identityMissed; }
  // The link in a few words for the status bar: LinkStatusNone without an
  // interface, "OK-" and the module that answered, "no answer" after an
  // unanswered identity query, "OK" before the first answer.
  QString usbStatusText() const;
  int progressValue() const { return m_progress; }
  bool progressVisible() const { return m_progressVisible; }
  bool busy() const { return m_busy; }
  bool informationTimerRunning() const { return m_infoDueUs >= 0; }
  bool suspended() const { return m_suspended; }
  // Backups of every completed read and every write (on by default).
  void setBackupsEnabled(bool on) { m_backups = on; }

private:
  friend class LocalLinkTestAccess;
  // Link manager part
  void BeginExchange();
  void EndExchange(const ExchangeOutcome &outcome);
  void ensureLinkThen(std::function<void()> next);
  void sendRequest(char first, std::function<void()> afterPause);
  // Poll loop and dispatcher
  bool pollTick();
  void dispatch(int n);
  void acknowledgement(Module m);
  void sendNextFrameElement(Module m);
  void abortExchange(ExchangeOutcome::Result why,
                     const LinkMessage &message = LinkMessage{LinkMessage::Kind::NotConnected});
  void finishRead();
  bool *sendRequest(Module m);
  // "R","P" after the link is open; a write reads the block first when
  // what the communicator keeps (Reported) is not known.
  void startBlockRead(Module m);
  void startWrite(Module m);
  void finishReadBeforeWrite();
  void noteReported(const QString &resets, const QString &hours);
  BlockError noteReportedBlock(const QByteArray &image);
  bool reportedKnown() const;
  ParameterSet frameSource(Module m) const;
  bool buildWriteFrame(Module m, TxFrame &f, QString *why) const;
  // Information tick
  void InformationTick();
  void informationTickAfterOpen();
  void startIdentityQuery();
  // helpers
  void log(const QString &line);
  void logRaw(const QByteArray &raw);
  void setProgress(int value);
  void setProgressVisible(bool on);
  void notifyStatus();
  void showMessage(const LinkMessage &m);
  QString backup(bool read, QString *error);

  Callbacks m_callbacks;
  const Clock &m_clock;
  StepQueue m_queue;
  LinkManager m_link;
  ParameterSet &m_params;
  CommLog *m_log;
  ExchangeState m_x;
  IdentityValues m_id;
  CommandStates m_commands;
  ServiceIndicator m_indicator = ServiceIndicator::Neutral;
  int m_menuKey = 8;
  int m_progress = 1;
  bool m_progressVisible = false;
  bool m_pollRunning = false;
  bool m_busy = false;
  bool m_suspended = false;
  bool m_backups = true;
  ExchangeKind m_kind = ExchangeKind::None;
  Module m_exchangeModule = Module::None;
  int m_writeFlags = 0;
  // What the communicator keeps of itself, as it reported it, by serial number.
  struct Reported {
    std::optional<int> resets;
    std::optional<int> hours;
    QByteArray calls; // last and pre-last call numbers as stored; empty while unknown
  };
  QHash<QString, Reported> m_reported;
  qint64 m_lastPartialUs = -1;
  qint64 m_infoDueUs = -1; // next information tick, -1 while stopped
  int m_infoIntervalMs = 2000;
  bool m_infoRunning = false;    // an information tick is in its OpenLink
  bool m_diriruOpened = false;   // cleared by a tick that finds no identity reply
  bool m_afterDiriru = false;    // the first tick after the dialog: no query went out meanwhile
  bool m_identityAsked = false;  // the last tick sent the identity query
  bool m_identityMissed = false; // and no reply came before the next tick
};

} // namespace tolmaset
