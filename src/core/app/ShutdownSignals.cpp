/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls on the event loop through a pipe: the handler writes
 * one byte per signal, a socket notifier watches the read end, and drain hands each byte to the
 * handler. The pipe and the previous signal actions are globals shared by every object, so a
 * second object finds the pipe open and stays inactive.
 */
#include "app/ShutdownSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tolmaset {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kSignals.size()];

void onSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // Nothing else is safe here; a full pipe already holds a request to end.
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

} // namespace

ShutdownSignals::ShutdownSignals(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)) {
  // Non-blocking, so the handler's write never stalls and drain's loop ends once the pipe is
  // empty.
  if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::drain);
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i)
    ::sigaction(kSignals[i], &sa, &g_previous[i]);
}

ShutdownSignals::~ShutdownSignals() {
  if (!m_notifier)
    return;
  // The old actions are restored before the pipe is closed, so a signal arriving now does not
  // write into a closed descriptor.
  for (size_t i = 0; i < kSignals.size(); ++i)
    ::sigaction(kSignals[i], &g_previous[i], nullptr);
  delete m_notifier;
  m_notifier = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

QString ShutdownSignals::signalName(int signal) {
  switch (signal) {
  case SIGTERM:
    return QStringLiteral("SIGTERM");
  case SIGINT:
    return QStringLiteral("SIGINT");
  case SIGHUP:
    return QStringLiteral("SIGHUP");
  default:
    return QStringLiteral("signal %1").arg(signal);
  }
}

void ShutdownSignals::drain() {
  unsigned char bytes[16];
  ssize_t n;
  while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
    for (ssize_t i = 0; i < n; ++i)
      if (m_handler)
        m_handler(bytes[i]);
}

} // namespace tolmaset
