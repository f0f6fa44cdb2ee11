/*
 * Builds the remote-connect dialog, which works in two stages. First the user picks an offered
 * LineBox and presses select, which emits selectRequested. lineBoxOpened() then either closes the
 * dialog on failure or shows the number, parallel and password fields, the lamp and progress
 * panel, and the after-select buttons. connectNow() passes the fields to RemoteConnection, and
 * refresh() mirrors its lamp, step and progress. Every cancel path goes through cancel(), which
 * m_closing keeps from running twice; prepare() resets it all before each showing.
 */
#include "gui/remote/ConnectDialog.h"

#include "gui/TextBinder.h"
#include "remote/RemoteRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmaset {

namespace {

const QString kRemote = QStringLiteral("Remote");
// The top of the progress bar; refresh() clamps the connection's progress into 0..14.
constexpr int kProgressMax = 14;
// The hidden trace keeps only this many lines and drops the oldest as new ones arrive.
constexpr int kTraceLines = 500;

// Normal gives an empty colour, which refresh() turns into no style sheet, so the label keeps its
// default look.
QString lampColour(StatusLamp lamp) {
  switch (lamp) {
  case StatusLamp::Normal:
    return {};
  case StatusLamp::Olive:
    return QStringLiteral("#808000");
  case StatusLamp::Red:
    return QStringLiteral("#ff0000");
  case StatusLamp::Lime:
    return QStringLiteral("#00ff00");
  case StatusLamp::Purple:
    return QStringLiteral("#800080");
  case StatusLamp::Fuchsia:
    return QStringLiteral("#ff00ff");
  }
  return {};
}

// What typing or pasting left in a field, passed through its key filter;
// the cursor stays where the user left it.
void filterField(QLineEdit *edit, std::optional<QChar> (*filter)(QChar)) {
  const QString typed = edit->text();
  QString kept;
  int cursor = edit->cursorPosition();
  for (int i = 0; i < typed.size(); ++i) {
    // A character stays only when the filter returns one that is not a backspace. A character the
    // filter returns in its place is kept instead of the typed one.
    if (const std::optional<QChar> c = filter(typed.at(i)); c && *c != QChar(u'\b')) {
      kept += *c;
    } else if (i < edit->cursorPosition()) {
      --cursor;
    }
  }
  kept.truncate(edit->maxLength());
  // The text is set only when something changed, so the cursor does not jump when all input
  // passed. setText does not emit textEdited, so this does not re-enter the handler.
  if (kept != typed) {
    edit->setText(kept);
    edit->setCursorPosition(std::clamp(cursor, 0, int(kept.size())));
  }
}

} // namespace

