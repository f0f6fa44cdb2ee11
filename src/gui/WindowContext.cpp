/*
 * Helpers on the shared context: messages go through the prompts under the application title or a
 * Message-key caption, and dialogs run modally centred on the main window.
 */
#include "gui/WindowContext.h"

#include "app/ConfigIni.h"
#include "gui/TextBinder.h"

#include <QDialog>
#include <QMainWindow>
#include <QStatusBar>

namespace tolmaset {

void WindowContext::showMessage(int textKey, int captionKey, Prompts::Icon icon) const {
  prompts->message(window, captionKey ? texts->message(captionKey) : applicationTitle(),
                   texts->message(textKey), icon);
}

void WindowContext::showError(const QString &text) const {
  prompts->message(window, applicationTitle(), text, Prompts::Icon::Error);
}

int WindowContext::execCentred(QDialog &dialog, bool fitContents) const {
  if (fitContents)
    dialog.adjustSize();
  // Puts the dialog's centre on the window's centre, so its size must be final first.
  dialog.move(window->geometry().center() - dialog.rect().center());
  return dialog.exec();
}

void WindowContext::leaveEditedField() const {
  window->statusBar()->setFocus(Qt::OtherFocusReason);
}

} // namespace tolmaset
