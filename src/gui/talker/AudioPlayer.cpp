#include "gui/talker/AudioPlayer.h"

#include "talker/WavFile.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace tolmaset {

namespace {

// Until the file is loaded, and past the sound's own length: a sound whose
// end the framework never reports still ends.
constexpr int LoadLimitMs = 10000;
constexpr int EndGraceMs = 5000;
// A WAVE file is checked whole before it is handed over; larger files than
// this go to the framework unchecked.
constexpr qint64 CheckLimitBytes = 64 * 1024 * 1024;

// Qt Multimedia 6.4 takes GStreamer on Linux, which needs GStreamer
// plugins a plain system lacks and then fails hard; the FFmpeg backend
// comes with Qt Multimedia itself. A backend named in the environment is
// kept. Set before the framework is first used.
void chooseBackend() {
#ifdef Q_OS_LINUX
  static const bool chosen = [] {
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
      qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
  }();
  Q_UNUSED(chosen);
#endif
}

QList<QAudioDevice> outputs() {
  chooseBackend();
  QList<QAudioDevice> list = QMediaDevices::audioOutputs();
  const QAudioDevice standard = QMediaDevices::defaultAudioOutput();
  for (qsizetype i = 1; i < list.size(); ++i) {
    if (list.at(i) == standard) {
      list.move(i, 0);
      break;
    }
  }
  return list;
}

// A RIFF/WAVE file (or one named .wav) must be a whole WAVE file with
// sound data; false when it is not. Other files are the framework's to judge.
bool waveHasSound(const QString &path, QFile &file) {
  const QByteArray head = file.peek(12);
  const bool riffWave = head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
  if (!riffWave && QFileInfo(path).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0)
    return true;
  if (file.size() > CheckLimitBytes)
    return true;
  WavInfo info;
  WavError error;
  return parseWav(file.readAll(), &info, &error) && info.dataSize > 0;
}

} // namespace

QStringList audioOutputNames() {
  QStringList names;
  for (const QAudioDevice &d : outputs())
    names << d.description();
  return names;
}

AudioPlayer::AudioPlayer(QObject *parent) : QObject(parent), m_watchdog(new QTimer(this)) {
  m_watchdog->setSingleShot(true);
  connect(m_watchdog, &QTimer::timeout, this, [this] { end(); });
}

AudioPlayer::~AudioPlayer() {
  if (m_player)
    m_player->disconnect(this);
  m_player.reset();
  m_output.reset();
}

bool AudioPlayer::refuse(const QString &text, int code) {
  m_error = {text, code};
  return false;
}

bool AudioPlayer::play(const QString &path, int device) {
  stop();
  m_error = {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return refuse(path.isEmpty()
                      ? file.errorString()
                      : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()),
                  int(QMediaPlayer::ResourceError));
  if (!waveHasSound(path, file))
    return refuse(NoAudioStreamText, NoAudioStreamCode);
  file.close();
  if (!useOutput(device))
    return refuse(DeviceNotConnectedText, DeviceNotConnectedCode);

  m_player = std::make_unique<QMediaPlayer>();
  m_player->setAudioOutput(m_output.get());
  connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, &AudioPlayer::statusChanged);
  connect(
      m_player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error e, const QString &s) {
        const AudioPlayError error{s.isEmpty() ? QStringLiteral("The sound cannot be played.") : s, int(e)};
        end(&error);
      });
  setPlaying(path);
  m_loaded = false;
  m_watchdog->start(LoadLimitMs);
  m_player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  if (m_playing)
    m_player->play();
  return true;
}

void AudioPlayer::prepare(int device) {
  if (!m_playing)
    useOutput(device);
}

// The output of the device, made when there is none yet or the device
// changed; false when the machine has no audio output.
bool AudioPlayer::useOutput(int device) {
  const QList<QAudioDevice> devices = outputs();
  if (devices.isEmpty())
    return false;
  const QAudioDevice &d = device >= 0 && device < devices.size() ? devices.at(device) : devices.first();
  if (!m_output || m_outputId != QString::fromUtf8(d.id())) {
    m_output = std::make_unique<QAudioOutput>(d);
    m_outputId = QString::fromUtf8(d.id());
  }
  return true;
}

void AudioPlayer::statusChanged() {
  if (!m_playing || !m_player)
    return;
  switch (m_player->mediaStatus()) {
  case QMediaPlayer::LoadedMedia:
  case QMediaPlayer::BufferingMedia:
  case QMediaPlayer::BufferedMedia:
    if (m_loaded)
      return;
    m_loaded = true;
    if (!m_player->hasAudio()) {
      const AudioPlayError error{NoAudioStreamText, NoAudioStreamCode};
      end(&error);
      return;
    }
    m_watchdog->start(int(qBound(qint64(0), m_player->duration(), qint64(24 * 3600 * 1000))) + EndGraceMs);
    return;
  case QMediaPlayer::EndOfMedia:
    end();
    return;
  case QMediaPlayer::InvalidMedia: {
    const AudioPlayError error{m_player->errorString().isEmpty() ? NoAudioStreamText
                                                                 : m_player->errorString(),
                               int(m_player->error())};
    end(&error);
    return;
  }
  default:
    return;
  }
}

void AudioPlayer::stop() {
  m_playing = false;
  ++m_generation; // a pending report of the sound that played is dropped
  m_watchdog->stop();
  release();
}

// The signals go out after the framework's own call has returned (and
// after play() has, when a file fails at once), and never for a sound
// that was stopped or replaced meanwhile.
void AudioPlayer::end(const AudioPlayError *error) {
  if (!m_playing)
    return;
  m_playing = false;
  m_watchdog->stop();
  release();
  const int generation = ++m_generation;
  const std::optional<AudioPlayError> reason = error ? std::optional(*error) : std::nullopt;
  if (reason)
    m_error = *reason;
  QMetaObject::invokeMethod(
      this,
      [this, generation, reason] {
        if (generation != m_generation || m_playing)
          return;
        if (reason)
          Q_EMIT failed(*reason);
        Q_EMIT finished();
      },
      Qt::QueuedConnection);
}

// The player may be in the middle of its own signal: it goes once control
// is back in the event loop. The output stays for the next sound.
void AudioPlayer::release() {
  if (m_player) {
    m_player->disconnect(this);
    m_player->stop();
    m_player->setAudioOutput(nullptr);
    m_player.release()->deleteLater();
  }
}

} // namespace tolmaset
