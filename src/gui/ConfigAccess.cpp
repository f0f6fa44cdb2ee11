/*
 * Wraps ConfigIni in free functions for the main window. Each call makes a fresh ConfigIni and
 * reads or writes one group of values. A failed write returns false, with the ini's error text
 * when an error pointer is given.
 */
#include "gui/ConfigAccess.h"

#include "app/ConfigIni.h"

#include <QFile>

namespace tolmaset {

namespace {
// Both copy the four values into a new geometry in the order left, top, height, width; toIni is
// applied before writing and fromIni after reading.
WindowGeometry toIni(const WindowGeometry &g) {
  return {g.left, g.top, g.height, g.width};
}
WindowGeometry fromIni(const WindowGeometry &g) {
  return {g.left, g.top, g.height, g.width};
}
} // namespace

StartConfig readStartConfig() {
  ConfigIni ini;
  StartConfig c;
  c.exists = ini.exists();
  // Without a file, StartConfig's member defaults are returned and nothing else is read.
  if (!c.exists)
    return c;
  const ConfigIni::StartupValues v = ini.readStartup();
  c.lang = v.lang;
  c.logging = v.loggingOn;
  c.size = fromIni(v.size);
  return c;
}

WindowGeometry readActivationGeometry(bool *exists) {
  ConfigIni ini;
  if (exists)
    *exists = ini.exists();
  return fromIni(ini.readActivation());
}

bool configExists() {
  return ConfigIni().exists();
}

bool createConfig(const QString &langName, const WindowGeometry &g, QString *error) {
  ConfigIni ini;
  if (ini.writeCreation(langName, toIni(g)))
    return true;
  if (error)
    *error = ini.errorString();
  return false;
}

bool writeClosingConfig(const QString &langName, bool logging, const WindowGeometry &g, QString *error) {
  ConfigIni ini;
  if (ini.writeClosing(langName, logging, toIni(g)))
    return true;
  if (error)
    *error = ini.errorString();
  return false;
}

bool removeConfig() {
  return QFile::remove(ConfigIni().path());
}

} // namespace tolmaset
