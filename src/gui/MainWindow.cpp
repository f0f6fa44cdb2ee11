#include "gui/MainWindow.h"

#include "app/ConfigIni.h"
#include "app/ProgramFolder.h"
#include "app/Version.h"
#include "gui/AppDialogs.h"
#include "gui/ConfigAccess.h"
#include "gui/DeviceSession.h"
#include "gui/FirmwareDialog.h"
#include "gui/PrintReport.h"
#include "link/DeviceCommands.h"
#include "link/LinkManager.h"
#include "params/SettingsFile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolmaset {

namespace {

const QString kMenu = QStringLiteral("Menu");
const QString kMain = QStringLiteral("Main");
const QString kHint = QStringLiteral("Hint");
const QString kInfo = QStringLiteral("Info");
const QString kTree = QStringLiteral("Tree");
const QString kPage2 = QStringLiteral("Page2");

constexpr int kFirstTickMs = 2000;
constexpr int kTickMs = 1120;

const char *const kLangNames[11] = {"az11", "a11", "a21", "a31", "a41", "a51",
                                    "a61",  "a71", "a81", "a91", "a01"};

QString shortVersion() {
  return formatVersionText(programVersion()).left(4);
}

QString afterLastSeparator(const QString &path) {
  const int i = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(i + 1);
}

// The extension test of Open and the command line: text after the last ".",
// trimmed, upper case.
bool hasDorExtension(const QString &name) {
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && name.mid(dot + 1).trimmed().toUpper() == QLatin1String("DOR");
}

QLabel *valueLabel(QWidget *parent, const char *name) {
  auto *l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setFrameShape(QFrame::StyledPanel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

// Quick-panel groups: the caption's language text (the fixed caption stands
// in while that text is empty) and the keys they copy. A group made of one
// option takes the option's own caption.
struct QuickGroup {
  const char *caption;
  TextKey captionKey;
  QStringList keys;
  int column;
};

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

bool isConfirmCode(const QString &key) {
  return key.startsWith(QLatin1String("Cfk")) || key == QLatin1String("Csc1");
}

} // namespace

MainWindow::MainWindow(const Options &options, QWidget *parent) : QMainWindow(parent), m_options(options) {
  setObjectName(QStringLiteral("TForm1"));
  if (options.prompts) {
    m_prompts = options.prompts;
  } else {
    m_ownPrompts = std::make_unique<WidgetPrompts>();
    m_prompts = m_ownPrompts.get();
  }
  m_ctx.params = &m_params;
  m_ctx.texts = &m_texts;
  m_ctx.prompts = m_prompts;
  m_ctx.window = this;
  m_ctx.edited = [this](const QString &key, QObject *source) { fieldEdited(key, source); };

  setWindowTitle(m_texts.text(kInfo, 1) + QStringLiteral(" V") + shortVersion());
  buildMenus();
  buildCentral();
  buildStatusBar();

  m_timer2 = new QTimer(this);
  m_timer2->setObjectName(QStringLiteral("Timer2"));
  m_timer2->setInterval(kFirstTickMs);
  connect(m_timer2, &QTimer::timeout, this, &MainWindow::InformationTick);

  // The dialogs are made once and shown on demand; language loads reach them too.
  m_help = new HelpDialog(m_texts, this);
  m_about = new AboutDialog(m_texts, this);
  m_info = new InformationDialog(m_texts, this);
}

MainWindow::~MainWindow() = default;

// ---------------------------------------------------------------- building

QAction *MainWindow::makeAction(QMenu *menu, const char *name, int menuKey, void (MainWindow::*slot)()) {
  auto *a = menu->addAction(QString());
  a->setObjectName(QLatin1String(name));
  if (menuKey > 0)
    m_texts.bind(a, kMenu, menuKey, [a](const QString &t) { a->setText(t); });
  if (slot)
    connect(a, &QAction::triggered, this, slot);
  m_actions.insert(a->objectName(), a);
  return a;
}

void MainWindow::buildMenus() {
  QMenuBar *bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  auto addMenu = [&](const char *name, int key) {
    QMenu *m = bar->addMenu(QString());
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name));
    m_texts.bind(m, kMenu, key, [m](const QString &t) { m->setTitle(t); });
    m_menus.insert(m->objectName(), m);
    m_actions.insert(m->objectName(), m->menuAction());
    return m;
  };

  QMenu *file = addMenu("File1", 1);
  makeAction(file, "New1", 2, &MainWindow::fileNew);
  makeAction(file, "Open1", 3, &MainWindow::fileOpen);
  makeAction(file, "Save1", 4, &MainWindow::fileSave);
  makeAction(file, "Saveas1", 5, &MainWindow::fileSaveAs);
  QAction *print = makeAction(file, "Print1", 6);
  auto *report = new PrintReport(this, m_params, m_texts, *m_prompts, [this] { return m_settingsFile; });
  report->connectCommands(print, makeAction(file, "ExportPdf1", 0));
  file->addSeparator();
  makeAction(file, "Exit1", 7, nullptr);
  connect(m_actions["Exit1"], &QAction::triggered, this, &QWidget::close);
  m_actions["New1"]->setShortcut(QKeySequence::New);
  m_actions["Open1"]->setShortcut(QKeySequence::Open);
  m_actions["Save1"]->setShortcut(QKeySequence::Save);

  QMenu *comm = addMenu("Communicator1", 8);
  makeAction(comm, "Readparameters1", 9, &MainWindow::readParameters);
  makeAction(comm, "Writeparameters1", 12, &MainWindow::writeParameters);