ConnectDialog::ConnectDialog(RemoteConnection &remote, TextBinder &texts, QWidget *parent)
    : QDialog(parent), m_remote(remote), m_texts(texts) {
  setObjectName(QStringLiteral("TForm10"));
  setModal(true);
  auto *top = new QVBoxLayout(this);

  auto *listLabel = new QLabel(this);
  listLabel->setObjectName(QStringLiteral("Label1"));
  texts.bind(listLabel, kRemote, 2, [listLabel](const QString &t) { listLabel->setText(t); });
  top->addWidget(listLabel);
  auto *row = new QHBoxLayout;
  m_combo = new QComboBox(this);
  m_combo->setObjectName(QStringLiteral("ComboBox1"));
  m_combo->setEditable(true);
  m_combo->lineEdit()->setReadOnly(true); // typing is suppressed: only the list chooses
  m_combo->setInsertPolicy(QComboBox::NoInsert);
  m_combo->setMinimumWidth(180);
  row->addWidget(m_combo, 1);
  m_select = new QPushButton(this);
  m_select->setObjectName(QStringLiteral("Button2"));
  texts.bind(m_select, kRemote, 3, [this](const QString &t) { m_select->setText(t); });
  row->addWidget(m_select);
  m_cancelBefore = new QPushButton(this);
  m_cancelBefore->setObjectName(QStringLiteral("Button1"));
  texts.bind(m_cancelBefore, kRemote, 4, [this](const QString &t) { m_cancelBefore->setText(t); });
  row->addWidget(m_cancelBefore);
  top->addLayout(row);

  m_prompt = new QLabel(this);
  m_prompt->setObjectName(QStringLiteral("Label6"));
  m_prompt->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
  texts.bind(m_prompt, kRemote, 40, [this](const QString &t) { m_prompt->setText(t); });
  top->addWidget(m_prompt);

  m_fieldsPanel = new QWidget(this);
  m_fieldsPanel->setObjectName(QStringLiteral("Panel2"));
  auto *form = new QFormLayout(m_fieldsPanel);
  form->setContentsMargins(0, 0, 0, 0);
  auto field = [&](const char *name, int maxLength, int captionKey) {
    auto *edit = new QLineEdit(m_fieldsPanel);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    auto *caption = new QLabel(m_fieldsPanel);
    texts.bind(caption, kRemote, captionKey, [caption](const QString &t) { caption->setText(t); });
    form->addRow(caption, edit);
    return edit;
  };
  m_number = field("Edit1", NumberMaxLength, 5);
  m_parallel = field("Edit3", ParallelMaxLength, 6);
  m_password = field("Edit2", PasswordMaxLength, 7);
  m_number->setToolTip(texts.text(QStringLiteral("Hint"), 8));
  m_gsm = new QCheckBox(m_fieldsPanel);
  m_gsm->setObjectName(QStringLiteral("CheckBox1"));
  texts.bind(m_gsm, kRemote, 8, [this](const QString &t) { m_gsm->setText(t); });
  form->addRow(m_gsm);
  m_hash = new QCheckBox(m_fieldsPanel);
  m_hash->setObjectName(QStringLiteral("CheckBox2"));
  texts.bind(m_hash, kRemote, 9, [this](const QString &t) { m_hash->setText(t); });
  form->addRow(m_hash);
  top->addWidget(m_fieldsPanel);

  m_progressPanel = new QWidget(this);
  m_progressPanel->setObjectName(QStringLiteral("Panel3"));
  auto *prow = new QHBoxLayout(m_progressPanel);
  prow->setContentsMargins(0, 0, 0, 0);
  m_lamp = new QLabel(m_progressPanel);
  m_lamp->setObjectName(QStringLiteral("Label3"));
  m_lamp->setMinimumWidth(110);
  m_lamp->setAlignment(Qt::AlignCenter);
  m_lamp->setFrameShape(QFrame::Panel);
  m_lamp->setFrameShadow(QFrame::Sunken);
  m_lamp->setAutoFillBackground(true);
  prow->addWidget(m_lamp);
  m_progress = new QProgressBar(m_progressPanel);
  m_progress->setObjectName(QStringLiteral("ProgressBar1"));
  m_progress->setRange(0, kProgressMax);
  m_progress->setTextVisible(false);
  prow->addWidget(m_progress, 1);
  m_stepLabel = new QLabel(m_progressPanel);
  m_stepLabel->setObjectName(QStringLiteral("Label5"));
  m_stepLabel->setMinimumWidth(m_stepLabel->fontMetrics().horizontalAdvance(QStringLiteral("000")));
  prow->addWidget(m_stepLabel);
  top->addWidget(m_progressPanel);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_connect = new QPushButton(this);
  m_connect->setObjectName(QStringLiteral("Button4"));
  texts.bind(m_connect, kRemote, 10, [this](const QString &t) { m_connect->setText(t); });
  buttons->addWidget(m_connect);
  m_cancelAfter = new QPushButton(this);
  m_cancelAfter->setObjectName(QStringLiteral("Button3"));
  texts.bind(m_cancelAfter, kRemote, 11, [this](const QString &t) { m_cancelAfter->setText(t); });
  buttons->addWidget(m_cancelAfter);
  top->addLayout(buttons);

  // The trace of exchanged lines is kept but not shown.
  m_trace = new QPlainTextEdit(this);
  m_trace->setObjectName(QStringLiteral("Memo1"));
  m_trace->setReadOnly(true);
  m_trace->setMaximumBlockCount(kTraceLines);
  m_trace->hide();

  texts.bind(this, kRemote, 1, [this](const QString &t) { setWindowTitle(t); });

  // With autoDefault off, Enter in a field does not press select, cancel or connect.
  for (QPushButton *b : {m_select, m_cancelBefore, m_connect, m_cancelAfter})
    b->setAutoDefault(false);
  // m_selected follows only the user's activation, not setCurrentIndex, so prepare() sets it
  // itself.
  connect(m_combo, &QComboBox::activated, this, [this](int index) { m_selected = index; });
  connect(m_select, &QPushButton::clicked, this, &ConnectDialog::select);
  connect(m_cancelBefore, &QPushButton::clicked, this,
          [this] { cancel(RemoteConnection::CancelKind::BeforeSelect); });
  connect(m_cancelAfter, &QPushButton::clicked, this,
          [this] { cancel(RemoteConnection::CancelKind::AfterSelect); });
  connect(m_connect, &QPushButton::clicked, this, &ConnectDialog::connectNow);
  connect(m_number, &QLineEdit::textEdited, this, [this] {
    filterField(m_number, &filterNumberKey);
    fieldsChanged();
  });
  for (QLineEdit *e : {m_password, m_parallel})
    connect(e, &QLineEdit::textEdited, this, [this, e] {
      filterField(e, &filterDigitKey);
      fieldsChanged();
    });
}

