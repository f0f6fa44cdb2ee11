// Firmware transfer through tolmaset-sim --wire-timing on a pseudo-terminal:
// time from the loader's "Y" to the finish, against the wire time of every
// frame byte and its answer (10 bits each way at 9600 baud), and whether
// the simulator's flash matches the image.
//
//   bench_firmware [FRAMES...]      (default: 2000 200)

#include "BenchSupport.h"
#include "device/PortFactory.h"
#include "firmware/FirmwareTransfer.h"
#include "firmware/HexImage.h"
#include "link/EngineRunner.h"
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

// Returns true only when the simulator's flash equals the image, the transfer ended with Finish,
// and the transfer took at most 1.15 times the wire time.
bool runOnce(int frames, QTextStream &out) {
  QTemporaryDir dir;
  qputenv("TOLMASET_HOME", dir.path().toLocal8Bit());
  FirmwareImage image;
  HexError err;
  // The generated hex text must parse; if it does not, the parser's reason is printed and no
  // simulator is started.
  if (!parseHexImage(bench::hexImage(frames), &image, &err)) {
    out << "image: " << err.reason << Qt::endl;
    return false;
  }
  const QString flashPath = dir.filePath("flash.bin");
  QProcess sim;
  QString why;
  std::unique_ptr<BytePort> port =
      bench::startSimPort(sim, {"--wire-timing", "--flash-out", flashPath}, &why);
  if (!port) {
    out << why << Qt::endl;
    return false;
  }
  SteadyClock clock;
  FirmwareTransfer transfer(*port, clock, LanguageTable::english());
  EngineRunner runner(transfer, clock);
  QEventLoop loop;
  transfer.onFinished = [&](FirmwareTransfer::Ending) { QTimer::singleShot(0, &loop, &QEventLoop::quit); };
  // Quits the first loop once openLink() has settled: nothing running, not connected, no ending
  // and no pending deadline.
  transfer.onProgress = [&] {
    if (!transfer.running() && !transfer.connected() && transfer.ending() == FirmwareTransfer::Ending::None &&
        transfer.nextDeadlineUs() < 0)
      QTimer::singleShot(0, &loop, &QEventLoop::quit); // link open
  };
  runner.start();
  transfer.openLink();
  // The same loop runs twice: here until the link settles, then at the next exec until onFinished
  // quits it.
  loop.exec();
  if (!transfer.linkConnected()) {
    out << "cannot open " << port->uri() << Qt::endl;
    return false;
  }
  // tolmaset-sim runs firmware 3.8: "F" before "x".
  transfer.start(image, true);
  loop.exec();
  runner.stop();
  // The end time is taken after the runner stops, before the port and simulator are torn down.
  const qint64 endUs = clock.nowUs();
  port->close();
  sim.terminate();
  sim.waitForFinished(5000);

  QFile flash(flashPath);
  // A flash file that cannot be opened counts as differing.
  const bool same = flash.open(QIODevice::ReadOnly) && flash.readAll() == image.flatten();
  // A count of 1000 gives 1000 * 10 * 2 * 10 / 9600 = 20.83 s.
  const double wireS = image.count() * 10.0 * 2 * 10 / 9600;
  // The transfer is measured from the loader's answer, while the whole run also includes the link
  // start.
  const double transferS = (endUs - transfer.connectedUs()) / 1e6;
  const double totalS = (endUs - transfer.startedUs()) / 1e6;
  out << QStringLiteral("%1 frames: %2  transfer %3 s, wire %4 s, ratio %5 (goal <= 1.15); whole run %6 s; "
                        "flash %7")
             .arg(image.count())
             .arg(transfer.statusText())
             .arg(transferS, 0, 'f', 2)
             .arg(wireS, 0, 'f', 2)
             .arg(transferS / wireS, 0, 'f', 3)
             .arg(totalS, 0, 'f', 2)
             .arg(same ? "matches" : "DIFFERS")
      << Qt::endl;
  return same && transfer.ending() == FirmwareTransfer::Ending::Finish && transferS / wireS <= 1.15;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QList<int> sizes;
  for (const QString &a : app.arguments().mid(1))
    sizes << a.toInt();
  if (sizes.isEmpty())
    sizes = {2000, 200};
  bool ok = true;
  for (int n : sizes)
    ok = runOnce(n, out) && ok;
  return ok ? 0 : 1;
}
