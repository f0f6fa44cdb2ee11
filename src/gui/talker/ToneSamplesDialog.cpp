#include "gui/talker/ToneSamplesDialog.h"

#include "app/CommLog.h"
#include "gui/TextBinder.h"
#include "gui/WindowContext.h"
#include "gui/talker/AudioPlayer.h"
#include "texts/ToneSamples.h"

#include <QGridLayout>
#include <QPushButton>

namespace tolmaset {

namespace {
const QString kAudio = QStringLiteral("Audio");
constexpr int kTitleKey = 14;
constexpr int kCancelKey = 13;
} // namespace

ToneSamplesDialog::ToneSamplesDialog(const WindowContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx) {
  setObjectName(QStringLiteral("TForm6"));
  setModal(true);
  ctx.texts->bind(this, kAudio, kTitleKey, [this](const QString &t) { setWindowTitle(t); });

  // Two columns in the order of the table: the pairs of pick-up and
  // hang-up tones, confirm and error, and so on.
  auto *grid = new QGridLayout(this);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  const QList<ToneSample> &tones = toneSamples();
  for (int i = 0; i < tones.size(); ++i) {
    auto *b = new QPushButton(this);
    b->setObjectName(QLatin1String(tones.at(i).button));
    b->setMinimumWidth(200);
    b->setAutoDefault(false);
    ctx.texts->bind(b, kAudio, tones.at(i).captionKey, [b](const QString &t) { b->setText(t); });
    connect(b, &QPushButton::clicked, this, [this, i] { playTone(i); });
    grid->addWidget(b, i / 2, i % 2);
    m_tones << b;
  }
  m_cancel = new QPushButton(this);
  m_cancel->setObjectName(QStringLiteral("Button13"));
  m_cancel->setAutoDefault(false);
  ctx.texts->bind(m_cancel, kAudio, kCancelKey, [this](const QString &t) { m_cancel->setText(t); });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  grid->addWidget(m_cancel, int(tones.size()) / 2, 1);

  setPlayer(new AudioPlayer);
}

ToneSamplesDialog::~ToneSamplesDialog() = default;

void ToneSamplesDialog::setPlayer(AudioPlayer *player) {
  delete m_player;
  m_player = player;
  m_player->setParent(this);
  connect(m_player, &AudioPlayer::finished, this, [this] { setTonesEnabled(true); });
  setTonesEnabled(true);
}

void ToneSamplesDialog::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  m_player->prepare();
}

// The sound folder is looked up again on every press, so tones installed
// while the program runs are found.
void ToneSamplesDialog::playTone(int i) {
  const QString path = toneSamplePath(toneSamples().at(i));
  if (m_ctx.log && m_ctx.log->LoggingOn())
    m_ctx.log->AppendLogLine(toneSampleLogLine(path));
  // A tone that cannot play (a missing file) is passed over in silence.
  if (m_player->play(path))
    setTonesEnabled(false);
}

void ToneSamplesDialog::setTonesEnabled(bool on) {
  for (QPushButton *b : std::as_const(m_tones))
    b->setEnabled(on);
  if (on)
    unsetCursor();
  else
    setCursor(Qt::BusyCursor);
}

// Cancel or closing the window ends a tone still playing.
void ToneSamplesDialog::done(int r) {
  m_player->stop();
  setTonesEnabled(true);
  QDialog::done(r);
}

} // namespace tolmaset