  QMenu *acc = addMenu("Option1", 15);
  makeAction(acc, "Sampleoftones1", 16)->setEnabled(false);
  makeAction(acc, "Communicationport1", 18)->setEnabled(false); // always disabled
  makeAction(acc, "Firmwareupgrade1", 19, &MainWindow::firmwareUpgrade);
  makeAction(acc, "LogFile1", 0, &MainWindow::toggleLogFile);

  QMenu *lang = addMenu("Language1", 20);
  for (int i = 0; i < 11; ++i) {
    QAction *a = lang->addAction(i == 0 ? QStringLiteral("none") : QString());
    a->setObjectName(QLatin1String(kLangNames[i]));
    a->setVisible(i == 0);
    connect(a, &QAction::triggered, this, [this, i] { chooseLanguage(i); });
    m_langActions[i] = a;
    m_actions.insert(a->objectName(), a);
  }

  QMenu *remote = addMenu("Remotecontrol1", 21);
  for (auto [name, key] : {std::pair{"Connect1", 60},
                           {"readdata1", 61},
                           {"Writedata1", 62},
                           {"Unconnect1", 63},
                           {"Compare1", 66}})
    makeAction(remote, name, key)->setEnabled(false); // remote programming comes with its own dialogs

  QMenu *help = addMenu("Help1", 22);
  makeAction(help, "About1", 23, nullptr);
  connect(m_actions["About1"], &QAction::triggered, this, [this] {
    m_about->adjustSize();
    m_about->move(geometry().center() - m_about->rect().center());
    m_about->exec();
  });

  QAction *diriru = bar->addAction(QString());
  diriru->setObjectName(QStringLiteral("Diriru1"));
  m_texts.bind(diriru, kMenu, 67, [diriru](const QString &t) { diriru->setText(t); });
  diriru->setVisible(false);
  m_actions.insert(diriru->objectName(), diriru);

  // Pop-up menus.
  m_treeMenu = new QMenu(this);
  m_treeMenu->setObjectName(QStringLiteral("PopupMenu1"));
  connect(makeAction(m_treeMenu, "Packtree1", 33, nullptr), &QAction::triggered, this,
          [this] { m_tree->collapseAll(); });
  connect(makeAction(m_treeMenu, "Unpacktree1", 34, nullptr), &QAction::triggered, this,
          [this] { m_tree->expandAll(); });
  connect(makeAction(m_treeMenu, "Help2", 32, nullptr), &QAction::triggered, this, [this] {
    m_help->move(geometry().center() - m_help->rect().center());
    m_help->exec();
  });

  m_infoMenu = new QMenu(this);
  m_infoMenu->setObjectName(QStringLiteral("PopupMenu2"));
  makeAction(m_infoMenu, "dELETE1", 48, &MainWindow::deleteServiceTime);
  makeAction(m_infoMenu, "Deleteresets1", 49, &MainWindow::deleteResets);
  makeAction(m_infoMenu, "Defaultvalue1", 50, &MainWindow::defaultValue);
}

void MainWindow::buildCentral() {
  auto *central = new QWidget(this);
  central->setObjectName(QStringLiteral("Panel1"));
  auto *top = new QVBoxLayout(central);
  top->setContentsMargins(6, 6, 6, 4);
  top->setSpacing(6);
  top->addWidget(buildInformationArea());
  auto *outer = new QHBoxLayout;
  outer->setSpacing(8);
  top->addLayout(outer, 1);

  auto *quickScroll = new QScrollArea(central);
  quickScroll->setObjectName(QStringLiteral("QuickPanel"));
  quickScroll->setWidget(buildQuickPanel());
  quickScroll->setWidgetResizable(true);
  quickScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  quickScroll->setFrameShape(QFrame::NoFrame);
  quickScroll->setMinimumWidth(quickScroll->widget()->sizeHint().width() +
                               quickScroll->verticalScrollBar()->sizeHint().width() + 4);
  outer->addWidget(quickScroll);

  auto *right = new QWidget(central);
  auto *rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(6);

  auto *split = new QHBoxLayout;
  split->setSpacing(6);
  m_tree = new QTreeWidget(right);
  m_tree->setObjectName(QStringLiteral("TreeView1"));
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
  m_tree->setAcceptDrops(false);
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  m_tree->installEventFilter(this);
  connect(m_tree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { m_treeMenu->popup(m_tree->viewport()->mapToGlobal(p)); });
  m_texts.bind(m_tree, kHint, 6, [this](const QString &t) { m_tree->setToolTip(t); });

  QList<QTreeWidgetItem *> items;
  for (const PageDef &p : pages()) {
    auto *item = p.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(items.at(p.parent));
    item->setData(0, Qt::UserRole, p.node);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    items.append(item);
    m_texts.bind(m_tree, p.titleKey,
                 [item, title = p.title](const QString &t) { item->setText(0, t.isEmpty() ? title : t); });
  }
  m_tree->expandAll();
  m_tree->resizeColumnToContents(0);
  m_tree->setFixedWidth(m_tree->columnWidth(0) + 12);

  auto *pageSide = new QWidget(right);
  auto *pl = new QVBoxLayout(pageSide);
  pl->setContentsMargins(0, 0, 0, 0);
  m_pageTitle = new QLabel(pageSide);
  m_pageTitle->setObjectName(QStringLiteral("Label1"));
  QFont tf = m_pageTitle->font();
  tf.setPointSizeF(tf.pointSizeF() * 1.3);
  tf.setBold(true);
  m_pageTitle->setFont(tf);
  pl->addWidget(m_pageTitle);
  m_pages = new QStackedWidget(pageSide);
  m_pages->setObjectName(QStringLiteral("PageControl1"));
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
  outer->addWidget(right, 1);

  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur) {
    if (!cur)
      return;
    const int node = cur->data(0, Qt::UserRole).toInt();
    m_pages->setCurrentIndex(node);
    m_pageTitle->setText(cur->text(0));
  });
  // A language load renames the nodes: the title follows the selected one.
  m_texts.bindComposed(m_pageTitle, [this] {
    if (QTreeWidgetItem *cur = m_tree->currentItem())
      m_pageTitle->setText(cur->text(0));
  });
  setCentralWidget(central);
}

