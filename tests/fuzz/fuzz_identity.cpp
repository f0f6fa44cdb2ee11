// Any identity reply decodes without harm, and only its first 13 bytes
// count. The first input byte picks the module connected before.

#include "FuzzSupport.h"
#include "link/Identity.h"

using namespace tolmaset;
using namespace tolmaset::fuzz;

namespace {

// Field-by-field equality, so the checks below can compare two decodings as wholes.
bool same(const IdentityValues &a, const IdentityValues &b) {
  return a.ModuleType == b.ModuleType && a.VersionText == b.VersionText &&
         a.SerialNumberText == b.SerialNumberText && a.ResetsText == b.ResetsText &&
         a.CounterText == b.CounterText && a.ServiceIntervalText == b.ServiceIntervalText &&
         a.NewFirmware == b.NewFirmware && a.IdentityFresh == b.IdentityFresh;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  IdentityValues before;
  // The first byte modulo 5 picks the module connected before, and the rest of the input is the
  // reply.
  before.ModuleType = Module(data[0] % 5);
  before.CounterText = QStringLiteral("7");
  const QByteArray reply = input(data + 1, size - 1);

  IdentityValues whole = before, cut = before;
  const Module changed = ParseIdentity(reply, whole);
  // Decoding only the first IdentityReplyLength bytes must report the same module and leave the
  // same values as decoding the whole reply.
  FUZZ_CHECK(ParseIdentity(reply.left(IdentityReplyLength), cut) == changed);
  FUZZ_CHECK(same(whole, cut));
  FUZZ_CHECK(whole.SerialNumberText.size() <= 5);
  // A reported change names the module type now held; otherwise the result is None.
  FUZZ_CHECK(changed == Module::None || changed == whole.ModuleType);
  FUZZ_CHECK(identityLogLines(whole).size() == 6);
  moduleConnectLine(changed);
  return 0;
}
