#pragma once
// What the user sees of a locally attached communicator besides the
// parameters: which commands are enabled, the service-call indicator, and
// the texts of the "Default value" question. LocalLink (LocalLink.h) keeps
// them up to date; the window and the CLI read them.

#include <QString>

namespace tolmaset {

// Enabled state of the menu commands the information tick and the
// exchanges switch.
struct CommandStates {
  bool communicator = true; // menu "Communicator"
  bool help = true;
  bool firmwareUpgrade = true;
  bool remote = true;
  bool deleteServiceTime = false; // pop-up "Delete time of service call"
  bool deleteResets = false;      // pop-up "Delete resets"
  bool defaultValue = false;      // pop-up "Default value"
  bool file = true;
  bool option = true;
  bool readParameters = false;
  bool writeParameters = false;
  bool diriruVisible = false; // menu item "Diriru" shown
  bool operator==(const CommandStates &) const = default;
};

// Colour of the service-call indicator: neutral button face, green (RGB
// 0,128,0) while the service call repeats, else red (RGB 255,0,0).
enum class ServiceIndicator { Neutral, Green, Red };

inline const QString DefaultValueQuestion =
    QStringLiteral("Do you want to overwrite the default settings in the Alarm communicator?");
inline const QString DefaultValueTitle = QStringLiteral("Rewrite ?");

// Flags of a write: what "Delete time of service call" and "Delete resets"
// add to "Write parameters".
enum WriteFlag { ClearServiceTime = 1, ClearResets = 2 };

} // namespace tolmaset
