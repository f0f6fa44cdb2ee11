/*
 * Implements the row table and the per-file arithmetic of a Diriru upload. That covers block
 * counts, the size check and percent label, the byte-swapped wire blocks, and the hexadecimal side
 * file written beside a voice file. readDiriruVoiceFile loads a file and checks it as WAV before
 * anything is computed from it. The other helpers depend only on the bytes or the row passed in.
 */
#include "talker/DiriruMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tolmaset {

const QList<DiriruRow> &diriruRows() {
  // H2 is "M","3" and H3 "M","2": the module's numbering, not the dialog's.
  static const QList<DiriruRow> rows = {
      {DiriruMessage::Location, "location", "AUDIO1", 2, '4', 944, " - 125 sec", 944, 4, 1},
      {DiriruMessage::H1, "h1", "AUDIO2", 3, '1', 288, " - 40 sec", 289, 1, 2},
      {DiriruMessage::H2, "h2", "AUDIO3", 4, '3', 384, " - 50 sec", 384, 2, 3},
      {DiriruMessage::H3, "h3", "AUDIO4", 5, '2', 384, " - 50 sec", 384, 3, 4},
  };
  return rows;
}

const DiriruRow &diriruRow(DiriruMessage m) {
  // This relies on the rows being in enum order, with Location at 0 and H3 at 3; at() rejects any
  // other index.
  return diriruRows().at(int(m));
}

const DiriruRow *diriruRowByName(QStringView name) {
  for (const DiriruRow &r : diriruRows()) {
    if (name.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0)
      return &r;
  }
  return nullptr;
}

int diriruBlockCount(qint64 bytes) {
  if (bytes <= 0)
    return 0;
  // Rounds up: 130 bytes give (130 + 63) / 64 = 3 blocks. The clamp keeps a huge size within int.
  return int(qMin<qint64>((bytes + DiriruBlockSize - 1) / DiriruBlockSize, INT_MAX));
}

bool diriruAccepts(const DiriruRow &row, int blocks) {
  // The limit is strict. For the location row (refusedFrom 944), 943 blocks pass and 944 are
  // refused.
  return blocks < row.refusedFrom;
}

int diriruPercent(const DiriruRow &row, int blocks) {
  // The 64-bit product keeps blocks * 100 in range, and the division truncates: 100 blocks against
  // H1's capacity of 288 give 10000 / 288 = 34.
  return int(qint64(blocks) * 100 / row.capacity);
}

QString diriruSizeLabel(const DiriruRow &row, int blocks) {
  return QString::number(diriruPercent(row, blocks)) + QStringLiteral(" %");
}

QByteArray diriruWireBlock(QByteArrayView file, int index) {
  // The block starts as all fill bytes, so the tail of a short last block, and any block past the
  // file, stay 0x80.
  QByteArray out(DiriruBlockSize, char(DiriruFill));
  const qint64 start = qint64(index) * DiriruBlockSize;
  if (index < 0 || start >= file.size())
    return out;
  const QByteArrayView block = file.sliced(start, qMin<qint64>(DiriruBlockSize, file.size() - start));
  const qsizetype n = block.size();
  // Swaps each pair, so file bytes a b c d go out as b a d c.
  for (qsizetype i = 0; i + 1 < n; i += 2) {
    out[i] = block[i + 1];
    out[i + 1] = block[i];
  }
  // With an odd count such as n = 5, out[5] gets the last byte and out[4] keeps its fill byte.
  if (n % 2 == 1)
    out[n] = block[n - 1]; // its missing partner, 0x80, goes first at n - 1
  return out;
}

QString diriruSideFilePath(const QString &voicePath) {
  const QString name = QFileInfo(voicePath).fileName();
  // The folder keeps its trailing separator, since it is the whole path minus the file name.
  const QString folder = voicePath.left(voicePath.size() - name.size());
  // "notes.txt" becomes "notes.txt.TXT" and "ab" becomes "ab.TXT", while "A.WAV" becomes "A.TXT".
  if (name.size() >= 3 && !name.endsWith(QLatin1String("txt"), Qt::CaseInsensitive))
    return folder + name.chopped(3) + QStringLiteral("TXT");
  return folder + name + QStringLiteral(".TXT");
}

QByteArray diriruSideFileText(QByteArrayView file) {
  QByteArray text;
  // Reserves two hex characters per byte plus four for the two CR LF pairs of each block.
  text.reserve(diriruBlockCount(file.size()) * (2 * DiriruBlockSize + 4));
  for (qsizetype at = 0; at < file.size(); at += DiriruBlockSize) {
    text +=
        file.sliced(at, qMin<qsizetype>(DiriruBlockSize, file.size() - at)).toByteArray().toHex().toUpper();
    text += "\r\n\r\n";
  }
  return text;
}

bool writeDiriruSideFile(const QString &voicePath, QByteArrayView file, QString *error) {
  const QString path = diriruSideFilePath(voicePath);
  QSaveFile out(path);
  const QByteArray text = diriruSideFileText(file);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves an existing side file as it was.
  if (out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit())
    return true;
  if (error)
    *error = QStringLiteral("%1: %2").arg(path, out.errorString());
  return false;
}

bool readDiriruVoiceFile(const QString &path, DiriruVoiceFile *out, QString *error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error)
      *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  DiriruVoiceFile v;
  v.path = path;
  v.bytes = f.readAll();
  // readAll can return a partial result on a read error, so the device's error state is checked
  // separately.
  if (f.error() != QFileDevice::NoError) {
    if (error)
      *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  WavError wavError;
  if (!parseWav(v.bytes, &v.wav, &wavError)) {
    if (error)
      *error = QStringLiteral("%1: not a usable WAV file: %2").arg(path, wavErrorText(wavError));
    return false;
  }
  // out is filled only when every check passed; a null out just validates the file.
  if (out)
    *out = std::move(v);
  return true;
}

QString diriruWriteLogLine(const DiriruRow &row) {
  return QStringLiteral("Write msg%1 to Diriru module").arg(row.writeLogNumber);
}

QString diriruTooBigLogLine(const DiriruRow &row, const QString &file) {
  return QStringLiteral("Error write msg%1: ").arg(row.writeLogNumber) + file +
         QStringLiteral(" file is too big");
}

QString diriruOpenLogLine(const DiriruRow &row, const QString &file) {
  return QStringLiteral("Open msg%1: ").arg(row.fileLogNumber) + file;
}

QString diriruChangeLogLine(const DiriruRow &row, const QString &file) {
  return QStringLiteral("Change msg%1: ").arg(row.fileLogNumber) + file;
}

} // namespace tolmaset
