#pragma once
// The simulated communicator: the device end of the local link, usable
// directly in tests and wrapped by SimPort (in-process) and tolmaset-sim
// (on a pseudo-terminal).
//
// It never reads a clock of its own. The host side hands it every byte the
// program wrote together with the time of writing (hostWrite), and takes the
// bytes whose wire time is over (takeDue). Everything the device does in
// answer is computed when the written byte reaches it, so the time of every
// reply byte is known in advance (nextDueUs) and virtual-time tests stay
// exact.
//
// Wire timing: with it, every byte takes ByteTimeNs on the wire in each
// direction (10 bits at 9600 baud) and bytes queue behind each other; a
// written byte reaches the device when its wire time is over, and a reply
// byte becomes readable when its own is. Without it, both happen at once.
//
// Protocol:
//   "V"            13-byte identity reply (see identityReply)
//   "R","P"        the module's block (256, 23 or 8 bytes)
//   "W","P",frame  one "D" per frame byte, "Z" after the last (255, 23 or 8);
//                  the frame then becomes the memory. For the basic module
//                  frame bytes 12..15 also set the service hours and resets,
//                  which is how the program clears them.
//   "F","x" / "x"  the firmware loader (SimLoader.h): "x" enters it, after
//                  "F" when the firmware version is 38 or more; while it
//                  runs, every byte goes to the loader and its answers go
//                  out as it says (the reply faults below do not touch them).
//   "M",digit      the Diriru module's message upload (SimDiriru.h); while a
//                  message is received every byte goes to it.
// A command left unfinished for CommandTimeoutUs is forgotten. Unknown bytes
// are ignored.
//
// Commands are a table (setCommand) plus a receiver for the bytes that
// follow a command (expectNext), so further modes (the Diriru upload, a
// LineBox) plug in without touching the existing ones.

#include "link/Blocks.h"
#include "sim/SimDiriru.h"
#include "sim/SimLoader.h"
#include "sim/SimWire.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <deque>
#include <functional>
#include <map>

namespace tolmaset {
class ParameterSet;
}

namespace tolmaset::sim {

// The exchange a reply answers; a fault may be limited to one of them.
enum class SimExchange { Any, Identity, Read, Write };

// A fault of the simulated device. n counts the bytes of one reply from 1:
// the 13 identity bytes, the bytes of a block, or during a write the
// acknowledgements (byte n of a write's reply answers frame byte n).
struct SimFault {
  enum class Kind {
    Silent,    // no reply bytes at all                              "silent"
    Error,     // "E" answers frame byte n, the write is dropped     "error:N"
    Drop,      // reply byte n is lost                               "drop:N"
    Duplicate, // reply byte n is sent twice                         "dup:N"
    Corrupt,   // reply byte n arrives with every bit inverted       "corrupt:N"
    Cut,       // the reply ends after n bytes                       "cut:N"
    Extra,     // n bytes of 0 follow the reply                      "extra:N"
    BadCheck,  // the check byte (16) of a block is n, not 85        "badcheck[:N]" (N defaults to 0)
    Unplug,    // the link drops when reply byte n has been sent     "unplug:N"
  };
  Kind kind = Kind::Silent;
  int n = 0;
  SimExchange on = SimExchange::Any; // "@identity", "@read", "@write" after the fault
  bool operator==(const SimFault &) const = default;
};

// Parses one fault, for example "drop:12@read" or "silent".
bool parseFault(QStringView text, SimFault &out, QString *error = nullptr);
// One line per fault form, for --help texts.
QString faultSyntaxHelp();

// The identity reply holds five tag/value pairs and the serial number (tag
// "C" at position 11), too few for every value at once: the service layout
// carries resets and service hours, the counter layout the start counter.
enum class IdentityLayout { Alternate, Service, Counter };

struct SimIdentity {
  int version = 38; // shown as "3.8"
  int serial = 258; // shown as "00258"
  int resets = 261;
  int serviceHours = 51;
  int counter = 12345; // 24 bits
  bool operator==(const SimIdentity &) const = default;
};

class SimCommunicator : public SimWire {
public:
  static constexpr qint64 ByteTimeNs = 1041667;
  static constexpr qint64 CommandTimeoutUs = 500000;

  explicit SimCommunicator(Module module);

  Module module() const { return m_module; }

  // The stored block: blockLength(module) bytes (empty for Diriru). It starts
  // as the frame of the factory defaults (byte 16 = 85; the basic module's
  // byte 256, never written, is 0).
  QByteArray memory() const { return m_memory; }
  // Replaces the memory; bytes beyond the block length are ignored, missing
  // bytes keep their values.
  void setMemory(const QByteArray &image);
  // Memory := the module's frame built from p.
  void loadParameters(const ParameterSet &p);
  // What "R","P" answers: the memory, for the basic module with the live
  // service hours, resets, version and serial number in bytes 12..15, 78..80.
  QByteArray block() const;

