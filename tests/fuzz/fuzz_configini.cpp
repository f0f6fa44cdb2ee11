// Any Config.ini is read without harm, and a closing save over it reads
// back as saved, whatever else the file holds.

#include "FuzzSupport.h"
#include "app/ConfigIni.h"

using namespace tolmaset;
using namespace tolmaset::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ConfigIni ini(scratchFile(input(data, size), "Config.ini"));
  ini.readStartup();
  ini.readActivation();
  ini.pathValue(QStringLiteral("FIRM"));

  const WindowGeometry saved{.left = 7, .top = 8, .height = 600, .width = 900};
  FUZZ_CHECK(ini.writeClosing(QStringLiteral("/lang/Czech.lng"), false, saved));
  const ConfigIni::StartupValues after = ini.readStartup();
  FUZZ_CHECK(after.lang == QLatin1String("Czech.lng"));
  FUZZ_CHECK(!after.loggingOn);
  FUZZ_CHECK(after.size == saved);
  FUZZ_CHECK(ini.readActivation() == saved);
  FUZZ_CHECK(ini.setPathValue(QStringLiteral("FIRM"), QStringLiteral("/firmware/")));
  FUZZ_CHECK(ini.pathValue(QStringLiteral("FIRM")) == QLatin1String("/firmware/"));
  return 0;
}
