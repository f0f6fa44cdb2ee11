#pragma once
// The in-process simulated communicator (or LineBox) behind a "sim:" device URI.
//
// Device string syntax (what follows "sim:"):
//   MODULE[?OPTION&OPTION...]
//   MODULE    alarm | option | switch | diriru | linebox (any case)
//   wire=1            wire timing: 1.0417 ms per byte each way (9600 baud 8N1)
//   fault=F           a fault (SimCommunicator.h, parseFault); repeat the option
//                     or separate faults with ',' for several
//   loader=F          a fault of the firmware loader (SimLoader.h,
//                     parseLoaderFault); repeat or separate with ','
//   diriru=F          a fault of the Diriru module's message upload
//                     (SimDiriru.h, parseDiriruFault); repeat or separate with ','
//   identity=L        service (default) | counter | alternate
//   serial=N version=N counter=N resets=N hours=N
//                     identity values; resets and hours only start a device
//                     that has no kept state yet
//   state=FILE.DOR    the memory starts as the frame of this settings file
//                     (loaded when the device string is first used; nothing is kept
//                     between processes then)
//   persist=0         keep nothing between processes
// Examples: "alarm", "option?wire=1", "alarm?fault=drop:12@read&fault=unplug:100@write".
//
// "linebox" is the simulated LineBox (SimLineBox.h) whose line reaches the
// basic module of this process, the device "sim:alarm" reaches (and its
// kept memory). It takes wire=, state=, persist= and the LineBox options
// (setLineBoxOption): password=, parallel=, delay=, reply=, dtmf=, reset=,
// and fault= in the LineBox's own fault syntax. Example:
// "linebox?delay=4&fault=err/AT@NORM:1-3".
// The identity layouts: SimCommunicator::identityReply. Thirteen bytes
// cannot carry resets, service hours and the start counter at once; the
// default "service" layout carries resets and hours, so a window polling the
// identity shows steady values. "alternate" sends the counter layout with
// every second reply (each reply clears the values it lacks).
//
// One device per module lives in the process, shared by every port made
// for it: what a write stores is read back through a later port, and an
// unplugged device stays unplugged (open() throws) until its device string changes
// or resetSimDevices() is called. Unless persist=0 or state= is given, the
// memory, resets and service hours are also kept in the program folder
// (sim/<Module>.mem) and taken up again when a port opens, so separate runs
// of the CLI see one device.
//
// Time: with a Clock the port runs in that clock's time (virtual time in
// tests): reply bytes are readable once the clock reaches their time,
// nextEventUs() says when the next one is, and poll() delivers what is due
// and calls the data-ready handler. Without a clock it runs in real time,
// delivering due bytes from a QTimer on the owner's thread (an event loop is
// needed). RxCount()/ReadByte() see due bytes also between polls. When the
// link drops, the data-ready handler is called as well, so an engine looks
// at linkLost() without waiting for its time-out.

#include "link/BytePort.h"
#include "link/Clock.h"
#include "sim/SimCommunicator.h"
#include "sim/SimLineBox.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace tolmaset::sim {

struct SimOptions {
  Module module = Module::None;
  bool wireTiming = false;
  QList<SimFault> faults;
  SimLoaderFaults loaderFaults;
  SimDiriruFaults diriruFaults;
  IdentityLayout layout = IdentityLayout::Service;
  SimIdentity identity;
  QString statePath; // settings file to start from; empty for none
  bool persist = true;
  bool lineBox = false; // a LineBox; module is then the communicator on its line
  SimLineBoxOptions lineBoxOptions;
};

// Parses a device string; false with a reason for an unknown module or option.
bool parseDeviceString(const QString &deviceString, SimOptions &out, QString *error = nullptr);

// A port for the device string, or nullptr when the device string does not parse.
std::unique_ptr<BytePort> createSimPort(const QString &deviceString, Clock *clock);
// A port around a given device (tests build and configure the device
// themselves). uri() is "sim:" + the module name in lower case.
std::unique_ptr<BytePort> createSimPort(std::shared_ptr<SimCommunicator> device, Clock *clock);

// A port around a given LineBox; serial() is "VORsim".
std::unique_ptr<BytePort> createSimPort(std::shared_ptr<SimLineBox> lineBox, Clock *clock);

// The device of a module in this process (created on first use), for tests
// that look at or change what a "sim:" port talks to.
std::shared_ptr<SimCommunicator> simDevice(Module module);
// The LineBox of this process, once a "sim:linebox" port was made.
std::shared_ptr<SimLineBox> simLineBox();
// Forgets every device of this process (the kept files stay).
void resetSimDevices();

// The port class itself, for callers that need the device behind a port.
// The wire is the device unless another one (a LineBox) stands in front of it.
class SimPort final : public BytePort {
public:
  SimPort(std::shared_ptr<SimCommunicator> device, Clock *clock, QString uri,
          std::optional<SimOptions> options = std::nullopt, std::shared_ptr<SimWire> wire = nullptr,
          QString serial = QStringLiteral("DUZad"));
  ~SimPort() override;

  void open() override;
  void close() override;
  bool isOpen() const override { return m_open; }
  bool ReadByte(quint8 &out) override;
  bool WriteByte(quint8 byte) override;
  int RxCount() override;
  int Dtr(bool) override { return m_open ? 0 : 1; }
  int Rts(bool) override { return m_open ? 0 : 1; }
  bool SetBitModeReset(quint8, quint8) override { return m_open; }
  int SetBaud(int rate) override;
  bool linkLost() const override;
  QString serial() const override { return m_serial; }
  QString uri() const override { return m_uri; }
  bool isSimulated() const override { return true; }
  qint64 nextEventUs() const override;
  void poll() override;

  SimCommunicator *device() const { return m_device.get(); }
  SimWire *wire() const { return m_wire.get(); }
  int baudRate() const { return m_baud; }

private:
  qint64 now() const;
  bool collect(); // moves due bytes into the receive queue; true if any
  void schedule();
  void takeUpState();

  std::shared_ptr<SimCommunicator> m_device;
  std::shared_ptr<SimWire> m_wire;
  QString m_serial;
  Clock *m_clock;
  std::unique_ptr<Clock> m_ownClock;
  QString m_uri;
  std::optional<SimOptions> m_options;
  bool m_open = false;
  bool m_lostNotified = false;
  int m_baud = 9600;
  QByteArray m_rx;
  struct Timer;
  std::unique_ptr<Timer> m_timer;
};

} // namespace tolmaset::sim
