// Any voice file is either refused with a place and a reason, or described
// by a format whose sound data lies wholly inside the file.

#include "FuzzSupport.h"
#include "talker/WavFile.h"

using namespace tolmaset;
using namespace tolmaset::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes = input(data, size);
  WavInfo info;
  WavError error;
  if (!parseWav(bytes, &info, &error)) {
    FUZZ_CHECK(!error.reason.isEmpty());
    FUZZ_CHECK(error.offset >= 0 && error.offset <= qint64(size));
    FUZZ_CHECK(info == WavInfo{});
    wavErrorText(error);
    return 0;
  }
  FUZZ_CHECK(info.dataOffset >= 0 && info.dataSize > 0);
  FUZZ_CHECK(info.dataOffset + info.dataSize <= qint64(size));
  FUZZ_CHECK(info.blockAlign > 0 && info.dataSize >= info.blockAlign);
  info.durationMs();
  info.describe();
  return 0;
}
