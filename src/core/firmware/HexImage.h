#pragma once
// Intel HEX text -> the 10-byte frames the communicator's loader takes.
//
// A frame is the word address (low byte, high byte) of its first program
// word, then four program words as the two data bytes of each pair in file
// order; bytes the file does not supply are 0xFF. The file counts bytes, the
// loader 16-bit words, so a record's load address is halved. Words 0 to 3
// belong to the loader and are never sent; a data record whose word address
// lies in the end zone (high byte > 0x1D and low byte > 0xD0) stands for the
// end of the image and becomes the end frame "U", 0xFF x 9.
//
// The whole file is checked before a single frame exists: record syntax,
// digits, byte count against the line and the record type, checksum, known
// record types, no data after the end-of-file record. The loader knows only
// 16-bit addresses, so data is refused when an extended address record
// (segment or linear, non-zero) would move it, when it runs past FFFF, or
// when an ordinary record runs into the end zone. A file whose only frame
// would be the end frame holds no program. A refused file yields the line
// and the reason; nothing half-converted. Records after the end zone are
// still checked for syntax but neither converted nor placed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

namespace tolmaset {

class LanguageTable;

using FirmwareFrame = std::array<quint8, 10>;

inline constexpr int kMaxFirmwareFrames = 2200;
inline constexpr int kFirmwareFrameSize = 10;

struct FirmwareImage {
  QList<FirmwareFrame> frames; // in sending order, the end frame last when present
  bool hasEndFrame = false;
  int count() const { return int(frames.size()); }
  // All frames back to back, 10 bytes each: what the loader's flash receives.
  QByteArray flatten() const;
};

struct HexError {
  int line = 0;   // 1-based line of the file; 0 for the image as a whole
  QString reason; // what is wrong, in English
};

// Parses the text of a HEX file (any line ends). Returns false with error
// filled when the file is refused; image is then left unchanged.
bool parseHexImage(const QByteArray &text, FirmwareImage *image, HexError *error);

// The user's message for a refused file: Message 27 ("Error file") with the
// line and the reason.
QString hexErrorMessage(const LanguageTable &texts, const HexError &error);

// A firmware file name is taken when its full name has at least 8
// characters and its extension, trimmed, is "HEX" in any case.
bool isHexFileName(const QString &fullName);

// The end frame: "U", then nine 0xFF.
FirmwareFrame endFrame();

// One Intel HEX record line (with its checksum and CR LF) for the bytes:
// what a toolchain writes, for building images in tests and benchmarks.
QByteArray hexRecord(int type, int address, const QByteArray &data);

} // namespace tolmaset
