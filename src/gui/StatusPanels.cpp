#include "gui/StatusPanels.h"

#include "gui/TextBinder.h"
#include "link/ExchangeEngine.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>

namespace tolmaset {

namespace {
const QString kMenu = QStringLiteral("Menu");
const QString kHint = QStringLiteral("Hint");
} // namespace

StatusPanels::StatusPanels(QStatusBar *sb, TextBinder &texts, QMenu *popUp) : QObject(sb) {
  sb->setObjectName(QStringLiteral("StatusBar1"));
  sb->setSizeGripEnabled(true);
  const int widths[5] = {150, 110, 180, 80, 60};
  for (int i = 0; i < 5; ++i) {
    auto *l = new QLabel(sb);
    l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    l->setMinimumWidth(widths[i]);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    sb->addWidget(l, i == 2 ? 1 : 0);
    m_fields[i] = l;
  }
  m_fields[0]->setText(QStringLiteral("USB: "));
  m_fields[1]->setText(QStringLiteral("Firmware: "));
  m_fields[2]->setText(texts.text(kMenu, 28) + QStringLiteral(": "));
  m_fields[3]->setText(texts.text(kMenu, 29) + QLatin1Char(':'));
  m_fields[4]->setText(texts.text(kMenu, 30));
  m_simulated = new QLabel(sb);
  m_simulated->setObjectName(QStringLiteral("StatusSimulated"));
  m_simulated->setStyleSheet(
      QStringLiteral("QLabel { background: #fff3b0; color: #5a4500; padding: 0 6px; }"));
  m_simulated->hide();
  sb->addPermanentWidget(m_simulated);
  m_backup = new QLabel(sb);
  m_backup->setObjectName(QStringLiteral("StatusBackup"));
  m_backup->hide();
  sb->addPermanentWidget(m_backup);
  m_progress = new QProgressBar(sb);
  m_progress->setObjectName(QStringLiteral("pbPB"));
  m_progress->setRange(0, ProgressMax); // above the maximum shows full
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  m_progress->setFixedWidth(120);
  texts.bind(m_progress, kHint, 9, [this](const QString &t) { m_progress->setToolTip(t); });
  sb->addPermanentWidget(m_progress);
  texts.bind(sb, kHint, 7, [sb](const QString &t) { sb->setToolTip(t); });
  sb->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sb, &QWidget::customContextMenuRequested, this,
          [popUp, sb](const QPoint &p) { popUp->popup(sb->mapToGlobal(p)); });
  sb->setFocusPolicy(Qt::ClickFocus);
}

void StatusPanels::setField(int field, const QString &text) {
  m_fields.at(size_t(field))->setText(text);
}

void StatusPanels::showSimulated(const QString &uri) {
  m_simulated->setText(tr("Simulated communicator"));
  m_simulated->setToolTip(tr("%1 is a simulation in this program, not a real device").arg(uri));
  m_simulated->show();
}

void StatusPanels::showBackup(const ExchangeOutcome &outcome) {
  // Beside the five fields, never over them.
  if (!outcome.backupPath.isEmpty()) {
    m_backup->setText(tr("Backup: %1").arg(QFileInfo(outcome.backupPath).fileName()));
    m_backup->setToolTip(outcome.backupPath);
    m_backup->show();
  } else if (!outcome.backupError.isEmpty()) {
    m_backup->setText(tr("No backup: %1").arg(outcome.backupError));
    m_backup->show();
  }
}

void StatusPanels::setProgress(int value, bool visible) {
  m_progress->setValue(std::min(value, int(ProgressMax)));
  m_progress->setVisible(visible);
}

} // namespace tolmaset