QWidget *MainWindow::buildQuickPanel() {
  auto *panel = new QWidget;
  panel->setObjectName(QStringLiteral("QuickPanelContents"));
  auto *cols = new QHBoxLayout(panel);
  cols->setContentsMargins(0, 0, 0, 0);
  cols->setSpacing(8);
  QVBoxLayout *col[2] = {new QVBoxLayout, new QVBoxLayout};
  for (QVBoxLayout *c : col) {
    c->setSpacing(6);
    cols->addLayout(c);
  }

  for (const QuickGroup &g : quickGroups()) {
    // An option's own group box is the group.
    if (g.keys.size() == 1 && findParam(g.keys.first())->kind == ParamKind::Option) {
      ParamField *f = createField(*findParam(g.keys.first()), m_ctx, panel, true);
      addField(f, true);
      col[g.column]->addWidget(f->widget());
      continue;
    }
    auto *box = new QGroupBox(panel);
    box->setTitle(QString::fromUtf8(g.caption));
    if (g.captionKey.isValid())
      m_texts.bind(box, g.captionKey, [box, c = g.caption](const QString &t) {
        box->setTitle(t.isEmpty() ? QString::fromUtf8(c) : t);
      });
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    int row = 0;
    int phone = 0;
    for (const QString &key : g.keys) {
      const ParamDef &def = *findParam(key);
      ParamField *f = createField(def, m_ctx, box, true);
      addField(f, true);
      if (def.kind == ParamKind::Option) {
        auto *gb = static_cast<QGroupBox *>(f->widget());
        gb->setProperty("untitled", true);
        gb->setTitle(QString());
        gb->setFlat(true);
        grid->addWidget(gb, row++, 0, 1, 3);
      } else if (def.kind == ParamKind::Flag && key.startsWith(QLatin1String("Chk"))) {
        grid->addWidget(f->widget(), row - 1, 2); // beside its number
      } else if (def.kind == ParamKind::Flag) {
        grid->addWidget(f->widget(), row++, 0, 1, 3);
      } else if (def.kind == ParamKind::Text) {
        ++phone;
        if (g.keys.size() > 2) {
          grid->addWidget(new QLabel(QStringLiteral("%1:").arg(phone), box), row, 0);
          grid->addWidget(f->widget(), row++, 1);
        } else {
          grid->addWidget(f->widget(), row++, 0, 1, 2);
        }
      } else {
        auto *l = new QLabel(box);
        l->setWordWrap(true);
        m_texts.bind(l, def.captionKey,
                     [l, d = &def](const QString &t) { l->setText(t.isEmpty() ? d->caption : t); });
        if (!def.captionKey.isValid())
          l->setText(def.caption);
        l->setToolTip(def.caption);
        grid->addWidget(l, row, 0, 1, 2);
        grid->addWidget(f->widget(), row++, 2, Qt::AlignRight);
      }
    }
    grid->setColumnStretch(1, 1);
    col[g.column]->addWidget(box);
  }
  for (QVBoxLayout *c : col)
    c->addStretch(1);
  return panel;
}

QWidget *MainWindow::buildInformationArea() {
  m_infoArea = new QGroupBox(this);
  m_infoArea->setObjectName(QStringLiteral("GroupBox1"));
  auto *g = new QGridLayout(m_infoArea);
  g->setContentsMargins(8, 6, 8, 6);
  g->setHorizontalSpacing(8);
  g->setVerticalSpacing(4);
  auto caption = [&](int key, int row, int col) {
    auto *l = new QLabel(m_infoArea);
    m_texts.bind(l, kMain, key, [l](const QString &t) { l->setText(t); });
    g->addWidget(l, row, col);
    return l;
  };
  auto hint = [&](QWidget *w, int key) {
    m_texts.bind(w, kHint, key, [w](const QString &t) { w->setToolTip(t); });
  };

  caption(1, 0, 0);
  m_serial = valueLabel(m_infoArea, "Edit_serial");
  hint(m_serial, 1);
  g->addWidget(m_serial, 0, 1);
  caption(2, 1, 0);
  m_serviceHours = valueLabel(m_infoArea, "Edit_service");
  hint(m_serviceHours, 2);
  g->addWidget(m_serviceHours, 1, 1);
  caption(3, 1, 2);

  caption(4, 0, 3);
  auto *one = new QLabel(QStringLiteral("1."), m_infoArea);
  g->addWidget(one, 0, 4);
  m_lastCall1 = valueLabel(m_infoArea, "Edit_last1");
  m_lastCall1->setMinimumWidth(m_lastCall1->fontMetrics().horizontalAdvance(QString(17, QLatin1Char('0'))));
  m_lastCall1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  hint(m_lastCall1, 3);
  g->addWidget(m_lastCall1, 0, 5);
  g->addWidget(new QLabel(QStringLiteral("2."), m_infoArea), 1, 4);
  m_lastCall2 = valueLabel(m_infoArea, "Edit_last2");
  m_lastCall2->setMinimumWidth(m_lastCall1->minimumWidth());
  m_lastCall2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  hint(m_lastCall2, 4);
  g->addWidget(m_lastCall2, 1, 5);

  caption(5, 0, 6);
  m_counter = valueLabel(m_infoArea, "Edit_counter");
  hint(m_counter, 5);
  g->addWidget(m_counter, 1, 6);

  m_indicator = new QLabel(m_infoArea);
  m_indicator->setObjectName(QStringLiteral("Shape_service"));
  m_indicator->setFixedSize(22, 22);
  m_indicator->setAutoFillBackground(true);
  m_indicator->setFrameShape(QFrame::Box);
  m_texts.bind(m_indicator, QStringLiteral("Message"), 55,
               [this](const QString &t) { m_indicator->setToolTip(t); });
  g->addWidget(m_indicator, 0, 7, 2, 1, Qt::AlignCenter);

  auto *connectBox = new QGroupBox(m_infoArea);
  connectBox->setObjectName(QStringLiteral("LMDGroupBox21"));
  m_texts.bind(connectBox, kMenu, 47, [connectBox](const QString &t) { connectBox->setTitle(t); });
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
  g->setColumnStretch(9, 1);

  for (QWidget *w : {static_cast<QWidget *>(m_infoArea), static_cast<QWidget *>(m_counter)}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint &p) { m_infoMenu->popup(w->mapToGlobal(p)); });
  }
  refreshServiceIndicator();
  return m_infoArea;
}

