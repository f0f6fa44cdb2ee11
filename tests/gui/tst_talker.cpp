// The voice and sound dialogs: the Diriru dialog opening by itself when the
// simulated Diriru module identifies, an upload through it, the link's
// information tick after it has closed; playback with the buttons off until
// the sound has ended; the tone samples.

#include "app/ConfigIni.h"
#include "gui/GuiTestSupport.h"
#include "gui/MainWindow.h"
#include "gui/talker/AudioPlayer.h"
#include "gui/talker/DiriruDialog.h"
#include "gui/talker/ToneSamplesDialog.h"
#include "link/LocalLink.h"
#include "session/DeviceSession.h"
#include "sim/SimPort.h"
#include "support/TestSupport.h"
#include "support/VoiceFixtures.h"
#include "texts/ToneSamples.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// Stands in for the sound output: a sound plays until finish().
class FakePlayer : public AudioPlayer {
public:
  QStringList played;
  bool play(const QString &path, int) override {
    played << path;
    setPlaying(path);
    return true;
  }
  void finish() { end(); }
};

struct Fixture {
  explicit Fixture(const QString &uri = {}) {
    sim::resetSimDevices();
    MainWindow::Options o;
    o.prompts = &prompts;
    o.deviceUri = uri;
    w = std::make_unique<MainWindow>(o);
    w->show();
    QApplication::setActiveWindow(w.get());
  }
  ~Fixture() { sim::resetSimDevices(); }
  QAction *act(const char *name) const { return w->action(QLatin1String(name)); }
  DiriruDialog *diriru() const { return w->findChild<DiriruDialog *>(QStringLiteral("TForm8")); }
  template <class T = QPushButton> T *in(QWidget *dialog, const char *name) const {
    return dialog->findChild<T *>(QLatin1String(name));
  }
  QByteArray log() const { return readFile(home.file(QStringLiteral("LOG_comm_file.TXT"))); }
  TempHome home;
  FakePrompts prompts;
  std::unique_ptr<MainWindow> w;
};

// Real-time waits: they end as soon as the condition holds.
constexpr int kWaitMs = 60000;

// Runs work on the Diriru dialog each time it is shown (modal, so from
// inside its own event loop) and closes it afterwards.
class DialogWatch : public QObject {
public:
  DialogWatch(Fixture &f, std::function<void(DiriruDialog *)> work) : m_f(f), m_work(std::move(work)) {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      DiriruDialog *d = m_f.diriru();
      if (!d || !d->isVisible())
        return;
      m_timer.stop();
      ++shown;
      if (m_work)
        m_work(d);
      if (d->isVisible())
        QTest::mouseClick(m_f.in(d, "ButtonClose"), Qt::LeftButton);
      m_timer.start();
    });
    m_timer.start();
  }
  void setWork(std::function<void(DiriruDialog *)> work) { m_work = std::move(work); }
  int shown = 0;

private:
  Fixture &m_f;
  std::function<void(DiriruDialog *)> m_work;
  QTimer m_timer;
};

// The twelve buttons of the Diriru dialog's rows.
QList<QPushButton *> rowButtons(QWidget *d) {
  QList<QPushButton *> l;
  for (const char *kind : {"Select", "Play", "Write"})
    for (int i = 1; i <= 4; ++i)
      l << d->findChild<QPushButton *>(QLatin1String(kind) + QString::number(i));
  return l;
}

bool allEnabled(const QList<QPushButton *> &buttons, bool on) {
  return std::all_of(buttons.cbegin(), buttons.cend(), [on](QPushButton *b) { return b->isEnabled() == on; });
}

} // namespace

class TestTalker : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void diriruDialogOpensByItselfAndUploads();
  void playKeepsTheButtonsOffUntilTheEnd();
  void playerPlaysAVoiceFile();
  void toneSamples();
};

