#pragma once
// The four voice messages of the Diriru module and what an upload does
// with a voice file: the table of message rows, the size check in 64-byte
// blocks, the hexadecimal side file, and the bytes that go out per block.
//
// A block is 64 consecutive bytes of the file from its first byte on, the
// header included; the last block may be shorter. Every row counts blocks,
// a partial last block included, and refuses a file whose count reaches
// the row's limit. On the wire a block is its bytes pair by pair, the
// second byte of each pair first (2, 1, 4, 3, ...). A block is always 64
// bytes: a trailing single byte goes out as a pair with 0x80 as its
// missing partner (0x80, then the byte), and 0x80 fills the rest. Once
// the file is used up the module gets blocks of 64 bytes 0x80.

#include "talker/WavFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace tolmaset {

enum class DiriruMessage { Location, H1, H2, H3 };

struct DiriruRow {
  DiriruMessage message;
  const char *name;           // "location", "h1", "h2", "h3": CLI and simulator names
  const char *configKey;      // Config.ini section PATH: "AUDIO1" .. "AUDIO4"
  int captionKey;             // language section "Diriru": 2 .. 5
  char digit;                 // sent after "M": '4', '1', '3', '2'
  int capacity;               // blocks the module's memory for the message holds
  const char *durationSuffix; // " - 125 sec"
  int refusedFrom;            // a file of this many blocks or more is refused
  int writeLogNumber;         // "Write msgN to Diriru module": 4, 1, 2, 3
  int fileLogNumber;          // "Open msgN: ", "Change msgN: ": 1 .. 4
};

inline constexpr int DiriruBlockSize = 64;
inline constexpr quint8 DiriruFill = 0x80;

// The rows in dialog order: location, H1, H2, H3.
const QList<DiriruRow> &diriruRows();
const DiriruRow &diriruRow(DiriruMessage m);
// The row of a name ("location", "h1", ... in any case); nullptr when none.
const DiriruRow *diriruRowByName(QStringView name);

// Blocks of a file of the given size, a partial last block included.
int diriruBlockCount(qint64 bytes);
bool diriruAccepts(const DiriruRow &row, int blocks);
// The integer part of blocks / capacity * 100.
int diriruPercent(const DiriruRow &row, int blocks);
// The size label: "12 %".
QString diriruSizeLabel(const DiriruRow &row, int blocks);

// The 64 bytes sent for block index (from 0) of the file; 64 bytes 0x80
// past its end.
QByteArray diriruWireBlock(QByteArrayView file, int index);

// The side file beside a voice file: the last three characters of its
// name replaced by "TXT" ("A.WAV" -> "A.TXT"). A name shorter than that,
// or one that already ends in "txt" in any case (which would make the side
// file the voice file itself), gets ".TXT" appended instead.
QString diriruSideFilePath(const QString &voicePath);
// One line per block, every byte as two upper-case hex digits, each line
// followed by an empty line; CR LF.
QByteArray diriruSideFileText(QByteArrayView file);
// Writes the side file (replacing an old one). False with the platform's
// error text when it cannot be written.
bool writeDiriruSideFile(const QString &voicePath, QByteArrayView file, QString *error);

// A voice file read and checked: its bytes and what the WAVE structure says.
struct DiriruVoiceFile {
  QString path;
  QByteArray bytes;
  WavInfo wav;
  int blocks() const { return diriruBlockCount(bytes.size()); }
};
// Reads a voice file. False with a one-line reason when it cannot be read
// or is no whole WAVE file; nothing is written then.
bool readDiriruVoiceFile(const QString &path, DiriruVoiceFile *out, QString *error);

// Texts of the upload.
inline const QString DiriruTooBigMessage = QStringLiteral("File is too big size\r- not performed!");
QString diriruWriteLogLine(const DiriruRow &row); // "Write msg4 to Diriru module"
QString diriruTooBigLogLine(const DiriruRow &row,
                            const QString &file);                     // "Error write msg4: F file is too big"
QString diriruOpenLogLine(const DiriruRow &row, const QString &file); // "Open msg1: F"
QString diriruChangeLogLine(const DiriruRow &row, const QString &file); // "Change msg1: F"
inline const QString DiriruStartLogLine = QStringLiteral("Write address of message to Diriru module (A)");
inline const QString DiriruEndLogLine = QStringLiteral("Receive end of memory in Diriru module (K)");
inline const QString DiriruNudgeLogLine = QStringLiteral("OVERFLOW Timer");
inline const QString DiriruCloseLogLine = QStringLiteral(">>>> Diriru close <<<<");

} // namespace tolmaset
