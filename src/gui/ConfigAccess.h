#pragma once
// What the main window reads from and writes to Config.ini.

#include <QString>

namespace tolmaset {

struct WindowGeometry {
  int left = 5, top = 5, height = 765, width = 1275;
};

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
