/*
 * Runs the firmware upgrade dialog. The user picks a HEX file; the dialog checks the whole image
 * and asks for confirmation. A FirmwareTransfer, stepped by an EngineRunner, then sends the image
 * over the given port. The transfer reports back through two callbacks. onProgress only arms a
 * single-shot timer, so updateProgress draws the counters, bars and time estimate at most every
 * 250 ms. onFinished draws the final state and queues the result message, and the transfer's log
 * file is then added to the log view a time slice per event-loop turn. showEvent starts a session
 * and done ends it once per showing, cancelling the transfer and storing the HEX path under FIRM.
 */
#include "gui/FirmwareDialog.h"

#include "app/CommLog.h"
#include "app/ConfigIni.h"
#include "app/ProgramFolder.h"
#include "gui/Prompts.h"
#include "link/EngineRunner.h"
#include "texts/CodePage.h"
#include "texts/LanguageTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace tolmaset {

namespace {
// The counters are redrawn at most this often: a byte goes out every few
// milliseconds, far faster than anyone reads them.
constexpr int kProgressRedrawMs = 250;
// Time one turn of the event loop may spend filling the log view.
constexpr qint64 kFillSliceNs = 4'000'000;
} // namespace

// m_runner is built from *m_transfer, which must already exist when that initialiser runs; the
// dialog owns both.
FirmwareDialog::FirmwareDialog(BytePort &port, const Clock &clock, const LanguageTable &texts, CommLog *log,
                               ConfigIni &config, Prompts &prompts, bool newFirmware, QWidget *parent)
    : QDialog(parent), m_texts(texts), m_log(log), m_config(config), m_prompts(prompts),
      m_newFirmware(newFirmware), m_transfer(std::make_unique<FirmwareTransfer>(port, clock, texts)),
      m_runner(std::make_unique<EngineRunner>(*m_transfer, clock)), m_clock(clock) {
  setObjectName(QStringLiteral("TForm4"));
  m_runner->setObjectName(QStringLiteral("Timer1"));
  setWindowTitle(texts.text(QStringLiteral("Firmware"), 5));
  setModal(true);

  auto named = [](QWidget *w, const char *name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  m_open = new QPushButton(texts.text(QStringLiteral("Firmware"), 1) + QStringLiteral(" *.HEX"), this);
  m_write = new QPushButton(texts.text(QStringLiteral("Firmware"), 2), this);
  m_cancel = new QPushButton(texts.text(QStringLiteral("Firmware"), 3), this);
  m_fileList = new QListWidget(this);
  m_fileName = new QLabel(this);
  m_status = new QLabel(QStringLiteral("--------"), this);
  m_title = new QLabel(texts.text(QStringLiteral("Firmware"), 4), this);
  m_frameLabel = new QLabel(this);
  m_byteLabel = new QLabel(this);
  m_timeLeft = new QLabel(this);
  m_coarse = new QProgressBar(this);
  m_fine = new QProgressBar(this);
  m_logView = new QPlainTextEdit(this);
  named(m_open, "Button1");
  named(m_write, "Button2");
  named(m_cancel, "Button3");
  named(m_fileList, "ListBox1");
  named(m_fileName, "Label1");
  named(m_status, "Label2");
  named(m_title, "Label3");
  named(m_frameLabel, "Label4");
  named(m_byteLabel, "Label5");
  named(m_timeLeft, "Label6");
  named(m_coarse, "ProgressBar1");
  named(m_fine, "ProgressBar2");
  named(m_logView, "Memo1");
  m_logView->setReadOnly(true);
  // The log is a table of columns and separator lines: a fixed-width font,
  // lines never wrapped.
  m_logView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_logView->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_logView->setMinimumWidth(m_logView->fontMetrics().horizontalAdvance(QString(36, QLatin1Char('0'))));
  m_fileList->setSelectionMode(QAbstractItemView::NoSelection);
  m_fileList->setUniformItemSizes(true); // thousands of lines of one height
  // Both bars start at 0 to 10; writeFirmware later sets the coarse bar's range from the frame
  // count.
  for (QProgressBar *b : {m_coarse, m_fine}) {
    b->setTextVisible(false);
    b->setRange(0, 10);
    b->setValue(0);
  }
  QFont big = m_title->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  m_title->setFont(big);
  m_status->setFont(big);
  int statusWidth = 0;
  // The status label is fixed at the widest of these texts plus 8 pixels, so a status change never
  // resizes it or moves the counters beside it.
  for (const char *t : {"--------", "Connect", "Finish", "ERROR", "ERROR/TIME", "Error conection"})
    statusWidth = std::max(statusWidth, m_status->fontMetrics().horizontalAdvance(QLatin1String(t)));
  m_status->setFixedSize(statusWidth + 8, m_status->sizeHint().height());

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(m_open);
  buttons->addWidget(m_write);
  buttons->addStretch();
  buttons->addWidget(m_cancel);
  auto *counters = new QHBoxLayout;
  counters->addWidget(m_status);
  counters->addStretch();
  // Each number with its caption; the value labels keep their room, so the
  // captions do not move while the numbers change.
  auto captioned = [this, counters](const QString &caption, QLabel *value, const QString &widest) {
    auto *c = new QLabel(caption, this);
    c->setBuddy(value);
    // A fixed size: a new number then never asks the dialog for a new layout.
    value->setFixedSize(value->fontMetrics().horizontalAdvance(widest) + 4, value->sizeHint().height());
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counters->addSpacing(12);
    counters->addWidget(c);
    counters->addWidget(value);
  };
  captioned(tr("Frame:"), m_frameLabel, QStringLiteral("0000 / 0000"));
  captioned(tr("Byte:"), m_byteLabel, QStringLiteral("00"));
  captioned(tr("Time left:"), m_timeLeft, QStringLiteral("00:00"));
  auto *panes = new QHBoxLayout;
  panes->addWidget(m_fileList, 1);
  panes->addWidget(m_logView, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(m_title);
  layout->addWidget(m_fileName);
  layout->addLayout(panes, 1);
  layout->addLayout(counters);
  layout->addWidget(m_coarse);
  layout->addWidget(m_fine);
  layout->addLayout(buttons);
  resize(760, 520);

  // Every child that exists now sends its events through eventFilter, which is how keystrokes are
  // discarded whichever widget has the focus.
  for (QWidget *w : findChildren<QWidget *>())
    w->installEventFilter(this);
  connect(m_open, &QPushButton::clicked, this, &FirmwareDialog::openFile);
  connect(m_write, &QPushButton::clicked, this, &FirmwareDialog::writeFirmware);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Single-shot: onProgress arms it only when idle, so however many progress reports arrive within
  // 250 ms, updateProgress runs once.
  m_redraw = new QTimer(this);
  m_redraw->setSingleShot(true);
  m_redraw->setInterval(kProgressRedrawMs);
  connect(m_redraw, &QTimer::timeout, this, &FirmwareDialog::updateProgress);
  m_fill = new QTimer(this);
  // Interval 0 fires on each turn of the event loop while started; fillLogSlice stops it once the
  // whole log is in.
  m_fill->setInterval(0);
  connect(m_fill, &QTimer::timeout, this, &FirmwareDialog::fillLogSlice);
  m_transfer->onProgress = [this] {
    if (!m_redraw->isActive())
      m_redraw->start();
  };
  m_transfer->onFinished = [this](FirmwareTransfer::Ending e) { finished(e); };
}

FirmwareDialog::~FirmwareDialog() {
  // The runner stops before the transfer it steps is destroyed with the other members.
  m_runner->stop();
}

void FirmwareDialog::logLine(const QString &line) {
  // Nothing is written without a log or with logging off.
  if (m_log && m_log->LoggingOn())
    m_log->AppendLogLine(line);
}

void FirmwareDialog::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  if (!m_closed)
    return; // shown again without a close (minimised and restored)
  m_closed = false;
  logLine(QStringLiteral("Go to FIRMWARE programing"));
  m_hexPath = m_config.pathValue(QStringLiteral("FIRM"));
  // A stored FIRM path shorter than 3 characters counts as none, and the program folder is used
  // instead.
  if (m_hexPath.size() < 3)
    m_hexPath = programFolder();
  m_status->setText(QStringLiteral("--------"));
  setStatusTone(0);
  m_lines.clear();
  m_loadedLength = 0;
  m_open->setEnabled(true);
  // Write stays disabled until openFile has loaded a file.
  m_write->setEnabled(false);
  m_cancel->setEnabled(true);
  m_fileList->clear();
  m_fileName->clear();
  // Cleared so that updateProgress calls linkOpened again in this session once the link connects.
  m_linkShown = false;
  m_runner->start();
  m_transfer->openLink();
}

// Once the link is open: the resets that need a device.
void FirmwareDialog::linkOpened() {
  m_linkShown = true;
  m_coarse->setValue(0);
  m_fine->setValue(0);
  m_logView->clear();
  m_title->setText(m_texts.message(29));
  m_frameLabel->clear();
  m_byteLabel->clear();
  m_timeLeft->clear();
}

void FirmwareDialog::openFile() {
  Prompts::FileRequest r;
  r.title = m_texts.message(25);
  // If the remembered path is a folder the dialog starts there; otherwise it starts in the folder
  // of the last file.
  r.folder = QFileInfo(m_hexPath).isDir() ? m_hexPath : QFileInfo(m_hexPath).absolutePath();
  r.filter = m_texts.message(26) + QStringLiteral(" *.HEX (*.HEX *.hex)");
  r.defaultSuffix = QStringLiteral("HEX");
  const QString name = m_prompts.openFile(this, r);
  if (name.isEmpty())
    return;
  // The path is kept even when the file is refused below, so the next dialog and the FIRM value
  // stored by done start from it.
  m_hexPath = name;
  m_fileName->setText(name);
  if (!isHexFileName(name)) {
    m_prompts.message(this, windowTitle(), m_texts.message(27), Prompts::Icon::Error);
    return;
  }
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    m_prompts.message(this, windowTitle(), QStringLiteral("%1: %2").arg(name, file.errorString()),
                      Prompts::Icon::Error);
    return;
  }
  const QString text = decodeTextFile(file.readAll());
  // CR LF, LF or a bare CR end a line, as the HEX reader takes them.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  m_lines = text.split(lineEnd);
  // A final line end would leave an empty last line, so it is dropped; an empty file leaves no
  // lines at all.
  if (!m_lines.isEmpty() && m_lines.last().isEmpty())
    m_lines.removeLast();
  m_fileList->clear();
  m_fileList->addItems(m_lines);
  m_fileList->scrollToBottom();
  m_fileList->setFocus();
  // The length of the lines rejoined with CR LF: three lines of 10 characters give 34. Zero makes
  // writeFirmware do nothing, even though Write is enabled.
  m_loadedLength = int(m_lines.join(QStringLiteral("\r\n")).size());
  m_write->setEnabled(true);
  logLine(QStringLiteral("Source : ") + name);
}