// The identity of a Diriru module opens the dialog once; a file chosen in it
// goes to the module block by block with the progress bar moving, and the
// module holds exactly the file's blocks (then the fill up to its capacity).
// After the close the information tick goes on: the module identifies
// again, its menu entry stays, and the dialog does not open by itself again.
void TestTalker::diriruDialogOpensByItselfAndUploads() {
  Fixture f(QStringLiteral("sim:diriru?persist=0"));
  const QByteArray wav = voiceFile(20 * 64 + 10);
  const QString path = f.home.file(QStringLiteral("greeting.WAV"));
  writeFile(path, wav);
  f.prompts.openAnswers << path;
  QList<int> positions;
  bool drove = false;
  DialogWatch watch(f, [&](DiriruDialog *d) {
    // A failing check returns from this function only; the watch then
    // closes the dialog, so the test cannot hang.
    QVERIFY(f.act("Diriru1")->isVisible());
    QVERIFY(!f.act("Communicator1")->isEnabled());
    QVERIFY(!f.act("File1")->isEnabled());
    QVERIFY(!f.w->device()->link().informationTimerRunning()); // the dialog drives the port
    QTest::mouseClick(f.in(d, "Select2"), Qt::LeftButton);
    QCOMPARE(f.in<QLineEdit>(d, "Edit2")->text(), path);
    auto *bar = f.in<QProgressBar>(d, "ProgressBar1");
    connect(bar, &QProgressBar::valueChanged, bar, [&](int v) { positions << v; });
    QTest::mouseClick(f.in(d, "Write2"), Qt::LeftButton);
    QVERIFY(!d->idle());
    QTRY_VERIFY_WITH_TIMEOUT(d->upload() && !d->upload()->running() && d->idle(), kWaitMs);
    QCOMPARE(d->upload()->ending(), DiriruUpload::Ending::Done);
    QVERIFY(!bar->isVisible());
    QCOMPARE(f.in<QLabel>(d, "LabelSize")->text(), QStringLiteral("7 % - 40 sec"));
    QCOMPARE(f.in<QLabel>(d, "LabelProgress")->text(), QStringLiteral("288"));
    drove = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(watch.shown == 1 && !f.diriru()->isVisible(), kWaitMs);
  QVERIFY(drove);
  QVERIFY(f.prompts.messages.isEmpty());
  QCOMPARE(positions.first(), 1);
  QVERIFY(positions.size() > 100);
  QVERIFY(std::is_sorted(positions.cbegin(), positions.cend()));
  QByteArray expected;
  for (int i = 0; i < diriruRow(DiriruMessage::H1).capacity; ++i)
    expected += diriruWireBlock(wav, i);
  QCOMPARE(sim::simDevice(Module::Diriru)->diriru().message('1'), expected);
  QCOMPARE(ConfigIni().pathValue(QStringLiteral("AUDIO2")), path);
  const QByteArray log = f.log();
  QVERIFY(log.contains("Write msg1 to Diriru module"));
  QVERIFY(log.contains("Receive end of memory in Diriru module (K)\r\n>>>> Diriru close <<<<\r\n"));

  watch.setWork(nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(f.w->device()->link().identity().ModuleType == Module::Diriru, kWaitMs);
  QTest::qWait(2500); // two more ticks
  QCOMPARE(watch.shown, 1);
  QVERIFY(f.act("Diriru1")->isVisible());
  f.act("Diriru1")->trigger(); // modal until the watch closes it
  QCOMPARE(watch.shown, 2);
  QTRY_VERIFY_WITH_TIMEOUT(f.w->device()->link().informationTimerRunning(), kWaitMs);
}

// Play turns the twelve buttons off until the sound has ended. A file the
// player refuses says why at once and leaves them on. Cancelling the file
// choice forgets the remembered file.
void TestTalker::playKeepsTheButtonsOffUntilTheEnd() {
  Fixture f;
  DiriruDialog *d = f.diriru();
  auto *fake = new FakePlayer;
  d->setPlayer(fake);
  const QString path = f.home.file(QStringLiteral("h2.WAV"));
  writeFile(path, voiceFile(4000));
  f.prompts.openAnswers << path;
  d->show();
  const QList<QPushButton *> buttons = rowButtons(d);
  QVERIFY(allEnabled(buttons, true));
  QTest::mouseClick(f.in(d, "Select3"), Qt::LeftButton);
  QTest::mouseClick(f.in(d, "Play3"), Qt::LeftButton);
  QCOMPARE(fake->played, QStringList{path});
  QVERIFY(allEnabled(buttons, false));
  QVERIFY(f.in(d, "ButtonClose")->isEnabled());
  fake->finish();
  QTRY_VERIFY_WITH_TIMEOUT(allEnabled(buttons, true), kWaitMs);

  d->setPlayer(new AudioPlayer);
  const QString silent = f.home.file(QStringLiteral("silent.WAV"));
  writeFile(silent, riffWave(riffChunk("fmt ", fmtBody()) + riffChunk("data", {})));
  f.prompts.openAnswers << silent;
  QTest::mouseClick(f.in(d, "Select3"), Qt::LeftButton);
  QTest::mouseClick(f.in(d, "Play3"), Qt::LeftButton);
  QCOMPARE(f.prompts.messageTexts(), QStringList{NoAudioStreamText});
  QCOMPARE(d->player().error().code, NoAudioStreamCode);
  QVERIFY(allEnabled(buttons, true));

  QTest::mouseClick(f.in(d, "Select3"), Qt::LeftButton); // cancelled
  QCOMPARE(f.in<QLineEdit>(d, "Edit3")->text(), QString());
  QTest::mouseClick(f.in(d, "ButtonClose"), Qt::LeftButton);
  QCOMPARE(ConfigIni().value(QStringLiteral("PATH"), QStringLiteral("AUDIO3"), QStringLiteral("-")),
           QString());
}

// The sound output itself: a voice file plays to its end, or, on a machine
// without an audio output, is refused with the message that says so.
void TestTalker::playerPlaysAVoiceFile() {
  TempHome home;
  const QString path = home.file(QStringLiteral("voice.WAV"));
  writeFile(path, voiceFile(44 + 11025 / 4)); // a quarter of a second
  AudioPlayer player;
  QSignalSpy finished(&player, &AudioPlayer::finished);
  QSignalSpy failed(&player, &AudioPlayer::failed);
  if (audioOutputNames().isEmpty()) {
    QVERIFY(!player.play(path));
    QCOMPARE(player.error().text, DeviceNotConnectedText);
    QCOMPARE(player.error().code, DeviceNotConnectedCode);
    QVERIFY(!player.playing());
    QSKIP("no audio output on this machine: the sound itself is not played");
  }
  QVERIFY2(player.play(path), qPrintable(player.error().text));
  QVERIFY(player.playing());
  QVERIFY(finished.wait(kWaitMs));
  QCOMPARE(failed.count(), 0);
  QVERIFY(!player.playing());
  // A new sound replaces one that plays; a stopped one reports nothing.
  QVERIFY(player.play(path));
  player.stop();
  QVERIFY(!finished.wait(1000));
  QCOMPARE(finished.count(), 1);
}

// "Sample of tones" opens the dialog only with a sound output. Each button
// plays its tone with the tone buttons off until it has ended, and logs it.
void TestTalker::toneSamples() {
  Fixture f;
  auto *tones = f.w->findChild<ToneSamplesDialog *>(QStringLiteral("TForm6"));
  QVERIFY(tones);
  QVERIFY(f.act("Sampleoftones1")->isEnabled());
  if (audioOutputNames().isEmpty()) {
    f.act("Sampleoftones1")->trigger();
    QCOMPARE(f.prompts.messageTexts(),
             QStringList{QStringLiteral("Unable to play audio files, sound card does not installed")});
  } else {
    bool seen = false;
    QTimer::singleShot(0, tones, [&] {
      seen = tones->isVisible();
      tones->reject();
    });
    f.act("Sampleoftones1")->trigger();
    QVERIFY(seen);
    QVERIFY(f.prompts.messages.isEmpty());
  }

  auto *fake = new FakePlayer;
  tones->setPlayer(fake);
  tones->show();
  QCOMPARE(tones->windowTitle(), QStringLiteral("Samples of audio signals"));
  QList<QPushButton *> buttons;
  for (const ToneSample &t : tolmaset::toneSamples())
    buttons << f.in(tones, t.button);
  QCOMPARE(buttons.size(), 13);
  auto *cancel = f.in(tones, "Button13");
  QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
  const struct {
    const char *button, *caption, *file;
  } cases[] = {{"Button5", "Signalling close relay", "Lock.WAV"},
               {"Button14", "End of conversation", "Allert.WAV"}};
  for (const auto &c : cases) {
    QPushButton *b = f.in(tones, c.button);
    QCOMPARE(b->text(), QLatin1String(c.caption));
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(fake->played.last().endsWith(QLatin1Char('/') + QLatin1String(c.file)));
    QVERIFY(QFile::exists(fake->played.last()));
    QVERIFY(allEnabled(buttons, false));
    QVERIFY(cancel->isEnabled());
    fake->finish();
    QTRY_VERIFY_WITH_TIMEOUT(allEnabled(buttons, true), kWaitMs);
    QVERIFY(f.log().contains("play: " + fake->played.last().toUtf8() + "\r\n"));
  }
  QTest::mouseClick(cancel, Qt::LeftButton);
  QVERIFY(!tones->isVisible());
}

QTEST_MAIN(TestTalker)
#include "tst_talker.moc"
