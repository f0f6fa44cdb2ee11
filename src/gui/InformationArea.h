#pragma once
// The information area above the pages (GroupBox1): serial number, time of
// service call, the last two call numbers, the start counter, the
// service-call indicator and the "Connect" box with the module type. Its
// pop-up menu is the window's PopupMenu2.

#include "link/DeviceCommands.h"

#include <QGroupBox>

class QLabel;
class QMenu;

namespace tolmaset {

struct HeldValues;
class TextBinder;

class InformationArea : public QGroupBox {
  Q_OBJECT
public:
  InformationArea(TextBinder &texts, QMenu *popUp, QWidget *parent);

  void showHeld(const HeldValues &held);
  void setServiceHours(const QString &text);
  void setModuleText(const QString &text);
  // Neutral (the window face) also while nothing is connected.
  void setIndicator(ServiceIndicator indicator);

private:
  QLabel *m_serial = nullptr, *m_serviceHours = nullptr, *m_lastCall1 = nullptr, *m_lastCall2 = nullptr,
         *m_counter = nullptr, *m_indicator = nullptr, *m_module = nullptr;
};

} // namespace tolmaset
