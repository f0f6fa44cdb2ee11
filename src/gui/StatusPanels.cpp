/*
 * Builds the status bar: five fixed text fields, a hidden device label and a hidden progress bar,
 * all permanent widgets, with notes shown in the message area. The bar's tooltip is shared. While
 * a note is up it shows the note's tooltip, otherwise the language hint, and the messageChanged
 * handler switches between the two. Progress values are throttled through a single-shot timer.
 */
#include "gui/StatusPanels.h"

#include "gui/TextBinder.h"
#include "link/ExchangeEngine.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

namespace tolmaset {

namespace {
const QString kMenu = QStringLiteral("Menu");
const QString kHint = QStringLiteral("Hint");

// Room for each field's longest usual text, so none is ever squeezed.
const char *const kWidest[5] = {"USB: ------------", "Firmware: 8.88", "File: ", "Reset: 88888", "Remote"};
} // namespace

StatusPanels::StatusPanels(QStatusBar *sb, TextBinder &texts, QMenu *popUp) : QObject(sb), m_bar(sb) {
  sb->setObjectName(QStringLiteral("StatusBar1"));
  sb->setSizeGripEnabled(true);
  for (int i = 0; i < 5; ++i) {
    auto *l = new QLabel(sb);
    l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    // The sample text's width plus 12 pixels for frame and padding.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QLatin1String(kWidest[i])) + 12);
    // Permanent: a transient note never hides the fields.
    sb->addPermanentWidget(l);
    m_fields[i] = l;
  }
  // The file name may be long: the field keeps a sensible width, the whole
  // name is in its tooltip.
  m_fields[2]->setMinimumWidth(
      m_fields[2]->fontMetrics().horizontalAdvance(QStringLiteral("File: NNNNNNNN.DOR")));
  m_fields[2]->setMaximumWidth(m_fields[2]->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('N'))));
  m_fields[0]->setText(QStringLiteral("USB: "));
  m_fields[1]->setText(QStringLiteral("Firmware: "));
  // These captions are read once here from the Menu texts; nothing rebinds them.
  m_fields[2]->setText(texts.text(kMenu, 28) + QStringLiteral(": "));
  m_fields[3]->setText(texts.text(kMenu, 29) + QLatin1Char(':'));
  m_fields[4]->setText(texts.text(kMenu, 30));
  m_device = new QLabel(sb);
  m_device->setObjectName(QStringLiteral("StatusSimulated"));
  m_device->hide();
  sb->addPermanentWidget(m_device);
  m_progress = new QProgressBar(sb);
  m_progress->setObjectName(QStringLiteral("pbPB"));
  m_progress->setRange(0, ProgressMax); // above the maximum shows full
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  m_progress->setFixedWidth(120);
  m_progress->hide();
  m_progressTimer = new QTimer(this);
  m_progressTimer->setSingleShot(true);
  m_progressTimer->setInterval(50);
  // Shows whatever value was stored last, so values that arrive within the 50 ms are shown only
  // once.
  connect(m_progressTimer, &QTimer::timeout, this, [this] { m_progress->setValue(m_pendingProgress); });
  texts.bind(m_progress, kHint, 9, [this](const QString &t) { m_progress->setToolTip(t); });
  sb->addPermanentWidget(m_progress);
  texts.bind(sb, kHint, 7, [this](const QString &t) {
    m_hint = t;
    // A hint that arrives while a note is up is only stored, and it is applied when the note ends.
    if (m_bar->currentMessage().isEmpty())
      m_bar->setToolTip(t);
  });
  connect(sb, &QStatusBar::messageChanged, this, [this](const QString &message) {
    // When the message clears, or the note has no tooltip of its own, the hint comes back.
    m_bar->setToolTip(message.isEmpty() || m_noteTip.isEmpty() ? m_hint : m_noteTip);
  });
  sb->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sb, &QWidget::customContextMenuRequested, this,
          [popUp, sb](const QPoint &p) { popUp->popup(sb->mapToGlobal(p)); });
  sb->setFocusPolicy(Qt::ClickFocus);
}

void StatusPanels::setField(int field, const QString &text) {
  QLabel *l = m_fields.at(size_t(field));
  // Unchanged text returns early, so the bar is not laid out again on each tick.
  if (l->text() == text)
    return;
  l->setText(text);
  // The file field is capped at 40 characters' width, so its tooltip carries the whole name.
  if (field == 2)
    l->setToolTip(text);
}

QString StatusPanels::field(int field) const {
  return m_fields.at(size_t(field))->text();
}

void StatusPanels::showDevice(Device kind, const QString &text, const QString &toolTip) {
  // None only hides the label; its text and style stay as they were.
  if (kind == Device::None) {
    m_device->hide();
    return;
  }
  static const char *const sheets[] = {"", "QLabel { background: #fff3b0; color: #5a4500; padding: 0 6px; }",
                                       "QLabel { padding: 0 6px; }",
                                       "QLabel { background: #f6d5d1; color: #6b1d12; padding: 0 6px; }"};
  const QString sheet = QLatin1String(sheets[int(kind)]);
  // The style sheet is replaced only when it changes.
  if (m_device->styleSheet() != sheet)
    m_device->setStyleSheet(sheet);
  m_device->setText(text);
  m_device->setToolTip(toolTip);
  m_device->show();
}

void StatusPanels::showOutcome(const ExchangeOutcome &outcome) {
  const bool read = outcome.kind == ExchangeKind::Read;
  QString text = outcome.ok() ? (read ? tr("Parameters read") : tr("Parameters written"))
                              : (read ? tr("Reading parameters failed") : tr("Writing parameters failed"));
  QString tip;
  // A backup path goes into the tooltip. A backup error goes into the text, and the tooltip
  // repeats it: "Writing parameters failed - no backup: disk full". With neither, the tip is empty
  // and the hint shows.
  if (!outcome.backupPath.isEmpty()) {
    tip = tr("Backup: %1").arg(QDir::toNativeSeparators(outcome.backupPath));
  } else if (!outcome.backupError.isEmpty()) {
    text += QStringLiteral(" - ") + tr("no backup: %1").arg(outcome.backupError);
    tip = text;
  }
  showNote(text, tip);
}

void StatusPanels::showNote(const QString &text, const QString &toolTip) {
  // Stored before showMessage, whose messageChanged handler reads it.
  m_noteTip = toolTip;
  m_bar->showMessage(text, NoteMs);
  m_bar->setToolTip(toolTip.isEmpty() ? m_hint : toolTip);
}

void StatusPanels::clearNote() {
  // Cleared first, so the handler that clearMessage triggers restores the hint.
  m_noteTip.clear();
  m_bar->clearMessage();
}

void StatusPanels::setProgress(int value, bool visible) {
  // A write moves the bar on every acknowledged byte, and a progress bar
  // repaints at once on each new value: the value is passed on a few times
  // a second, a change of visibility at once.
  m_pendingProgress = std::min(value, int(ProgressMax));
  // A change of visibility, and any hide, applies at once and cancels a pending update. While the
  // bar is already shown, the first value starts the 50 ms timer and later ones only replace
  // m_pendingProgress: 10, 11 and 12 within the interval repaint once, at 12.
  if (visible != m_progress->isVisibleTo(m_bar) || !visible) {
    m_progressTimer->stop();
    m_progress->setValue(m_pendingProgress);
    m_progress->setVisible(visible);
  } else if (!m_progressTimer->isActive()) {
    m_progressTimer->start();
  }
}

} // namespace tolmaset
