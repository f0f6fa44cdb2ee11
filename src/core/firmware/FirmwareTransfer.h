#pragma once
// The firmware transfer to the communicator's loader, as an engine:
//
//   "F" (when the communicator runs firmware 3.8 or later), 10 ms, "x";
//   handshake: "w" every tick until the loader answers "Y" (the 101st
//     unanswered "w" ends with "Error conection");
//   transfer: the frames byte by byte; each byte waits for its answer:
//     "O" next byte, "K" frame written (or, mid-frame, send the frame
//     again), "P" send the frame again, "Z" done, "E" failed.
//
// The next byte goes out the moment its answer is in. Time-outs count
// 16 ms ticks: "w" every 16 ms, an answer awaited for 51 ticks (816 ms)
// restarts the frame (after a tenth byte, the frame whose "K" is missing),
// 11 such time-outs without an answer in between end with "ERROR/TIME". A
// byte that cannot be written is tried again every tick, 50 times in a row
// at most.
//
// Every step reads everything received as one reply, as the loader's
// timing expects: a reply is compared as a whole ("OK" in one piece is
// ignored), except that any reply starting with "Z" finishes.
//
//   FirmwareTransfer t(port, clock, texts);
//   EngineRunner runner(t, clock);
//   t.onFinished = [](FirmwareTransfer::Ending e) { ... t.message() ... };
//   if (!t.start(image, newFirmware)) ... t.errorString() ...
//   runner.start();

#include "firmware/FirmwareLog.h"
#include "firmware/HexImage.h"
#include "link/Engine.h"
#include "link/LinkManager.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace tolmaset {

class BytePort;
class LanguageTable;

class FirmwareTransfer : public Engine {
public:
  enum class Ending { None, Finish, Error, ErrorTime, ErrorConnection };
  // Colour of the status text: normal, blue after a failed write or "P",
  // magenta after a time-out.
  enum class Tone { Normal, Blue, Magenta };

  static constexpr qint64 TickUs = 16000;
  static constexpr int ConnectLimit = 100;   // "w" polls; the next one ends the run
  static constexpr int WaitLimit = 50;       // ticks; one more is a time-out
  static constexpr int RetryLimit = 10;      // time-outs; one more ends the run
  static constexpr int WriteFailLimit = 50;  // failed writes in a row
  static constexpr qint64 PrefixPauseUs = 10000;

  FirmwareTransfer(BytePort &port, const Clock &clock, const LanguageTable &texts);
  ~FirmwareTransfer() override;

  // Where the firmware log goes (default: the program folder's
  // LOG_FW_file.TXT). Must be set before start().
  void setLogPath(const QString &path) { m_log.setPath(path); }
  QString logPath() const { return m_log.path(); }

  // Opens the link (both attempts, their pauses waited out) and drains what
  // is pending; done with the next steps. Used when the port is not open yet.
  void openLink();
  bool linkConnected() const { return m_link.LinkConnected(); }
  LinkManager &link() { return m_link; }

  // Starts a transfer of a non-empty image. Creates the firmware log first:
  // false, with errorString(), when it cannot be created (nothing is sent).
  bool start(const FirmwareImage &image, bool loaderPrefix);
  // Stops a running transfer (the dialog closed); the log gets its trailer.
  void cancel();

  bool running() const { return m_running; }
  Ending ending() const { return m_ending; }
  // The user's message for the ending (empty while running).
  QString message() const { return m_message; }
  QString errorString() const { return m_error; }

  // "--------" before a start, "Connect" during the transfer, then the ending.
  QString statusText() const { return m_status; }
  Tone tone() const { return m_tone; }
  bool connected() const { return m_phase == Phase::Transfer; }
  int frameNumber() const { return m_frame; }
  int byteNumber() const { return m_byte; }
  int frameCount() const { return m_image.count(); }
  int connectCounter() const { return m_connects; }
  int retryCounter() const { return m_retries; }
  int waitCounter() const;
  // Frames the loader has confirmed so far.
  int framesDone() const { return m_framesDone; }
  qint64 startedUs() const { return m_startUs; }
  qint64 connectedUs() const { return m_connectUs; }

  // Called after a step that changed the counters or the status, and when
  // openLink() has finished.
  std::function<void()> onProgress;
  // Called once when the run ends, after the log is closed.
  std::function<void(Ending)> onFinished;

  static QString endingText(Ending e); // "Finish", "ERROR", "ERROR/TIME", "Error conection"

  // Engine
  void step() override;
  qint64 nextDeadlineUs() const override;
  BytePort *port() const override;

private:
  enum class Phase { Idle, Prefix, Handshake, Transfer };
  void handshake(const QByteArray &reply, qint64 now);
  void transfer(const QByteArray &reply, qint64 now);
  void pump(qint64 now);
  void logReply(const QByteArray &reply, qint64 now);
  void end(Ending e, const QString &detail = {});
  bool writeByte(quint8 b);
  void progress();

  BytePort &m_port;
  const Clock &m_clock;
  const LanguageTable &m_texts;
  StepQueue m_queue;
  LinkManager m_link;
  FirmwareLog m_log;

  FirmwareImage m_image;
  Phase m_phase = Phase::Idle;
  bool m_running = false;
  Ending m_ending = Ending::None;
  QString m_status = QStringLiteral("--------");
  Tone m_tone = Tone::Normal;
  QString m_message;
  QString m_error;
  QByteArray m_lastSent; // hex text of the last byte written

  int m_frame = 1;
  int m_byte = 1;
  int m_retries = 0;
  int m_connects = 0;
  int m_writeFails = 0;
  int m_framesDone = 0;
  bool m_sendAllowed = false;
  qint64 m_nextTickUs = -1;  // handshake poll or write retry
  qint64 m_waitFromUs = -1;  // start of the wait for an answer
  qint64 m_startUs = 0;
  qint64 m_connectUs = -1;
};

} // namespace tolmaset
