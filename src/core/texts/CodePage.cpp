#include "texts/CodePage.h"

#include "texts/CodePage1250.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace tolmaset {

namespace {

const QString kDefaultCodePage = QStringLiteral("windows-1250");

QString requestedName() {
  const QString name = qEnvironmentVariable("TOLMASET_CODEPAGE").trimmed();
  return name.isEmpty() ? kDefaultCodePage : name;
}

// The converters of the code page in use, rebuilt when TOLMASET_CODEPAGE
// changes. Qt's named converters need ICU; without them windows-1250 falls
// back to the built-in table.
struct Converter {
  QString requested;
  QString effective;
  std::optional<QStringEncoder> encoder;
  std::optional<QStringDecoder> decoder;
};

Converter &converter() {
  thread_local Converter c;
  const QString name = requestedName();
  if (c.effective.isEmpty() || c.requested != name) {
    c.requested = name;
    c.encoder.reset();
    c.decoder.reset();
    for (const QString &candidate : {name, kDefaultCodePage}) {
      // Built in place and never moved: an ICU converter keeps the address
      // of its state for counting unconvertible characters, and a moved one
      // loses that count (and writes it to a stale address).
      const QByteArray n = candidate.toLatin1();
      c.encoder.emplace(n.constData());
      c.decoder.emplace(n.constData());
      if (c.encoder->isValid() && c.decoder->isValid()) {
        c.effective = candidate;
        break;
      }
      c.encoder.reset();
      c.decoder.reset();
      if (candidate.compare(kDefaultCodePage, Qt::CaseInsensitive) == 0) {
        c.effective = kDefaultCodePage; // built-in table
        break;
      }
    }
  }
  return c;
}

} // namespace

QString legacyCodePageName() {
  return converter().effective;
}

QByteArray toLegacy(const QString &text) {
  Converter &c = converter();
  if (!c.encoder)
    return encode1250(text);
  QStringEncoder &enc = *c.encoder;
  enc.resetState();
  QByteArray out = enc.encode(text);
  // The converter marks characters the code page lacks with the SUB control
  // character and leaves out those Unicode calls ignorable (a zero-width
  // space); write '?' for both instead, as the Windows converter does. Its
  // error flag is no guide: an ICU converter never clears it.
  if (!out.contains('\x1A') && out.size() == text.size())
    return out;
  out.clear();
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype len =
        (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    const QStringView one = QStringView(text).mid(i, len);
    enc.resetState();
    const QByteArray bytes = enc.encode(one);
    const bool missing = bytes.isEmpty() || (bytes == "\x1A" && one != QChar(0x1A));
    out.append(missing ? QByteArray("?") : bytes);
    i += len;
  }
  enc.resetState();
  return out;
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
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError())
    return text; // an initial BOM is skipped by the decoder
  return fromLegacy(bytes);
}

} // namespace tolmaset
