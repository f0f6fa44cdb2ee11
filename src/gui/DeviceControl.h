#pragma once
// The window's side of the device session: makes the session from the
// device URI, turns the local link's reports into signals for the views,
// shows its messages, and runs the device commands of the menus (Read and
// Write parameters, the pop-up menu's three commands, Firmware upgrade).

#include "link/ExchangeEngine.h"

#include <QObject>
#include <functional>
#include <memory>

namespace tolmaset {

class DeviceSession;
class LocalLink;
struct WindowContext;

class DeviceControl : public QObject {
  Q_OBJECT
public:
  DeviceControl(const WindowContext &ctx, QObject *parent);
  ~DeviceControl() override;

  // Makes the session and its link; false, with error set, for a URI that
  // names no device.
  bool open(const QString &uri, QString *error);
  // Opens the link and arms the identity query; the first information
  // tick comes after firstTickMs.
  void start(int firstTickMs);
  // Ends the session and closes the device.
  void end();

  // nullptr without a device.
  DeviceSession *session() const { return m_session.get(); }
  // The link takes a command now: there is one and no exchange runs.
  bool ready() const;
  // How the last read or write ended.
  const ExchangeOutcome &lastOutcome() const { return m_lastOutcome; }

  void readParameters();
  void writeParameters();
  void deleteServiceTime();
  void deleteResets();
  // Asks first; without a device the parameters alone take the defaults.
  void defaultValue();
  // The firmware dialog drives the port while it is open.
  void firmwareUpgrade();

Q_SIGNALS:
  // The link's information tick began (the quick panel follows the parameters).
  void informationTick();
  // Link status, identity, command states or the indicator changed.
  void stateChanged();
  void progress(int value, bool visible);
  void parametersChanged();
  void exchangeFinished(const ExchangeOutcome &outcome);
  void serviceTimeDeleted();
  // A Diriru module was identified (once per attachment); sent after the
  // link's step, so a modal dialog may open from it.
  void diriruIdentified();

private:
  // A command of a ready link, after the field being edited was left.
  void runCommand(const std::function<void(LocalLink &)> &command);
  bool confirmed(const QString &question) const;

  const WindowContext &m_ctx;
  std::unique_ptr<DeviceSession> m_session;
  ExchangeOutcome m_lastOutcome;
};

} // namespace tolmaset
