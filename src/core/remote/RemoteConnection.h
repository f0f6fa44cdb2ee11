#pragma once
// The remote connection as one engine: the chosen LineBox opened with its
// set-up, the connect script that dials the communicator and logs in, the
// keep-alive cycles while connected, and the hang-up. Stepped like every
// engine: Timer3's 50 ms ticks are counted as deadlines (the answer
// time-out of the connect script, the pause between keep-alive cycles),
// every pause is a deadline, and an answer line is taken as soon as it is
// complete.
//
// The window and the CLI are shells over it:
//
//   RemoteConnection remote(clock, &log);
//   EngineRunner runner(remote, clock);
//   RemoteConnection::Callbacks cb;
//   cb.lineBoxOpened = [](const RemoteMessage &failure) { ... };
//   cb.finished = [](const RemoteOutcome &o) { ... };
//   remote.setCallbacks(std::move(cb));
//   runner.start();
//   remote.selectLineBox(createPort("ftdi:" + serial, ...));   // Select
//   ... remote.connect(fields);                                // Connect
//   ... remote.disconnect();                                   // Disconnect
//
// Cancel and Disconnect are taken at every moment, also during a pause or
// the hang-up, and end the attempt at once with a clean hang-up. A LineBox
// that vanishes ends the attempt or the connection with a message.
//
// The remote read and write drive the same LineBoxLink: suspendKeepAlive()
// before, resumeKeepAlive() after. A port has one data-ready handler, so
// this engine's runner is stopped while another engine's runner drives it.

#include "link/Engine.h"
#include "remote/LineBox.h"
#include "remote/RemoteRules.h"
#include "remote/RemoteScript.h"

#include <QDateTime>
#include <functional>
#include <memory>
#include <vector>

namespace tolmaset {

class CommLog;
class LanguageTable;

// Timer3 ticks and the pauses of the connection.
inline constexpr qint64 RemoteTickUs = 50000;
inline constexpr int AnswerTimeoutTicks = 100;    // a resend when exceeded
inline constexpr int KeepAlivePauseTicks = 301;   // the next cycle when exceeded
inline constexpr int RemoteRepeatLimit = 10;      // resends, ERR answers, unexpected answers
inline constexpr int ParallelSelectLimit = 40;    // sends of step 5 in one attempt
inline constexpr int ConnectedMismatchLimit = 20; // unexpected answers while connected
inline constexpr qint64 ConnectPauseUs = 100000;  // before the first command
inline constexpr qint64 StepPauseUs = 50000;      // before every command
inline constexpr qint64 ShortPauseUs = 500000;    // before steps 2, 3, 5, 7, 11; keep-alive step 2
inline constexpr qint64 LongPauseUs = 2000000;    // before steps 4 and 9
inline constexpr qint64 DialPauseUs = 1500000;    // after the dialled number is confirmed
inline constexpr qint64 DialPauseGsmUs = 5000000; // the same through a GSM gateway
inline constexpr qint64 StartPauseUs = 1000000;   // before the first keep-alive command
inline constexpr qint64 ResumePauseUs = 2000000;  // before the keep-alive resumes
inline constexpr qint64 HangUpPauseUs = 1000000;  // after each of the first three hang-up commands
inline constexpr qint64 HangUpLastPauseUs = 500000;
inline constexpr qint64 ExitPauseUs = 100000; // before the hang-up at program close
inline constexpr qint64 OpenPauseUs = 10000;  // before and after the LineBox set-up

// A message for the user, resolved in the current language when shown.
struct RemoteMessage {
  enum class Kind {
    None,
    LineBoxNotConnected,   // no LineBox listed
    NotSelected,           // the connect dialog closed without an open LineBox
    LineBoxMissing,        // the LineBox chosen last time is not listed (detail: serial)
    OpenFailed,            // the LineBox cannot be opened (detail: serial)
    LineBoxLost,           // the LineBox vanished during an attempt or a connection (detail: serial)
    TimeoutRepeat,         // more than 10 answer time-outs on one connect step
    TimeoutErr,            // more than 10 "ERR" answers in a row
    NotReplay,             // more than 10 unexpected answers while connecting (detail: the command)
    SelectNotConfirmed,    // step 5 due for the 41st time: "'B -> A'"
    KeepAliveNotConfirmed, // more than 20 unexpected answers while connected: "'8A -> B'"
    WaitingForHangUp,      // shown while the program closes a connection
  };
  Kind kind = Kind::None;
  QString detail;
  bool isValid() const { return kind != Kind::None; }
  QString text(const LanguageTable &texts) const;
};

// How a connection or an attempt ended.
struct RemoteOutcome {
  enum class Reason {
    Disconnected, // ended by disconnect() or at program close
    Cancelled,    // ended by cancel() before it was connected
    Failed,       // a limit of the scripts was exceeded (message)
    LineBoxLost,  // the LineBox vanished (message)
  };
  Reason reason = Reason::Disconnected;
  RemoteMessage message;
  bool wasConnected = false; // the communicator had been connected
};

// Colour of the connect dialog's status lamp.
enum class StatusLamp { Normal, Olive, Red, Lime, Purple, Fuchsia };

// Enabled and shown state of the window's remote items.
struct RemoteCommands {
  bool connect = true;         // menu Remote, Connect
  bool readData = false;       // Read data
  bool writeData = false;      // Write data
  bool disconnect = false;     // Disconnect
  bool compare = false;        // Compare of read (the remote read enables it)
  bool connectionMenu = false; // top-level "Connect" with the keep-alive counter
  bool lineBoxMenu = false;    // top-level item captioned with the LineBox serial
  bool dialogConnect = true;   // the dialog's Connect button may be enabled
  bool operator==(const RemoteCommands &) const = default;
};

class RemoteConnection : public Engine {
public:
  enum class State {
    Idle,           // no attempt; a LineBox may be open
    OpeningLineBox, // Select: open and set-up
    Connecting,     // the connect script runs
    Connected,      // keep-alive cycles (or suspended for a remote read or write)
    HangingUp,      // hang-up sequence of an ending attempt or connection
  };
  enum class CancelKind {
    BeforeSelect, // the dialog's first Cancel: the LineBox is released too
    AfterSelect,  // the Cancel after Select: the LineBox stays open
  };