QWidget *MainWindow::buildPage(int node) {
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("Page%1").arg(node));
  auto *grid = new QGridLayout(page);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  int row = 0;

  if (node == 1) {
    auto *explain = new QPlainTextEdit(page);
    explain->setObjectName(QStringLiteral("Memo_parallel"));
    explain->setReadOnly(true);
    // Page2 1 titles the explanation, which the page title already shows on
    // screen; lines 2..12 are broken for a narrow memo, so they flow as one
    // paragraph that wraps at the memo's width.
    m_texts.bindComposed(explain, [this, explain] {
      explain->setAccessibleName(m_texts.text(kPage2, 1));
      QStringList lines;
      for (int k = 2; k <= 12; ++k)
        if (const QString t = m_texts.text(kPage2, k).trimmed(); !t.isEmpty())
          lines << t;
      explain->setPlainText(lines.join(QLatin1Char(' ')));
    });
    explain->setMaximumHeight(explain->fontMetrics().lineSpacing() * 9 + 12);
    grid->addWidget(explain, row++, 0, 1, 3);
  }

  QHash<QString, QWidget *> placed;
  for (const ParamDef &def : catalogue()) {
    if (def.page != node || def.kind == ParamKind::Placeholder || def.kind == ParamKind::Mirror)
      continue;
    // A unit list or a confirming flag is placed beside the entry it belongs to.
    bool isUnit = false;
    for (const ParamDef &o : catalogue())
      if (o.unitFrom == def.key)
        isUnit = true;
    if (isUnit)
      continue;
    if (def.key.startsWith(QLatin1String("Chk")))
      continue;

    ParamField *f = createField(def, m_ctx, page, false);
    if (!f)
      continue;
    addField(f, false);
    if (def.kind == ParamKind::Option) {
      grid->addWidget(f->widget(), row++, 0, 1, 3);
      continue;
    }
    if (def.kind == ParamKind::Flag) {
      grid->addWidget(f->widget(), row++, 0, 1, 3);
      continue;
    }
    auto *label = new QLabel(page);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("lbl_") + def.key);
    // Emergency numbers carry their programming code and number: "11 ... 1:".
    const int emergency = def.key.startsWith(QLatin1String("Tci")) ? def.key.mid(3).toInt() : 0;
    m_texts.bind(label, def.captionKey, [label, d = &def, emergency](const QString &t) {
      const QString text = t.isEmpty() ? d->caption : t;
      if (emergency >= 1 && emergency <= 6)
        label->setText(QStringLiteral("%1 %2 %3:").arg(10 + emergency).arg(text).arg(emergency));
      else
        label->setText(text + QLatin1Char(':'));
    });
    if (!def.captionKey.isValid())
      label->setText(def.caption + QLatin1Char(':'));
    label->setBuddy(f->widget());
    grid->addWidget(label, row, 0);

    QWidget *control = f->widget();
    if (isConfirmCode(def.key)) {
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
      ParamField *u = createField(*findParam(def.unitFrom), m_ctx, page, false);
      addField(u, false);
      grid->addWidget(u->widget(), row, 2, Qt::AlignLeft);
    } else if (def.unitKey.isValid()) {
      auto *unit = new QLabel(page);
      m_texts.bind(unit, def.unitKey,
                   [unit, k = def.unitKey](const QString &t) { unit->setText(LanguageTable::asUnit(k, t)); });
      grid->addWidget(unit, row, 2, Qt::AlignLeft);
    } else if (def.key.startsWith(QLatin1String("Tci"))) {
      const ParamDef *chk = findParam(QStringLiteral("Chk") + def.key.mid(3));
      if (chk) {
        ParamField *c = createField(*chk, m_ctx, page, false);
        addField(c, false);
        grid->addWidget(c->widget(), row, 2, Qt::AlignLeft);
      }
    }
    ++row;
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnMinimumWidth(0, 140);
  grid->setRowStretch(row, 1);
  return page;
}

