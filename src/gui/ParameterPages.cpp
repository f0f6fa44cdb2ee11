/*
 * Builds the parameter pages and the tree that switches them. The constructor makes one tree item
 * per page definition and one scroll area per page, filled by buildPage, so the node an item
 * stores is also the index of its page in the stack. Selecting an item shows that page and copies
 * the item's text into the title. Every field created goes into a multi-hash by key, which refresh
 * and refreshEntry walk to copy parameter values back into the controls. Unit lists and
 * beside-flags are created inside their owner's row instead of a row of their own.
 */
#include "gui/ParameterPages.h"

#include "gui/ParamFields.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolmaset {

namespace {

// Section name of the language texts that explain parallel mode.
const QString kPage2 = QStringLiteral("Page2");

// The page that explains parallel mode, above its entries.
constexpr int kParallelNode = 1;

// Entries placed in another entry's row: unit lists and confirming flags.
bool placedBesideAnother(const ParamDef &def) {
  // True for an entry that another entry's row shows: either it has besideOf set, or some
  // catalogue entry names it as its unitFrom. buildPage skips these in its own pass, and the
  // owning row creates them in column 2.
  if (!def.besideOf.isEmpty())
    return true;
  // The whole catalogue is scanned, so the answer does not depend on catalogue order.
  for (const ParamDef &o : catalogue())
    if (o.unitFrom == def.key)
      return true;
  return false;
}

} // namespace

ParameterPages::ParameterPages(FieldContext &ctx, QMenu *treeMenu, QWidget *parent)
    : QWidget(parent), m_ctx(ctx) {
  auto *rl = new QVBoxLayout(this);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(6);

  auto *split = new QHBoxLayout;
  split->setSpacing(6);
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("TreeView1"));
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
  m_tree->setAcceptDrops(false);
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter see the tree's key presses before the tree does.
  m_tree->installEventFilter(this);
  // The signal's point is in viewport coordinates, so it is mapped from the viewport to place the
  // menu at the click.
  connect(m_tree, &QWidget::customContextMenuRequested, this,
          [this, treeMenu](const QPoint &p) { treeMenu->popup(m_tree->viewport()->mapToGlobal(p)); });
  TextBinder &texts = *ctx.texts;
  texts.bind(m_tree, QStringLiteral("Hint"), 6, [this](const QString &t) { m_tree->setToolTip(t); });

  QList<QTreeWidgetItem *> items;
  for (const PageDef &p : pages()) {
    // items grows in pages() order and a parent is found by its index there, so each parent must
    // come before its children; a negative parent makes a top-level item.
    auto *item = p.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(items.at(p.parent));
    // This node number is later used directly as the stack index, so each page's node must equal
    // its position in pages().
    item->setData(0, Qt::UserRole, p.node);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    items.append(item);
    texts.bind(m_tree, p.titleKey,
               [item, title = p.title](const QString &t) { item->setText(0, t.isEmpty() ? title : t); });
  }
  m_tree->expandAll();
  m_tree->resizeColumnToContents(0);
  // Everything is expanded first so the widest title is measured. The width is then fixed at that
  // column plus 12 pixels, so the tree never takes spare width from the pages.
  m_tree->setFixedWidth(m_tree->columnWidth(0) + 12);

  auto *pageSide = new QWidget(this);
  auto *pl = new QVBoxLayout(pageSide);
  pl->setContentsMargins(0, 0, 0, 0);
  m_title = new QLabel(pageSide);
  m_title->setObjectName(QStringLiteral("Label1"));
  QFont tf = m_title->font();
  // 1.3 times the normal size: a 9 pt font becomes 11.7 pt.
  tf.setPointSizeF(tf.pointSizeF() * 1.3);
  tf.setBold(true);
  m_title->setFont(tf);
  pl->addWidget(m_title);
  m_pages = new QStackedWidget(pageSide);
  m_pages->setObjectName(QStringLiteral("PageControl1"));
  // Pages are added in index order, so stack index n holds buildPage(n).
  for (int n = 0; n < int(pages().size()); ++n) {
    auto *scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("TabSheet%1").arg(n + 1));
    scroll->setWidgetResizable(true);
    scroll->setWidget(buildPage(n));
    m_pages->addWidget(scroll);
  }
  pl->addWidget(m_pages, 1);
  split->addWidget(m_tree);
  split->addWidget(pageSide, 1);
  rl->addLayout(split, 1);

  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur) {
    // A null current item leaves the page and the title as they were.
    if (!cur)
      return;
    const int node = cur->data(0, Qt::UserRole).toInt();
    m_pages->setCurrentIndex(node);
    m_title->setText(cur->text(0));
  });
  // A language load renames the nodes: the title follows the selected one.
  texts.bindComposed(m_title, [this] {
    if (QTreeWidgetItem *cur = m_tree->currentItem())
      m_title->setText(cur->text(0));
  });
}

