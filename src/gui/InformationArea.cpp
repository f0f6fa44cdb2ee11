/*
 * Builds the information group box as one grid. Captions take their texts from section Main and
 * value fields get tooltips from section Hint, all bound through the TextBinder so they follow
 * later language loads. After construction the window only pushes values in through showHeld,
 * setServiceHours and setModuleText, and colours the service square through setIndicator. The box
 * itself and the counter field both open the shared pop-up menu.
 */
#include "gui/InformationArea.h"

#include "gui/TextBinder.h"
#include "params/ParameterSet.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace tolmaset {

namespace {

const QString kMenu = QStringLiteral("Menu");
const QString kMain = QStringLiteral("Main");
const QString kHint = QStringLiteral("Hint");

// Its minimum width is the advance of ten zeros in the label's own font, so the column width does
// not depend on the value shown.
QLabel *valueLabel(QWidget *parent, const char *name) {
  auto *l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setFrameShape(QFrame::StyledPanel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

} // namespace

InformationArea::InformationArea(TextBinder &texts, QMenu *popUp, QWidget *parent) : QGroupBox(parent) {
  setObjectName(QStringLiteral("GroupBox1"));
  auto *g = new QGridLayout(this);
  g->setContentsMargins(8, 6, 8, 6);
  g->setHorizontalSpacing(8);
  g->setVerticalSpacing(4);
  auto caption = [&](int key, int row, int col) {
    auto *l = new QLabel(this);
    texts.bind(l, kMain, key, [l](const QString &t) { l->setText(t); });
    g->addWidget(l, row, col);
    return l;
  };
  // A value field with its hint (section Hint).
  auto value = [&](const char *name, int hintKey, int row, int col) {
    QLabel *l = valueLabel(this, name);
    texts.bind(l, kHint, hintKey, [l](const QString &t) { l->setToolTip(t); });
    g->addWidget(l, row, col);
    return l;
  };

  caption(1, 0, 0);
  m_serial = value("Edit_serial", 1, 0, 1);
  caption(2, 1, 0);
  m_serviceHours = value("Edit_service", 2, 1, 1);
  // A caption in row 1, column 2 with no value field of its own, next to the service hours.
  caption(3, 1, 2);

  caption(4, 0, 3);
  g->addWidget(new QLabel(QStringLiteral("1."), this), 0, 4);
  m_lastCall1 = value("Edit_last1", 3, 0, 5);
  // The call numbers get more room than the other values (seventeen zeros) and are left-aligned.
  m_lastCall1->setMinimumWidth(m_lastCall1->fontMetrics().horizontalAdvance(QString(17, QLatin1Char('0'))));
  m_lastCall1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  g->addWidget(new QLabel(QStringLiteral("2."), this), 1, 4);
  m_lastCall2 = value("Edit_last2", 4, 1, 5);
  // Copies the first call field's widened width, so it must come after that field is widened.
  m_lastCall2->setMinimumWidth(m_lastCall1->minimumWidth());
  m_lastCall2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  caption(5, 0, 6);
  m_counter = value("Edit_counter", 5, 1, 6);

  m_indicator = new QLabel(this);
  m_indicator->setObjectName(QStringLiteral("Shape_service"));
  m_indicator->setFixedSize(22, 22);
  // The Window colour that setIndicator puts in the palette only shows because the label fills its
  // background.
  m_indicator->setAutoFillBackground(true);
  m_indicator->setFrameShape(QFrame::Box);
  texts.bind(m_indicator, QStringLiteral("Message"), 55,
             [this](const QString &t) { m_indicator->setToolTip(t); });
  // Spans rows 0 and 1 in column 7, centred in that cell.
  g->addWidget(m_indicator, 0, 7, 2, 1, Qt::AlignCenter);

  auto *connectBox = new QGroupBox(this);
  connectBox->setObjectName(QStringLiteral("LMDGroupBox21"));
  texts.bind(connectBox, kMenu, 47, [connectBox](const QString &t) { connectBox->setTitle(t); });
  auto *cl = new QVBoxLayout(connectBox);
  cl->setContentsMargins(6, 2, 6, 2);
  m_module = new QLabel(connectBox);
  m_module->setObjectName(QStringLiteral("Label_module"));
  m_module->setMinimumWidth(m_module->fontMetrics().horizontalAdvance(QStringLiteral("SwitchBoard__")));
  m_module->setAlignment(Qt::AlignCenter);
  QFont mf = m_module->font();
  mf.setBold(true);
  m_module->setFont(mf);
  cl->addWidget(m_module);
  g->addWidget(connectBox, 0, 8, 2, 1);
  // Column 9 holds nothing and takes all the spare width, so columns 0 to 8 stay packed at their
  // sizes on the left.
  g->setColumnStretch(9, 1);

  // The box and the counter field each ask for a custom menu. The point arrives in that widget's
  // own coordinates, so it is mapped through the same widget before the pop-up opens.
  for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_counter)}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [popUp, w](const QPoint &p) { popUp->popup(w->mapToGlobal(p)); });
  }
  setIndicator(ServiceIndicator::Neutral);
}

void InformationArea::showHeld(const HeldValues &held) {
  m_serial->setText(held.serial);
  m_serviceHours->setText(held.serviceHours);
  m_counter->setText(held.counter);
  m_lastCall1->setText(held.lastCall);
  m_lastCall2->setText(held.prelastCall);
}

void InformationArea::setServiceHours(const QString &text) {
  m_serviceHours->setText(text);
}

void InformationArea::setModuleText(const QString &text) {
  m_module->setText(text);
}

void InformationArea::setIndicator(ServiceIndicator indicator) {
  QPalette pal = m_indicator->palette();
  // Neutral uses the group box's Button colour rather than a fixed colour, so it matches the
  // window face.
  QColor c = palette().color(QPalette::Button); // neutral
  switch (indicator) {
  case ServiceIndicator::Green:
    c = QColor(0, 128, 0);
    break;
  case ServiceIndicator::Red:
    c = QColor(255, 0, 0);
    break;
  case ServiceIndicator::Neutral:
    break;
  }
  pal.setColor(QPalette::Window, c);
  m_indicator->setPalette(pal);
}

} // namespace tolmaset