void MainWindow::buildStatusBar() {
  QStatusBar *sb = statusBar();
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
    m_status[i] = l;
  }
  m_status[0]->setText(QStringLiteral("USB: "));
  m_status[1]->setText(QStringLiteral("Firmware: "));
  m_status[2]->setText(m_texts.text(kMenu, 28) + QStringLiteral(": "));
  m_status[3]->setText(m_texts.text(kMenu, 29) + QLatin1Char(':'));
  m_status[4]->setText(m_texts.text(kMenu, 30));
  m_simLabel = new QLabel(sb);
  m_simLabel->setObjectName(QStringLiteral("StatusSimulated"));
  m_simLabel->setStyleSheet(
      QStringLiteral("QLabel { background: #fff3b0; color: #5a4500; padding: 0 6px; }"));
  m_simLabel->hide();
  sb->addPermanentWidget(m_simLabel);
  m_backupLabel = new QLabel(sb);
  m_backupLabel->setObjectName(QStringLiteral("StatusBackup"));
  m_backupLabel->hide();
  sb->addPermanentWidget(m_backupLabel);
  m_progress = new QProgressBar(sb);
  m_progress->setObjectName(QStringLiteral("pbPB"));
  m_progress->setRange(0, ProgressMax); // above the maximum shows full
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  m_progress->setFixedWidth(120);
  m_texts.bind(m_progress, kHint, 9, [this](const QString &t) { m_progress->setToolTip(t); });
  sb->addPermanentWidget(m_progress);
  m_texts.bind(sb, kHint, 7, [sb](const QString &t) { sb->setToolTip(t); });
  sb->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sb, &QWidget::customContextMenuRequested, this,
          [this, sb](const QPoint &p) { m_infoMenu->popup(sb->mapToGlobal(p)); });
  sb->setFocusPolicy(Qt::ClickFocus);
}

void MainWindow::addField(ParamField *f, bool quickCopy) {
  if (!f)
    return;
  if (quickCopy)
    m_quickFields.append(f);
  else
    m_pageFields.insert(f->key(), f);
}

// ---------------------------------------------------------------- views

void MainWindow::selectNode(int node) {
  for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toInt() == node) {
      m_tree->setCurrentItem(*it);
      return;
    }
}

int MainWindow::currentNode() const {
  return m_pages->currentIndex();
}

void MainWindow::RefreshQuickPanel() {
  for (ParamField *f : m_quickFields)
    f->refresh();
}

void MainWindow::refreshViews(QObject *except) {
  for (ParamField *f : std::as_const(m_pageFields))
    if (f != except)
      f->refresh();
  refreshConfirmPrefix();
  refreshServiceIndicator();
}

void MainWindow::refreshConfirmPrefix() {
  QFont font = this->font();
  font.setPointSize(m_params.confirmPrefixSize());
  font.setBold(true);
  for (QLabel *l : std::as_const(m_prefixLabels)) {
    l->setText(m_params.ConfirmPrefix());
    l->setFont(font);
  }
}

void MainWindow::refreshServiceIndicator() {
  QPalette pal = m_indicator->palette();
  QColor c = palette().color(QPalette::Button); // neutral while nothing is connected
  if (m_device) {
    switch (m_device->link().indicator()) {
    case ServiceIndicator::Green:
      c = QColor(0, 128, 0);
      break;
    case ServiceIndicator::Red:
      c = QColor(255, 0, 0);
      break;
    case ServiceIndicator::Neutral:
      break;
    }
  }
  pal.setColor(QPalette::Window, c);
  m_indicator->setPalette(pal);
}

void MainWindow::fieldEdited(const QString &key, QObject *source) {
  if (key == QLatin1String("Fccc"))
    m_params.refreshConfirmPrefix();
  // Other views of the same entry follow at once; quick copies also on the tick.
  for (ParamField *f : m_pageFields.values(key))
    if (f != source)
      f->refresh();
  for (ParamField *f : std::as_const(m_quickFields))
    if (f != source && f->key() == key)
      f->refresh();
  refreshConfirmPrefix();
}

void MainWindow::updateCaption() {
  const QString title = m_titleText.isEmpty() ? m_texts.text(kInfo, 1) : m_titleText;
  setWindowTitle(title + QStringLiteral(" V") + shortVersion());
}

void MainWindow::setStatusFile() {
  m_status[2]->setText(m_texts.text(kMenu, 28) + QStringLiteral(": ") + afterLastSeparator(m_settingsFile));
}

void MainWindow::showMessage(int textKey, int captionKey, Prompts::Icon icon) {
  m_prompts->message(this, captionKey ? m_texts.message(captionKey) : applicationTitle(),
                     m_texts.message(textKey), icon);
}

// ---------------------------------------------------------------- events

bool MainWindow::eventFilter(QObject *o, QEvent *e) {
  if (o == m_tree && e->type() == QEvent::KeyPress) {
    // Navigation only: typed characters never jump to nodes.
    auto *k = static_cast<QKeyEvent *>(e);
    if (!k->text().isEmpty() && k->text().at(0).isPrint() &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      return true;
  }
  return QMainWindow::eventFilter(o, e);
}

void MainWindow::showEvent(QShowEvent *e) {
  QMainWindow::showEvent(e);
  if (!m_startedUp) {
    m_startedUp = true;
    startUp();
  }
}

void MainWindow::changeEvent(QEvent *e) {
  QMainWindow::changeEvent(e);
  // Each activation returns the window to the position stored in Config.ini.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_configRead) {
    bool exists = false;
    const WindowGeometry g = readActivationGeometry(&exists);
    applyGeometry(g);
  }
}

void MainWindow::applyGeometry(const WindowGeometry &g) {
  move(g.left, g.top);
  resize(g.width, g.height);
}

// ---------------------------------------------------------------- start-up and closing

