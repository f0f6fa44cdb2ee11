/*
 * Adds to the Communicator menu the entries for the simulated devices and the way back to the real
 * one, and reports the user's pick through the chosen signal. The real device URI is settled once
 * in the constructor. showState then shows the return entry only while a simulated URI is in use,
 * and greys all entries during an exchange.
 */
#include "gui/DeviceChoice.h"

#include "device/PortFactory.h"

#include <QAction>
#include <QMenu>

namespace tolmaset {

namespace {

struct SimEntry {
  const char *name; // object name of the action
  const char *caption;
  const char *uri;
};

const SimEntry kSimulated[] = {
    {"TrySimAlarm", "Alarm (basic module)", "sim:alarm"},
    {"TrySimOption", "Option module", "sim:option"},
    {"TrySimSwitch", "SwitchBoard", "sim:switch"},
};

} // namespace

// Takes the first non-simulated, non-empty choice of startUri, then TOLMASET_DEVICE, then the
// default FTDI serial. For example, started with sim:alarm and no variable set, the real device is
// "ftdi:" followed by kDefaultFtdiSerial.
DeviceChoice::DeviceChoice(QMenu *menu, const QString &startUri, QObject *parent) : QObject(parent) {
  const QString fromEnvironment = qEnvironmentVariable("TOLMASET_DEVICE");
  if (!startUri.isEmpty() && !isSimulated(startUri))
    m_realUri = startUri;
  else if (!fromEnvironment.isEmpty() && !isSimulated(fromEnvironment))
    m_realUri = fromEnvironment;
  else
    m_realUri = QStringLiteral("ftdi:") + QLatin1String(kDefaultFtdiSerial);

  menu->addSeparator();
  m_simMenu = menu->addMenu(tr("Try with a simulated communicator"));
  m_simMenu->setObjectName(QStringLiteral("TrySimulated1"));
  m_simMenu->setToolTipsVisible(true);
  for (const SimEntry &e : kSimulated) {
    QAction *a = m_simMenu->addAction(tr(e.caption));
    a->setObjectName(QLatin1String(e.name));
    a->setToolTip(tr("A communicator simulated in this program, to learn it without hardware"));
    const QString uri = QLatin1String(e.uri);
    // The URI is captured by value, so each action emits its own.
    connect(a, &QAction::triggered, this, [this, uri] { Q_EMIT chosen(uri); });
  }
  m_real = menu->addAction(tr("Use the real communicator (%1)").arg(m_realUri));
  m_real->setObjectName(QStringLiteral("UseRealDevice1"));
  connect(m_real, &QAction::triggered, this, [this] { Q_EMIT chosen(m_realUri); });
  showState(startUri, false);
}

bool DeviceChoice::isSimulated(const QString &uri) {
  return splitDeviceUri(uri).scheme == QLatin1String("sim");
}

QString DeviceChoice::simulatedCaption(const QString &uri) {
  // Takes the part of the URI's rest before any '?', trimmed and lower-cased, then capitalises its
  // first letter: a rest of "SWITCH?x=1" gives "Switch".
  QString module = splitDeviceUri(uri).rest.section(QLatin1Char('?'), 0, 0).trimmed().toLower();
  if (!module.isEmpty())
    module[0] = module[0].toUpper();
  return module.isEmpty() ? tr("Simulated communicator") : tr("Simulated communicator: %1").arg(module);
}

void DeviceChoice::showState(const QString &currentUri, bool busy) {
  m_real->setVisible(isSimulated(currentUri));
  m_simMenu->setEnabled(!busy);
  m_real->setEnabled(!busy);
}

} // namespace tolmaset
