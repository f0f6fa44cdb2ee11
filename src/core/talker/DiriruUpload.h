#pragma once
// The upload of one voice message to the Diriru module, as an engine.
//
//   start: side file and size check (a refused file sends nothing), the
//     link opened when it is not, pending bytes discarded until the line
//     has been quiet for 40 ms (at most 1 s), "M", 2 ms,
//     the row's digit, 2 ms;
//   then each request of the module is answered the moment it arrives:
//     "A"  (again) from the first block, 1 ms after each of its bytes;
//     "O"  the next block at once, 64 bytes 0x80 once the file is used up;
//     "K"  the message memory is full: 500 ms later the upload is done.
//   Anything else read in one piece ("OK", "OO", noise) is ignored.
//
// Silence is counted in 16 ms ticks from the last request (or from the
// digit): at tick 495 one block of 64 bytes 0x80 goes out as a nudge, 1 ms
// after each byte ("OVERFLOW Timer" logged after each); past tick 500 the
// upload ends with "Error in communication". The module keeps whatever it
// received. A link that drops ends the upload at once.
//
// The dialog and the CLI are thin shells over it:
//   DiriruUpload up(port, clock, texts, &log);
//   EngineRunner runner(up, clock);          // the port's only runner meanwhile
//   up.onProgress = [&] { ... up.progressPosition(), up.sizeLabel() ... };
//   up.onFinished = [&](DiriruUpload::Ending e) { ... up.message() ... };
//   if (!up.start(row, path)) ... up.message() ...;   // refused, nothing sent
//   runner.start();

#include "link/Engine.h"
#include "link/LinkManager.h"
#include "talker/DiriruMessage.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tolmaset {

class BytePort;
class CommLog;
class LanguageTable;

class DiriruUpload : public Engine {
public:
  enum class State {
    Idle,
    Opening,     // the link is being opened, "M" and the digit sent
    WaitingForA, // "M" and the digit are out
    Streaming,   // "A" came: blocks on request
    Closing,     // "K" came: the 500 ms before the end
  };
  enum class Ending {
    None,
    Done,      // "K": the module's memory for the message is full
    Refused,   // the file is too big for the row; nothing sent
    FileError, // the voice file cannot be read or is no WAVE file, or the side file cannot be written
    TimedOut,  // no request for more than 500 ticks
    LinkLost,  // the link cannot be opened or dropped
    Cancelled,
  };

  static constexpr qint64 TickUs = 16000;
  static constexpr int NudgeTick = 495;
  static constexpr int TimeoutTicks = 500; // the tick after it ends the upload
  static constexpr qint64 CommandPauseUs = 2000;
  // Before "M" the line must have been quiet this long (the rest of an
  // identity reply still coming in would hide the module's "A"), waiting
  // no longer than QuietLimitUs.
  static constexpr qint64 QuietUs = 40000;
  static constexpr qint64 QuietLimitUs = 1000000;
  static constexpr qint64 QuietPollUs = 5000;
  static constexpr qint64 FirstBlockPauseUs = 1000;
  static constexpr qint64 EndPauseUs = 500000;

  DiriruUpload(BytePort &port, const Clock &clock, const LanguageTable &texts, CommLog *log = nullptr);
  ~DiriruUpload() override;

  // Write to Diriru: prepare, then start at once. False when nothing is
  // sent: ending() is Refused or FileError, message() the text for the
  // user. What follows is reported through onFinished.
  bool start(const DiriruRow &row, const QString &voicePath);

  // The two halves, for a caller that looks at the device in between.
  // prepare logs "Write msgN to Diriru module", writes the side file, sets
  // the size label (logged) and checks the size; false (Refused or
  // FileError) when the file is not to be sent.
  bool prepare(const DiriruRow &row, const QString &voicePath);
  bool prepare(const DiriruRow &row, const DiriruVoiceFile &file);
  // Opens the link when it is not open, then "M" and the digit. False
  // unless a prepared file waits and nothing runs.
  bool start();
  // Stops in any state (the dialog closes); onFinished is not called.
  void cancel();

  bool running() const { return m_state != State::Idle; }
  State state() const { return m_state; }
  Ending ending() const { return m_ending; }
  // What the user is shown for the ending: "File is too big size\r- not
  // performed!", the file error, "Error in communication"; empty for Done
  // and Cancelled.
  QString message() const { return m_message; }
  // Context for a log or a terminal ("no request for 8.0 s after block 12").
  QString detail() const { return m_detail; }

  // What the dialog shows.
  const DiriruRow *row() const { return m_row; }
  QString sizeLabel() const { return m_sizeLabel; } // "12 %", then "12 % - 125 sec"
  int progressMaximum() const { return m_row ? m_row->capacity + 1 : 1; }
  int progressPosition() const { return m_progress; }
  bool progressVisible() const { return m_progressVisible; }
  int tickCounter() const; // 16 ms ticks since the last request
  bool lastWriteOk() const { return m_lastWriteOk; }

  // Counters for progress lines and tests.
  int fileBlocks() const { return m_file.blocks(); }
  int blocksSent() const { return m_blocksSent; } // blocks answered to "A" and "O" since the last "A"
  int nudges() const { return m_nudges; }
  qint64 commandSentUs() const { return m_commandUs; }       // "M" written, -1 before
  qint64 streamStartedUs() const { return m_streamStartUs; } // last "A", -1 before
  QString voicePath() const { return m_file.path; }

  // After every step that changed what the dialog shows.
  std::function<void()> onProgress;
  // Once when the upload ends (not on cancel), after the last log line.
  std::function<void(Ending)> onFinished;

  // Engine
  void step() override;
  qint64 nextDeadlineUs() const override;
  BytePort *port() const override;

private:
  void refuse(Ending e, const QString &message, const QString &logLine);
  void begin();
  void answer(const QByteArray &reply, qint64 now);
  void sendBlock(int index, bool paced);
  void nudge();
  void finish(Ending e, const QString &detail = {});
  void write(quint8 byte);
  void log(const QString &line);
  void progress();

  BytePort &m_port;
  const Clock &m_clock;
  const LanguageTable &m_texts;
  CommLog *m_log;
  StepQueue m_queue;
  LinkManager m_link;

  const DiriruRow *m_row = nullptr;
  DiriruVoiceFile m_file;
  State m_state = State::Idle;
  Ending m_ending = Ending::None;
  QString m_message;
  QString m_detail;
  QString m_sizeLabel;
  bool m_prepared = false;
  bool m_suffixShown = false;
  int m_progress = 0;
  bool m_progressVisible = false;
  bool m_lastWriteOk = true;
  int m_nextBlock = 0;
  int m_blocksSent = 0;
  int m_nudges = 0;
  bool m_nudged = false; // since the last request
  qint64 m_lastRequestUs = -1;
  qint64 m_streamStartUs = -1;
  qint64 m_commandUs = -1;
  qint64 m_quietSinceUs = -1;
};

} // namespace tolmaset
