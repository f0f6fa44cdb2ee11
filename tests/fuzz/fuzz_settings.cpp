// Any bytes are refused with nothing changed, or read into a set whose
// saved file reads back to the same file.

#include "FuzzSupport.h"
#include "params/SettingsFile.h"

using namespace tolmaset;
using namespace tolmaset::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const ParameterSet defaults;
  ParameterSet p = defaults;
  QString error;
  if (!decodeSettings(input(data, size), p, &error)) {
    FUZZ_CHECK(p == defaults);
    FUZZ_CHECK(!error.isEmpty());
    return 0;
  }
  const QByteArray saved = encodeSettings(p);
  FUZZ_CHECK(saved.size() == SettingsRecordCount * SettingsRecordSize);
  ParameterSet again = defaults;
  FUZZ_CHECK(decodeSettings(saved, again, &error));
  FUZZ_CHECK(encodeSettings(again) == saved);
  return 0;
}
