// tolmaset-cli inspect hex: the frames a HEX file becomes, without a device.

#include "Inspect.h"

#include "firmware/HexImage.h"
#include "texts/LanguageTable.h"

#include <QFile>

namespace tolmaset::cli {

namespace {

// Any "--" argument is refused, and exactly one HEX file must be named.
int runInspectHex(Context &ctx) {
  for (const QString &a : std::as_const(ctx.args)) {
    if (a.startsWith(QLatin1String("--")))
      return usageError(ctx, QStringLiteral("inspect hex: unknown option '%1'").arg(a));
  }
  if (ctx.args.size() != 1)
    return usageError(ctx, QStringLiteral("usage: inspect hex FILE.HEX"));
  QFile file(ctx.args.first());
  if (!file.open(QIODevice::ReadOnly))
    return usageError(ctx, QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
  FirmwareImage image;
  HexError error;
  // The whole file is parsed first, so a bad file prints nothing but the error.
  if (!parseHexImage(file.readAll(), &image, &error))
    return usageError(ctx, hexErrorMessage(LanguageTable::english(), error));
  // Each frame prints as kFirmwareFrameSize uppercase hex bytes separated by spaces, one frame per
  // line.
  for (const FirmwareFrame &f : image.frames)
    ctx.out << QByteArray(reinterpret_cast<const char *>(f.data()), kFirmwareFrameSize).toHex(' ').toUpper()
            << '\n';
  return ExitOk;
}

const InspectRegistration reg{
    {"hex", "inspect hex FILE.HEX   the loader frames of a firmware file, one a line", &runInspectHex}};

} // namespace

} // namespace tolmaset::cli