QString ConnectDialog::prepare(const QStringList &offered, const QString &lastSerial,
                               const QString &password) {
  // Each showing starts at the before-select stage with an empty lamp, progress and trace, and the
  // password is prefilled, cut to its maximum length.
  m_closing = false;
  m_opened = false;
  m_gsm->setChecked(false);
  m_prompt->hide();
  m_lamp->setText(QString());
  m_lamp->setStyleSheet(QString());
  m_progress->setValue(0);
  m_stepLabel->clear();
  m_trace->clear();
  m_password->setText(password.left(PasswordMaxLength));
  m_selected = -1;
  showPanels(false);

  m_offered = offered;
  m_combo->clear();
  m_combo->addItems(offered);
  // indexOf gives -1 when lastSerial is not among the offered entries, which leaves nothing
  // selected.
  m_selected = int(offered.indexOf(lastSerial));
  QString missing;
  if (m_selected >= 0) {
    m_combo->setCurrentIndex(m_selected);
  } else {
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(QString());
    // A last serial of one or two characters is not reported; a longer one that is not offered is
    // returned, and an empty result means nothing is missing.
    if (lastSerial.size() > 2)
      missing = lastSerial;
  }
  updateConnectButton();
  return missing;
}

void ConnectDialog::showPanels(bool afterSelect) {
  m_fieldsPanel->setVisible(afterSelect);
  m_progressPanel->setVisible(afterSelect);
  m_connect->setVisible(afterSelect);
  m_cancelAfter->setVisible(afterSelect);
  m_select->setVisible(!afterSelect);
  m_cancelBefore->setVisible(!afterSelect);
  m_combo->setEnabled(!afterSelect);
  m_select->setEnabled(!afterSelect);
  // Showing or hiding the panels changes the size the dialog needs, so it is fitted again.
  adjustSize();
}

QString ConnectDialog::comboText() const {
  return m_combo->currentText();
}

ConnectFields ConnectDialog::fields() const {
  return {m_number->text(), m_password->text(), m_parallel->text(), m_gsm->isChecked(), m_hash->isChecked()};
}

