#pragma once
// The communication log's menu command Log File: starts and stops the log
// and keeps the command's caption saying which state it is in.

#include "app/CommLog.h"

#include <QObject>

class QAction;

namespace tolmaset {

struct WindowContext;

class LogSwitch : public QObject {
  Q_OBJECT
public:
  LogSwitch(const WindowContext &ctx, QAction *command, QObject *parent);

  // Starts a new log (a failure is shown, logging counts as on).
  void start(CommLog::StartVariant variant, const WindowGeometry &size = {});
  // From now on the caption follows the state and the language.
  void bindCaption();
  // The menu command.
  void toggle();

private:
  const WindowContext &m_ctx;
  QAction *m_command;
};

} // namespace tolmaset
