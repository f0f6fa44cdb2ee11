#pragma once
// The LineBox connect dialog (TForm10): choose a LineBox and open it
// (Select), enter the number, password and parallel number, and watch the
// connect script (status lamp, step, progress). It is a view over the
// RemoteConnection; RemoteControl opens it from the menu and closes it
// when the communicator is connected or the attempt is given up.
//
// The fields filter what is typed or pasted with the rules of RemoteRules
// (number: digits, "*", "#", P, R; H/K become "*"/"#"; password and
// parallel: digits). Both Cancel buttons, and closing the dialog any other
// way, end whatever runs at once.

#include "remote/RemoteConnection.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tolmaset {

class TextBinder;

class ConnectDialog : public QDialog {
  Q_OBJECT
public:
  ConnectDialog(RemoteConnection &remote, TextBinder &texts, QWidget *parent);

  // FormShow: resets the dialog, offers the LineBoxes, pre-selects the one
  // chosen last time. Returns the serial of that LineBox when it is no
  // longer listed (its message is the caller's), else an empty text.
  QString prepare(const QStringList &offered, const QString &lastSerial, const QString &password);

  // The engine's state changed: lamp, step, progress, buttons.
  void refresh();
  // Select finished: an invalid message when the LineBox is open.
  void lineBoxOpened(const RemoteMessage &failure);
  // A line of the connect script's trace (Memo1).
  void addTrace(const QByteArray &line);

  int selectedLineBox() const { return m_selected; }
  QString comboText() const;
  ConnectFields fields() const;
  // Whether Select has opened a LineBox during this showing.
  bool selected() const { return m_opened; }

Q_SIGNALS:
  // Select with this serial.
  void selectRequested(const QString &serial);
  void connectRequested(const ConnectFields &fields);

protected:
  void reject() override; // Escape or the window's close button: the Cancel shown

private:
  void select();
  void connectNow();
  void cancel(RemoteConnection::CancelKind kind);
  void fieldsChanged();
  void updateConnectButton();
  void showPanels(bool afterSelect);

  RemoteConnection &m_remote;
  TextBinder &m_texts;
  QComboBox *m_combo;
  QPushButton *m_select, *m_cancelBefore, *m_connect, *m_cancelAfter;
  QWidget *m_fieldsPanel, *m_progressPanel;
  QLineEdit *m_number, *m_password, *m_parallel;
  QCheckBox *m_gsm, *m_hash;
  QLabel *m_prompt, *m_lamp, *m_stepLabel;
  QProgressBar *m_progress;
  QPlainTextEdit *m_trace;
  QStringList m_offered;
  int m_selected = -1;
  bool m_opened = false;
  bool m_closing = false;
};

} // namespace tolmaset
