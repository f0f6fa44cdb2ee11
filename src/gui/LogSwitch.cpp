/*
 * Ties the Log File action to the communication log. Triggering it calls toggle, which stops or
 * starts the log and sets the caption directly. bindCaption registers a language callback that
 * reads the log state again each time, so a later language load shows the caption for the current
 * state.
 */
#include "gui/LogSwitch.h"

#include "gui/TextBinder.h"
#include "gui/WindowContext.h"

#include <QAction>
#include <QMainWindow>

namespace tolmaset {

namespace {
const QString kMenu = QStringLiteral("Menu");
constexpr int kEnabledCaption = 45;  // "LogFile is enable"
constexpr int kDisabledCaption = 46; // "LogFile is disable"
} // namespace

LogSwitch::LogSwitch(const WindowContext &ctx, QAction *command, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_command(command) {
  connect(command, &QAction::triggered, this, &LogSwitch::toggle);
}

void LogSwitch::start(CommLog::StartVariant variant, const WindowGeometry &size) {
  CommLog &log = *m_ctx.log;
  // The log gets the window title and the given geometry. On failure only an error naming the log
  // path is shown.
  if (!log.StartLog(variant, m_ctx.window->windowTitle(), size))
    m_ctx.showError(tr("The communication log %1 cannot be written.").arg(log.path()));
}

void LogSwitch::bindCaption() {
  // The key given here only picks the first caption. The callback ignores the text it receives and
  // looks up key 45 or 46 from the state at that moment.
  m_ctx.texts->bind(m_command, kMenu, m_ctx.log->LoggingOn() ? kEnabledCaption : kDisabledCaption,
                    [this](const QString &) {
                      m_command->setText(m_ctx.texts->text(kMenu, m_ctx.log->LoggingOn() ? kEnabledCaption
                                                                                         : kDisabledCaption));
                    });
}

void LogSwitch::toggle() {
  CommLog &log = *m_ctx.log;
  if (log.LoggingOn()) {
    log.StopLog(CommLog::StopVariant::Menu);
    m_command->setText(m_ctx.texts->text(kMenu, kDisabledCaption));
  } else {
    // The enabled caption is set before start, so it stays even when the log cannot be written.
    m_command->setText(m_ctx.texts->text(kMenu, kEnabledCaption));
    start(CommLog::StartVariant::Menu);
  }
}

} // namespace tolmaset
