#pragma once
// What the remote read and the remote write share: their messages, the
// report file, and the engine base that drives the connection's LineBox
// while the keep-alive is suspended.
//
// A transfer is stepped like every engine. The dialog's Timer1 keeps its
// interval: answer time-outs count its ticks from the end of the handler
// that last restarted it. Every pause is a deadline; every poll of the
// LineBox ("up to 100 times, 1 ms apart") waits for its answer line and is
// given up after its count of 16 ms desktop ticks, and an answer is taken as
// soon as it is complete.
//
// The shells (the read and write dialogs, the CLI) stop the connection's
// runner while a transfer runs, since a port has one data-ready handler:
//
//   remoteRunner.stop();
//   RemoteRead read(remote, params, images, clock);
//   read.setReport(&report);            // "Log File"
//   read.setCallbacks({...});           // message box, close the dialog
//   EngineRunner readRunner(read, clock);
//   readRunner.start();
//   read.start(groups);                 // "Read data"
//   ...
//   read.close();                       // Cancel or the dialog closing
//   readRunner.stop(); remoteRunner.start();   // the keep-alive resumes

#include "link/Blocks.h"
#include "link/Engine.h"
#include "remote/RemoteRules.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace tolmaset {

class LanguageTable;
class LineBoxLink;
class RemoteConnection;

// What both transfers ask the LineBox, and its answer line to them.
inline const QByteArray ReceCommand = QByteArrayLiteral("AT@RECE\r\n");
inline const QByteArray RecnCommand = QByteArrayLiteral("AT@RECN\r\n");
inline const QByteArray OkLine = QByteArrayLiteral("OK\r\n");

// A message of the remote read or write, resolved in the current language
// when shown (section "Remote").
struct TransferMessage {
  enum class Kind {
    None,
    NotConnected,         // started without a remote connection
    NothingSelected,      // read: no group ticked
    NoReportName,         // "Log File" ticked with a name shorter than 2 characters
    RecnNoAnswer,         // read: no answer to "AT@RECN" after "FULL"
    ChecksumRecnNoAnswer, // read: no answer to "AT@RECN" for the checksum
    ChecksumNoOk,         // read: no "OK" after "ATDE8**"
    DataReceNoOk,         // read: no "OK" after the extra "AT@RECE" (data phase)
    ChecksumReceNoOk,     // read: the same in the checksum phase
    Communication,        // read: more than 10 unexpected lines
    BlockRefused,         // read: the decoder refuses the image (blockError)
    TimeoutRepeat,        // write: more than 10 answer time-outs
    TimeoutErr,           // write: more than 10 "ERR" answers
    NotReplay,            // write: more than 10 other answers (detail: the command)
    WriteReceNoOk,        // write: no "OK" to "AT@RECE"
    WriteRecnNoOk,        // write: no "OK" to "AT@RECN"
    MaxRepeat,            // write: third failed confirmation of one command
    Refused,              // a value cannot go over the line, or the parameters cannot be imaged (detail: why)
    LineBoxLost,          // the LineBox vanished (detail: serial)
  };
  Kind kind = Kind::None;
  QString detail;
  BlockError blockError = BlockError::None;
  bool isValid() const { return kind != Kind::None; }
  QString text(const LanguageTable &texts) const;
};

// The report file of a remote read ("LF-R-...") or write ("LF-W-..."):
// plain text in the legacy code page, one entry per line (an entry may
// carry the CR LF of the command it quotes).
class RemoteReport {
public:
  enum class Kind { Read, Write };

  RemoteReport() = default;
  ~RemoteReport();
  RemoteReport(const RemoteReport &) = delete;
  RemoteReport &operator=(const RemoteReport &) = delete;

  // The dialog's date and time texts: "2026_12_06" and "09_05_33".
  static QString dateText(const QDateTime &when);
  static QString timeText(const QDateTime &when);
  // "LF-R-" or "LF-W-" + date text + "-" + time text (the name field, without ".TXT").
  static QString defaultName(Kind kind, const QDateTime &when);
  // reports/ of the program folder.
  static QString folder();
  // Where a name field goes: name + ".TXT" in folder() unless it names a folder of its own.
  static QString pathFor(const QString &name);
  // The name field is long enough to take a report (more than 1 character).
  static bool nameAccepted(const QString &name) { return name.size() > 1; }

  // Creates or empties the file (its folder too) and writes the two header
  // lines. False, with error set, when it cannot be written.
  bool open(const QString &path, Kind kind, const ConnectFields &call, QString *error = nullptr);
  bool isOpen() const { return m_file && m_file->isOpen(); }
  QString path() const { return m_path; }
  // One entry and CR LF; nothing while closed.
  void write(const QByteArray &entry);
  void write(const QString &entry);
  // "End of report " + date-time, then closes; nothing while closed.
  void finish();
  // Closes without the end line ("Log File" unticked).
  void close();

private:
  std::unique_ptr<QFile> m_file;
  QString m_path;
};