void MainWindow::startUp() {
  m_actions["Readparameters1"]->setEnabled(false);
  m_actions["Writeparameters1"]->setEnabled(false);
  m_params.ApplyFactoryDefaults();
  refreshViews();
  RefreshQuickPanel();
  selectNode(10);
  m_saveOnClose = false;
  updateCaption();
  fillLanguageMenu();

  const QString folder = programFolder();
  m_languageFile = folder + QStringLiteral("English.lng");
  const StartConfig cfg = readStartConfig();
  WindowGeometry logged;
  if (cfg.exists) {
    m_languageFile = folder + cfg.lang;
    applyGeometry(cfg.size);
    logged = cfg.size;
  } else {
    logged = WindowGeometry{x(), y(), height(), width()};
    QString error;
    if (!createConfig(QStringLiteral("English.lng"), logged, &error))
      m_prompts->message(this, applicationTitle(), error, Prompts::Icon::Error);
  }
  const bool logging = cfg.exists ? cfg.logging : true;
  m_configRead = true;

  if (logging) {
    WindowGeometry size;
    size.top = logged.top;
    size.left = logged.left;
    size.width = logged.width;
    size.height = logged.height;
    if (!m_log.StartLog(CommLog::StartVariant::StartUp, windowTitle(), size))
      m_prompts->message(this, applicationTitle(),
                         tr("The communication log %1 cannot be written.").arg(m_log.path()),
                         Prompts::Icon::Error);
  }
  if (m_languageFile.size() > 8)
    loadLanguage();
  m_texts.bind(m_actions["LogFile1"], kMenu, m_log.LoggingOn() ? 45 : 46,
               [a = m_actions["LogFile1"], this](const QString &) {
                 a->setText(m_texts.text(kMenu, m_log.LoggingOn() ? 45 : 46));
               });
  updateCaption();

  if (!m_options.deviceUri.isEmpty())
    startDevice();
  else
    m_timer2->start(kFirstTickMs);
  updateIdentityDisplay();

  if (!m_options.arguments.isEmpty())
    openCommandLineFile(m_options.arguments.first());
}

// Only a file that was read becomes the current settings file, so Save never
// writes over a file that is no settings file or could not be read.
void MainWindow::openCommandLineFile(const QString &name) {
  if (name.size() <= 7) {
    showMessage(21);
    return;
  }
  if (!hasDorExtension(name)) {
    showMessage(22);
    return;
  }
  if (readSettings(name)) {
    m_settingsFile = name;
    setStatusFile();
  }
}

void MainWindow::closeEvent(QCloseEvent *e) {
  closingSequence();
  e->accept();
}

void MainWindow::closeWithoutQuestion() {
  m_unattendedClose = true;
  close();
}

void MainWindow::closingSequence() {
  // Hook: an active remote connection is hung up here first, before
  // anything else of the closing (remote programming is not built yet).
  m_timer2->stop();
  if (!m_unattendedClose && m_prompts->ask(this, m_texts.message(45), m_texts.message(44), false)) {
    m_saveOnClose = true;
    fileSaveAs();
  }
  QString error;
  if (!writeClosingConfig(afterLastSeparator(m_languageFile), m_log.LoggingOn(),
                          WindowGeometry{x(), y(), height(), width()}, &error)) {
    if (m_unattendedClose)
      qWarning("%s", qPrintable(error));
    else
      m_prompts->message(this, applicationTitle(), error, Prompts::Icon::Error);
  }
  if (m_log.LoggingOn())
    m_log.StopLog(CommLog::StopVariant::Closing);
  m_device.reset();
}

// ---------------------------------------------------------------- language

void MainWindow::fillLanguageMenu() {
  QStringList found;
  QStringList names;
  for (const QString &folder : dataFolders()) {
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
    for (const QFileInfo &fi : files) {
      if (found.size() >= 11)
        break;
      if (names.contains(fi.fileName(), Qt::CaseInsensitive))
        continue;
      names << fi.fileName();
      found << fi.absoluteFilePath();
    }
  }
  for (int i = 0; i < 11; ++i) {
    QAction *a = m_langActions[i];
    if (i < found.size()) {
      const QString name = QFileInfo(found.at(i)).fileName();
      a->setText(name.left(name.size() - 4));
      a->setVisible(true);
      m_langPaths[i] = found.at(i);
    } else {
      a->setText(i == 0 ? QStringLiteral("none") : QString());
      a->setVisible(i == 0);
      m_langPaths[i].clear();
    }
  }
}

void MainWindow::chooseLanguage(int entry) {
  if (entry < 0 || entry >= 11)
    return;
  if (entry == 0 && m_langPaths[0].size() <= 4)
    return; // "none"
  if (m_langPaths[entry].isEmpty())
    return;
  m_languageFile = m_langPaths[entry];
  loadLanguage();
}

void MainWindow::loadLanguage() {
  const QString folder = programFolder();
  // The built-in texts are English: a missing English.lng is no error.
  auto usable = [](const QString &path) {
    return QFile::exists(path) ||
           afterLastSeparator(path).compare(QLatin1String("English.lng"), Qt::CaseInsensitive) == 0;
  };
  // Installed copies keep language files in the share folder too.
  auto locate = [](const QString &path) {
    if (QFile::exists(path))
      return path;
    for (const QString &f : dataFolders())
      if (QFile::exists(f + afterLastSeparator(path)))
        return f + afterLastSeparator(path);
    return path;
  };
  m_languageFile = locate(m_languageFile);
  if (!usable(m_languageFile) && configExists()) {
    removeConfig();
    m_languageFile = locate(folder + QStringLiteral("English.lng"));
    if (!usable(m_languageFile)) {
      m_prompts->message(this, applicationTitle(), QStringLiteral("Language file error"),
                         Prompts::Icon::Error);
      m_log.AppendLogLine(QStringLiteral("Language file error"));
    }
  }
  m_log.AppendLogLine(QStringLiteral("Language: ") + m_languageFile);
  LanguageTable fresh; // keys the file lacks take their defaults, not the previous language's
  if (QFile::exists(m_languageFile))
    fresh.load(m_languageFile);
  m_texts.table() = fresh;
  m_texts.applyAll();
  m_titleText = QStringLiteral("REZO  ") + m_texts.text(kInfo, 1) + QStringLiteral("  ");
  updateCaption();
  setStatusFile();
  updateIdentityDisplay();
}

