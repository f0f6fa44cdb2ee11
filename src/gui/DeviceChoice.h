#pragma once
// Which communicator the window talks to: the real one (the device URI the
// program was started with, or the USB interface by default) or, to learn
// the program without hardware, a simulated one. The Communicator menu
// offers "Try with a simulated communicator" (Alarm, Option, Switch) and,
// while a simulation runs, the way back to the real device. The status
// bar's device field says in plain words which one is in use.

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace tolmaset {

class DeviceChoice : public QObject {
  Q_OBJECT
public:
  // startUri: the device the program was started with (may be simulated
  // or empty); the real device is that one, or the default USB interface.
  DeviceChoice(QMenu *communicatorMenu, const QString &startUri, QObject *parent);

  QString realUri() const { return m_realUri; }
  static bool isSimulated(const QString &uri);
  // "Simulated communicator: Alarm" for sim:alarm?...
  static QString simulatedCaption(const QString &uri);

  // The entries follow the device in use; none is offered during an exchange.
  void showState(const QString &currentUri, bool busy);

Q_SIGNALS:
  // The user chose another device.
  void chosen(const QString &uri);

private:
  QString m_realUri;
  QMenu *m_simMenu = nullptr;
  QAction *m_real = nullptr;
};

} // namespace tolmaset