// How a transfer ended.
struct TransferOutcome {
  enum class Result {
    Completed, // every chosen group read and applied, or written and confirmed
    Failed,    // a limit or an answer that did not come (message)
    Cancelled, // closed by the user before it ended
  };
  Result result = Result::Completed;
  TransferMessage message;
  // False when the dialog stays open after a failure until the user closes
  // it (the keep-alive resumes then); true when the transfer closed itself.
  bool closed = true;
  QList<int> groupsDone; // read: groups applied; write: groups whose every command was confirmed
  QString backupPath;    // the automatic backup after a completed transfer
  QString backupError;
};

class RemoteTransfer : public Engine {
public:
  enum class State {
    Idle,    // the dialog is open, nothing runs
    Running, // Timer1, a pause or a poll
    Stopped, // ended with a message; the dialog stays open until close()
    Closed,  // closed: report ended, keep-alive resumed
  };

  struct Callbacks {
    // Progress, labels or state changed.
    std::function<void()> stateChanged;
    // A command the transfer sent to the LineBox (with its CR LF).
    std::function<void(const QByteArray &command)> commandSent;
    // The transfer ended; delivered after the step that ended it.
    std::function<void(const TransferOutcome &)> finished;
  };
  void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
  const Callbacks &callbacks() const { return m_callbacks; }

  ~RemoteTransfer() override;

  // Engine
  void step() override;
  qint64 nextDeadlineUs() const override;
  BytePort *port() const override;

  // The report the entries go to while it is open ("Log File"); may be null.
  void setReport(RemoteReport *report) { m_report = report; }
  // Cancel, or the dialog closing: stops at once (also in a pause, a poll,
  // an endless repeat or a confirmation loop), ends the report, resumes the
  // keep-alive. A running transfer is reported Cancelled.
  void close();

  State state() const { return m_state; }
  bool running() const { return m_state == State::Running; }
  // The dialog's progress bar.
  int progress() const { return m_progress; }
  int progressMinimum() const { return m_progressMin; }
  int progressMaximum() const { return m_progressMax; }

  struct Counters {
    int repeat = 0;   // repeats after a time-out
    int err = 0;      // "ERR" answers in a row
    int mismatch = 0; // unexpected lines; also the count of the last poll
  };
  Counters counters() const { return {m_repeat, m_err, m_mismatch}; }

  // Sum of the pauses the transfer has taken so far (for the benchmark).
  qint64 pausedUs() const { return m_pausedUs; }

protected:
  RemoteTransfer(RemoteConnection &remote, const Clock &clock);

  // Begins a run: keep-alive suspended, state Running. False (message set)
  // unless the connection is established and the transfer idle.
  bool begin(TransferMessage *refusal);
  // The transfer ended: closes itself (closed) or stops for the dialog to close.
  void end(TransferOutcome outcome);
  // Fills in what the transfer knows of its end (groups; a backup when completed).
  virtual void fillOutcome(TransferOutcome &) {}

  // Timer1: ticks of tickUs; an answer time-out after more than timeoutTicks
  // ticks. With discardPartial a tick that finds part of a line drops it.
  void setTimer1(qint64 tickUs, int timeoutTicks, bool discardPartial);
  void restartTimer1(); // queued: runs when the actions before it are done
  // A complete line in rxText, and the time-out; the timer is stopped when called.
  virtual void onLine() = 0;
  virtual void onTimeout() = 0;

  // Queued pause, action, poll.
  void pause(qint64 us);
  void then(std::function<void()> action);
  // Polls for rxText ending in `ending` up to maxPolls desktop ticks; sets
  // the mismatch counter to the polls made, then calls done(found).
  void pollFor(const QByteArray &ending, int maxPolls, std::function<void(bool found)> done);

  LineBoxLink &link() const;
  const ConnectFields &call() const;
  void send(const QByteArray &command); // sends and records lastSendOk
  void receive();                       // appends what is pending to rxText
  void discardPending();                // receives and drops what is pending
  void report(const QByteArray &entry);
  void report(const QString &entry);
  void resetCounters();
  void setProgress(int value);
  void setProgressRange(int minimum, int maximum);
  void notify();
  bool deferred(std::function<void()> command);
  void post(std::function<void()> callback);
  void deliver();

  RemoteConnection &m_remote;
  const Clock &m_clock;
  int m_repeat = 0;
  int m_err = 0;
  int m_mismatch = 0;

private:
  bool tick();
  void lineBoxLost();
  qint64 partialDeadlineUs() const;

  StepQueue m_queue;
  RemoteReport *m_report = nullptr;
  State m_state = State::Idle;
  int m_progress = 0;
  int m_progressMin = 0;
  int m_progressMax = 10;
  qint64 m_pausedUs = 0;

  bool m_timer = false;
  qint64 m_tickUs = 80000;
  int m_timeoutTicks = 0;
  bool m_discardPartial = false;
  qint64 m_tickZeroUs = 0;
  qint64 m_partialSinceUs = -1;

  StepMailbox m_mail;
  Callbacks m_callbacks;
};

} // namespace tolmaset
