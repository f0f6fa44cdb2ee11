/*
 * Builds the three small dialogs and formats the version number they show. Each dialog takes its
 * texts from a TextBinder. For a single key, bind gets a setter for one widget. For several keys,
 * bindComposed runs a lambda that reads them through TextBinder::text and sets the widget itself.
 * The About dialog also watches its labels through eventFilter: a click opens a mail or web
 * address, and a left click with Ctrl and Shift held swaps the contact lines for a credits panel
 * that a timer hides again. Its version labels are filled from programVersion each time it is
 * shown.
 */
#include "gui/AppDialogs.h"

#include "app/ProgramFolder.h"
#include "app/Version.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tolmaset {

QString formatVersionText(const QString &version) {
  const QStringList parts = version.split(QLatin1Char('.'));
  int n[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && i < parts.size(); ++i)
    n[i] = parts.at(i).toInt();
  if (version.isEmpty())
    return {};
  // %02d pads to at least two digits only, so a part of 100 or more prints in full and the text
  // grows wider.
  return QString::asprintf("%d.%02d.%02d.%02d", n[0], n[1], n[2], n[3]);
}

namespace {
// A label dressed as a link by a style sheet and a hand cursor alone; its click is handled in
// AboutDialog::eventFilter, not by QLabel's own link handling.
QLabel *makeLink(QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setCursor(Qt::PointingHandCursor);
  l->setStyleSheet(QStringLiteral("color: #1a5fb4; text-decoration: underline;"));
  return l;
}
} // namespace

AboutDialog::AboutDialog(TextBinder &texts, QWidget *parent) : QDialog(parent), m_texts(texts) {
  setObjectName(QStringLiteral("TForm2"));
  setModal(true);
  setMinimumWidth(420);
  auto *lay = new QVBoxLayout(this);
  lay->setSpacing(6);
  // The logo starts as bold text and becomes a picture only if Info key 16 names a file that
  // loads.
  m_logo = new QLabel(this);
  m_logo->setObjectName(QStringLiteral("Image1"));
  m_logo->setAlignment(Qt::AlignCenter);
  m_logo->setText(QStringLiteral("<b style='font-size:18pt'>TolmaSet</b>"));
  lay->addWidget(m_logo);

  // Adds a centred, wrapping label whose text the binder supplies from section Info under the
  // given key; only key 2 is bold.
  auto addText = [&](int key, bool bold = false) {
    auto *l = new QLabel(this);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    if (bold) {
      QFont f = l->font();
      f.setBold(true);
      l->setFont(f);
    }
    texts.bind(l, QStringLiteral("Info"), key, [l](const QString &t) { l->setText(t); });
    lay->addWidget(l);
    return l;
  };
  addText(2, true);
  addText(3);
  addText(4);
  addText(5);
  auto *cityLine = new QLabel(this);
  cityLine->setAlignment(Qt::AlignCenter);
  // Puts Info key 7 before key 6 with a space between, so both keys are read each time the binder
  // runs the lambda.
  texts.bindComposed(cityLine, [cityLine, &texts] {
    cityLine->setText(texts.text(QStringLiteral("Info"), 7) + QLatin1Char(' ') +
                      texts.text(QStringLiteral("Info"), 6));
  });
  lay->addWidget(cityLine);

  m_mail = makeLink(this);
  m_mail->setObjectName(QStringLiteral("Label_mail"));
  m_mail->setAlignment(Qt::AlignCenter);
  // Shows key 8 after a fixed "Email: " prefix, with key 9 as its tooltip. The address opened on a
  // click is key 10, read in eventFilter, so the shown text and the used address come from
  // different keys.
  texts.bindComposed(m_mail, [this] {
    m_mail->setText(QStringLiteral("Email: ") + m_texts.text(QStringLiteral("Info"), 8));
    m_mail->setToolTip(m_texts.text(QStringLiteral("Info"), 9));
  });
  m_mail->installEventFilter(this);
  lay->addWidget(m_mail);

  m_web = makeLink(this);
  m_web->setObjectName(QStringLiteral("Label_web"));
  m_web->setAlignment(Qt::AlignCenter);
  // Key 12 is shown and key 15 is the tooltip, while a click opens the URL of key 14.
  texts.bindComposed(m_web, [this] {
    m_web->setText(QStringLiteral("WEB : ") + m_texts.text(QStringLiteral("Info"), 12));
    m_web->setToolTip(m_texts.text(QStringLiteral("Info"), 15));
  });
  m_web->installEventFilter(this);
  lay->addWidget(m_web);

  m_credits = new QLabel(this);
  m_credits->setObjectName(QStringLiteral("Panel_credits"));
  m_credits->setWordWrap(true);
  m_credits->setAlignment(Qt::AlignCenter);
  m_credits->setFrameShape(QFrame::StyledPanel);
  m_credits->setText(QStringLiteral("TolmaSet is free software for Linux desktops, written with Qt 6.\n"
                                    "Made by the TolmaSet project."));
  // Stays hidden until the Ctrl+Shift click; showCredits then hides the mail and web labels in its
  // place.
  m_credits->hide();
  lay->addWidget(m_credits);

  auto *versionRow = new QHBoxLayout;
  auto *caption = new QLabel(this);
  texts.bind(caption, QStringLiteral("Info"), 13,
             [caption](const QString &t) { caption->setText(t + QLatin1Char(':')); });
  m_shortVersion = new QLabel(this);
  m_shortVersion->setObjectName(QStringLiteral("Label_short_version"));
  m_version = new QLabel(this);
  m_version->setObjectName(QStringLiteral("Label_version"));
  versionRow->addStretch();
  versionRow->addWidget(caption);
  versionRow->addWidget(m_shortVersion);
  versionRow->addWidget(m_version);
  versionRow->addStretch();
  lay->addLayout(versionRow);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  lay->addWidget(buttons);

  texts.bind(this, QStringLiteral("Info"), 17, [this](const QString &t) { setWindowTitle(t); });
  // A logo picture beside the language files replaces the built-in one.
  texts.bind(m_logo, QStringLiteral("Info"), 16, [this](const QString &name) {
    // An empty name keeps the built-in text logo. Otherwise each folder is tried in the order
    // dataFolders() gives them, and the first file that exists and loads becomes the picture.
    if (name.isEmpty())
      return;
    for (const QString &folder : dataFolders()) {
      QPixmap pm;
      if (QFile::exists(folder + name) && pm.load(folder + name)) {
        m_logo->setPixmap(pm);
        return;
      }
    }
  });
  // Every label, the mail and web links included, reports to eventFilter, so the Ctrl+Shift click
  // works over any text; releases on bare dialog area reach mouseReleaseEvent instead.
  for (QLabel *l : findChildren<QLabel *>())
    l->installEventFilter(this);

  // The timer repeats, but hideCredits stops it at its first timeout, so the credits stay up for
  // 2.5 s; another Ctrl+Shift click restarts the full interval.
  m_creditsTimer = new QTimer(this);
  m_creditsTimer->setObjectName(QStringLiteral("Timer1"));
  m_creditsTimer->setInterval(2500);
  connect(m_creditsTimer, &QTimer::timeout, this, &AboutDialog::hideCredits);
}

