#pragma once
// The window's local link: the port made from the device URI, the clock,
// the LocalLink engine and the runner that steps it on the event loop
// (from the port's data-ready notification and a single-shot timer to the
// engine's next deadline), so the window never waits on the device.

#include "link/LocalLink.h"

#include <QObject>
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
  // A port that cannot be made (unknown URI) leaves the session invalid,
  // with error() saying why.
  DeviceSession(const QString &uri, ParameterSet &params, CommLog *log);
  ~DeviceSession();

  bool valid() const { return m_link != nullptr; }
  QString error() const { return m_error; }
  QString uri() const { return m_uri; }
  bool isSimulated() const;

  LocalLink &link() { return *m_link; }
  const LocalLink &link() const { return *m_link; }

  // Opens the link, arms the identity query and starts stepping.
  void start(int firstTickMs);

  // Hands the port to other work (the firmware upgrade) for as long as it
  // runs: the link's poll, information tick and runner stop first, since a
  // port has one data-ready handler, and start again afterwards.
  // newFirmware: the communicator reported firmware 3.8 or later.
  void runExclusive(const std::function<void(BytePort &port, const Clock &clock, bool newFirmware)> &work);

private:
  QString m_uri;
  QString m_error;
  std::unique_ptr<SteadyClock> m_clock;
  std::unique_ptr<BytePort> m_port;
  std::unique_ptr<LocalLink> m_link;
  std::unique_ptr<EngineRunner> m_runner;
};

} // namespace tolmaset
