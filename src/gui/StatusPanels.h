#pragma once
// The status bar's fields: link status, firmware, settings file, resets and
// Local/Remote, then the device in use (a simulated communicator, or none
// attached), and the exchange's progress bar (pbPB). These stay whole at
// the bar's right; transient notes (how a read or write ended) take the
// space to their left for a few seconds, with the backup's path in the
// bar's tooltip while shown. Its pop-up menu is the window's PopupMenu2.

#include <QObject>
#include <QString>
#include <array>

class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace tolmaset {

struct ExchangeOutcome;
class TextBinder;

class StatusPanels : public QObject {
  Q_OBJECT
public:
  StatusPanels(QStatusBar *bar, TextBinder &texts, QMenu *popUp);

  // How long a transient note stays.
  static constexpr int NoteMs = 6000;

  // The five fields, left to right, as the texts they show.
  void setField(int field, const QString &text);
  QString field(int field) const;

  enum class Device { None, Simulated, Real, Absent };
  // Which device is in use, in plain words; None hides the field.
  void showDevice(Device kind, const QString &text, const QString &toolTip = {});
  // A transient note on how a read or write ended.
  void showOutcome(const ExchangeOutcome &outcome);
  void showNote(const QString &text, const QString &toolTip = {});
  void clearNote();
  void setProgress(int value, bool visible);

private:
  QStatusBar *m_bar;
  std::array<QLabel *, 5> m_fields{};
  QLabel *m_device = nullptr;
  QProgressBar *m_progress = nullptr;
  QTimer *m_progressTimer = nullptr;
  int m_pendingProgress = 0;
  QString m_hint;    // the bar's own tooltip (Hint 7)
  QString m_noteTip; // the tooltip of the note being shown
};

} // namespace tolmaset
