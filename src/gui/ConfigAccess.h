#pragma once
// What the main window reads from and writes to Config.ini.

#include "app/WindowGeometry.h"

#include <QString>

namespace tolmaset {

struct StartConfig {
  bool exists = false;
  QString lang;         // file name, "English.lng" when missing
  bool logging = false; // LOGFILE == 1
  WindowGeometry size;
};

StartConfig readStartConfig();
WindowGeometry readActivationGeometry(bool *exists = nullptr);
bool configExists();
bool createConfig(const QString &langName, const WindowGeometry &g, QString *error);
bool writeClosingConfig(const QString &langName, bool logging, const WindowGeometry &g, QString *error);
bool removeConfig();

} // namespace tolmaset