  struct Callbacks {
    // Anything the window shows changed: state, step, lamp, commands,
    // counter, remote mode.
    std::function<void()> stateChanged;
    // A command the engine sent; step is -1 for the hang-up commands.
    std::function<void(int step, const QByteArray &command)> commandSent;
    // The dialog's trace: " -p- " + answer line + " -v- " + command.
    std::function<void(const QByteArray &line)> trace;
    // Select finished: an invalid message when the LineBox is open.
    std::function<void(const RemoteMessage &failure)> lineBoxOpened;
    // The communicator is connected: the dialog closes, remote mode starts.
    std::function<void()> connected;
    // Back to idle after an attempt or a connection ended (hang-up done).
    std::function<void(const RemoteOutcome &)> finished;
  };

  explicit RemoteConnection(const Clock &clock, CommLog *log = nullptr);
  ~RemoteConnection() override;

  void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
  const Callbacks &callbacks() const { return m_callbacks; }

  // Engine
  void step() override;
  qint64 nextDeadlineUs() const override;
  BytePort *port() const override { return m_link.port(); }

  // --- LineBox ---
  // The menu command's log lines; serial is the LineBox selected last time
  // (empty for none).
  void beginRemoteProgramming(const QString &serial);
  // Select: opens the port (not yet opened) of the chosen LineBox, pauses,
  // sets it up, pauses; lineBoxOpened reports the result. An open LineBox
  // is released first. False (and the port dropped) unless idle.
  bool selectLineBox(std::unique_ptr<BytePort> port);
  // Closes the LineBox (the listing does this first); only while idle.
  bool releaseLineBox();
  bool lineBoxOpen() const { return m_link.isOpen(); }
  // Serial of the LineBox last selected, kept when it is released.
  QString lineBoxSerial() const { return m_serial; }
  LineBoxLink &lineBox() { return m_link; }

