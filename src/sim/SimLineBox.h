#pragma once
// The simulated LineBox: the USB telephone-line interface that dials the
// communicator and exchanges DTMF symbols with it. The program sends
// command lines ending in CR LF; every answer is a line ending in CR LF.
// Behind the line sits the simulated communicator's basic module (the same
// SimCommunicator a local "sim:alarm" port reaches), whose memory holds the
// password and the parallel-mode settings it checks.
//
// Commands (the line without CR LF; the longest matching prefix of the
// command table handles it, anything else is answered "ERR"):
//   AT@RESET              hangs up; answers the reset line ("LINEBOX RESET")
//   AT@DEFAULT AT@NORM AT@BASIC  "OK"
//   ATA                   off hook, "OK"
//   ATH                   hangs up, "OK"
//   ATDE<symbols>         off hook without a call: dials the number; in a
//                         call: sends the symbols as DTMF to the communicator.
//                         "OK" once the tones are out; "ERR" on hook or after
//                         the communicator hung up
//   AT@RECE               "OK" ("ERR" after the communicator hung up)
//   AT@RECN               the DTMF symbols received from the communicator
//                         since the last AT@RECN, then "OK"
//   (none)                "FULL" when 32 symbols wait to be fetched
//
// The communicator picks up the call pickUpUs after the number is dialled;
// symbols sent before are lost. Then it answers DTMF sequences (the symbols
// of one ATDE):
//   digits "B"     selects it when the digits are its parallel number (empty
//                  while parallel mode is off, else Park + 1): confirms "A"
//   "#" password   logs in; a wrong password makes it hang up
//   "8A"           confirms "B" once logged in
//   "8*" page block  sends the 16 bytes of its memory block (page 1 or 2,
//                  block 0..7) as 32 symbols, high half of a byte first
//   "8**"          sends the checksum of that block: the sum of its bytes
//                  modulo 256 as two symbols
//   code value     a remote-write command (WriteCodes.h): applies the value
//                  to its memory, kept like a local write, and confirms "B";
//                  a value it cannot read is not confirmed
// Sequences after the log-in are a table (setSequence).
//
// The LineBox collects the symbols the communicator sends until AT@RECN
// fetches them, and says "FULL" of its own accord once it holds 32. A new
// ATDE in a call ends what the communicator was sending and empties it.
//
// Timing: an answer leaves replyUs after its command (resetUs for the
// reset, plus dtmfUs per symbol for ATDE); the communicator answers
// confirmUs after it heard a sequence, plus dtmfUs per symbol. With wire
// timing every byte also takes 10 bits at 9600 baud each way.
//
// Faults "KIND[/COMMAND][:RANGE]": COMMAND is the beginning of a command
// line (any when left out), RANGE counts the matching commands from 1 ("3",
// "2-5", "21-"; all when left out). See lineBoxFaultSyntaxHelp().

#include "sim/SimCommunicator.h"
#include "sim/SimWire.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolmaset::sim {

struct LineBoxFault {
  enum class Kind {
    Err,     // answers "ERR" and does nothing                       "err"
    Silent,  // no answer, nothing done                               "silent"
    Garble,  // the answer's last character arrives as "?"            "garble"
    Split,   // the answer comes in pieces of 3 bytes, 60 ms apart    "split"
    Confirm, // the communicator confirms with "C" instead            "confirm"
    Drop,    // the communicator hangs up instead of confirming       "drop"
    Unplug,  // the LineBox is unplugged when the command arrives     "unplug"
    BadSum,  // the communicator's checksum for "8**" is one too high "badsum"
    Na,      // AT@RECN is answered "NA", the symbols are lost        "na"
    Short,   // AT@RECN delivers half the symbols, the rest is lost   "short"
    Twice,   // the answer comes a second time, 100 ms later          "twice"
    Gsm,     // the communicator answers the command's DTMF 3 s late  "gsm"
  };
  Kind kind = Kind::Err;
  QByteArray command; // upper case; empty for any
  int from = 1;
  int to = INT_MAX;
  bool operator==(const LineBoxFault &) const = default;
};

bool parseLineBoxFault(QStringView text, LineBoxFault &out, QString *error = nullptr);
QString lineBoxFaultSyntaxHelp();

struct SimLineBoxOptions {
  std::optional<QString> password; // else Pass of the communicator's memory
  std::optional<QString> parallel; // else from Para and Park of the memory
  qint64 pickUpUs = 1000000;
  qint64 replyUs = 20000;
  qint64 resetUs = 300000;
  qint64 dtmfUs = 100000;
  qint64 confirmUs = 200000;
  QByteArray resetLine = QByteArrayLiteral("LINEBOX RESET");
  QList<LineBoxFault> faults;
  bool wireTiming = false;
  bool operator==(const SimLineBoxOptions &) const = default;
};

// One option by name, as the device string and tolmaset-sim take them:
// password, parallel, delay (pick-up, seconds), reply and dtmf
// (milliseconds), reset (the reset line), fault (comma-separated). False
// with a reason for an unknown name or a bad value.
bool setLineBoxOption(SimLineBoxOptions &o, const QString &key, const QString &value,
                      QString *error = nullptr);
QString lineBoxOptionHelp();

class SimLineBox final : public SimWire {
public:
  static constexpr int SplitPieceBytes = 3;
  static constexpr qint64 SplitGapUs = 60000;
  static constexpr qint64 TwiceGapUs = 100000;
  static constexpr qint64 GsmLagUs = 3000000;
  static constexpr int FullSymbols = 32;

