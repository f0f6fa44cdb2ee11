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
      QStringEncoder enc(candidate.toLatin1().constData());
      QStringDecoder dec(candidate.toLatin1().constData());
      if (enc.isValid() && dec.isValid()) {
        c.effective = candidate;
        c.encoder.emplace(std::move(enc));
        c.decoder.emplace(std::move(dec));
        break;
      }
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
  // character (or reports an error); write '?' instead, as the Windows
  // converter does.
  const bool substituted = out.contains('\x1A') && !text.contains(QChar(0x1A));
  if (!enc.hasError() && !substituted)
    return out;
  out.clear();
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype len =
        (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    const QStringView one = QStringView(text).mid(i, len);
    enc.resetState();
    const QByteArray bytes = enc.encode(one);
    const bool missing = enc.hasError() || bytes.isEmpty() || (bytes == "\x1A" && one != QChar(0x1A));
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
