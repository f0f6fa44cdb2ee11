#pragma once
// The device session of the desktop program and of tolmaset-cli: the port
// made from the device URI, the clock, the local link engine and the runner
// that steps it on the event loop (from the port's data-ready notification
// and a single-shot timer to the engine's next deadline), so no caller ever
// waits on the device.
//
//   DeviceSession session(uri, makePort);   // makePort: the device layer's factory
//   if (!session.valid()) ... session.error();
//   LocalLink &link = session.createLink(params, &log);
//   link.setCallbacks({.exchangeFinished = ...});
//   session.start(2000);
//
// Work that drives the port itself borrows it: the firmware upgrade with
// runExclusive(), an engine with its own runner (the Diriru upload) with
// handOver(). The LineBox connection belongs here too when it comes: an
// engine over a port of this session, taking turns with the local link the
// same way.
//
// The port factory is passed in because the device layer (libftdi,
// QSerialPort, the simulator) sits above the core; tests pass fakes.

#include "link/LocalLink.h"

#include <QString>
#include <functional>
#include <memory>

namespace tolmaset {

class BytePort;
class Clock;
class CommLog;
class EngineRunner;
class ParameterSet;
class SteadyClock;

class DeviceSession {
public:
  // Makes a closed port for a URI; nullptr, with error set, for a URI that
  // names no device.
  using PortFactory = std::function<std::unique_ptr<BytePort>(const QString &uri, QString *error)>;

  // A port that cannot be made leaves the session invalid, with error()
  // saying why. Nothing is opened yet.
  DeviceSession(const QString &uri, const PortFactory &makePort);
  ~DeviceSession();
  DeviceSession(const DeviceSession &) = delete;
  DeviceSession &operator=(const DeviceSession &) = delete;

  bool valid() const { return m_port != nullptr; }
  QString error() const { return m_error; }
  QString uri() const { return m_uri; } // as given
  bool isSimulated() const;
  BytePort &port() { return *m_port; }
  const Clock &clock() const;

  // The local link over the port, for these parameters and this log (may
  // be nullptr); made once, on a valid session.
  LocalLink &createLink(ParameterSet &params, CommLog *log);
  bool hasLink() const { return m_link != nullptr; }
  LocalLink &link() { return *m_link; }
  const LocalLink &link() const { return *m_link; }

  // Opens the link, arms the identity query and starts stepping; the first
  // information tick comes after firstTickMs.
  void start(int firstTickMs);
  // Stops stepping; the port stays as it is.
  void stop();
  // Stops stepping and closes the port.
  void close();

  // Hands the port to other work for as long as it runs: the link's poll,
  // information tick and runner stop first, since a port has one
  // data-ready handler, and start again afterwards. newFirmware: the
  // communicator reported firmware 3.8 or later.
  void runExclusive(const std::function<void(BytePort &port, const Clock &clock, bool newFirmware)> &work);
  // The same for work that goes on after the call returns: the link lets go
  // of the port (poll, information tick, runner) until takeBack(). Called
  // outside the link's own step.
  void handOver();
  void takeBack();

private:
  QString m_uri;
  QString m_error;
  std::unique_ptr<SteadyClock> m_clock;
  std::unique_ptr<BytePort> m_port;
  std::unique_ptr<LocalLink> m_link;
  std::unique_ptr<EngineRunner> m_runner;
};

} // namespace tolmaset
