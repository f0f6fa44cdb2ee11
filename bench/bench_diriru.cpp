// Diriru upload through tolmaset-sim --module diriru --wire-timing on a
// pseudo-terminal: time from "M" to the module's "K", against the wire
// time of every byte the module receives and every request it sends
// (10 bits at 9600 baud each), and whether the message the simulator kept
// matches the blocks of the file.
//
//   bench_diriru [BLOCKS] [location|h1|h2|h3]     (default: 943 location)

#include "BenchSupport.h"
#include "device/PortFactory.h"
#include "link/EngineRunner.h"
#include "talker/DiriruUpload.h"
#include "texts/LanguageTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace tolmaset;

namespace {

constexpr double ByteMs = 10 * 1000.0 / 9600;

// A WAVE file (8-bit 11025 Hz mono) of exactly blocks * 64 bytes.
QByteArray voiceFile(int blocks) {
  const int size = blocks * DiriruBlockSize;
  auto le = [](quint32 v, int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i)
      b.append(char((v >> (8 * i)) & 0xFF));
    return b;
  };
  QByteArray f = "RIFF" + le(size - 8, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(11025, 4) +
                 le(11025, 4) + le(1, 2) + le(8, 2) + "data" + le(size - 44, 4);
  for (int i = int(f.size()); i < size; ++i)
    f.append(char((i * 13 + i / 64) & 0xFF));
  return f;
}

bool runOnce(int blocks, const DiriruRow &row, QTextStream &out) {
  QTemporaryDir dir;
  qputenv("TOLMASET_HOME", dir.path().toLocal8Bit());
  const QString voice = dir.filePath("voice.WAV");
  {
    QFile f(voice);
    if (!f.open(QIODevice::WriteOnly) || f.write(voiceFile(blocks)) < 0)
      return false;
  }
  QProcess sim;
  QString why;
  std::unique_ptr<BytePort> port =
      bench::startSimPort(sim, {"--module", "diriru", "--wire-timing", "--messages-out", dir.path()}, &why);
  if (!port) {
    out << why << Qt::endl;
    return false;
  }
  SteadyClock clock;
  DiriruUpload upload(*port, clock, LanguageTable::english());
  EngineRunner runner(upload, clock);
  QEventLoop loop;
  qint64 fullUs = -1;
  upload.onProgress = [&] {
    if (fullUs < 0 && upload.state() == DiriruUpload::State::Closing)
      fullUs = clock.nowUs(); // "K" read
  };
  upload.onFinished = [&](DiriruUpload::Ending) { QTimer::singleShot(0, &loop, &QEventLoop::quit); };
  if (!upload.start(row, voice)) {
    out << "refused: " << upload.message() << Qt::endl;
    return false;
  }
  runner.start();
  loop.exec();
  runner.stop();
  port->close();
  sim.terminate();
  sim.waitForFinished(5000);

  QFile kept(dir.filePath(QLatin1String(row.name) + ".bin"));
  QByteArray expected;
  const QByteArray file = voiceFile(blocks);
  for (int i = 0; i < row.capacity; ++i)
    expected += diriruWireBlock(file, i);
  const bool same = kept.open(QIODevice::ReadOnly) && kept.readAll() == expected;
  // "M", the digit, every block the memory takes, and the requests "A",
  // one "O" per block but the last, "K".
  const double wireS = (2 + row.capacity * DiriruBlockSize + row.capacity + 1) * ByteMs / 1000;
  const double uploadS = fullUs < 0 ? 0 : (fullUs - upload.commandSentUs()) / 1e6;
  const bool done = upload.ending() == DiriruUpload::Ending::Done;
  out << QStringLiteral("%1 %2 blocks (memory %3): %4  upload %5 s, wire %6 s, ratio %7 (goal <= 1.05); "
                        "message %8")
             .arg(QLatin1String(row.name))
             .arg(blocks)
             .arg(row.capacity)
             .arg(done ? QStringLiteral("K") : upload.message() + " " + upload.detail())
             .arg(uploadS, 0, 'f', 2)
             .arg(wireS, 0, 'f', 2)
             .arg(uploadS / wireS, 0, 'f', 4)
             .arg(same ? "matches" : "DIFFERS")
      << Qt::endl;
  return same && done && uploadS / wireS <= 1.05;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const QStringList args = app.arguments().mid(1);
  const int blocks = args.size() > 0 ? args.at(0).toInt() : 943;
  const DiriruRow *row = diriruRowByName(args.size() > 1 ? args.at(1) : QStringLiteral("location"));
  if (!row || blocks < 1) {
    out << "usage: bench_diriru [BLOCKS] [location|h1|h2|h3]" << Qt::endl;
    return 2;
  }
  return runOnce(blocks, *row, out) ? 0 : 1;
}