  // --- Connection ---
  // Connect: starts the connect script. False unless idle with an open
  // LineBox and the fields enable Connect (connectEnabled).
  bool connect(const ConnectFields &fields);
  // The connect dialog's Cancel: hangs up and ends any attempt at once; a
  // connection is ended as by disconnect().
  void cancel(CancelKind kind = CancelKind::AfterSelect);
  // Disconnect: ends a connection or an attempt at once with the hang-up.
  void disconnect();
  // Program close: pauses 100 ms, then ends the connection. False (nothing
  // to wait for) unless connected or connecting.
  bool closeForExit();
  // The remote read and write take the LineBox: no keep-alive until
  // resumeKeepAlive(), which pauses 2 s and starts a cycle.
  void suspendKeepAlive();
  void resumeKeepAlive();
  // The remote read enables "Compare of read".
  void enableCompare();

  // --- State ---
  State state() const { return m_state; }
  bool remoteMode() const { return m_remoteMode; }
  bool connecting() const { return m_connecting; }
  bool remoteConnected() const { return m_remoteConnected; }
  bool keepAlivePausing() const { return m_keepAliveWaiting; }
  bool keepAliveSuspended() const { return m_suspended; }
  int scriptStep() const { return m_step; }
  int scriptLength() const { return m_length; }
  int progress() const { return m_progress; } // the dialog's progress bar, maximum 14
  int keepAliveCycles() const { return m_cycles; }
  StatusLamp lamp() const { return m_lamp; }
  QString lampText() const { return m_lampText; }
  RemoteCommands commands() const { return m_commands; }
  const ConnectFields &fields() const { return m_fields; }
  const ScriptTable &script() const { return m_script; }
  // Answer time-out of the remote read and write, in their ticks.
  int answerTimeoutTicks() const { return m_fields.gsm ? 250 : 110; }
  QDateTime connectedSince() const { return m_connectedSince; }
  qint64 connectedForUs() const;
  // "Time of connection" as hours:minutes:seconds, two digits each.
  QString connectionTimeText() const;

  struct Counters {
    int repeat = 0;          // resends after a time-out
    int err = 0;             // consecutive "ERR" answers
    int mismatch = 0;        // unexpected answers
    int parallelRetries = 0; // sends of step 5
  };
  Counters counters() const { return {m_repeat, m_err, m_mismatch, m_parallelRetries}; }

private:
  bool tick();
  void processConnectingLine();
  void processConnectedLine();
  void answerTimeout();
  void receive();
  void advance();
  void sendStep();
  void sendCurrent(bool logIt);
  void startConnection();
  void endConnection(RemoteOutcome outcome, qint64 pauseFirstUs = 0);
  void cancelAttempt(CancelKind kind, RemoteOutcome outcome);
  void hangUp(std::function<void()> then);
  void finishHangUp();
  void lineBoxVanished();
  void finish(const RemoteOutcome &outcome);
  void setIdleCommands();
  void setLamp(StatusLamp lamp);
  void setStep(int step);
  void notify();
  void post(std::function<void()> callback);
  void deliver();
  bool deferred(std::function<void()> command);
  void log(const QString &line);
  void logRaw(const QByteArray &line);
  void logEnded(const QString &head);

  const Clock &m_clock;
  CommLog *m_log;
  StepQueue m_queue;
  LineBoxLink m_link;
  ScriptTable m_script;
  ConnectFields m_fields;
  State m_state = State::Idle;
  QString m_serial;

  int m_step = 0;
  int m_length = 0;
  int m_repeat = 0;
  int m_err = 0;
  int m_mismatch = 0;
  int m_repeatLimit = RemoteRepeatLimit;
  int m_parallelRetries = 0;
  bool m_connecting = false;
  bool m_remoteConnected = false;
  bool m_keepAliveWaiting = false;
  bool m_suspended = false;
  bool m_remoteMode = false;
  bool m_timer3 = false;      // Timer3 runs
  bool m_handlerEnds = false; // the tick count restarts when the running handler is over
  qint64 m_tickZeroUs = 0;    // where the count of Timer3 ticks starts
  int m_cycles = 0;
  int m_progress = 0;
  qint64 m_connectedAtUs = -1;
  QDateTime m_connectedSince;
  StatusLamp m_lamp = StatusLamp::Normal;
  QString m_lampText;
  RemoteCommands m_commands;
  std::function<void()> m_afterHangUp;
  bool m_releaseAfterHangUp = false;

  StepMailbox m_mail;
  Callbacks m_callbacks;
};

} // namespace tolmaset
