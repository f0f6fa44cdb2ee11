#pragma once
// The RIFF/WAVE structure of a voice file: its format and where its sound
// data lies. The upload sends the file's bytes as they are, header
// included; this reader decides whether the file is a whole WAVE file at
// all, and says what it holds, so that a truncated or foreign file is
// refused before anything reaches the module.
//
// Every length the file states is checked against the bytes there are:
// nothing is read past the end of the data, whatever the file claims. The
// RIFF size field is not trusted (writers get it wrong); the chunks are
// walked up to the data chunk, which must lie within the file and hold
// at least one whole sample frame.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tolmaset {

struct WavInfo {
  int formatTag = 0; // 1 = PCM
  int channels = 0;
  int sampleRate = 0; // Hz
  int bitsPerSample = 0;
  int blockAlign = 0; // bytes per sample frame
  qint64 dataOffset = 0;
  qint64 dataSize = 0;
  bool operator==(const WavInfo &) const = default;

  // Length of the sound in milliseconds.
  qint64 durationMs() const;
  // PCM, 8 bits, mono, 11 kHz (11025 Hz or 11000 Hz): what the module plays.
  bool isModuleFormat() const;
  // "PCM 8-bit mono 11025 Hz, 12.3 s" (format tags other than PCM by number).
  QString describe() const;
};

struct WavError {
  qint64 offset = 0; // byte of the file where the fault was found
  QString reason;    // in English
};

// Parses the bytes of a whole file. False with error filled when the file
// is refused; info is then left unchanged.
bool parseWav(QByteArrayView bytes, WavInfo *info, WavError *error);

// "offset 36: reason"
QString wavErrorText(const WavError &error);

} // namespace tolmaset
