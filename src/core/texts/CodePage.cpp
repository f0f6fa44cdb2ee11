#include "texts/CodePage.h"

#include "texts/CodePage1250.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace tolmaset {

namespace {

const QString kDefaultCodePage = QStringLiteral("windows-1250");
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString requestedName() {
  const QString name = qEnvironmentVariable("TOLMASET_CODEPAGE").trimmed();
  return name.isEmpty() ? kDefaultCodePage : name;
}

bool isDefaultCodePage(const QString &name) {
  return name.compare(kDefaultCodePage, Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("cp1250"), Qt::CaseInsensitive) == 0;
}

// The converters of the code page in use, rebuilt when TOLMASET_CODEPAGE
// changes. windows-1250 always uses the built-in table, so every build
// writes the same bytes; other names need Qt's converters (ICU), and an
// unknown name falls back to windows-1250.
struct Converter {
  QString requested;
  QString effective;
  std::optional<QStringEncoder> encoder; // empty: the built-in table
  std::optional<QStringDecoder> decoder;
};

Converter &converter() {
  thread_local Converter c;
  const QString name = requestedName();
  if (c.effective.isEmpty() || c.requested != name) {
    c.requested = name;
    c.effective = kDefaultCodePage;
    c.encoder.reset();
    c.decoder.reset();
    if (!isDefaultCodePage(name)) {
      // Built in place and never moved: an ICU converter keeps the address
      // of its state for counting unconvertible characters.
      const QByteArray n = name.toLatin1();
      c.encoder.emplace(n.constData());
      c.decoder.emplace(n.constData());
      if (c.encoder->isValid() && c.decoder->isValid()) {
        c.effective = name;
      } else {
        c.encoder.reset();
        c.decoder.reset();
      }
    }
  }
  return c;
}

// Converters differ in what they do with a character the code page lacks:
// a substitute byte, a "best fit" look-alike, or nothing at all (zero-width
// characters). Only bytes that decode to the very character are kept.
QByteArray encodeChecked(QStringEncoder &enc, QStringDecoder &dec, QStringView text) {
  auto exact = [&](QStringView part, QByteArray &bytes) {
    enc.resetState();
    bytes = enc.encode(part);
    // The error flags are no guide: an ICU converter never clears them.
    if (bytes.isEmpty() && !part.isEmpty())
      return false;
    dec.resetState();
    return QString(dec.decode(bytes)) == part;
  };
  QByteArray out;
  if (exact(text, out))
    return out;
  out.clear();
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype len =
        (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    QByteArray one;
    out.append(exact(text.mid(i, len), one) ? one : QByteArray("?"));
    i += len;
  }
  return out;
}

} // namespace

QString legacyCodePageName() {
  return converter().effective;
}

QByteArray toLegacy(const QString &text) {
  Converter &c = converter();
  if (!c.encoder)
    return encode1250(text);
  return encodeChecked(*c.encoder, *c.decoder, text);
}

QString fromLegacy(const QByteArray &bytes) {
  Converter &c = converter();
  if (!c.decoder)
    return decode1250(bytes);
  c.decoder->resetState();
  QString out = c.decoder->decode(bytes);
  c.decoder->resetState();
  return out;
}

QString decodeTextFile(const QByteArray &bytes) {
  if (bytes.startsWith(kUtf8Bom))
    return QString::fromUtf8(bytes.mid(kUtf8Bom.size()));
  return fromLegacy(bytes);
}

QByteArray encodeTextFile(const QString &text) {
  const QByteArray legacy = toLegacy(text);
  // A legacy text that happened to begin with the mark's bytes would be
  // taken for UTF-8.
  if (fromLegacy(legacy) == text && !legacy.startsWith(kUtf8Bom))
    return legacy;
  return kUtf8Bom + text.toUtf8();
}

} // namespace tolmaset
