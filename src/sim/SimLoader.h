#pragma once
// The communicator's simulated firmware loader.
//
// Entered by "x" (a device with firmware 3.8 or later wants "F" right
// before it). It answers "w" with "Y", then takes 10-byte frames: each of
// bytes 1 to 9 is answered with "O", the tenth with "K" once the frame is in
// its flash. The end frame ("U" and nine 0xFF) is answered with "Z" and
// ends the loader. The frames received are its flash, in order, 10 bytes
// each. A pause of more than ResyncUs between two bytes throws away a
// partly received frame, so a frame sent again after a time-out lands whole.
//
// Faults (tolmaset-sim --loader-fault, SimLoaderPort):
//   silent      enters the loader but never answers
//   silent:N    answers the first N bytes, then takes bytes without answering
//   error:N     frames 1..N are taken, the next byte is answered with "E"
//   p:N         byte 5 of every Nth frame is answered with "P" (send the
//               frame again) instead of "O"
//   k:N         byte 4 of frame N is answered with "K" once: the program
//               must send that frame again
//   drop:N      the tenth byte of frame N is lost on the way once: no
//               answer, the frame is not written
//   dropk:N     frame N is written but its "K" is lost once
//   pk:N        the tenth byte of frame N is answered with "P" once instead
//               of "K": the frame is not written
//   delay:MS    writing a frame to flash takes MS ms before its "K"
//   unplug:N    the link drops after N bytes received by the loader
//
// The model is independent of any port: receive() takes a byte with its
// arrival time and gives the reply bytes with how long after the arrival
// each may go out. SimLoaderPort puts it behind a BytePort in virtual or
// real time; SimCommunicator hands it "F" and "x".

#include "link/BytePort.h"
#include "link/Clock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QObject>
#include <deque>
#include <memory>
#include <functional>

namespace tolmaset::sim {

struct SimLoaderFaults {
  bool silent = false;
  int silentAfterBytes = -1; // answers nothing after this many bytes; -1 never
  int errorAfterFrame = -1; // "E" after this many frames; -1 none
  int restartEvery = 0;     // "P" in every Nth frame; 0 none
  int kickFrame = 0;        // "K" after byte 4 of this frame; 0 none
  int dropTenthFrame = 0;   // tenth byte of this frame lost once; 0 none
  int dropKFrame = 0;       // "K" of this frame lost once; 0 none
  int pAtTenthFrame = 0;    // "P" instead of this frame's "K" once; 0 none
  int flashDelayMs = 0;
  int unplugAfterBytes = -1;
  bool operator==(const SimLoaderFaults &) const = default;
};

// Adds one fault ("p:50", "silent", ...) to faults; false with a reason.
bool parseLoaderFault(QStringView text, SimLoaderFaults &faults, QString *error = nullptr);
QString loaderFaultSyntaxHelp();

class SimLoader {
public:
  static constexpr qint64 ResyncUs = 400000;

  struct Reply {
    quint8 byte;
    qint64 delayUs; // after the arrival of the byte it answers
  };

  explicit SimLoader(SimLoaderFaults faults = {}, int version = 38);

  void setFaults(const SimLoaderFaults &f) { m_faults = f; }
  SimLoaderFaults faults() const { return m_faults; }
  void setVersion(int v) { m_version = v; }

  // "F" or "x" reaching the communicator: true when the byte was taken
  // (an "F" arms the next "x"; an "x" that enters the loader).
  bool entryByte(quint8 byte, qint64 arrivalUs);
  // True from "x" until the end frame, an "E", or an unplug.
  bool active() const { return m_state != State::Off; }
  // A byte received while active.
  QList<Reply> receive(quint8 byte, qint64 arrivalUs);
  // The unplug fault has fired: the link is to drop now.
  bool unplugged() const { return m_unplugged; }

  QByteArray flash() const { return m_flash; }
  int framesWritten() const { return int(m_flash.size() / 10); }
  bool finished() const { return m_finished; } // "Z" sent
  int entries() const { return m_entries; }    // times the loader was entered
  // Forgets the flash and the finish (a new run).
  void clearFlash();

  // Called when the end frame was written ("Z"), e.g. to save the flash.
  std::function<void()> onFinished;

private:
  enum class State { Off, Handshake, Frames };
  SimLoaderFaults m_faults;
  int m_version;
  State m_state = State::Off;
  bool m_prefixArmed = false;
  qint64 m_prefixAtUs = -1;
  qint64 m_lastUs = -1;
  QByteArray m_frame;
  QByteArray m_flash;
  int m_frameNo = 1; // frame being received
  int m_received = 0;
  bool m_kicked = false;
  bool m_tenthFaulted = false; // drop, dropk or pk has fired in this run
  bool m_unplugged = false;
  bool m_finished = false;
  int m_entries = 0;
};

// A port with only the loader behind it ("F" and "x" enter it, every other
// byte outside the loader is ignored). Virtual time with a clock; with wire
// timing every byte takes WireByteNs each way. With realTime the clock is
// a SteadyClock and the port delivers its answers itself from the event
// loop (data-ready), as a real port does. Tests and benchmarks.
class SimLoaderPort final : public BytePort {
public:
  static constexpr qint64 WireByteNs = 1041667;

  SimLoaderPort(SimLoader &loader, Clock &clock, bool wireTiming = false, bool realTime = false);
  ~SimLoaderPort() override;

  void open() override;
  void close() override { m_open = false; }
  bool isOpen() const override { return m_open; }
  bool ReadByte(quint8 &out) override;
  bool WriteByte(quint8 byte) override;
  int RxCount() override;
  int Dtr(bool) override { return m_open ? 0 : 1; }
  int Rts(bool) override { return m_open ? 0 : 1; }
  bool SetBitModeReset(quint8, quint8) override { return m_open; }
  int SetBaud(int) override { return m_open ? 0 : 1; }
  bool linkLost() const override { return m_loader.unplugged(); }
  QString serial() const override { return QStringLiteral("DUZad"); }
  QString uri() const override { return QStringLiteral("sim:loader"); }
  bool isSimulated() const override { return true; }
  qint64 nextEventUs() const override;
  void poll() override;

  int bytesWritten() const { return m_written; }

private:
  void collect();
  SimLoader &m_loader;
  Clock &m_clock;
  bool m_wire;
  bool m_realTime;
  std::unique_ptr<QObject> m_context; // real time: owner of the delivery timers
  bool m_open = false;
  int m_written = 0;
  qint64 m_inFreeNs = 0;
  qint64 m_outFreeNs = 0;
  std::deque<std::pair<quint8, qint64>> m_out; // byte, due (ns)
  QByteArray m_rx;
};

} // namespace tolmaset::sim
