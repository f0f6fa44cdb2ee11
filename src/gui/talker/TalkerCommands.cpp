#include "gui/talker/TalkerCommands.h"

#include "gui/WindowContext.h"
#include "gui/talker/AudioPlayer.h"
#include "gui/talker/DiriruDialog.h"
#include "gui/talker/ToneSamplesDialog.h"
#include "session/DeviceSession.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>

namespace tolmaset {

namespace {
constexpr int kNoSoundKey = 54; // "Unable to play audio files, sound card does not installed"
}

TalkerCommands::TalkerCommands(const WindowContext &ctx, QAction *sampleOfTones, QAction *diriru,
                               QObject *parent)
    : QObject(parent), m_ctx(ctx), m_tones(new ToneSamplesDialog(ctx, ctx.window)),
      m_diriru(new DiriruDialog(ctx, ctx.window)) {
  connect(sampleOfTones, &QAction::triggered, this, &TalkerCommands::sampleOfTones);
  connect(diriru, &QAction::triggered, this, &TalkerCommands::openDiriru);
  ctx.window->installEventFilter(this);
}

// A window told to close (a signal to end the program) closes the device
// afterwards: an upload or a sound still running ends first.
bool TalkerCommands::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_ctx.window && event->type() == QEvent::Close) {
    if (m_diriru->isVisible())
      m_diriru->reject();
    if (m_tones->isVisible())
      m_tones->reject();
  }
  return QObject::eventFilter(watched, event);
}

void TalkerCommands::sampleOfTones() {
  if (audioOutputNames().isEmpty()) {
    m_ctx.showMessage(kNoSoundKey);
    return;
  }
  m_ctx.execCentred(*m_tones);
}

void TalkerCommands::openDiriru() {
  DeviceSession *session = m_ctx.session ? m_ctx.session() : nullptr;
  if (!session || !session->hasLink() || m_diriru->isVisible())
    return;
  session->handOver();
  m_ctx.execCentred(*m_diriru);
  // The window may have ended the device meanwhile.
  if (m_ctx.session() != session)
    return;
  session->link().diriruClosed();
  session->takeBack();
}

} // namespace tolmaset
