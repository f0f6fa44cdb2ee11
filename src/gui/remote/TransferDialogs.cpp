/*
 * Implements the modal read and write dialogs over a shared base that holds one RemoteTransfer at
 * a time, with its report and its own EngineRunner. prepare replaces the transfer from
 * makeTransfer, resets progress, labels, choices and the report name, and opens the report. start
 * then takes the LineBox from the connection through the host, runs the transfer with a new
 * runner, and calls the subclass's startTransfer. Progress follows the transfer's stateChanged
 * callback, while finished is re-posted and may close the dialog. A refused start, done and the
 * destructor all return the LineBox through releaseLineBox.
 */
#include "gui/remote/TransferDialogs.h"

#include "app/ConfigIni.h"
#include "gui/Prompts.h"
#include "gui/TextBinder.h"
#include "link/EngineRunner.h"
#include "remote/RemoteConnection.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmaset {

namespace {
const QString kRemote = QStringLiteral("Remote");
} // namespace

// ------------------------------------------------------------------ common part

TransferDialog::TransferDialog(const TransferHost &host, RemoteReport::Kind kind, QWidget *parent)
    : QDialog(parent), m_host(host), m_kind(kind) {
  // Modal, so the window is blocked while a transfer is set up or runs.
  setModal(true);
}

TransferDialog::~TransferDialog() {
  // A dialog destroyed while its transfer runs ends it like a Cancel.
  if (m_transfer && m_transfer->state() != RemoteTransfer::State::Closed)
    m_transfer->close();
  // Also runs when the transfer is already closed, so a LineBox still taken is handed back.
  releaseLineBox();
}

QLabel *TransferDialog::label(const char *name, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  // The minimum width fits the sample text at the label's font, so short values do not make the
  // layout jump.
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("0-0-00")));
  return l;
}

void TransferDialog::finishLayout(QWidget *choices, QWidget *labels, int startKey, int cancelKey,
                                  const char *logBoxName) {
  // Called by each subclass constructor once its choices and labels exist. startKey and cancelKey
  // are the button text keys in the Remote section, and logBoxName is the log checkbox's object
  // name.
  TextBinder &texts = *m_host.texts;
  auto *top = new QVBoxLayout(this);
  top->addWidget(choices);

  m_fileGroup = new QGroupBox(this);
  m_fileGroup->setObjectName(QStringLiteral("GroupBox6"));
  texts.bind(m_fileGroup, kRemote, 19, [this](const QString &t) { m_fileGroup->setTitle(t); });
  auto *fl = new QHBoxLayout(m_fileGroup);
  m_logFile = new QCheckBox(m_fileGroup);
  m_logFile->setObjectName(QLatin1String(logBoxName));
  texts.bind(m_logFile, kRemote, 20, [this](const QString &t) { m_logFile->setText(t); });
  fl->addWidget(m_logFile);
  auto *nameCaption = new QLabel(m_fileGroup);
  texts.bind(nameCaption, kRemote, 21, [nameCaption](const QString &t) { nameCaption->setText(t); });
  fl->addWidget(nameCaption);
  m_name = new QLineEdit(m_fileGroup);
  m_name->setObjectName(QStringLiteral("Edit1"));
  // Wide enough for a report name of the sample's length in the current font.
  m_name->setMinimumWidth(
      m_name->fontMetrics().horizontalAdvance(QStringLiteral("LF-R-2026_12_06-09_05_33__")));
  fl->addWidget(m_name, 1);
  top->addWidget(m_fileGroup);

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("ProgressBar1"));
  m_progress->setTextVisible(false);
  auto *prow = new QHBoxLayout;
  prow->addWidget(m_progress, 1);
  prow->addWidget(labels);
  top->addLayout(prow);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_start = new QPushButton(this);
  m_start->setObjectName(QStringLiteral("Button1"));
  texts.bind(m_start, kRemote, startKey, [this](const QString &t) { m_start->setText(t); });
  buttons->addWidget(m_start);
  m_cancel = new QPushButton(this);
  m_cancel->setObjectName(QStringLiteral("Button2"));
  texts.bind(m_cancel, kRemote, cancelKey, [this](const QString &t) { m_cancel->setText(t); });
  buttons->addWidget(m_cancel);
  top->addLayout(buttons);
  // With autoDefault off, Enter in the name field presses neither Start nor Cancel.
  m_start->setAutoDefault(false);
  m_cancel->setAutoDefault(false);

  connect(m_start, &QPushButton::clicked, this, &TransferDialog::start);
  // QDialog::reject calls done(Rejected), so Cancel goes through the overridden done and closes
  // the transfer.
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // clicked fires only on user interaction, not on setChecked; prepare's own ticking therefore
  // does not reach logFileClicked.
  connect(m_logFile, &QCheckBox::clicked, this, &TransferDialog::logFileClicked);
}