void FirmwareDialog::writeFirmware() {
  // Ignored while a transfer runs or when no text is loaded.
  if (m_transfer->running() || m_loadedLength == 0)
    return;
  // The whole file is checked before anything goes to the communicator.
  FirmwareImage image;
  HexError error;
  // The lines are rejoined with CR LF and converted by toLegacy before parseHexImage sees them.
  if (!parseHexImage(toLegacy(m_lines.join(QStringLiteral("\r\n"))), &image, &error)) {
    m_prompts.message(this, windowTitle(), hexErrorMessage(m_texts, error), Prompts::Icon::Error);
    return;
  }
  const QString question = m_texts.message(32) + QLatin1Char('\n') + m_texts.message(33) + QLatin1Char('\n') +
                           m_texts.message(34) + QStringLiteral("\n\n") + m_texts.message(35);
  if (!m_prompts.askStop(this, m_texts.message(31), question))
    return;
  // All three buttons stay disabled for the whole transfer; finished gives back only Cancel.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_open->setEnabled(false);
  m_write->setEnabled(false);
  m_cancel->setEnabled(false);
  // One coarse step per ten frames: 250 frames give a maximum of 24, and any count below 30 gives
  // 1, so the range is never empty.
  m_coarse->setRange(0, std::max(1, int(image.count() / 10.0 - 1)));
  m_fine->setRange(0, 10);
  const bool started = m_transfer->start(image, m_newFirmware);
  QApplication::restoreOverrideCursor();
  // A refused start gives the buttons back and shows the transfer's error; only a started transfer
  // reaches the runner start below.
  if (!started) {
    m_open->setEnabled(true);
    m_write->setEnabled(true);
    m_cancel->setEnabled(true);
    m_prompts.message(this, windowTitle(), m_transfer->errorString(), Prompts::Icon::Error);
    return;
  }
  m_runner->start();
}

