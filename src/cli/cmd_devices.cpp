// tolmaset-cli devices: the attached FTDI devices, one per line; LineBoxes
// are marked.

#include "Cli.h"

#include "device/FtdiPort.h"
#include "remote/LineBox.h"

namespace tolmaset::cli {

// Prints one tab-separated line per device: index, serial, description. A listing error exits with
// 1. No devices is still exit 0, with the note on stderr and nothing on stdout.
static int runDevices(Context &ctx) {
  if (!ctx.args.isEmpty())
    return usageError(ctx, QStringLiteral("devices takes no arguments"));
  QString error;
  const QList<FtdiDeviceInfo> devices = listFtdiDevices(&error);
  if (!error.isEmpty()) {
    ctx.err << "tolmaset-cli: cannot list FTDI devices: " << error << Qt::endl;
    return ExitFailed;
  }
  if (devices.isEmpty()) {
    ctx.err << "no FTDI devices" << Qt::endl;
    return ExitOk;
  }
  for (int i = 0; i < devices.size(); ++i) {
    const FtdiDeviceInfo &d = devices[i];
    ctx.out << i << '\t' << d.serial << '\t' << d.description;
    // isLineBox decides. A device that has the LineBox description but fails that check gets a
    // note with the expected serial prefix, the first three characters of LineBoxDescription.
    if (isLineBox(d.serial, d.description))
      ctx.out << "\tLineBox";
    else if (d.description == LineBoxDescription)
      ctx.out << "\tLineBox, not offered: its serial does not begin with " << LineBoxDescription.left(3);
    ctx.out << '\n';
  }
  ctx.out.flush();
  return ExitOk;
}

static const Registration reg{
    {"devices", "devices                          list FTDI devices: index, serial, description[, LineBox]",
     &runDevices}};

} // namespace tolmaset::cli