QString TransferDialog::reportName() const {
  return m_name->text();
}

bool TransferDialog::logFileTicked() const {
  return m_logFile->isChecked();
}

void TransferDialog::prepare() {
  // m_ready stays false until setup ends, so logFileClicked ignores clicks meanwhile. Clearing
  // m_ending lets done act again on this showing.
  m_ready = false;
  m_ending = false;
  // The previous transfer is closed and the LineBox returned before the transfer is replaced.
  if (m_transfer && m_transfer->state() != RemoteTransfer::State::Closed)
    m_transfer->close();
  releaseLineBox();
  m_transfer = makeTransfer();
  // The report is the dialog's own member, so it outlives each transfer that writes to it.
  m_transfer->setReport(&m_report);
  RemoteTransfer::Callbacks cb;
  cb.stateChanged = [this] { showProgress(); };
  cb.finished = [this](const TransferOutcome &o) {
    // Messages and closing wait until the engine's step is over.
    QMetaObject::invokeMethod(
        this, [this, o] { onFinished(o); }, Qt::QueuedConnection);
  };
  m_transfer->setCallbacks(std::move(cb));

  // A neutral range for the first showing; showProgress later takes the transfer's own range.
  m_progress->setRange(0, 10);
  m_progress->setValue(0);
  clearLabels();
  m_logFile->setChecked(true);
  // Each showing proposes a new default name from the kind and the current time; openReport then
  // opens that file.
  m_name->setText(RemoteReport::defaultName(m_kind, QDateTime::currentDateTime()));
  openReport();
  for (QCheckBox *c : choices())
    c->setChecked(true);
  setControlsEnabled(true);
  m_ready = true;
}

void TransferDialog::openReport() {
  QString error;
  // On failure the log box is unticked and the error shown, and the transfer runs without a
  // report.
  if (!m_report.open(RemoteReport::pathFor(m_name->text()), m_kind, m_host.remote->fields(), &error)) {
    m_logFile->setChecked(false);
    m_host.prompts->message(this, applicationTitle(), error, Prompts::Icon::Error);
  }
}

void TransferDialog::logFileClicked(bool ticked) {
  if (!m_ready)
    return;
  if (!ticked) {
    // Unticking closes the report; the name stays as typed.
    m_report.close();
    return;
  }
  // A name that is refused unticks the box again and returns focus to the name field, so it can be
  // corrected.
  if (!RemoteReport::nameAccepted(m_name->text())) {
    m_logFile->setChecked(false);
    m_host.prompts->message(this, applicationTitle(), m_host.texts->text(kRemote, 47),
                            Prompts::Icon::Information);
    m_name->setFocus();
    return;
  }
  openReport();
}

void TransferDialog::setControlsEnabled(bool on) {
  // Cancel is never disabled here, so a running transfer can always be stopped.
  for (QCheckBox *c : choices())
    c->setEnabled(on);
  m_logFile->setEnabled(on);
  m_name->setEnabled(on);
  m_start->setEnabled(on);
}

void TransferDialog::start() {
  // Only an idle transfer starts, so clicks after it has started are ignored.
  if (!m_transfer || m_transfer->state() != RemoteTransfer::State::Idle)
    return;
  // The transfer drives the LineBox from here on; the keep-alive waits.
  m_host.lineBox(true);
  // m_taken ensures releaseLineBox hands the LineBox back exactly once.
  m_taken = true;
  m_runner = std::make_unique<EngineRunner>(*m_transfer, *m_host.clock);
  m_runner->start();
  // The host learns of the transfer before startTransfer, so activeEngine already returns it while
  // the transfer starts.
  if (m_host.running)
    m_host.running(m_transfer.get(), m_runner.get());
  TransferMessage refusal;
  // A refused start returns the LineBox at once and leaves the controls enabled for another try.
  if (!startTransfer(&refusal)) {
    releaseLineBox();
    if (refusal.isValid())
      m_host.prompts->message(this, applicationTitle(), refusal.text(m_host.texts->table()),
                              Prompts::Icon::Information);
    return;
  }
  // Controls are locked only while the transfer runs; a start that is already over leaves them
  // usable.
  if (m_transfer->state() == RemoteTransfer::State::Running)
    setControlsEnabled(false);
  showProgress();
}