  SimIdentity identity() const { return m_identity; }
  void setIdentity(const SimIdentity &id) { m_identity = id; }
  void setIdentityLayout(IdentityLayout layout);
  IdentityLayout identityLayout() const { return m_layout; }
  // The 13 bytes of one identity reply in the given layout (not Alternate):
  // service: tag,v "I",lo "J",hi "H",h "D",d "C",hi,lo
  // counter: tag,v "S",b0 "T",b1 "U",b2 "H",h "C",hi,lo
  // where tag is "V" (Alarm), "B" (Option), "Z" (Switch) or "L" (Diriru).
  QByteArray identityReply(IdentityLayout layout) const;

  void setWireTiming(bool on) { m_wireTiming = on; }
  bool wireTiming() const { return m_wireTiming; }
  void setFaults(const QList<SimFault> &faults) { m_faults = faults; }
  QList<SimFault> faults() const { return m_faults; }

  // Link side. Times are Clock::nowUs of the host.
  // A port opened or closed: nothing is in flight any more and an
  // unfinished command is forgotten; the wire starts idle at nowUs.
  void resetLink(qint64 nowUs) override;
  // The program wrote a byte at nowUs. False once the link has dropped.
  bool hostWrite(quint8 byte, qint64 nowUs) override;
  // Reply bytes whose wire time is over by nowUs, in order.
  QByteArray takeDue(qint64 nowUs) override;
  // Time at which the next reply byte becomes readable; -1 when none waits.
  qint64 nextDueUs() const override;
  // The link dropped (an unplug fault fired) at or before nowUs.
  bool isUnplugged(qint64 nowUs) const override { return m_unplugNs >= 0 && nowUs * 1000 >= m_unplugNs; }
  // Time of the drop, -1 when none is scheduled.
  qint64 unplugAtUs() const override { return m_unplugNs < 0 ? -1 : (m_unplugNs + 999) / 1000; }
  // Plugs the device in again; unplug faults are armed again.
  void replug() override;

  // Called after the memory or the stored identity values changed through a
  // command (a completed write), so an owner can keep them.
  void setChangedHandler(std::function<void()> handler) { m_changed = std::move(handler); }

  // The firmware loader behind "F","x": its faults, its flash.
  SimLoader &loader() { return m_loader; }
  // The Diriru module's message memory behind "M" (used by the Diriru module only).
  SimDiriru &diriru() { return m_diriru; }

  // Observations for tests.
  int completedWrites() const { return m_completedWrites; }
  QByteArray lastFrame() const { return m_lastFrame; } // last complete frame received

  // Persisted form of what the device keeps when switched off: the memory,
  // resets and service hours. restoreState refuses a state of another module.
  QByteArray saveState() const;
  bool restoreState(const QByteArray &state);

  // Extension points for further device modes.
  using Receiver = std::function<void(quint8)>;
  // Installs the handler of a command byte received while no command runs.
  void setCommand(quint8 byte, std::function<void()> handler);
  // The next received byte goes to r instead of the command table. A byte r
  // does not want should be handed back with dispatch().
  void expectNext(Receiver r) { m_receiver = std::move(r); }
  void dispatch(quint8 byte);
  // Reply bytes: beginReply starts counting for the faults of the exchange,
  // reply sends one byte, endReply closes the reply (extra bytes follow).
  void beginReply(SimExchange exchange);
  void reply(quint8 byte);
  void reply(const QByteArray &bytes);
  void endReply();

private:
  void receive(quint8 byte);
  void send(quint8 byte);
  void onIdentity();
  void onRead();
  void onWrite();
  void onFrameByte(quint8 byte);
  void onLoaderEntry(quint8 byte);
  void onLoaderByte(quint8 byte);
  void onDiriruEntry();
  void sendDiriruReplies(const QList<SimDiriru::Reply> &replies);
  bool faultApplies(const SimFault &f) const;
  void changed();

  Module m_module;
  QByteArray m_memory;
  SimIdentity m_identity;
  IdentityLayout m_layout = IdentityLayout::Service;
  bool m_nextCounterLayout = false;
  bool m_wireTiming = false;
  QList<SimFault> m_faults;

  std::map<quint8, std::function<void()>> m_commands;
  Receiver m_receiver;
  QByteArray m_frame;
  QByteArray m_lastFrame;
  int m_completedWrites = 0;
  SimLoader m_loader;
  SimDiriru m_diriru;

  // Reply in progress.
  SimExchange m_exchange = SimExchange::Any;
  int m_replyIndex = 0;
  bool m_replyOpen = false;

  // Wire state, nanoseconds of the host clock.
  qint64 m_nowNs = 0;     // arrival time of the byte being handled
  qint64 m_lastRxNs = -1; // arrival of the previous byte
  qint64 m_inFreeNs = 0;  // host -> device wire free from
  qint64 m_outFreeNs = 0; // device -> host wire free from
  qint64 m_unplugNs = -1;
  qint64 m_lastSeenNs = 0; // latest host time seen
  std::deque<std::pair<quint8, qint64>> m_out;

  std::function<void()> m_changed;
};

} // namespace tolmaset::sim