// Lays out one page on a three-column grid: caption in column 0, control in column 1, and a unit,
// a unit list or a beside-flag in column 2. Options and flags span all three columns. row counts
// down the page, so the memo, headings and fields stack in catalogue order.
QWidget *ParameterPages::buildPage(int node) {
  TextBinder &texts = *m_ctx.texts;
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("Page%1").arg(node));
  auto *grid = new QGridLayout(page);
  grid->setContentsMargins(6, 8, 6, 8);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  int row = 0;

  // Only the parallel mode page gets the explanation, in row 0 above its entries.
  if (node == kParallelNode) {
    auto *explain = new QPlainTextEdit(page);
    explain->setObjectName(QStringLiteral("Memo_parallel"));
    explain->setReadOnly(true);
    // Page2 1 titles the explanation, which the page title already shows on
    // screen; lines 2..12 are broken for a narrow memo, so they flow as one
    // paragraph that wraps at the memo's width.
    texts.bindComposed(explain, [&texts, explain] {
      explain->setAccessibleName(texts.text(kPage2, 1));
      QStringList lines;
      // For example, texts "Two units", "" and "share a line" at 2 to 4 give "Two units share a
      // line": empty lines are dropped and the rest joined with spaces.
      for (int k = 2; k <= 12; ++k)
        if (const QString t = texts.text(kPage2, k).trimmed(); !t.isEmpty())
          lines << t;
      explain->setPlainText(lines.join(QLatin1Char(' ')));
    });
    // Capped at nine text lines plus 12 pixels; longer text scrolls inside the memo.
    explain->setMaximumHeight(explain->fontMetrics().lineSpacing() * 9 + 12);
    grid->addWidget(explain, row++, 0, 1, 3);
  }

  for (const ParamDef &def : catalogue()) {
    if (def.page != node || def.kind == ParamKind::Placeholder || def.kind == ParamKind::Mirror)
      continue;
    if (placedBesideAnother(def))
      continue;

    // createField returns nullptr for kinds it does not build, and those entries get no row.
    ParamField *f = createField(def, m_ctx, page, false);
    if (!f)
      continue;
    addField(f);
    if (def.heading.isValid()) {
      auto *heading = new QLabel(page);
      heading->setObjectName(QStringLiteral("heading_") + def.key);
      QFont hf = heading->font();
      hf.setBold(true);
      heading->setFont(hf);
      texts.bind(heading, def.heading, [heading](const QString &t) { heading->setText(t); });
      // A little space above every group but the first.
      if (row > 0) {
        // A heading below other rows gets a row twice its font height and sits at the bottom of
        // it, which leaves about a blank line above.
        grid->setRowMinimumHeight(row, heading->fontMetrics().height() * 2);
        grid->addWidget(heading, row, 0, 1, 3, Qt::AlignBottom);
      } else {
        grid->addWidget(heading, row, 0, 1, 3);
      }
      ++row;
    }
    // Options and flags show their own caption (group title or check box text), so they get no
    // label.
    if (def.kind == ParamKind::Option || def.kind == ParamKind::Flag) {
      grid->addWidget(f->widget(), row++, 0, 1, 3);
      continue;
    }
    auto *label = new QLabel(page);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("lbl_") + def.key);
    texts.bind(label, def.captionKey, [label, d = &def](const QString &t) {
      const QString text = t.isEmpty() ? d->caption : t;
      // A captionFormat wraps the text through its %1 before the colon is added: "Delay" with
      // format "%1 (s)" becomes "Delay (s):".
      label->setText((d->captionFormat.isEmpty() ? text : d->captionFormat.arg(text)) + QLatin1Char(':'));
    });
    // Without a valid language key, the fixed caption is set here.
    if (!def.captionKey.isValid())
      label->setText(def.caption + QLatin1Char(':'));
    // The buddy lets the label's mnemonic move focus to the control.
    label->setBuddy(f->widget());
    grid->addWidget(label, row, 0);

    QWidget *control = f->widget();
    // The prefix label is left empty here; showConfirmPrefix fills every label collected in
    // m_prefixLabels.
    if (def.confirmPrefixed) {
      // The first character of confirm code stands before the code.
      auto *holder = new QWidget(page);
      auto *h = new QHBoxLayout(holder);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(4);
      auto *prefix = new QLabel(holder);
      prefix->setObjectName(QStringLiteral("prefix_") + def.key);
      prefix->setMinimumWidth(18);
      prefix->setAlignment(Qt::AlignCenter);
      m_prefixLabels.append(prefix);
      h->addWidget(prefix);
      h->addWidget(control);
      control = holder;
    }
    grid->addWidget(control, row, 1, Qt::AlignLeft);

    if (!def.unitFrom.isEmpty()) {
      // The unit list entry is built in its owner's row; its own catalogue pass skipped it through
      // placedBesideAnother.
      ParamField *u = createField(paramByKey(def.unitFrom), m_ctx, page, false);
      addField(u);
      grid->addWidget(u->widget(), row, 2, Qt::AlignLeft);
    } else if (def.unitKey.isValid()) {
      auto *unit = new QLabel(page);
      texts.bind(unit, def.unitKey,
                 [unit, k = def.unitKey](const QString &t) { unit->setText(LanguageTable::asUnit(k, t)); });
      grid->addWidget(unit, row, 2, Qt::AlignLeft);
    } else if (const ParamDef *beside = besideEntry(def.key)) {
      ParamField *c = createField(*beside, m_ctx, page, false);
      addField(c);
      grid->addWidget(c->widget(), row, 2, Qt::AlignLeft);
    }
    ++row;
  }
  // Column 0 takes the spare width so long captions wrap less. The stretch on the row after the
  // last pushes every row to the top.
  grid->setColumnStretch(0, 1);
  grid->setColumnMinimumWidth(0, 140);
  grid->setRowStretch(row, 1);
  return page;
}

