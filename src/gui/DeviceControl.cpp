#include "gui/DeviceControl.h"

#include "app/ConfigIni.h"
#include "device/PortFactory.h"
#include "gui/FirmwareDialog.h"
#include "gui/TextBinder.h"
#include "gui/WindowContext.h"
#include "params/ParameterSet.h"
#include "session/DeviceSession.h"

#include <QDialog>
#include <QMainWindow>

namespace tolmaset {

DeviceControl::DeviceControl(const WindowContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx) {}

DeviceControl::~DeviceControl() = default;

bool DeviceControl::open(const QString &uri, QString *error) {
  auto session =
      std::make_unique<DeviceSession>(uri, [](const QString &u, QString *e) { return createPort(u, e); });
  if (!session->valid()) {
    *error = session->error();
    return false;
  }
  m_session = std::move(session);
  LocalLink &link = m_session->createLink(*m_ctx.params, m_ctx.log);
  LocalLink::Callbacks cb;
  cb.informationTick = [this] { Q_EMIT informationTick(); };
  cb.statusChanged = [this] { Q_EMIT stateChanged(); };
  cb.identityReceived = [this] { Q_EMIT stateChanged(); };
  cb.progress = [this](int value, bool visible) { Q_EMIT progress(value, visible); };
  // A message box runs an event loop of its own: it is shown after the
  // engine step that reported it has returned, so the link goes on (and may
  // even be closed with the window) while the box is open. A window that is
  // gone by then drops the message.
  cb.message = [this](const LinkMessage &m) {
    const QString text = m.text(m_ctx.texts->table());
    QMetaObject::invokeMethod(
        this, [this, text] { m_ctx.showError(text); }, Qt::QueuedConnection);
  };
  cb.parametersChanged = [this] { Q_EMIT parametersChanged(); };
  cb.exchangeFinished = [this](const ExchangeOutcome &o) {
    m_lastOutcome = o;
    Q_EMIT exchangeFinished(o);
  };
  cb.diriru = [this] {
    Q_EMIT stateChanged();
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT diriruIdentified(); }, Qt::QueuedConnection);
  };
  link.setCallbacks(std::move(cb));
  return true;
}

void DeviceControl::start(int firstTickMs) {
  if (m_session)
    m_session->start(firstTickMs);
}

void DeviceControl::end() {
  m_session.reset();
}

bool DeviceControl::ready() const {
  return m_session && m_session->hasLink() && !m_session->link().busy();
}

void DeviceControl::runCommand(const std::function<void(LocalLink &)> &command) {
  if (!ready())
    return;
  m_ctx.leaveEditedField();
  command(m_session->link());
  Q_EMIT stateChanged();
}

void DeviceControl::readParameters() {
  runCommand([](LocalLink &link) { link.readParameters(); });
}

void DeviceControl::writeParameters() {
  runCommand([](LocalLink &link) { link.writeParameters(); });
}

// The pop-up menu's commands overwrite what the communicator keeps: each
// asks first, with No as the answer Enter gives.
bool DeviceControl::confirmed(const QString &question) const {
  return m_ctx.prompts->ask(m_ctx.window, DefaultValueTitle, question, true);
}

void DeviceControl::deleteServiceTime() {
  if (!ready() || !confirmed(tr("Do you want to delete the time of service call in the communicator?")))
    return;
  runCommand([this](LocalLink &link) {
    Q_EMIT serviceTimeDeleted();
    link.deleteServiceTime();
  });
}

void DeviceControl::deleteResets() {
  if (!ready() || !confirmed(tr("Do you want to delete the number of resets in the communicator?")))
    return;
  runCommand([](LocalLink &link) { link.deleteResets(); });
}

void DeviceControl::defaultValue() {
  if (!confirmed(DefaultValueQuestion))
    return;
  m_ctx.leaveEditedField();
  if (ready())
    m_session->link().defaultValue();
  else
    m_ctx.params->ApplyFactoryDefaults();
  Q_EMIT parametersChanged();
  Q_EMIT stateChanged();
}

// The upgrade drives the port itself: the link steps aside while the
// dialog is open and takes up its identity query again afterwards.
void DeviceControl::firmwareUpgrade() {
  if (!ready())
    return;
  m_session->runExclusive([this](BytePort &port, const Clock &clock, bool newFirmware) {
    ConfigIni config;
    FirmwareDialog dialog(port, clock, m_ctx.texts->table(), m_ctx.log, config, *m_ctx.prompts, newFirmware,
                          m_ctx.window);
    m_ctx.execCentred(dialog);
  });
  Q_EMIT stateChanged();
}

} // namespace tolmaset