// ---------------------------------------------------------------- log

void MainWindow::toggleLogFile() {
  QAction *a = m_actions["LogFile1"];
  if (m_log.LoggingOn()) {
    m_log.StopLog(CommLog::StopVariant::Menu);
    a->setText(m_texts.text(kMenu, 46));
  } else {
    a->setText(m_texts.text(kMenu, 45));
    if (!m_log.StartLog(CommLog::StartVariant::Menu, windowTitle()))
      m_prompts->message(this, applicationTitle(),
                         tr("The communication log %1 cannot be written.").arg(m_log.path()),
                         Prompts::Icon::Error);
  }
}

// ---------------------------------------------------------------- File menu

bool MainWindow::readSettings(const QString &path) {
  QString error;
  if (!ReadSettingsFile(path, m_params, &error)) {
    m_prompts->message(this, applicationTitle(), error, Prompts::Icon::Error);
    return false;
  }
  refreshViews();
  RefreshQuickPanel();
  return true;
}

bool MainWindow::writeSettings(const QString &path) {
  QString error;
  if (!WriteSettingsFile(path, m_params, &error)) {
    m_prompts->message(this, applicationTitle(), error, Prompts::Icon::Error);
    return false;
  }
  return true;
}

void MainWindow::fileNew() {
  m_params.ApplyFactoryDefaults();
  refreshViews();
  RefreshQuickPanel();
}

void MainWindow::fileOpen() {
  Prompts::FileRequest r;
  r.title = m_texts.message(1);
  r.folder = programFolder();
  r.filter = m_texts.message(2) + QStringLiteral(" (*.DOR *.dor);;*.* (*)");
  r.defaultSuffix = QStringLiteral("DOR");
  const QString chosen = m_prompts->openFile(this, r);
  if (chosen.size() <= 7) {
    m_settingsFile = chosen; // no name: the next Save asks for one
    showMessage(3);
    return;
  }
  if (!hasDorExtension(chosen)) {
    showMessage(4);
    m_settingsFile.clear();
    return;
  }
  // A file that cannot be read leaves the current one as it was: Save must
  // not write over the file it failed to read.
  if (readSettings(chosen)) {
    m_settingsFile = chosen;
    setStatusFile();
  }
}

void MainWindow::fileSave() {
  if (m_settingsFile.size() > 7)
    writeSettings(m_settingsFile);
  else
    fileSaveAs();
}

void MainWindow::fileSaveAs() {
  Prompts::FileRequest r;
  r.title = m_texts.message(5);
  r.folder = programFolder();
  r.filter = m_texts.message(2) + QStringLiteral(" (*.DOR *.dor)");
  r.defaultSuffix = QStringLiteral("DOR");
  r.fileName = m_saveOnClose ? m_settingsFile : QString();
  for (;;) {
    const QString chosen = m_prompts->saveFile(this, r);
    if (chosen.isEmpty())
      return;
    m_settingsFile = chosen;
    if (QFile::exists(chosen) && !m_prompts->ask(this, m_texts.message(7), m_texts.message(6), true)) {
      m_settingsFile.clear();
      continue;
    }
    break;
  }
  setStatusFile();
  writeSettings(m_settingsFile);
}

// ---------------------------------------------------------------- device

