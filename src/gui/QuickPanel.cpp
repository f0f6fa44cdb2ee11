/*
 * Builds the quick panel from a fixed group table. Each group becomes a captioned box, or the
 * option's own box, in column 0 or 1, and its fields are created as quick copies and kept in one
 * list. setTwoColumns moves the second column's widgets between the two column layouts, and
 * fitWidth fixes the panel width after each change. refresh and refreshEntry copy parameter values
 * back into these fields.
 */
#include "gui/QuickPanel.h"

#include "gui/ParamFields.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolmaset {

namespace {

// The groups: the caption's language text (the fixed caption stands in
// while that text is empty), the entries they copy and their column. A
// group made of one option takes the option's own caption.
struct QuickGroup {
  const char *caption;
  TextKey captionKey;
  QStringList keys;
  int column;
};

// Table order is display order within each column. A flag with besideOf must follow the entry it
// sits beside, because it is placed on the previous row.
const QList<QuickGroup> &quickGroups() {
  static const QList<QuickGroup> groups = {
      {"Parallel mode", {"Tree", 2}, {"Para", "Park", "Pard"}, 0},
      {"System settings", {"Page4", 1}, {"Aud5"}, 0},
      {"Automatic test", {"Page4", 9}, {"Atau", "Attl", "Att5"}, 0},
      {"Polarity of blocking", {"Page5", 1}, {"Blck"}, 0},
      {"Polarity of Pushbutton 2 (in the car)", {"Page5", 4}, {"Bt22"}, 0},
      {"Polarity of Pushbutton 1 (up/under the car", {"Page5", 13}, {"Bt11"}, 0},
      {"Operation time", {"Page7", 1}, {"Tim1", "Tim2", "Tim3"}, 1},
      {"Audio level settings", {"Page9", 1}, {"Ale1", "Ale2", "Ale3"}, 1},
      {"Service call setting", {"Page5", 7}, {"Serv", "Tim9"}, 1},
      {"Service call", {"Page10", 4}, {"Tci7", "Chk7"}, 1},
      {"Emergency call",
       {"Page10", 1},
       {"Tci1", "Chk1", "Tci2", "Chk2", "Tci3", "Chk3", "Tci4", "Chk4", "Tci5", "Chk5", "Tci6", "Chk6"},
       1},
      {"Technical call", {"Page10", 5}, {"Tci8", "Chk8"}, 1},
      {"Call from counter INP3", {"Page10", 6}, {"Tci9", "Chk9"}, 1},
  };
  return groups;
}

} // namespace

QuickPanel::QuickPanel(FieldContext &ctx, QWidget *parent) : QScrollArea(parent), m_ctx(ctx) {
  setObjectName(QStringLiteral("QuickPanel"));
  // The contents are set before fitWidth measures them.
  setWidget(buildContents());
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  fitWidth();
  // Read while both columns are still in use; setFixedWidth makes the minimum equal to that width.
  m_twoColumnWidth = minimumWidth();
}

void QuickPanel::fitWidth() {
  // Activated first so the size hint covers widgets that were just moved.
  widget()->layout()->activate();
  // The scroll bar's width is added because the vertical bar takes room inside the area, and the
  // horizontal one is off.
  setFixedWidth(widget()->sizeHint().width() + verticalScrollBar()->sizeHint().width() + 4);
}

void QuickPanel::setTwoColumns(bool two) {
  if (two == m_twoColumns)
    return;
  m_twoColumns = two;
  // The second column's groups move below the first's, before its stretch.
  QVBoxLayout *to = two ? m_columns[1] : m_columns[0];
  for (QWidget *w : std::as_const(m_secondColumn))
    to->insertWidget(to->count() - 1, w);
  fitWidth();
}

ParamField *QuickPanel::addField(const QString &key, QWidget *parent) {
  ParamField *f = createField(paramByKey(key), m_ctx, parent, true);
  if (f)
    m_fields.append(f);
  return f;
}

