#pragma once
// The status bar's fields: link status, firmware, settings file, resets and
// Local/Remote, then a mark for a simulated communicator, where the last
// automatic backup went, and the exchange's progress bar (pbPB). Its pop-up
// menu is the window's PopupMenu2.

#include <QObject>
#include <array>

class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;

namespace tolmaset {

struct ExchangeOutcome;
class TextBinder;

class StatusPanels : public QObject {
  Q_OBJECT
public:
  StatusPanels(QStatusBar *bar, TextBinder &texts, QMenu *popUp);

  // The five fields, left to right, as the texts they show.
  void setField(int field, const QString &text);
  // Marks the device as a simulation, so nobody takes it for a communicator.
  void showSimulated(const QString &uri);
  // Where a read's or write's automatic copy went, or why there is none.
  void showBackup(const ExchangeOutcome &outcome);
  void setProgress(int value, bool visible);

private:
  std::array<QLabel *, 5> m_fields{};
  QLabel *m_simulated = nullptr;
  QLabel *m_backup = nullptr;
  QProgressBar *m_progress = nullptr;
};

} // namespace tolmaset