void MainWindow::leaveEditedField() {
  // A field still being edited is left first, so its exit rules run.
  statusBar()->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::deviceReady() const {
  return m_device && m_device->valid() && !m_device->link().busy();
}

// The upgrade drives the port itself: the link steps aside while the
// dialog is open and takes up its identity query again afterwards.
void MainWindow::firmwareUpgrade() {
  if (!deviceReady())
    return;
  m_device->runExclusive([this](BytePort &port, const Clock &clock, bool newFirmware) {
    ConfigIni config;
    FirmwareDialog dialog(port, clock, m_texts.table(), &m_log, config, *m_prompts, newFirmware, this);
    dialog.adjustSize();
    dialog.move(geometry().center() - dialog.rect().center());
    dialog.exec();
  });
  applyLinkState();
}

void MainWindow::readParameters() {
  if (!deviceReady())
    return;
  leaveEditedField();
  m_device->link().readParameters();
  applyLinkState();
}

void MainWindow::writeParameters() {
  if (!deviceReady())
    return;
  leaveEditedField();
  m_device->link().writeParameters();
  applyLinkState();
}

void MainWindow::deleteServiceTime() {
  if (!deviceReady())
    return;
  leaveEditedField();
  m_serviceHours->setText(QStringLiteral("0"));
  m_device->link().deleteServiceTime();
  applyLinkState();
}

void MainWindow::deleteResets() {
  if (!deviceReady())
    return;
  leaveEditedField();
  m_device->link().deleteResets();
  applyLinkState();
}

void MainWindow::defaultValue() {
  if (!m_prompts->ask(this, DefaultValueTitle, DefaultValueQuestion, false))
    return;
  leaveEditedField();
  if (deviceReady()) {
    m_device->link().defaultValue();
  } else {
    m_params.ApplyFactoryDefaults();
  }
  refreshViews();
  RefreshQuickPanel();
  applyLinkState();
}

void MainWindow::startDevice() {
  m_device = std::make_unique<DeviceSession>(m_options.deviceUri, m_params, &m_log);
  if (!m_device->valid()) {
    m_status[0]->setText(QStringLiteral("USB: ") + LinkStatusNone);
    m_prompts->message(this, applicationTitle(), m_device->error(), Prompts::Icon::Error);
    m_device.reset();
    m_timer2->start(kFirstTickMs);
    return;
  }
  if (m_device->isSimulated()) {
    m_simLabel->setText(tr("Simulated communicator"));
    m_simLabel->setToolTip(tr("%1 is a simulation in this program, not a real device").arg(m_device->uri()));
    m_simLabel->show();
  }
  LocalLink::Callbacks cb;
  cb.informationTick = [this] { RefreshQuickPanel(); };
  cb.statusChanged = [this] { applyLinkState(); };
  cb.identityReceived = [this] { applyLinkState(); };
  cb.progress = [this](int value, bool visible) {
    m_progress->setValue(std::min(value, int(ProgressMax)));
    m_progress->setVisible(visible);
  };
  // A message box runs an event loop of its own: it is shown after the
  // engine step that reported it has returned, so the link goes on (and may
  // even be closed with the window) while the box is open. A window that is
  // gone by then drops the message.
  cb.message = [this](const LinkMessage &m) {
    const QString text = m.text(m_texts.table());
    QMetaObject::invokeMethod(
        this, [this, text] { m_prompts->message(this, applicationTitle(), text, Prompts::Icon::Error); },
        Qt::QueuedConnection);
  };
  cb.parametersChanged = [this] {
    refreshViews();
    RefreshQuickPanel();
  };
  cb.exchangeFinished = [this](const ExchangeOutcome &o) {
    m_lastOutcome = o;
    if (o.kind == ExchangeKind::Read || o.kind == ExchangeKind::Write) {
      refreshViews();
      // Where the automatic copy went, without covering the five status fields.
      if (!o.backupPath.isEmpty()) {
        m_backupLabel->setText(tr("Backup: %1").arg(QFileInfo(o.backupPath).fileName()));
        m_backupLabel->setToolTip(o.backupPath);
        m_backupLabel->show();
      } else if (!o.backupError.isEmpty()) {
        m_backupLabel->setText(tr("No backup: %1").arg(o.backupError));
        m_backupLabel->show();
      }
    }
    applyLinkState();
    Q_EMIT exchangeFinished(o.kind == ExchangeKind::Read, o.ok());
  };
  cb.diriru = [this] { applyLinkState(); };
  m_device->link().setCallbacks(std::move(cb));
  m_device->start(kFirstTickMs);
  applyLinkState();
}

void MainWindow::applyLinkState() {
  if (!m_device) {
    for (const char *n : {"Readparameters1", "Writeparameters1", "dELETE1", "Deleteresets1", "Defaultvalue1",
                          "Firmwareupgrade1"})
      m_actions[QLatin1String(n)]->setEnabled(false);
    updateIdentityDisplay();
    return;
  }
  const LocalLink &link = m_device->link();
  const CommandStates &c = link.commands();
  const bool busy = link.busy();
  m_actions["Communicator1"]->setEnabled(c.communicator);
  m_actions["Help1"]->setEnabled(c.help);
  m_actions["Remotecontrol1"]->setEnabled(c.remote);
  m_actions["File1"]->setEnabled(c.file && !busy);
  m_actions["Option1"]->setEnabled(c.option);
  m_actions["Readparameters1"]->setEnabled(c.readParameters && !busy);
  m_actions["Writeparameters1"]->setEnabled(c.writeParameters && !busy);
  m_actions["dELETE1"]->setEnabled(c.deleteServiceTime && !busy);
  m_actions["Deleteresets1"]->setEnabled(c.deleteResets && !busy);
  m_actions["Defaultvalue1"]->setEnabled(c.defaultValue && !busy);
  m_actions["Firmwareupgrade1"]->setEnabled(c.firmwareUpgrade && !busy);
  m_actions["Diriru1"]->setVisible(c.diriruVisible);
  updateIdentityDisplay();
}

void MainWindow::updateIdentityDisplay() {
  const bool haveLink = m_device != nullptr;
  const Module module = haveLink ? m_device->link().identity().ModuleType : Module::None;
  m_status[0]->setText(QStringLiteral("USB: ") +
                       (haveLink ? m_device->link().link().LinkStatusText() : LinkStatusNone));
  setStatusFile();
  m_serial->setText(m_params.held.serial);
  m_serviceHours->setText(m_params.held.serviceHours);
  m_counter->setText(m_params.held.counter);
  m_lastCall1->setText(m_params.held.lastCall);
  m_lastCall2->setText(m_params.held.prelastCall);
  m_status[1]->setText(QStringLiteral("Firmware: ") + m_params.held.firmware);
  m_status[3]->setText(m_texts.text(kMenu, 29) + QStringLiteral(": ") + m_params.held.resets);
  m_status[4]->setText(m_texts.text(kMenu, 30));
  m_menus["Communicator1"]->setTitle(
      m_texts.text(kMenu, haveLink ? m_device->link().communicatorMenuCaptionKey() : 8));
  m_module->setText(module == Module::Switch   ? m_texts.text(kMenu, 52)
                    : module == Module::Option ? m_texts.text(kMenu, 51)
                                               : moduleName(module));
  refreshServiceIndicator();
}

void MainWindow::InformationTick() {
  // Without a device the window still refreshes its quick panel on the tick.
  RefreshQuickPanel();
  updateIdentityDisplay();
  if (m_timer2->interval() != kTickMs)
    m_timer2->setInterval(kTickMs);
}

} // namespace tolmaset