void FirmwareDialog::updateProgress() {
  // linkOpened runs at most once per session, and only while no transfer runs and the link is
  // connected.
  if (!m_linkShown && !m_transfer->running() && m_transfer->linkConnected())
    linkOpened();
  if (!m_transfer->running())
    return;
  const int frame = m_transfer->frameNumber();
  // Frame 137 gives coarse 13 and fine 8, so the fine bar counts 1 to 10 within each block of ten
  // frames.
  m_coarse->setValue(std::min(m_coarse->maximum(), frame / 10));
  m_fine->setValue(frame % 10 + 1);
  showCounters();
  // The real estimate: the rate so far, or the wire time before the first frame.
  const int total = m_transfer->frameCount();
  const int done = m_transfer->framesDone();
  const qint64 since = m_transfer->connectedUs();
  // Before any frame is done, 100 frames left give 100*10*2*10*1000/9600 = 2083 ms.
  qint64 leftMs = qint64(total - done) * 10 * 2 * 10 * 1000 / 9600;
  if (since >= 0 && done > 0)
    leftMs = (m_clock.nowUs() - since) / 1000 * (total - done) / done;
  // Rounded up to whole seconds and shown as minutes and two-digit seconds: 2083 ms shows "0:03",
  // and 120 000 ms shows "2:00".
  const qint64 s = (leftMs + 999) / 1000;
  const QString left = QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  // Labels are set only when their text changes, to avoid repaints on every redraw.
  if (m_timeLeft->text() != left)
    m_timeLeft->setText(left);
  if (m_status->text() != m_transfer->statusText())
    m_status->setText(m_transfer->statusText());
  setStatusTone(int(m_transfer->tone()));
}