QWidget *QuickPanel::buildContents() {
  TextBinder &texts = *m_ctx.texts;
  auto *panel = new QWidget;
  panel->setObjectName(QStringLiteral("QuickPanelContents"));
  auto *cols = new QHBoxLayout(panel);
  cols->setContentsMargins(0, 0, 0, 0);
  cols->setSpacing(4);
  QVBoxLayout *col[2] = {new QVBoxLayout, new QVBoxLayout};
  for (QVBoxLayout *c : col) {
    c->setSpacing(6);
    cols->addLayout(c);
  }
  m_columns[0] = col[0];
  m_columns[1] = col[1];

  for (const QuickGroup &g : quickGroups()) {
    // An option's own group box is the group.
    if (g.keys.size() == 1 && paramByKey(g.keys.first()).kind == ParamKind::Option) {
      QWidget *w = addField(g.keys.first(), panel)->widget();
      col[g.column]->addWidget(w);
      if (g.column == 1)
        m_secondColumn.append(w);
      continue;
    }
    auto *box = new QGroupBox(panel);
    box->setTitle(QString::fromUtf8(g.caption));
    if (g.captionKey.isValid())
      texts.bind(box, g.captionKey, [box, c = g.caption](const QString &t) {
        box->setTitle(t.isEmpty() ? QString::fromUtf8(c) : t);
      });
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    int row = 0;
    int phone = 0;
    for (const QString &key : g.keys) {
      const ParamDef &def = paramByKey(key);
      ParamField *f = addField(key, box);
      if (def.kind == ParamKind::Option) {
        // An option inside a larger group loses its title and frame, since the surrounding box
        // names it.
        auto *gb = static_cast<QGroupBox *>(f->widget());
        gb->setProperty("untitled", true);
        gb->setTitle(QString());
        gb->setFlat(true);
        grid->addWidget(gb, row++, 0, 1, 3);
      } else if (def.kind == ParamKind::Flag && !def.besideOf.isEmpty()) {
        // row - 1 is the row of the entry just placed: Chk1 lands in column 2 beside the number
        // from Tci1.
        grid->addWidget(f->widget(), row - 1, 2); // beside its number
      } else if (def.kind == ParamKind::Flag) {
        grid->addWidget(f->widget(), row++, 0, 1, 3);
      } else if (def.kind == ParamKind::Text) {
        ++phone;
        // Numbers are shown only in groups of more than two keys. In Emergency call, Tci1 to Tci6
        // get labels "1:" to "6:". Service call, with only Tci7 and Chk7, shows its number across
        // columns 0 and 1.
        if (g.keys.size() > 2) {
          grid->addWidget(new QLabel(QStringLiteral("%1:").arg(phone), box), row, 0);
          grid->addWidget(f->widget(), row++, 1);
        } else {
          grid->addWidget(f->widget(), row++, 0, 1, 2);
        }
      } else {
        auto *l = new QLabel(box);
        l->setWordWrap(true);
        texts.bind(l, def.captionKey,
                   [l, d = &def](const QString &t) { l->setText(t.isEmpty() ? d->caption : t); });
        if (!def.captionKey.isValid())
          l->setText(def.caption);
        // The tooltip keeps the fixed caption even when a language text replaces the label.
        l->setToolTip(def.caption);
        grid->addWidget(l, row, 0, 1, 2);
        grid->addWidget(f->widget(), row++, 2, Qt::AlignRight);
      }
    }
    // Column 1 takes the spare width: the numbers and captions stay narrow.
    grid->setColumnStretch(1, 1);
    col[g.column]->addWidget(box);
    if (g.column == 1)
      m_secondColumn.append(box);
  }
  for (QVBoxLayout *c : col)
    c->addStretch(1);
  return panel;
}

void QuickPanel::refresh() {
  for (ParamField *f : std::as_const(m_fields))
    f->refresh();
}

void QuickPanel::refreshEntry(const QString &key, QObject *source) {
  // A linear scan of every quick copy, comparing keys.
  for (ParamField *f : std::as_const(m_fields))
    if (f != source && f->key() == key)
      f->refresh();
}

} // namespace tolmaset
