#include "firmware/HexImage.h"

#include "texts/LanguageTable.h"

#include <QFileInfo>

namespace tolmaset {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

QString hex2(int v) {
  return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}
QString hex4(int v) {
  return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Word addresses whose record stands for the end of the image.
bool inEndZone(int word) {
  return (word >> 8) > 0x1D && (word & 0xFF) > 0xD0;
}

struct Record {
  int type = 0;
  int address = 0;
  QByteArray data;
};

// Checks one non-empty line; on success fills rec.
bool parseRecord(const QByteArray &line, Record *rec, QString *reason) {
  if (line.at(0) != ':') {
    *reason = QStringLiteral("a record must start with ':'");
    return false;
  }
  const QByteArray digits = line.mid(1);
  for (int i = 0; i < digits.size(); ++i) {
    if (hexDigit(digits.at(i)) < 0) {
      const uchar c = uchar(digits.at(i));
      *reason = (c >= 0x21 && c < 0x7F)
                    ? QStringLiteral("'%1' at column %2 is not a hexadecimal digit").arg(QChar(c)).arg(i + 2)
                    : QStringLiteral("character 0x%1 at column %2 is not a hexadecimal digit")
                          .arg(hex2(c))
                          .arg(i + 2);
      return false;
    }
  }
  if (digits.size() % 2 != 0) {
    *reason = QStringLiteral("odd number of hexadecimal digits");
    return false;
  }
  if (digits.size() < 10) {
    *reason = QStringLiteral("record too short");
    return false;
  }
  QByteArray bytes;
  bytes.reserve(digits.size() / 2);
  for (int i = 0; i < digits.size(); i += 2)
    bytes.append(char(hexDigit(digits.at(i)) * 16 + hexDigit(digits.at(i + 1))));
  const int count = quint8(bytes.at(0));
  const int held = int(bytes.size()) - 5;
  if (held != count) {
    *reason =
        held < count
            ? QStringLiteral("byte count %1 does not fit the line (it holds %2 data bytes)")
                  .arg(count)
                  .arg(held)
            : QStringLiteral("the line holds %1 data bytes, the byte count says %2").arg(held).arg(count);
    return false;
  }
  int sum = 0;
  for (int i = 0; i < bytes.size() - 1; ++i)
    sum += quint8(bytes.at(i));
  const int expected = (0x100 - (sum & 0xFF)) & 0xFF;
  const int given = quint8(bytes.back());
  if (given != expected) {
    *reason = QStringLiteral("checksum is %1, should be %2").arg(hex2(given), hex2(expected));
    return false;
  }
  rec->type = quint8(bytes.at(3));
  if (rec->type > 5) {
    *reason = QStringLiteral("unknown record type %1").arg(hex2(rec->type));
    return false;
  }
  // A malformed end-of-file or address record would silently change where
  // the data goes, so its length is held to what the record type carries.
  static const char *const names[] = {"data",
                                      "end-of-file",
                                      "extended segment address",
                                      "start segment address",
                                      "extended linear address",
                                      "start linear address"};
  static const int counts[] = {-1, 0, 2, 4, 2, 4};
  if (counts[rec->type] >= 0 && count != counts[rec->type]) {
    *reason =
        QStringLiteral("%1 record (type %2) must have byte count %3, not %4")
            .arg(QLatin1String(names[rec->type]), hex2(rec->type), hex2(counts[rec->type]), hex2(count));
    return false;
  }
  rec->address = quint8(bytes.at(1)) * 256 + quint8(bytes.at(2));
  rec->data = bytes.mid(4, count);
  return true;
}

} // namespace

QByteArray FirmwareImage::flatten() const {
  QByteArray out;
  out.reserve(frames.size() * kFirmwareFrameSize);
  for (const FirmwareFrame &f : frames)
    out.append(reinterpret_cast<const char *>(f.data()), kFirmwareFrameSize);
  return out;
}

FirmwareFrame endFrame() {
  FirmwareFrame f;
  f.fill(0xFF);
  f[0] = 0x55;
  return f;
}

bool parseHexImage(const QByteArray &text, FirmwareImage *image, HexError *error) {
  FirmwareImage result;
  bool ended = false; // the end zone was reached: later data is ignored, still checked
  int eofLine = 0;    // line of the end-of-file record
  qint64 base = 0;    // byte offset of the last extended address record
  int baseLine = 0;
  auto refuse = [error](int line, const QString &reason) {
    if (error)
      *error = {line, reason};
    return false;
  };
  auto tooMany = [&](int line) {
    return refuse(line, QStringLiteral("the image needs more than %1 frames").arg(kMaxFirmwareFrames));
  };
  // CR LF, LF and a lone CR all end a line, as any text editor reads them.
  QByteArray normalized = text;
  normalized.replace("\r\n", "\n").replace('\r', '\n');
  const QList<QByteArray> lines = normalized.split('\n');
  for (int n = 0; n < lines.size(); ++n) {
    const int lineNo = n + 1;
    QByteArray line = lines.at(n);
    while (!line.isEmpty() && isBlank(line.back()))
      line.chop(1);
    while (!line.isEmpty() && isBlank(line.front()))
      line.remove(0, 1);
    if (line.isEmpty())
      continue;
    Record rec;
    QString reason;
    if (!parseRecord(line, &rec, &reason))
      return refuse(lineNo, reason);
    if (rec.type == 0 && eofLine > 0)
      return refuse(lineNo,
                    QStringLiteral("data record after the end-of-file record of line %1").arg(eofLine));
    if (rec.type == 1 && eofLine == 0)
      eofLine = lineNo;
    if (rec.type == 2 || rec.type == 4) {
      const int value = quint8(rec.data.at(0)) * 256 + quint8(rec.data.at(1));
      base = rec.type == 2 ? qint64(value) * 16 : qint64(value) << 16;
      baseLine = lineNo;
    }
    if (rec.type != 0 || ended)
      continue;
    if (rec.address % 2 != 0) {
      // Half a program word would shift every following byte into the wrong word.
      return refuse(lineNo, QStringLiteral("load address %1 is odd").arg(hex4(rec.address)));
    }
    // The loader takes 16-bit addresses only: data moved elsewhere by an
    // address record would be flashed at the wrong words.
    if (base != 0)
      return refuse(
          lineNo, QStringLiteral("the address record of line %1 puts the data at %2; the loader takes 16-bit "
                                 "addresses only")
                      .arg(baseLine)
                      .arg(QStringLiteral("%1").arg(base + rec.address, 5, 16, QLatin1Char('0')).toUpper()));
    int word = rec.address / 2;
    if (inEndZone(word)) {
      if (result.count() >= kMaxFirmwareFrames)
        return tooMany(lineNo);
      result.frames.append(endFrame());
      result.hasEndFrame = true;
      ended = true;
      continue;
    }
    if (rec.address + rec.data.size() > 0x10000)
      return refuse(lineNo, QStringLiteral("the record runs past address FFFF"));
    // The end zone's words are never flashed as program: an ordinary record
    // reaching into it would be sent there with no end frame.
    const int words = int(rec.data.size() + 1) / 2;
    for (int w = word; w < word + words; ++w) {
      if (inEndZone(w))
        return refuse(lineNo, QStringLiteral("the record runs into the end zone at word %1").arg(hex4(w)));
    }
    QByteArray data = rec.data;
    if (word < 4) {
      // The loader's own words are never overwritten; the rest of the record is.
      data.remove(0, (4 - word) * 2);
      word = 4;
    }
    for (int off = 0; off < data.size(); off += 8) {
      if (result.count() >= kMaxFirmwareFrames)
        return tooMany(lineNo);
      const int at = word + off / 2;
      FirmwareFrame f;
      f.fill(0xFF);
      f[0] = quint8(at & 0xFF);
      f[1] = quint8(at >> 8);
      for (int i = 0; i < 8 && off + i < data.size(); ++i)
        f[2 + i] = quint8(data.at(off + i));
      result.frames.append(f);
    }
  }
  // An end frame alone would have the loader finish without any program.
  if (result.count() == (result.hasEndFrame ? 1 : 0))
    return refuse(0, QStringLiteral("the file holds no program data"));
  if (image)
    *image = result;
  return true;
}

QString hexErrorMessage(const LanguageTable &texts, const HexError &error) {
  const QString head = texts.message(27);
  if (error.line > 0)
    return QStringLiteral("%1: line %2: %3").arg(head).arg(error.line).arg(error.reason);
  return QStringLiteral("%1: %2").arg(head, error.reason);
}

bool isHexFileName(const QString &fullName) {
  if (fullName.size() < 8)
    return false;
  const int dot = fullName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0)
    return false;
  return fullName.mid(dot + 1).trimmed().toUpper() == QLatin1String("HEX");
}

QByteArray hexRecord(int type, int address, const QByteArray &data) {
  QByteArray bytes;
  bytes.append(char(data.size()));
  bytes.append(char(address >> 8));
  bytes.append(char(address & 0xFF));
  bytes.append(char(type));
  bytes.append(data);
  int sum = 0;
  for (char c : bytes)
    sum += quint8(c);
  bytes.append(char((0x100 - (sum & 0xFF)) & 0xFF));
  return ':' + bytes.toHex().toUpper() + "\r\n";
}

} // namespace tolmaset
