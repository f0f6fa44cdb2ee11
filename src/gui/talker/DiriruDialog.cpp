/*
 * A modal dialog with one row per entry of diriruRows(), each holding a read-only file field and
 * Select, Play and Write buttons, lets the user pick, listen to and upload a sound file for each
 * message. The remembered file per message lives in m_files: it is loaded from Config.ini when the
 * dialog is shown after a close and saved back by done(). Play goes through an AudioPlayer, and
 * Write builds a DiriruUpload on the current session's port and clock, driven by an EngineRunner.
 * While either is busy, every row's buttons are disabled; the player's finished() and the upload's
 * onFinished turn them back on, and idle() reads that state.
 */
#include "gui/talker/DiriruDialog.h"

#include "app/ConfigIni.h"
#include "gui/TextBinder.h"
#include "gui/WindowContext.h"
#include "gui/talker/AudioPlayer.h"
#include "link/EngineRunner.h"
#include "session/DeviceSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tolmaset {

namespace {

const QString kDiriru = QStringLiteral("Diriru");
// Text numbers bound through TextBinder under the kDiriru section; each row's caption key comes
// from its DiriruRow instead.
enum Key {
  TitleKey = 1,
  DescriptionKey = 6,
  SelectKey = 7,
  PlayKey = 8,
  WriteKey = 9,
  OutputKey = 10,
  CloseKey = 11,
  AmplitudeKey = 12,
};

// Message boxes take a line break where the texts carry a bare CR.
QString shown(QString text) {
  return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

DiriruDialog::DiriruDialog(const WindowContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_files(ctx.log) {
  setObjectName(QStringLiteral("TForm8"));
  setModal(true);
  TextBinder &texts = *ctx.texts;
  texts.bind(this, kDiriru, TitleKey, [this](const QString &t) { setWindowTitle(t); });

  auto *layout = new QVBoxLayout(this);
  layout->setSpacing(8);
  auto *description = new QLabel(this);
  description->setObjectName(QStringLiteral("LabelDescription"));
  texts.bind(description, kDiriru, DescriptionKey,
             [description](const QString &t) { description->setText(t); });
  layout->addWidget(description);
  // Rows are looked up elsewhere by message value (m_rows.at(size_t(m))), so row i here must
  // belong to the message whose value is i.
  for (int i = 0; i < int(diriruRows().size()); ++i) {
    buildRow(diriruRows().at(i), i);
    layout->addWidget(m_rows.at(size_t(i)).box);
  }

  auto *outputLabel = new QLabel(this);
  texts.bind(outputLabel, kDiriru, OutputKey, [outputLabel](const QString &t) { outputLabel->setText(t); });
  m_devices = new QComboBox(this);
  m_devices->setObjectName(QStringLiteral("ComboBox1"));
  m_devices->setMinimumWidth(260);
  auto *output = new QHBoxLayout;
  output->addWidget(outputLabel);
  output->addWidget(m_devices, 1);
  layout->addLayout(output);

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("ProgressBar1"));
  m_progress->setTextVisible(false);
  m_progress->setVisible(false);
  // Hidden while idle without the dialog changing its size.
  QSizePolicy keep = m_progress->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  m_progress->setSizePolicy(keep);
  m_progressNumber = new QLabel(this);
  m_progressNumber->setObjectName(QStringLiteral("LabelProgress"));
  m_progressNumber->setMinimumWidth(50);
  m_progressNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_size = new QLabel(this);
  m_size->setObjectName(QStringLiteral("LabelSize"));
  m_size->setMinimumWidth(130);
  auto *progress = new QHBoxLayout;
  progress->setSpacing(12);
  progress->addWidget(m_progress, 1);
  progress->addWidget(m_progressNumber);
  progress->addWidget(m_size);
  layout->addLayout(progress);

  m_close = new QPushButton(this);
  m_close->setObjectName(QStringLiteral("ButtonClose"));
  m_close->setAutoDefault(false);
  texts.bind(m_close, kDiriru, CloseKey, [this](const QString &t) { m_close->setText(t); });
  connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(m_close);
  layout->addLayout(bottom);

  // setPlayer takes ownership and wires the player's signals, so a replacement player swapped in
  // later gets the same handling.
  setPlayer(new AudioPlayer);
}

DiriruDialog::~DiriruDialog() {
  if (m_runner)
    m_runner->stop();
}

void DiriruDialog::buildRow(const DiriruRow &info, int index) {
  TextBinder &texts = *m_ctx.texts;
  const QString n = QString::number(index + 1);
  // Fills the slot in place; at() throws if diriruRows() has more entries than m_rows has slots.
  Row &row = m_rows.at(size_t(index));
  row.box = new QGroupBox(this);
  row.box->setObjectName(QStringLiteral("GroupBox") + n);
  texts.bind(row.box, kDiriru, info.captionKey, [box = row.box](const QString &t) { box->setTitle(t); });
  row.file = new QLineEdit(row.box);
  row.file->setObjectName(QStringLiteral("Edit") + n);
  row.file->setReadOnly(true);
  row.file->setMinimumWidth(360);
  row.select = new QPushButton(row.box);
  row.select->setObjectName(QStringLiteral("Select") + n);
  texts.bind(row.select, kDiriru, SelectKey, [b = row.select](const QString &t) { b->setText(t); });
  row.play = new QPushButton(row.box);
  row.play->setObjectName(QStringLiteral("Play") + n);
  row.play->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
  texts.bind(row.play, kDiriru, PlayKey, [b = row.play](const QString &t) {
    b->setText(t);
    b->setToolTip(t);
  });
  row.write = new QPushButton(row.box);
  row.write->setObjectName(QStringLiteral("Write") + n);
  texts.bind(row.write, kDiriru, WriteKey, [b = row.write](const QString &t) { b->setText(t); });
  // Kept for the layout the technicians know; the upload sends the file's
  // bytes as they are, whatever its state.
  row.amplitude = new QCheckBox(QStringLiteral("-10 dB"), row.box);
  row.amplitude->setObjectName(QStringLiteral("CheckBox") + n);
  texts.bind(row.amplitude, kDiriru, AmplitudeKey,
             [c = row.amplitude](const QString &t) { c->setToolTip(t); });
  for (QPushButton *b : {row.select, row.play, row.write})
    b->setAutoDefault(false);

  auto *l = new QHBoxLayout(row.box);
  l->addWidget(row.file, 1);
  l->addWidget(row.select);
  l->addWidget(row.play);
  l->addWidget(row.write);
  l->addWidget(row.amplitude);

  // The message is captured by value, so each row's buttons act on their own message whatever row
  // is used later.
  const DiriruMessage m = info.message;
  connect(row.select, &QPushButton::clicked, this, [this, m] { selectFile(m); });
  connect(row.play, &QPushButton::clicked, this, [this, m] { play(m); });
  connect(row.write, &QPushButton::clicked, this, [this, m] { write(m); });
}

void DiriruDialog::setPlayer(AudioPlayer *player) {
  // Any earlier player is deleted before the new one is parented to the dialog and connected;
  // failures reach the user through tell(), and finished() re-enables the buttons.
  delete m_player;
  m_player = player;
  m_player->setParent(this);
  connect(m_player, &AudioPlayer::failed, this, [this](const AudioPlayError &e) { tell(e.text); });
  connect(m_player, &AudioPlayer::finished, this, [this] { setButtonsEnabled(true); });
}

void DiriruDialog::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // m_closed is set by done(), so the reload from Config.ini and the reset of the controls happen
  // once per opening, not on every restore.
  if (!m_closed)
    return; // shown again without a close (minimised and restored)
  m_closed = false;
  m_files.load(ConfigIni());
  for (const DiriruRow &row : diriruRows())
    m_rows.at(size_t(row.message)).file->setText(m_files.file(row.message));
  m_devices->clear();
  m_devices->addItems(audioOutputNames());
  // Index -1 leaves the list empty with nothing selected when the machine has no audio output.
  m_devices->setCurrentIndex(m_devices->count() > 0 ? 0 : -1);
  // Warms up output 0, the same output play() always uses.
  m_player->prepare(0);
  m_size->clear();
  m_progressNumber->clear();
  m_progress->setVisible(false);
  setButtonsEnabled(true);
}

void DiriruDialog::selectFile(DiriruMessage m) {
  Prompts::FileRequest r;
  r.title = DiriruSelectTitle;
  r.folder = m_files.startFolder(m);
  r.filter = QStringLiteral("File with audio (*.WAV *.wav);;All files (*)");
  const QString path = m_ctx.prompts->openFile(this, r);
  // Cancelled: the remembered file is forgotten, as the field shows.
  m_files.choose(m, path);
  m_rows.at(size_t(m)).file->setText(path);
}

// The first output plays the sound, whichever is selected in the list.
void DiriruDialog::play(DiriruMessage m) {
  if (!idle())
    return;
  // On refusal the player has left nothing playing, so the buttons stay enabled and only the error
  // is shown.
  if (!m_player->play(m_files.file(m), 0)) {
    m_ctx.prompts->message(this, windowTitle(), m_player->error().text, Prompts::Icon::Error);
    return;
  }
  setButtonsEnabled(false);
}

void DiriruDialog::write(DiriruMessage m) {
  // The session getter may be absent or return null (no device connected); then Write does
  // nothing.
  DeviceSession *session = m_ctx.session ? m_ctx.session() : nullptr;
  if (!idle() || !session)
    return;
  // The old runner steps the old upload, so it is stopped and dropped before m_upload is replaced;
  // otherwise it would keep driving a destroyed object.
  if (m_runner)
    m_runner->stop();
  m_runner.reset();
  m_upload =
      std::make_unique<DiriruUpload>(session->port(), session->clock(), m_ctx.texts->table(), m_ctx.log);
  m_upload->onProgress = [this] { showProgress(); };
  m_upload->onFinished = [this](DiriruUpload::Ending e) { uploadFinished(e); };
  m_runner = std::make_unique<EngineRunner>(*m_upload, session->clock());
  m_runner->setObjectName(QStringLiteral("Timer1"));

  setButtonsEnabled(false);
  const bool accepted = m_upload->prepare(diriruRow(m), m_files.file(m));
  showProgress(); // the size against the capacity, also for a refused file
  if (!accepted) {
    setButtonsEnabled(true);
    m_ctx.prompts->message(this, windowTitle(), shown(m_upload->message()), Prompts::Icon::Error);
    return;
  }
  // The runner is started before the upload so that the upload's first steps already have a
  // driver.
  m_runner->start();
  m_upload->start();
}

bool DiriruDialog::idle() const {
  // Busy state is read from the first row's Write button, which setButtonsEnabled keeps in step
  // with every other button.
  return m_rows.front().write->isEnabled();
}

void DiriruDialog::setButtonsEnabled(bool on) {
  for (const Row &row : m_rows)
    for (QPushButton *b : {row.select, row.play, row.write})
      b->setEnabled(on);
}

void DiriruDialog::showProgress() {
  if (!m_upload)
    return;
  m_size->setText(m_upload->sizeLabel());
  const int position = m_upload->progressPosition();
  if (m_upload->progressVisible()) {
    m_progress->setRange(0, m_upload->progressMaximum());
    // The bar is clamped while the number is not: position 120 against a maximum of 100 fills the
    // bar and shows "120".
    m_progress->setValue(qMin(position, m_upload->progressMaximum()));
    m_progressNumber->setText(QString::number(position));
  }
  // When the upload hides its progress, range and number are left as they were; only visibility
  // changes.
  m_progress->setVisible(m_upload->progressVisible());
}

// Reported inside the engine's step: the runner lets go and the message
// box opens once the step has returned.
void DiriruDialog::uploadFinished(DiriruUpload::Ending) {
  showProgress();
  setButtonsEnabled(true);
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The running() check leaves the runner alone if a new upload has started by the time this
        // queued call runs.
        if (m_runner && m_upload && !m_upload->running())
          m_runner->stop();
      },
      Qt::QueuedConnection);
  if (!m_upload->message().isEmpty())
    tell(m_upload->message());
}

void DiriruDialog::tell(const QString &text) {
  // Queued so that the modal box does not open inside the player's or the engine's callback; the
  // text is captured by value for that later call.
  QMetaObject::invokeMethod(
      this, [this, text] { m_ctx.prompts->message(this, windowTitle(), shown(text), Prompts::Icon::Error); },
      Qt::QueuedConnection);
}

// Close, in any state: the sound and the upload stop, the remembered files
// go to Config.ini.
void DiriruDialog::done(int r) {
  // Player, runner and upload all stop before anything is saved, so nothing touches the controls
  // after the dialog closes.
  m_player->stop();
  if (m_runner)
    m_runner->stop();
  if (m_upload)
    m_upload->cancel();
  m_progress->setVisible(false);
  m_size->clear();
  setButtonsEnabled(true);
  // Saving happens only on the first done() after a show; a second close request does not write
  // Config.ini again.
  if (!m_closed) {
    m_closed = true;
    ConfigIni config;
    QString error;
    if (!m_files.close(config, &error))
      m_ctx.prompts->message(this, windowTitle(), error, Prompts::Icon::Error);
  }
  // The base call comes last so the dialog is fully stopped and saved before accept or reject is
  // reported.
  QDialog::done(r);
}

} // namespace tolmaset
