#pragma once
// Playback of a voice file or a tone through Qt Multimedia, without ever
// holding up the event loop: play() checks and starts, the end (or a
// failure found later) comes as a signal. The Diriru dialog and the tone
// samples dialog keep one player each and disable their buttons until
// finished().
//
//   AudioPlayer player;
//   connect(&player, &AudioPlayer::finished, ...);
//   if (!player.play(path)) show(player.error().text);
//
// A player plays one file at a time; a new play() replaces the sound that
// plays. Device number n is the n-th entry of audioOutputNames(); a number
// outside the list takes the system's default output.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QMediaPlayer;
class QAudioOutput;
class QTimer;

namespace tolmaset {

// Why a sound cannot be played: the text for the user and a code (1000:
// the file holds no sound; 1001: no output device; otherwise the media
// framework's error number).
struct AudioPlayError {
  QString text;
  int code = 0;
};

inline const QString NoAudioStreamText = QStringLiteral("Specified file doesn't have any audio stream.");
inline const QString DeviceNotConnectedText = QStringLiteral("Selected audio device not connected");
inline constexpr int NoAudioStreamCode = 1000;
inline constexpr int DeviceNotConnectedCode = 1001;

// The names of the machine's audio outputs, the system's default first;
// empty when there is none.
QStringList audioOutputNames();

class AudioPlayer : public QObject {
  Q_OBJECT
public:
  explicit AudioPlayer(QObject *parent = nullptr);
  ~AudioPlayer() override;

  // Starts playing. False when the sound cannot start (a file that cannot
  // be read or holds no sound, no output device): error() says why and
  // nothing plays.
  virtual bool play(const QString &path, int device = 0);
  // Stops at once; finished() is not emitted.
  virtual void stop();
  // Readies the output of that device ahead of the first play(): the media
  // framework starts up once per program, which takes a while.
  void prepare(int device = 0);
  bool playing() const { return m_playing; }
  AudioPlayError error() const { return m_error; }
  QString path() const { return m_path; }

Q_SIGNALS:
  // The sound ended (also after failed()).
  void finished();
  // The sound stopped before its end, for the reason given.
  void failed(const AudioPlayError &error);

protected:
  // For players that stand in for the media framework (tests).
  void setPlaying(const QString &path) {
    m_path = path;
    m_playing = true;
  }
  void end(const AudioPlayError *error = nullptr);
  bool refuse(const QString &text, int code);

private:
  void release();
  void statusChanged();
  bool useOutput(int device);

  std::unique_ptr<QMediaPlayer> m_player;
  std::unique_ptr<QAudioOutput> m_output; // kept from one sound to the next
  QString m_outputId;
  QTimer *m_watchdog;
  QString m_path;
  AudioPlayError m_error;
  bool m_playing = false;
  bool m_loaded = false;
  int m_generation = 0;
};

} // namespace tolmaset
