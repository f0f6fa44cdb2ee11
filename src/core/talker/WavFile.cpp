/*
 * Checks that a byte buffer is a whole WAVE file, and reports its format and where its sound data
 * lies. parseWav first checks the 12-byte RIFF/WAVE header. It then walks the chunk headers from
 * offset 12, reads the fields of the first fmt chunk and stops at the first data chunk. Each chunk
 * length is checked against the bytes that remain before its body is read. Every refusal goes
 * through fail, so info is written only on success. The WavInfo helpers then derive the duration,
 * the match with the module's format and a one-line description from the parsed fields.
 */
#include "talker/WavFile.h"

namespace tolmaset {

namespace {

constexpr qint64 RiffHeaderSize = 12;
constexpr qint64 ChunkHeaderSize = 8;
constexpr qint64 MinFormatSize = 16;

// Reads four bytes at the offset as an unsigned little-endian value; the caller must ensure that
// at + 3 lies inside the view.
quint32 le32(QByteArrayView b, qint64 at) {
  return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
         quint32(quint8(b[at + 3])) << 24;
}

// Two-byte little-endian read, returned as a non-negative int from 0 to 65535.
int le16(QByteArrayView b, qint64 at) {
  return int(quint8(b[at])) | int(quint8(b[at + 1])) << 8;
}

// A chunk name as text: its four characters when printable, else in hex.
QString chunkName(QByteArrayView id) {
  for (char c : id) {
    if (c < 0x20 || c > 0x7E)
      return QStringLiteral("0x") + QString::fromLatin1(id.toByteArray().toHex().toUpper());
  }
  return QStringLiteral("\"%1\"").arg(QString::fromLatin1(id.data(), id.size()));
}

// Fills the error only when the caller passed one, and always returns false so that every check
// can end in a single return statement.
bool fail(WavError *error, qint64 offset, const QString &reason) {
  if (error)
    *error = WavError{offset, reason};
  return false;
}

} // namespace

qint64 WavInfo::durationMs() const {
  if (blockAlign <= 0 || sampleRate <= 0)
    return 0;
  // Dividing by blockAlign first counts only whole frames. For example, dataSize 110250,
  // blockAlign 1 and sampleRate 11025 give 110250 * 1000 / 11025 = 10000 ms.
  return dataSize / blockAlign * 1000 / sampleRate;
}

bool WavInfo::isModuleFormat() const {
  return formatTag == 1 && bitsPerSample == 8 && channels == 1 &&
         (sampleRate == 11025 || sampleRate == 11000);
}

QString WavInfo::describe() const {
  QString format;
  switch (formatTag) {
  case 1:
    format = QStringLiteral("PCM");
    break;
  case 3:
    format = QStringLiteral("IEEE float");
    break;
  case 6:
    format = QStringLiteral("A-law");
    break;
  case 7:
    format = QStringLiteral("mu-law");
    break;
  case 0xFFFE:
    format = QStringLiteral("extensible");
    break;
  default:
    format = QStringLiteral("format 0x%1").arg(formatTag, 4, 16, QLatin1Char('0'));
  }
  const QString layout = channels == 1   ? QStringLiteral("mono")
                         : channels == 2 ? QStringLiteral("stereo")
                                         : QStringLiteral("%1 channels").arg(channels);
  // For example, tag 1, 8 bits, 1 channel and 11025 Hz with 10000 ms give "PCM 8-bit mono 11025
  // Hz, 10.0 s".
  return QStringLiteral("%1 %2-bit %3 %4 Hz, %5 s")
      .arg(format)
      .arg(bitsPerSample)
      .arg(layout)
      .arg(sampleRate)
      .arg(double(durationMs()) / 1000.0, 0, 'f', 1);
}

bool parseWav(QByteArrayView bytes, WavInfo *info, WavError *error) {
  const qint64 size = bytes.size();
  if (size == 0)
    return fail(error, 0, QStringLiteral("the file is empty"));
  // The size test runs before any slicing, so the slice of bytes 8 to 11 below always lies inside
  // the buffer.
  if (size < RiffHeaderSize || bytes.first(4) != QByteArrayView("RIFF"))
    return fail(error, 0, QStringLiteral("not a RIFF file"));
  if (bytes.sliced(8, 4) != QByteArrayView("WAVE"))
    return fail(error, 8, QStringLiteral("a RIFF file, but not a WAVE file"));

  WavInfo w;
  bool haveFormat = false;
  qint64 at = RiffHeaderSize;
  for (;;) {
    // After a chunk with an odd length that ends the file, its pad byte makes at one past size;
    // qMin keeps the reported offset within the file.
    if (size - at < ChunkHeaderSize)
      return fail(error, qMin(at, size),
                  haveFormat ? QStringLiteral("the file ends without a data chunk")
                             : QStringLiteral("the file ends without a format chunk"));
    const QByteArrayView id = bytes.sliced(at, 4);
    // The length is widened from an unsigned 32-bit value, so it is never negative. The check
    // below compares it with the remaining size instead of adding it to at, so the sum never
    // overflows.
    const qint64 length = le32(bytes, at + 4);
    const qint64 body = at + ChunkHeaderSize;
    if (length > size - body)
      return fail(error, at,
                  QStringLiteral("chunk %1 states %2 bytes, the file holds %3 after its header")
                      .arg(chunkName(id))
                      .arg(length)
                      .arg(size - body));
    // Only the first fmt chunk is read; a later one falls through and is skipped like any unknown
    // chunk.
    if (id == QByteArrayView("fmt ") && !haveFormat) {
      if (length < MinFormatSize)
        return fail(error, at, QStringLiteral("the format chunk holds %1 bytes, less than 16").arg(length));
      w.formatTag = le16(bytes, body);
      w.channels = le16(bytes, body + 2);
      // The rate is stored as int, so values above INT_MAX are clamped rather than wrapped to a
      // negative number.
      w.sampleRate = int(qMin<quint32>(le32(bytes, body + 4), quint32(INT_MAX)));
      w.blockAlign = le16(bytes, body + 12);
      w.bitsPerSample = le16(bytes, body + 14);
      if (w.channels == 0)
        return fail(error, body + 2, QStringLiteral("the format has no channels"));
      if (w.sampleRate == 0)
        return fail(error, body + 4, QStringLiteral("the format has a sample rate of 0"));
      // A zero block size is refused here because durationMs and the data check below divide by it
      // or compare against it.
      if (w.blockAlign == 0)
        return fail(error, body + 12, QStringLiteral("the format has a block size of 0"));
      if (w.bitsPerSample == 0)
        return fail(error, body + 14, QStringLiteral("the format has 0 bits per sample"));
      haveFormat = true;
    } else if (id == QByteArrayView("data")) {
      if (!haveFormat)
        return fail(error, at, QStringLiteral("the data chunk comes before the format chunk"));
      // A data chunk shorter than one frame holds no playable sample, and such a file is refused.
      if (length < w.blockAlign)
        return fail(error, at, QStringLiteral("the data chunk holds no whole sample (%1 bytes)").arg(length));
      w.dataOffset = body;
      w.dataSize = length;
      // Chunks after the data chunk are never examined.
      break;
    }
    // Chunks are padded to an even length; a pad byte missing at the very
    // end leaves nothing to read and ends the walk above.
    at = body + length + (length & 1);
  }
  if (info)
    *info = w;
  return true;
}

QString wavErrorText(const WavError &error) {
  return QStringLiteral("offset %1: %2").arg(error.offset).arg(error.reason);
}

} // namespace tolmaset
