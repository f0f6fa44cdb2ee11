/*
 * Owns the port made from the URI, the steady clock and, once createLink runs, the local link with
 * the runner that steps it. start and stop only drive the runner. runExclusive, handOver and
 * takeBack pause the runner and the link in a fixed order so that other work can use the same port
 * in between.
 */
#include "session/DeviceSession.h"

#include "link/BytePort.h"
#include "link/Clock.h"
#include "link/EngineRunner.h"

namespace tolmaset {

DeviceSession::DeviceSession(const QString &uri, const PortFactory &makePort)
    : m_uri(uri), m_clock(std::make_unique<SteadyClock>()) {
  // Real time: the port delivers on the event loop, not in virtual time.
  m_port = makePort(uri, &m_error);
}

// Teardown goes from the user to what is used. The runner stops and is freed before the link it
// steps, and the link is freed before the port is closed.
DeviceSession::~DeviceSession() {
  stop();
  m_runner.reset();
  m_link.reset();
  if (m_port && m_port->isOpen())
    m_port->close();
}

bool DeviceSession::isSimulated() const {
  return m_port && m_port->isSimulated();
}

const Clock &DeviceSession::clock() const {
  return *m_clock;
}

LocalLink &DeviceSession::createLink(ParameterSet &params, CommLog *log) {
  Q_ASSERT(m_port && !m_link);
  m_link = std::make_unique<LocalLink>(*m_port, *m_clock, params, log);
  // The runner is made together with the link and holds a reference to it, so the two share one
  // lifetime.
  m_runner = std::make_unique<EngineRunner>(*m_link, *m_clock);
  return *m_link;
}

void DeviceSession::start(int firstTickMs) {
  if (!m_link)
    return;
  m_link->start(firstTickMs);
  m_runner->start();
}

void DeviceSession::stop() {
  if (m_runner)
    m_runner->stop();
}

void DeviceSession::close() {
  stop();
  if (m_port && m_port->isOpen())
    m_port->close();
}

void DeviceSession::runExclusive(
    const std::function<void(BytePort &port, const Clock &clock, bool newFirmware)> &work) {
  if (!m_link)
    return;
  handOver();
  work(*m_port, *m_clock, m_link->identity().NewFirmware);
  takeBack();
}

void DeviceSession::handOver() {
  if (!m_link)
    return;
  // The runner stops before the link suspends, and takeBack resumes the link before the runner
  // restarts, so the runner never steps a suspended link.
  m_runner->stop();
  m_link->suspend();
}

void DeviceSession::takeBack() {
  if (!m_link)
    return;
  m_link->resume();
  m_runner->start();
}

} // namespace tolmaset
