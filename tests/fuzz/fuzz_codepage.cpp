// Code-page conversion of any bytes and any UTF-16 text: the built-in table
// is one-to-one over all byte values, the converter in use agrees with it,
// and a character the code page lacks becomes one '?'.

#include "FuzzSupport.h"
#include "texts/CodePage.h"
#include "texts/CodePage1250.h"

#include <QSet>

#include <cstring>

using namespace tolmaset;
using namespace tolmaset::fuzz;

namespace {

const QSet<char16_t> &representable() {
  static const QSet<char16_t> set = [] {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
      all.append(char(b));
    QSet<char16_t> s;
    for (QChar c : decode1250(all))
      s.insert(c.unicode());
    return s;
  }();
  return set;
}

// What the text becomes through the code page and back.
QString throughCodePage(const QString &text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out.append(u'?');
      ++i;
    } else {
      out.append(representable().contains(c.unicode()) ? c : QChar(u'?'));
    }
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes = input(data, size);
  const QString decoded = decode1250(bytes);
  FUZZ_CHECK(encode1250(decoded) == bytes);
  const bool default1250 = legacyCodePageName() == QLatin1String("windows-1250");
  FUZZ_CHECK(!default1250 || fromLegacy(bytes) == decoded);
  FUZZ_CHECK(!default1250 || toLegacy(decoded) == bytes);
  decodeTextFile(bytes);

  QString text(qsizetype(size / 2), Qt::Uninitialized);
  std::memcpy(text.data(), data, size_t(text.size()) * 2);
  const QString expected = throughCodePage(text);
  FUZZ_CHECK(decode1250(encode1250(text)) == expected);
  FUZZ_CHECK(!default1250 || fromLegacy(toLegacy(text)) == expected);
  return 0;
}