void TransferDialog::showProgress() {
  if (!m_transfer)
    return;
  if (m_progress->minimum() != m_transfer->progressMinimum() ||
      m_progress->maximum() != m_transfer->progressMaximum())
    m_progress->setRange(m_transfer->progressMinimum(), m_transfer->progressMaximum());
  // The value is kept inside the range: with range 0..10, a progress of 12 shows as 10.
  m_progress->setValue(std::clamp(m_transfer->progress(), m_progress->minimum(), m_progress->maximum()));
  showLabels();
}

void TransferDialog::onFinished(const TransferOutcome &outcome) {
  // Cancelling goes through done, which has already closed the transfer and the LineBox.
  if (outcome.result == TransferOutcome::Result::Cancelled)
    return; // closed by the user: nothing to say
  if (outcome.message.isValid()) {
    QString text = outcome.message.text(m_host.texts->table());
    text.remove(QStringLiteral("\r\n")); // a quoted command keeps its line end
    m_host.prompts->message(this, applicationTitle(), text, Prompts::Icon::Error);
  }
  // The dialog closes only when the outcome closed the transfer. Completed maps to Accepted,
  // anything else to Rejected.
  if (outcome.closed && isVisible())
    done(outcome.result == TransferOutcome::Result::Completed ? QDialog::Accepted : QDialog::Rejected);
}

void TransferDialog::releaseLineBox() {
  // The transfer's runner is stopped before host.lineBox(false) restarts the connection's runner,
  // so the two are not running at the same time.
  if (m_runner) {
    m_runner->stop();
    m_runner.reset();
    if (m_host.running)
      m_host.running(nullptr, nullptr);
  }
  if (m_taken) {
    m_taken = false;
    m_host.lineBox(false);
  }
}

void TransferDialog::done(int result) {
  // Only the first call acts until prepare clears m_ending again.
  if (m_ending)
    return;
  m_ending = true;
  // Ends what runs (report closed, keep-alive resumed), then the
  // connection's runner takes the LineBox back.
  if (m_transfer)
    m_transfer->close();
  releaseLineBox();
  // Re-enabled so the dialog is usable when it is next shown.
  setControlsEnabled(true);
  QDialog::done(result);
}

// ------------------------------------------------------------------ read

RemoteReadDialog::RemoteReadDialog(const TransferHost &host, QWidget *parent)
    : TransferDialog(host, RemoteReport::Kind::Read, parent) {
  setObjectName(QStringLiteral("TForm11"));
  TextBinder &texts = *host.texts;
  auto *choicesBox = new QWidget(this);
  auto *cl = new QVBoxLayout(choicesBox);
  cl->setContentsMargins(0, 0, 0, 0);
  // Both tables are indexed by group minus one, while readGroup takes the 1-based group number.
  const char *boxes[ReadGroupCount] = {"GroupBox2", "GroupBox3", "GroupBox4"};
  const int titles[ReadGroupCount] = {13, 15, 17};
  for (int g = 1; g <= ReadGroupCount; ++g) {
    auto *box = new QGroupBox(choicesBox);
    box->setObjectName(QLatin1String(boxes[g - 1]));
    texts.bind(box, kRemote, titles[g - 1], [box](const QString &t) { box->setTitle(t); });
    auto *bl = new QVBoxLayout(box);
    auto *check = new QCheckBox(box);
    const ReadGroup &rg = readGroup(g);
    check->setObjectName(QLatin1String(rg.checkBox));
    texts.bind(check, rg.caption, [check](const QString &t) { check->setText(t); });
    bl->addWidget(check);
    cl->addWidget(box);
    m_groups << check;
  }
  auto *labels = new QWidget(this);
  auto *ll = new QHBoxLayout(labels);
  ll->setContentsMargins(0, 0, 0, 0);
  m_done = label("Label5", labels);
  m_current = label("Label2", labels);
  ll->addWidget(m_done);
  ll->addWidget(m_current);
  // Text keys 22 and 23 label Start and Cancel; CheckBox2 is the log checkbox.
  finishLayout(choicesBox, labels, 22, 23, "CheckBox2");
  texts.bind(this, kRemote, 12, [this](const QString &t) { setWindowTitle(t); });
}

