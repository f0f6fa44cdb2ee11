// Any reply decodes without harm in each module's decoder, and building
// and reading the block again settles after one round. The first input byte picks the
// module and whether the reply is taken as it is or fitted to the module's
// block length (so most inputs reach the decoding itself).

#include "FuzzSupport.h"
#include "link/Blocks.h"

using namespace tolmaset;
using namespace tolmaset::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  static const ParameterSet defaults;
  const Module m = Module(data[0] % 5);
  QByteArray reply = input(data + 1, size - 1);
  if ((data[0] & 0x80) == 0 && blockLength(m) > 0) {
    reply = reply.left(blockLength(m));
    reply.append(QByteArray(blockLength(m) - reply.size(), '\xFF'));
  }

  ParameterSet p = defaults;
  const BlockError e = readBlock(m, reply, p);
  if (blockLength(m) == 0) {
    FUZZ_CHECK(e == BlockError::WrongLength && p == defaults);
    return 0;
  }
  if (reply.size() != blockLength(m)) {
    FUZZ_CHECK(e == BlockError::WrongLength);
    return 0;
  }
  // Odd device data (a byte beyond a list, a digit code where a number
  // cannot start with it) is sent back as the device expects, which may
  // read back differently once; from then on reading and building agree.
  QByteArray built = buildBlockBytes(m, p);
  FUZZ_CHECK(built.size() == blockLength(m));
  for (int round = 0; round < 2; ++round) {
    ParameterSet again = p;
    FUZZ_CHECK(readBlock(m, built, again) == BlockError::None);
    const QByteArray rebuilt = buildBlockBytes(m, again);
    if (round == 1)
      FUZZ_CHECK(rebuilt == built);
    built = rebuilt;
    p = again;
  }
  return 0;
}