void ConnectDialog::select() {
  // The bar moves to 1 before the checks, so it shows a step even when the choice is refused
  // below.
  m_progress->setValue(1);
  // The choice is refused when the combo text is empty or one character long, or when no offered
  // entry has been activated. Example: after prepare() with an unknown lastSerial, m_selected
  // stays -1 until the user picks an entry.
  if (comboText().trimmed().size() <= 1 || m_selected < 0 || m_selected >= m_offered.size())
    return;
  m_select->setEnabled(false); // until the LineBox has answered the set-up
  Q_EMIT selectRequested(m_offered.at(m_selected));
}

void ConnectDialog::lineBoxOpened(const RemoteMessage &failure) {
  // Once a cancel has begun or the dialog is hidden, a late answer neither opens the panels nor
  // closes the dialog again.
  if (m_closing || !isVisible())
    return;
  if (failure.isValid()) {
    // The caller shows why; the dialog closes.
    m_closing = true;
    // m_closing is set before done(), so a later cancel or answer returns at once.
    done(QDialog::Rejected);
    return;
  }
  // m_opened makes reject() choose AfterSelect from here on.
  m_opened = true;
  m_prompt->show();
  showPanels(true);
  updateConnectButton();
  m_number->setFocus();
}

void ConnectDialog::connectNow() {
  m_prompt->hide();
  // When connect() refuses the fields, nothing else changes. On success the trace starts empty and
  // the display is refreshed at once.
  if (!m_remote.connect(fields()))
    return;
  m_trace->clear();
  refresh();
}

void ConnectDialog::cancel(RemoteConnection::CancelKind kind) {
  if (m_closing)
    return;
  // A second click or Escape while the line is being hung up returns at once.
  m_closing = true;
  // The line is hung up in the background; the window stays usable meanwhile.
  m_remote.cancel(kind);
  done(QDialog::Rejected);
}

void ConnectDialog::reject() {
  // Escape and the window's close come here. The cancel kind follows whether the LineBox is open,
  // as this dialog saw it or as the connection reports it.
  cancel(m_opened || m_remote.lineBoxOpen() ? RemoteConnection::CancelKind::AfterSelect
                                            : RemoteConnection::CancelKind::BeforeSelect);
}

void ConnectDialog::fieldsChanged() {
  updateConnectButton();
}

void ConnectDialog::updateConnectButton() {
  // Enabled only when connectEnabled accepts the number and password, the connection's commands
  // allow dialogConnect, its state is Idle and the LineBox is open.
  m_connect->setEnabled(connectEnabled(m_number->text(), m_password->text()) &&
                        m_remote.commands().dialogConnect &&
                        m_remote.state() == RemoteConnection::State::Idle && m_remote.lineBoxOpen());
}

void ConnectDialog::refresh() {
  // Only what changed is set: a new style sheet costs a restyle of the label.
  const QString colour = lampColour(m_remote.lamp());
  const QString style =
      colour.isEmpty() ? QString() : QStringLiteral("QLabel { background: %1; }").arg(colour);
  if (m_lamp->styleSheet() != style)
    m_lamp->setStyleSheet(style);
  if (m_lamp->text() != m_remote.lampText())
    m_lamp->setText(m_remote.lampText());
  // The step number changes only while connecting; otherwise the label keeps the last step shown.
  if (m_remote.connecting()) {
    const QString step = QString::number(m_remote.scriptStep());
    if (m_stepLabel->text() != step)
      m_stepLabel->setText(step);
  }
  // Example: a progress of 20 shows as 14, and -1 shows as 0.
  const int progress = std::clamp(m_remote.progress(), 0, kProgressMax);
  if (m_progress->value() != progress)
    m_progress->setValue(progress);
  updateConnectButton();
}

void ConnectDialog::addTrace(const QByteArray &line) {
  // The line is read as Latin-1 and trimmed of surrounding whitespace, such as a trailing CR LF,
  // before it is appended.
  m_trace->appendPlainText(QString::fromLatin1(line).trimmed());
}

} // namespace tolmaset