std::unique_ptr<RemoteTransfer> RemoteReadDialog::makeTransfer() {
  auto read = std::make_unique<RemoteRead>(*m_host.remote, *m_host.params, *m_host.images, *m_host.clock);
  // Each applied group marks the parameters changed. Group 1 also passes on the indicator the read
  // found.
  read->groupApplied = [this](int group) {
    if (m_host.parametersChanged)
      m_host.parametersChanged();
    if (group == 1 && m_host.indicatorChanged)
      m_host.indicatorChanged(static_cast<RemoteRead &>(*transfer()).indicator());
  };
  return read;
}

bool RemoteReadDialog::startTransfer(TransferMessage *refusal) {
  // chosen starts all false, then each entry takes the checkbox at the same index.
  std::array<bool, ReadGroupCount> chosen{};
  for (int i = 0; i < ReadGroupCount; ++i)
    chosen[size_t(i)] = m_groups.at(i)->isChecked();
  return read().start(chosen, refusal);
}

void RemoteReadDialog::showLabels() {
  m_done->setText(read().blocksDoneText());
  m_current->setText(read().currentText());
}

void RemoteReadDialog::clearLabels() {
  m_done->clear();
  m_current->clear();
}

QList<QCheckBox *> RemoteReadDialog::choices() const {
  return m_groups;
}

// ------------------------------------------------------------------ write

RemoteWriteDialog::RemoteWriteDialog(const TransferHost &host, QWidget *parent)
    : TransferDialog(host, RemoteReport::Kind::Write, parent) {
  setObjectName(QStringLiteral("TForm12"));
  TextBinder &texts = *host.texts;
  auto *box = new QGroupBox(this);
  box->setObjectName(QStringLiteral("GroupBox1"));
  texts.bind(box, kRemote, 25, [box](const QString &t) { box->setTitle(t); });
  auto *grid = new QGridLayout(box);
  for (int g = 1; g <= WriteGroupCount; ++g) {
    const WriteGroup &wg = writeGroup(g);
    auto *check = new QCheckBox(box);
    check->setObjectName(QLatin1String(wg.checkBox));
    texts.bind(check, wg.caption, [check](const QString &t) { check->setText(t); });
    // Four rows per column: group 1 lands at row 0, column 0; group 6 at row 1, column 1.
    grid->addWidget(check, (g - 1) % 4, (g - 1) / 4);
    m_groups << check;
  }
  auto *panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  auto *pl = new QHBoxLayout(panel);
  pl->setContentsMargins(0, 0, 0, 0);
  m_group = label("Label1", panel);
  // The label paints its background so the lamp colour set by the style sheet shows.
  m_group->setAutoFillBackground(true);
  m_step = label("Label2", panel);
  pl->addWidget(m_group);
  pl->addWidget(m_step);
  finishLayout(box, panel, 48, 49, "CheckBox5");
  texts.bind(this, kRemote, 24, [this](const QString &t) { setWindowTitle(t); });
}

std::unique_ptr<RemoteTransfer> RemoteWriteDialog::makeTransfer() {
  // Unlike a read, a write is built without the reading images.
  return std::make_unique<RemoteWrite>(*m_host.remote, *m_host.params, *m_host.clock);
}

bool RemoteWriteDialog::startTransfer(TransferMessage *refusal) {
  std::array<bool, WriteGroupCount> chosen{};
  for (int i = 0; i < WriteGroupCount; ++i)
    chosen[size_t(i)] = m_groups.at(i)->isChecked();
  return write().start(chosen, refusal);
}

void RemoteWriteDialog::showLabels() {
  const RemoteWrite &w = write();
  // Group 0 leaves both labels empty.
  m_group->setText(w.group() > 0 ? QString::number(w.group()) : QString());
  m_step->setText(w.group() > 0 ? QString::number(w.scriptStep()) : QString());
  // The lamp colours the group label; Normal removes the style sheet.
  switch (w.lamp()) {
  case RemoteWrite::Lamp::Normal:
    m_group->setStyleSheet(QString());
    break;
  case RemoteWrite::Lamp::Green:
    m_group->setStyleSheet(QStringLiteral("QLabel { background: #00c000; }"));
    break;
  case RemoteWrite::Lamp::Red:
    m_group->setStyleSheet(QStringLiteral("QLabel { background: #ff0000; }"));
    break;
  }
}

void RemoteWriteDialog::clearLabels() {
  m_group->clear();
  // The style sheet is also cleared, so the last run's lamp colour does not carry over.
  m_group->setStyleSheet(QString());
  m_step->clear();
}

QList<QCheckBox *> RemoteWriteDialog::choices() const {
  return m_groups;
}

} // namespace tolmaset