QString AboutDialog::versionText() const {
  return formatVersionText(programVersion());
}
bool AboutDialog::creditsShown() const {
  return !m_credits->isHidden();
}

// The version labels are filled at each showing, not in the constructor.
void AboutDialog::showEvent(QShowEvent *e) {
  const QString v = versionText();
  m_version->setText(QStringLiteral("(V  ") + v + QLatin1Char(')'));
  m_shortVersion->setText(v.left(4));
  QDialog::showEvent(e);
}

void AboutDialog::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier) &&
      (e->modifiers() & Qt::ControlModifier))
    showCredits();
  QDialog::mouseReleaseEvent(e);
}

bool AboutDialog::eventFilter(QObject *o, QEvent *e) {
  // Only button releases are acted on; every other event goes on unchanged to the base filter.
  if (e->type() == QEvent::MouseButtonRelease) {
    auto *m = static_cast<QMouseEvent *>(e);
    if (m->button() == Qt::LeftButton && (m->modifiers() & Qt::ShiftModifier) &&
        (m->modifiers() & Qt::ControlModifier)) {
      showCredits();
      // Returning true consumes the release, so the label under the mouse does nothing else with
      // it.
      return true;
    }
    // A plain left click on the mail label opens "mailto:" with key 10 and subject key 11; on the
    // web label it opens key 14. Either way the event is passed on to the base filter, not
    // consumed.
    if (m->button() == Qt::LeftButton && o == m_mail) {
      const QString mail = m_texts.text(QStringLiteral("Info"), 10);
      QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + mail + QStringLiteral("?SUBJECT=") +
                                     m_texts.text(QStringLiteral("Info"), 11)));
    } else if (m->button() == Qt::LeftButton && o == m_web) {
      QDesktopServices::openUrl(QUrl(m_texts.text(QStringLiteral("Info"), 14)));
    }
  }
  return QDialog::eventFilter(o, e);
}

// Swaps the contact links for the credits and starts, or restarts, the 2.5 s timer.
void AboutDialog::showCredits() {
  m_credits->show();
  m_mail->hide();
  m_web->hide();
  m_creditsTimer->start();
}

void AboutDialog::hideCredits() {
  // Stopping first keeps the repeating timer from firing again.
  m_creditsTimer->stop();
  m_credits->hide();
  m_mail->show();
  m_web->show();
}

HelpDialog::HelpDialog(TextBinder &texts, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm3"));
  setModal(true);
  auto *lay = new QVBoxLayout(this);
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("Memo1"));
  m_text->setReadOnly(true);
  lay->addWidget(m_text);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  lay->addWidget(buttons);
  resize(460, 200);
  // The help text is Help keys 1 to 4 joined with nothing between them, so any line breaks must be
  // in the texts themselves.
  texts.bindComposed(m_text, [this, &texts] {
    QString all;
    for (int k = 1; k <= 4; ++k)
      all += texts.text(QStringLiteral("Help"), k);
    m_text->setPlainText(all);
  });
  // The title comes from the Menu section, key 32, not from Help.
  texts.bind(this, QStringLiteral("Menu"), 32, [this](const QString &t) { setWindowTitle(t); });
}

QString HelpDialog::text() const {
  return m_text->toPlainText();
}

InformationDialog::InformationDialog(TextBinder &texts, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm5"));
  // Both the title and the message fall back to built-in English when their Remote keys give empty
  // text.
  texts.bind(this, QStringLiteral("Remote"), 50,
             [this](const QString &t) { setWindowTitle(t.isEmpty() ? QStringLiteral("Information") : t); });
  auto *lay = new QVBoxLayout(this);
  auto *label = new QLabel(this);
  label->setWordWrap(true);
  texts.bind(label, QStringLiteral("Remote"), 30, [label](const QString &t) {
    label->setText(t.isEmpty() ? QStringLiteral("Waiting for hanging line for remote programming") : t);
  });
  lay->addWidget(label);
}

} // namespace tolmaset