void ParameterPages::addField(ParamField *f) {
  // A multi-hash, so that refreshEntry finds every field registered under one key; a null field is
  // ignored.
  if (f)
    m_fields.insert(f->key(), f);
}

void ParameterPages::selectNode(int node) {
  // Visits every item depth-first. Setting the current item fires currentItemChanged, which
  // switches the page and the title. A node that no item carries changes nothing.
  for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toInt() == node) {
      m_tree->setCurrentItem(*it);
      return;
    }
}

int ParameterPages::currentNode() const {
  // The stack index equals the node number, as set up in the constructor.
  return m_pages->currentIndex();
}

int ParameterPages::neededWidth() const {
  // Captions wrap, so a page could be narrower still; below this width they
  // wrap into too many lines to read comfortably.
  int page = 420;
  // For example, a page whose minimum hint is 500 wide, with a 15-pixel scroll bar and 1-pixel
  // frames, needs 517. With a 180-pixel tree and spacing 6, the result is 703. 420 is the floor.
  for (int n = 0; n < m_pages->count(); ++n) {
    auto *scroll = static_cast<QScrollArea *>(m_pages->widget(n));
    page = std::max(page, scroll->widget()->minimumSizeHint().width() +
                              scroll->verticalScrollBar()->sizeHint().width() + 2 * scroll->frameWidth());
  }
  return m_tree->width() + layout()->spacing() + page;
}

void ParameterPages::refresh(QObject *except) {
  // The field being edited is skipped, so a refresh while typing does not overwrite its text.
  for (ParamField *f : std::as_const(m_fields))
    if (f != except)
      f->refresh();
}

void ParameterPages::refreshEntry(const QString &key, QObject *source) {
  // source is the field that made the edit and already shows the value.
  for (ParamField *f : m_fields.values(key))
    if (f != source)
      f->refresh();
}

void ParameterPages::showConfirmPrefix(const ParameterSet &params) {
  // Starts from the window's font, with the size the parameters give, in bold; every prefix label
  // gets the same text and font.
  QFont font = window()->font();
  font.setPointSize(params.confirmPrefixSize());
  font.setBold(true);
  for (QLabel *l : std::as_const(m_prefixLabels)) {
    l->setText(params.ConfirmPrefix());
    l->setFont(font);
  }
}

bool ParameterPages::eventFilter(QObject *o, QEvent *e) {
  if (o == m_tree && e->type() == QEvent::KeyPress) {
    // Navigation only: typed characters never jump to nodes.
    auto *k = static_cast<QKeyEvent *>(e);
    // Only a printable character without Ctrl or Alt is consumed. Arrows, Home and Enter have
    // empty or non-printable text, and shortcuts carry a modifier, so they still reach the tree.
    if (!k->text().isEmpty() && k->text().at(0).isPrint() &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      return true;
  }
  return QWidget::eventFilter(o, e);
}

} // namespace tolmaset
