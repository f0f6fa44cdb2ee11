// Any text is refused with a line and a reason, or gives an image the loader
// can take: within the frame limit, the end frame only at the end.

#include "FuzzSupport.h"
#include "firmware/HexImage.h"
#include "texts/LanguageTable.h"

using namespace tolmaset;
using namespace tolmaset::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FirmwareImage image;
  HexError error;
  if (parseHexImage(input(data, size), &image, &error)) {
    FUZZ_CHECK(image.count() > 0 && image.count() <= kMaxFirmwareFrames);
    FUZZ_CHECK(!image.hasEndFrame || image.frames.last() == endFrame());
    FUZZ_CHECK(image.flatten().size() == image.count() * kFirmwareFrameSize);
  } else {
    FUZZ_CHECK(image.count() == 0);
    FUZZ_CHECK(error.line >= 0 && !error.reason.isEmpty());
    FUZZ_CHECK(!hexErrorMessage(LanguageTable::english(), error).isEmpty());
  }
  return 0;
}