// The status text's colour: the window text, blue or magenta. A palette,
// not a style sheet: it changes during the transfer and must stay cheap.
void FirmwareDialog::setStatusTone(int tone) {
  // m_tone caches the last tone, so an unchanged tone costs nothing.
  if (tone == m_tone)
    return;
  m_tone = tone;
  // The palette starts from the dialog's own, so tone 0, or any value other than 1 or 2, gives
  // back the default text colour.
  QPalette p = palette();
  if (tone == 1)
    p.setColor(QPalette::WindowText, Qt::blue);
  else if (tone == 2)
    p.setColor(QPalette::WindowText, Qt::magenta);
  m_status->setPalette(p);
}

void FirmwareDialog::showCounters() {
  const int count = m_transfer->frameCount();
  // The frame shown is clamped to the count: frame 251 of 250 shows "250 / 250".
  m_frameLabel->setText(QStringLiteral("%1 / %2").arg(std::min(m_transfer->frameNumber(), count)).arg(count));
  m_byteLabel->setText(QString::number(m_transfer->byteNumber()));
}

void FirmwareDialog::finished(FirmwareTransfer::Ending e) {
  // Stopping a pending redraw keeps a late updateProgress from overwriting the final state.
  m_redraw->stop();
  showCounters(); // where the run ended, not the last redraw's numbers
  m_status->setText(m_transfer->statusText());
  setStatusTone(0);
  m_timeLeft->clear();
  if (e == FirmwareTransfer::Ending::Finish) {
    // Both bars are filled only on Finish; other endings leave them where the last redraw put
    // them.
    m_coarse->setValue(m_coarse->maximum());
    m_fine->setValue(m_fine->maximum());
  }
  // Only Cancel stays enabled, so a second transfer needs the dialog to be opened again.
  m_open->setEnabled(false);
  m_write->setEnabled(false);
  m_cancel->setEnabled(true);
  QFile file(m_transfer->logPath());
  // If the log file cannot be opened, the view keeps its contents and only the message is shown.
  if (file.open(QIODevice::ReadOnly)) {
    // A whole transfer's log has tens of thousands of lines: it goes into
    // the view a slice per turn of the event loop, so the window stays live.
    m_logView->clear();
    // The log is decoded with fromLegacy and split on CR LF; an empty last line is dropped.
    m_pendingLog = fromLegacy(file.readAll()).split(QStringLiteral("\r\n"));
    if (!m_pendingLog.isEmpty() && m_pendingLog.last().isEmpty())
      m_pendingLog.removeLast();
    m_pendingAt = 0;
    m_fill->start();
  }
  // Shown after the step that ended the run has returned.
  const QString text = m_transfer->message();
  const Prompts::Icon icon =
      e == FirmwareTransfer::Ending::Finish ? Prompts::Icon::Information : Prompts::Icon::Error;
  QMetaObject::invokeMethod(
      this, [this, text, icon] { m_prompts.message(this, windowTitle(), text, icon); }, Qt::QueuedConnection);
}

