#pragma once
// Voice files built by hand: RIFF chunks, a format block, and a whole
// 8-bit 11025 Hz mono WAVE file of a given size.

#include <QByteArray>

namespace tolmaset::test {

inline QByteArray le16(int v) {
  QByteArray b(2, '\0');
  b[0] = char(v & 0xFF);
  b[1] = char((v >> 8) & 0xFF);
  return b;
}

inline QByteArray le32(quint32 v) {
  return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}

// A chunk: id, the stated length (the body's own unless given), the body,
// and the pad byte of an odd body.
inline QByteArray riffChunk(const char *id, const QByteArray &body, qint64 stated = -1) {
  QByteArray c = QByteArray(id, 4) + le32(quint32(stated < 0 ? body.size() : stated)) + body;
  if (body.size() % 2)
    c.append('\0');
  return c;
}

inline QByteArray riffWave(const QByteArray &chunks) {
  return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

inline QByteArray fmtBody(int tag = 1, int channels = 1, int rate = 11025, int bits = 8, int align = 1) {
  return le16(tag) + le16(channels) + le32(quint32(rate)) + le32(quint32(rate * align)) + le16(align) +
         le16(bits);
}

// A WAVE file of exactly size bytes (45 or more): a 44-byte header and
// size - 44 bytes of sound that differ from block to block.
inline QByteArray voiceFile(int size) {
  QByteArray data(size - 44, '\0');
  for (int i = 0; i < data.size(); ++i)
    data[i] = char((i * 7 + i / 64) & 0xFF);
  return riffWave(riffChunk("fmt ", fmtBody()) + riffChunk("data", data));
}

} // namespace tolmaset::test