  explicit SimLineBox(std::shared_ptr<SimCommunicator> remote);

  // Replaces the options; the fault counts start again.
  void setOptions(const SimLineBoxOptions &o);
  const SimLineBoxOptions &options() const { return m_options; }
  SimCommunicator &remote() const { return *m_remote; }
  std::shared_ptr<SimCommunicator> remotePtr() const { return m_remote; }

  // SimWire
  void resetLink(qint64 nowUs) override;
  bool hostWrite(quint8 byte, qint64 nowUs) override;
  QByteArray takeDue(qint64 nowUs) override;
  qint64 nextDueUs() const override;
  bool isUnplugged(qint64 nowUs) const override { return m_unplugNs >= 0 && nowUs * 1000 >= m_unplugNs; }
  qint64 unplugAtUs() const override { return m_unplugNs < 0 ? -1 : (m_unplugNs + 999) / 1000; }
  void replug() override { m_unplugNs = -1; }

  // --- extension points ---
  using Command = std::function<void(const QByteArray &line)>;
  using Sequence = std::function<void(const QByteArray &symbols)>;
  // The handler of command lines beginning with prefix (upper case).
  void setCommand(const QByteArray &prefix, Command handler);
  // What the communicator does with a DTMF sequence beginning with prefix
  // once logged in; its handler runs when the sequence has been heard.
  void setSequence(const QByteArray &prefix, Sequence handler);
  // Answers the command being handled: text + CR LF, afterUs after it arrived.
  void answer(const QByteArray &text, qint64 afterUs);
  // A line the LineBox sends of its own accord, afterUs from now.
  void sendLine(const QByteArray &text, qint64 afterUs);
  // The communicator sends symbols, starting afterUs from now; each reaches
  // the LineBox's receive buffer when its tone is over.
  void communicatorSends(const QByteArray &symbols, qint64 afterUs);
  // The communicator hangs up, afterUs from now.
  void communicatorHangsUp(qint64 afterUs);
  // Now: the arrival of the line (or, in a sequence handler, the moment the
  // sequence has been heard).
  qint64 nowUs() const { return m_nowNs / 1000; }

  // --- observations ---
  struct Heard {
    QByteArray text;
    qint64 atUs;
  };
  QList<Heard> commands() const { return m_commands; } // command lines received
  QList<Heard> heard() const { return m_heard; }       // DTMF sequences the communicator heard
  bool loggedIn() const { return m_remoteState == Remote::LoggedIn; }
  bool inCall(qint64 nowUs) const;
  // Sum over the commands of the time from the command's first byte to its
  // answer's last byte.
  qint64 answerTimeUs() const { return m_answerTimeNs / 1000; }
  // Sum over the lines the LineBox sends of its own accord ("FULL") of the
  // time from its previous line, or the last command, to the line's last byte.
  qint64 ownLineTimeUs() const { return m_ownLineTimeNs / 1000; }
  void clearObservations();

private:
  enum class Remote { Idle, Select, Password, LoggedIn };
  void handleLine(const QByteArray &line);
  void onDial(const QByteArray &line);
  void onReceived(const QByteArray &line);
  void hearSequence(const QByteArray &symbols, qint64 atNs);
  void confirm(char symbol);
  void sendBlock(const QByteArray &symbols);
  void sendChecksum();
  void applyWrite(const QByteArray &symbols);
  qint64 answerDelayUs() const;
  void scheduleFull();
  void emitFull(qint64 nowNs);
  void hangUpLine();
  bool dropped() const;
  QString expectedPassword() const;
  QString expectedParallel() const;
  void emitBytes(const QByteArray &bytes, qint64 startNs);
  void materialize(qint64 nowNs);

  std::shared_ptr<SimCommunicator> m_remote;
  SimLineBoxOptions m_options;
  QList<int> m_faultSeen;
  std::map<QByteArray, Command> m_table;
  std::map<QByteArray, Sequence> m_sequences;

  // The line being received, and the faults of the command being handled.
  QByteArray m_rxLine;
  qint64 m_lineStartNs = -1; // host time of the line's first byte
  bool m_garble = false;
  bool m_split = false;
  bool m_badConfirm = false;
  bool m_drop = false;
  bool m_badSum = false;
  bool m_na = false;
  bool m_short = false;
  bool m_twice = false;
  bool m_lag = false;

  // Line and communicator.
  bool m_offHook = false;
  bool m_call = false;
  qint64 m_pickUpNs = -1;
  qint64 m_dropNs = -1;
  Remote m_remoteState = Remote::Idle;
  std::deque<std::pair<char, qint64>> m_dtmfIn; // symbols from the communicator, with their arrival
  QByteArray m_lastBlock;                       // the block the communicator sent last
  qint64 m_fullAtNs = -1;                       // "FULL" due then
  bool m_fullSaid = false;                      // said for what waits now

  // Wire, nanoseconds of the host clock.
  qint64 m_nowNs = 0;
  qint64 m_inFreeNs = 0;
  qint64 m_outFreeNs = 0;
  qint64 m_unplugNs = -1;
  qint64 m_lastSeenNs = 0;
  std::multimap<qint64, QByteArray> m_pending; // lines not yet on the wire, by start time
  std::deque<std::pair<quint8, qint64>> m_out;

  QList<Heard> m_commands;
  QList<Heard> m_heard;
  qint64 m_answerTimeNs = 0;
  qint64 m_ownLineTimeNs = 0;
  qint64 m_lastLineEndNs = 0;
};

} // namespace tolmaset::sim
