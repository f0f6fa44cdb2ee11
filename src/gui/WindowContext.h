#pragma once
// What the main window's parts and dialogs work with: the window, its
// parameters, texts, prompts and log, and the device session. A dialog
// takes the context when it is made and asks for the session when it runs:
// the session comes and goes with the device (nullptr without one).
//
//   class RemoteReadDialog : public QDialog {
//   public:
//     explicit RemoteReadDialog(const WindowContext &ctx);
//     ...
//   };
//   RemoteReadDialog dialog(context);
//   context.execCentred(dialog);

#include "gui/Prompts.h"

#include <QString>
#include <functional>

class QDialog;
class QMainWindow;

namespace tolmaset {

class CommLog;
class DeviceSession;
class ParameterSet;
class TextBinder;

struct WindowContext {
  QMainWindow *window = nullptr;
  ParameterSet *params = nullptr;
  TextBinder *texts = nullptr;
  Prompts *prompts = nullptr;
  CommLog *log = nullptr;
  std::function<DeviceSession *()> session;

  // A message in the program's own words (Message keys); captionKey 0
  // takes the application title.
  void showMessage(int textKey, int captionKey = 0, Prompts::Icon icon = Prompts::Icon::Information) const;
  // An error in words the language file has none for (file errors).
  void showError(const QString &text) const;
  // Runs the dialog modally, centred on the window; fitContents first
  // gives it the size its contents ask for.
  int execCentred(QDialog &dialog, bool fitContents = true) const;
  // Leaves a field still being edited, so that its exit rules run before
  // a command takes the parameters.
  void leaveEditedField() const;
};

} // namespace tolmaset
