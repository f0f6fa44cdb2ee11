// DTMF symbols: any bytes go to symbols and back unchanged, any text reads
// as symbols the way the communicator's tones do (what is no symbol counts
// 0), and the checksum is the byte sum. Every line of the input, taken as a
// heard remote-write sequence, is applied (symbols only) or refused with
// nothing changed; whatever was applied leaves parameters whose every write
// command the communicator takes again and whose settings file writes and
// reads back.

#include "FuzzSupport.h"
#include "params/SettingsFile.h"
#include "remote/DtmfSymbols.h"
#include "remote/WriteCodes.h"

using namespace tolmaset;
using namespace tolmaset::fuzz;

namespace {

void symbolsRoundTrip(const QByteArray &in) {
  const QByteArray symbols = symbolsFromBytes(in);
  FUZZ_CHECK(symbols.size() == 2 * in.size());
  for (char c : symbols)
    FUZZ_CHECK(isDtmfSymbol(c));
  FUZZ_CHECK(bytesFromSymbols(symbols) == in);

  int sum = 0;
  for (char b : in)
    sum += quint8(b);
  const QByteArray checksum = checksumText(in);
  FUZZ_CHECK(checksum.size() == 2);
  FUZZ_CHECK(checksum.toInt(nullptr, 16) == sum % 256 && checksum == checksum.toUpper());

  // The same text as symbols: pairs make bytes, a lone last symbol is not read.
  const QByteArray bytes = bytesFromSymbols(in);
  FUZZ_CHECK(bytes.size() == in.size() / 2);
  const QByteArray again = symbolsFromBytes(bytes);
  for (qsizetype i = 0; i < again.size(); ++i) {
    const char c = in[i];
    FUZZ_CHECK(again[i] == (isDtmfSymbol(c) ? c : 'D'));
    FUZZ_CHECK(symbolHexDigit(c) == "0123456789ABCDEF"[symbolValue(c)]);
    FUZZ_CHECK(valueSymbol(symbolValue(c)) == again[i]);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const ParameterSet defaults;
  const QByteArray in = input(data, size);
  symbolsRoundTrip(in);

  ParameterSet p = defaults;
  for (const QByteArray &sequence : in.split('\n')) {
    const ParameterSet before = p;
    if (!applyWriteSequence(sequence, p)) {
      FUZZ_CHECK(p == before);
      continue;
    }
    for (char c : sequence)
      FUZZ_CHECK(isDtmfSymbol(c));
  }
  // What the write would send from these parameters is symbols only, and
  // the communicator takes every command of it.
  for (int group = 1; group <= WriteGroupCount; ++group) {
    if (!writeScriptRefusal(group, p).isEmpty())
      continue;
    const WriteGroup &g = writeGroup(group);
    for (int slot = 0; slot < int(g.codes.size()); ++slot) {
      const QByteArray command = writeCommand(g, slot, p);
      FUZZ_CHECK(command.startsWith("ATDE") && command.endsWith("\r\n"));
      const QByteArray symbols = command.mid(4).chopped(2);
      ParameterSet heard = p;
      FUZZ_CHECK(applyWriteSequence(symbols, heard));
    }
  }
  const QByteArray saved = encodeSettings(p);
  FUZZ_CHECK(saved.size() == SettingsRecordCount * SettingsRecordSize);
  ParameterSet read = defaults;
  FUZZ_CHECK(decodeSettings(saved, read));
  FUZZ_CHECK(encodeSettings(read) == saved);
  return 0;
}
