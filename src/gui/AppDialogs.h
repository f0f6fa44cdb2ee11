/*
 * Declares the About, Help and Information dialogs, which build their widgets once in the
 * constructor and take all texts from a TextBinder, along with the version formatter the About
 * dialog uses.
 */
#pragma once
// The small dialogs: About (TForm2), Help (TForm3), Information (TForm5).

#include "gui/TextBinder.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTimer;
class QWidget;

namespace tolmaset {

// "%d.%02d.%02d.%02d" of the four version numbers; "0.1.0" gives "0.01.00.00".
QString formatVersionText(const QString &version);

class AboutDialog : public QDialog {
  Q_OBJECT
public:
  AboutDialog(TextBinder &texts, QWidget *parent);
  QString versionText() const;
  bool creditsShown() const;

protected:
  void showEvent(QShowEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  void showCredits();
  void hideCredits();
  // Held by reference for the click handlers, so the binder must outlive the dialog.
  TextBinder &m_texts;
  // Qt children of the dialog, deleted with it.
  QLabel *m_logo, *m_mail, *m_web, *m_version, *m_shortVersion, *m_credits;
  QTimer *m_creditsTimer;
};

class HelpDialog : public QDialog {
  Q_OBJECT
public:
  HelpDialog(TextBinder &texts, QWidget *parent);
  QString text() const;

private:
  QPlainTextEdit *m_text;
};

class InformationDialog : public QDialog {
  Q_OBJECT
public:
  InformationDialog(TextBinder &texts, QWidget *parent);
};

} // namespace tolmaset
