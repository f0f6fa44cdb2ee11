/*
 * Builds the compare dialog's widgets and text bindings once. prepare() then makes a fresh
 * Comparison over the readings and lists its header and lines. The two filter buttons re-list it
 * in place. The keep buttons ask the Comparison to take the previous or the new reading: on a
 * block error they show a message box, otherwise they emit parametersChanged and accept. done()
 * closes the Comparison once per prepare(), however the dialog ends.
 */
#include "gui/remote/CompareDialog.h"

#include "app/ConfigIni.h"
#include "gui/Prompts.h"
#include "gui/TextBinder.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmaset {

namespace {
const QString kCompare = QStringLiteral("Compare");
} // namespace

CompareDialog::CompareDialog(ReadingImages &images, ParameterSet &params, TextBinder &texts, Prompts &prompts,
                             CommLog *log, QWidget *parent)
    : QDialog(parent), m_images(images), m_params(params), m_texts(texts), m_prompts(prompts), m_log(log) {
  setObjectName(QStringLiteral("TForm7"));
  setModal(true);
  auto *top = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  auto *explanation = new QLabel(this);
  explanation->setObjectName(QStringLiteral("Label1"));
  explanation->setWordWrap(true);
  explanation->setMaximumWidth(200);
  texts.bind(explanation, kCompare, 1, [explanation](const QString &t) { explanation->setText(t); });
  left->addWidget(explanation);
  auto button = [&](const char *name, int key) {
    auto *b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    texts.bind(b, kCompare, key, [b](const QString &t) { b->setText(t); });
    left->addWidget(b);
    return b;
  };
  QPushButton *all = button("Button1", 2);
  QPushButton *important = button("Button2", 3);
  left->addSpacing(12);
  QPushButton *previous = button("Button3", 4);
  QPushButton *fresh = button("Button4", 5);
  left->addStretch(1);
  QPushButton *cancel = button("Button5", 6);
  top->addLayout(left);

  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("ListBox1"));
  // The columns are padded with blanks: they line up in a fixed-width font.
  m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The width fits 72 zeros in the fixed font, so a padded line shows whole; 380 is the minimum
  // height.
  m_list->setMinimumSize(m_list->fontMetrics().horizontalAdvance(QString(72, QLatin1Char('0'))), 380);
  top->addWidget(m_list, 1);
  texts.bind(this, kCompare, 10, [this](const QString &t) { setWindowTitle(t); });

  connect(all, &QPushButton::clicked, this, [this] {
    // The filter and keep buttons do nothing until prepare() has made a Comparison.
    if (!m_comparison)
      return;
    m_comparison->filterAll();
    showList();
  });
  connect(important, &QPushButton::clicked, this, [this] {
    if (!m_comparison)
      return;
    m_comparison->filterImportant();
    showList();
  });
  connect(previous, &QPushButton::clicked, this, [this] { keep(true); });
  connect(fresh, &QPushButton::clicked, this, [this] { keep(false); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CompareDialog::~CompareDialog() = default;

void CompareDialog::prepare() {
  m_comparison = std::make_unique<Comparison>(m_images, m_params, m_texts.table(), m_log);
  m_comparison->show();
  m_open = true;
  showList();
}

void CompareDialog::showList() {
  // Rebuilds the whole list with the header first, so shownLines() returns it at index 0.
  m_list->clear();
  m_list->addItem(m_comparison->header());
  m_list->addItems(m_comparison->lines());
}

QStringList CompareDialog::shownLines() const {
  QStringList l;
  for (int i = 0; i < m_list->count(); ++i)
    l << m_list->item(i)->text();
  return l;
}

void CompareDialog::keep(bool previous) {
  if (!m_comparison)
    return;
  // On a block error the dialog stays open with the same Comparison, so the user can choose again
  // or cancel.
  const BlockError e = previous ? m_comparison->returnPrevious() : m_comparison->useNew();
  if (e != BlockError::None) {
    m_prompts.message(this, applicationTitle(), blockErrorText(e, m_texts.table()), Prompts::Icon::Error);
    return;
  }
  Q_EMIT parametersChanged();
  accept();
}

void CompareDialog::done(int result) {
  // m_open lets close() run once per prepare(), whether the dialog ends by accept, by reject or by
  // a button.
  if (m_open && m_comparison) {
    m_open = false;
    m_comparison->close();
  }
  QDialog::done(result);
}

} // namespace tolmaset
