#pragma once
// SIGTERM, SIGINT and SIGHUP end the program in order instead of killing
// it: the signal handler only writes the signal's number into a pipe, and
// the event loop hands it to the program, which then closes as it would on
// its own (log trailer, Config.ini, remote line hung up). While the object
// lives the three signals no longer end the process by themselves; its
// destruction restores what was there before. One object at a time.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tolmaset {

class ShutdownSignals : public QObject {
  Q_OBJECT
public:
  // Called on the event loop of the thread that made the object, once per
  // signal received.
  using Handler = std::function<void(int signal)>;

  explicit ShutdownSignals(Handler handler, QObject *parent = nullptr);
  ~ShutdownSignals() override;

  bool isActive() const { return m_notifier != nullptr; }
  // "SIGTERM", "SIGINT", "SIGHUP".
  static QString signalName(int signal);

private:
  void drain();

  Handler m_handler;
  QSocketNotifier *m_notifier = nullptr;
};

} // namespace tolmaset
