// tolmaset-cli devices: the attached FTDI devices, one per line.

#include "Cli.h"

#include "device/FtdiPort.h"

namespace tolmaset::cli {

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
  for (int i = 0; i < devices.size(); ++i)
    ctx.out << i << '\t' << devices[i].serial << '\t' << devices[i].description << '\n';
  ctx.out.flush();
  return ExitOk;
}

static const Registration reg{
    {"devices", "devices                          list FTDI devices: index, serial, description",
     &runDevices}};

} // namespace tolmaset::cli