void FirmwareDialog::fillLogSlice() {
  QElapsedTimer slice;
  slice.start();
  QStringList lines;
  // Slices of a few hundred lines, as many as fit in the time of one slice.
  while (m_pendingAt < m_pendingLog.size() && slice.nsecsElapsed() < kFillSliceNs) {
    // Each pass takes up to 200 lines. The time check comes before each pass, so every call with
    // lines pending appends at least one block.
    const qsizetype end = std::min(m_pendingLog.size(), m_pendingAt + 200);
    lines = m_pendingLog.mid(m_pendingAt, end - m_pendingAt);
    m_pendingAt = end;
    m_logView->appendPlainText(lines.join(QLatin1Char('\n')));
  }
  // When all lines are in, the timer stops and the list is released.
  if (m_pendingAt >= m_pendingLog.size()) {
    m_fill->stop();
    m_pendingLog.clear();
    m_pendingAt = 0;
  }
}

bool FirmwareDialog::logShown() const {
  // True whenever no fill is pending, which includes before any transfer has ended.
  return !m_fill->isActive();
}

void FirmwareDialog::done(int r) {
  // m_closed makes the cleanup run once per session even if done is called again; QDialog::done is
  // still called each time.
  if (!m_closed) {
    m_fill->stop();
    m_closed = true;
    m_runner->stop();
    m_transfer->cancel();
    // Clearing the flag means a later session of this same object starts its transfer with it
    // false.
    m_newFirmware = false;
    // The last HEX path, file or folder, is stored under FIRM for the next showing.
    m_config.setPathValue(QStringLiteral("FIRM"), m_hexPath);
    logLine(QStringLiteral("Leave the FIRMWARE programing"));
  }
  QDialog::done(r);
}

void FirmwareDialog::keyPressEvent(QKeyEvent *e) {
  // Accepting without calling QDialog::keyPressEvent means Escape does not close the dialog; only
  // Cancel or closing the window does.
  e->accept();
}

bool FirmwareDialog::eventFilter(QObject *watched, QEvent *event) {
  // ShortcutOverride is taken too, so no shortcut fires from a key pressed inside the dialog.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true; // keystrokes in the dialog are discarded
  }
  return QDialog::eventFilter(watched, event);
}

} // namespace tolmaset
