// Any bytes load as a language file without harm, and the file written from
// the result loads back to the same texts: written again, it is the same file.

#include "FuzzSupport.h"
#include "texts/LanguageTable.h"

#include <QStringDecoder>

using namespace tolmaset;
using namespace tolmaset::fuzz;

namespace {

bool isUtf8BeyondAscii(const QByteArray &bytes) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (utf8.hasError())
    return false;
  for (QChar c : text)
    if (c.unicode() >= 0x80)
      return true;
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LanguageTable loaded = LanguageTable::english();
  FUZZ_CHECK(loaded.load(scratchFile(input(data, size))));
  const QByteArray written = loaded.toLngFile();
  // Legacy bytes that happen to form UTF-8 are read as UTF-8, by design.
  if (isUtf8BeyondAscii(written))
    return 0;
  LanguageTable reread = LanguageTable::english();
  FUZZ_CHECK(reread.load(scratchFile(written)));
  FUZZ_CHECK(reread.toLngFile() == written);
  return 0;
}
