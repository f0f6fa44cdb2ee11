// What the benchmarks share: tolmaset-sim on a pseudo-terminal and a
// firmware image of a chosen size.
#pragma once

#include "device/PortFactory.h"
#include "firmware/HexImage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <memory>

namespace tolmaset::bench {

// Starts tolmaset-sim (beside the benchmark) with args and returns the
// pseudo-terminal it prints on its first line; empty when it did not start.
inline QString startSimTty(QProcess &sim, const QStringList &args) {
  sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  sim.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tolmaset-sim")), args);
  QByteArray first;
  while (sim.waitForStarted(5000) && !first.contains('\n') && sim.waitForReadyRead(5000))
    first += sim.readAllStandardOutput();
  return QString::fromUtf8(first.left(first.indexOf('\n'))).trimmed();
}

// The port of tolmaset-sim started with args, nullptr with the reason in why.
inline std::unique_ptr<BytePort> startSimPort(QProcess &sim, const QStringList &args, QString *why) {
  const QString pty = startSimTty(sim, args);
  if (pty.isEmpty()) {
    *why = QStringLiteral("tolmaset-sim did not start");
    return nullptr;
  }
  return createPort(QStringLiteral("tty:") + pty, why);
}

// frames data frames (16-byte records kept clear of the end zones), then the end record.
inline QByteArray hexImage(int frames) {
  QByteArray hex;
  int word = 8;
  for (int i = 0; i < frames / 2; ++i) {
    QByteArray d;
    for (int k = 0; k < 16; ++k)
      d.append(char((i * 31 + k * 7) & 0xFF));
    hex += hexRecord(0, word * 2, d);
    do
      word += 8;
    while ((word >> 8) > 0x1D && ((word + 7) & 0xFF) > 0xD0);
  }
  return hex + hexRecord(0, 0x3DA2, QByteArray(2, '\0')) + hexRecord(1, 0, {});
}

} // namespace tolmaset::bench
