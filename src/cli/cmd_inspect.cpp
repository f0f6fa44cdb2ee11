// tolmaset-cli inspect: look at the bytes of parameter blocks without a
// device. "frame" prints the transmit frame built from a settings file,
// "decode" turns a raw block into a settings file.

#include "Inspect.h"

#include "link/Blocks.h"
#include "link/Encoders.h"
#include "params/SettingsFile.h"
#include "texts/LanguageTable.h"

#include <QFile>

namespace tolmaset::cli {

namespace {

// The list is a function-local static, so registrations made from other files' static objects find
// it built whatever their initialisation order.
QList<Command> &inspectRegistry() {
  static QList<Command> r;
  return r;
}

// Prints the message with the program prefix on stderr and hands back the exit code the caller
// passes in.
int failure(Context &ctx, const QString &message, int code) {
  ctx.err << "tolmaset-cli: " << message << Qt::endl;
  return code;
}

// --module alarm|option|switch; Module::None (after a message) otherwise.
Module takeModule(Context &ctx) {
  QString name;
  // When --module is missing, a usage message is printed and None is returned; callers turn None
  // into ExitUsage.
  if (!takeOption(ctx.args, QStringLiteral("--module"), &name)) {
    usageError(ctx, QStringLiteral("inspect: --module alarm|option|switch is required"));
    return Module::None;
  }
  const Module m = moduleFromName(name);
  // A name is accepted only when its module has a parameter block; any other result of
  // moduleFromName is refused here.
  if (!moduleInfo(m).hasBlock()) {
    usageError(ctx, QStringLiteral("inspect: unknown module '%1' (alarm, option or switch)").arg(name));
    return Module::None;
  }
  return m;
}

// After the options are taken, exactly one FILE argument must remain.
bool takeSingleFile(Context &ctx, const QString &usage, QString *file) {
  // Callers take their own options first, so anything still starting with "--" is unknown.
  for (const QString &a : std::as_const(ctx.args)) {
    if (a.startsWith(QLatin1String("--"))) {
      usageError(ctx, QStringLiteral("inspect: unknown option '%1'; usage: %2").arg(a, usage));
      return false;
    }
  }
  if (ctx.args.size() != 1) {
    usageError(ctx, QStringLiteral("usage: %1").arg(usage));
    return false;
  }
  *file = ctx.args.first();
  return true;
}

// A held number given on the command line: whole, 0..max, as decimal text.
bool takeHeldNumber(Context &ctx, const QString &option, int max, QString *held) {
  QString value;
  // An absent option is not an error, and *held keeps whatever the caller put there.
  if (!takeOption(ctx.args, option, &value))
    return true;
  // Only ASCII digits are accepted, and empty text is refused, so signs, spaces and other scripts'
  // digits fail. toUInt clears ok on overflow. "007" is stored as "7".
  bool ok = !value.isEmpty();
  for (QChar c : std::as_const(value))
    ok = ok && c.isDigit() && c.unicode() < 128;
  const uint n = ok ? value.toUInt(&ok) : 0;
  // The hours limit is 255*24+23 = 6143.
  if (!ok || n > uint(max)) {
    usageError(ctx, QStringLiteral("inspect: %1 must be a whole number from 0 to %2").arg(option).arg(max));
    return false;
  }
  *held = QString::number(n);
  return true;
}

// A call number as shown: up to 16 characters that a packed pair can hold.
bool takeCallNumber(Context &ctx, const QString &option, QString *held) {
  QString value;
  if (!takeOption(ctx.args, option, &value))
    return true;
  // Each character must have a code in the packed set, and there may be at most 16 of them.
  bool ok = value.size() <= 16;
  for (QChar c : std::as_const(value))
    ok = ok && characterCode(c, CodeUse::Packed) >= 0;
  if (!ok) {
    usageError(ctx, QStringLiteral("inspect: %1 takes up to 16 characters of 0-9, *, #, P, R").arg(option));
    return false;
  }
  *held = value;
  return true;
}

const char *const frameUsage =
    "inspect frame FILE.DOR --module alarm|option|switch [--serial N] [--version TEXT] [--resets N]\n"
    "      [--service-hours N] [--last-call TEXT] [--prelast-call TEXT] [--service-repeat 0|1]\n"
    "      transmit frame built from the file, hex bytes, 16 per line";

int runFrame(Context &ctx) {
  const QString usage = QStringLiteral("inspect frame FILE.DOR --module alarm|option|switch [options]");
  const Module m = takeModule(ctx);
  if (m == Module::None)
    return ExitUsage;
  // Values not given count as "no value shown".
  HeldValues held;
  // Serial and service hours are cleared so that leaving them out means no value shown; the other
  // held fields keep the values HeldValues starts with.
  held.serial.clear();
  held.serviceHours.clear();
  // Options are checked in this order, and the first bad one stops with ExitUsage.
  if (!takeHeldNumber(ctx, QStringLiteral("--serial"), 65535, &held.serial) ||
      !takeHeldNumber(ctx, QStringLiteral("--resets"), 65535, &held.resets) ||
      !takeHeldNumber(ctx, QStringLiteral("--service-hours"), 255 * 24 + 23, &held.serviceHours) ||
      !takeCallNumber(ctx, QStringLiteral("--last-call"), &held.lastCall) ||
      !takeCallNumber(ctx, QStringLiteral("--prelast-call"), &held.prelastCall))
    return ExitUsage;
  // --version is taken as given, without any check.
  takeOption(ctx.args, QStringLiteral("--version"), &held.firmware);
  QString repeat;
  if (takeOption(ctx.args, QStringLiteral("--service-repeat"), &repeat)) {
    if (repeat != QLatin1String("0") && repeat != QLatin1String("1"))
      return usageError(ctx, QStringLiteral("inspect: --service-repeat must be 0 or 1"));
    // After the check above, repeat is only "0" or "1", so toInt gives 0 or 1.
    held.serviceRepeatActive = repeat.toInt();
  }
  QString file;
  if (!takeSingleFile(ctx, usage, &file))
    return ExitUsage;

  ParameterSet p;
  QString error;
  if (!ReadSettingsFile(file, p, &error))
    return failure(ctx, error, ExitUsage);
  // The held values are set on the parameters after the file is read, so the ones built here are
  // the ones the frame uses.
  p.setHeld(held);

  // The frame a write would send to a communicator holding these values, from the same builder;
  // the Alarm's unsent element 256 is shown too.
  const QByteArray bytes = buildBlockBytes(m, p, &error);
  // An empty result means the builder refused the parameters, and error says why.
  if (bytes.isEmpty())
    return failure(ctx, QStringLiteral("%1: %2").arg(file, error), ExitUsage);
  // Each byte is written as two uppercase hex digits. A newline follows every 16th byte and the
  // last one, so 20 bytes print as a line of 16 and a line of 4.
  for (int i = 0; i < bytes.size(); ++i) {
    ctx.out << bytes.mid(i, 1).toHex().toUpper();
    ctx.out << ((i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ');
  }
  return ExitOk;
}

const char *const decodeUsage =
    "inspect decode BLOCK.BIN --module alarm|option|switch [--base FILE.DOR] --out OUT.DOR\n"
    "      decode a raw block onto the base (factory defaults without --base), print the held values;\n"
    "      a refused block writes nothing";

int runDecode(Context &ctx) {
  const QString usage =
      QStringLiteral("inspect decode BLOCK.BIN --module alarm|option|switch [--base FILE.DOR] --out OUT.DOR");
  const Module m = takeModule(ctx);
  if (m == Module::None)
    return ExitUsage;
  QString base, out, blockPath;
  const bool hasBase = takeOption(ctx.args, QStringLiteral("--base"), &base);
  // --out is required and may not be empty, whereas --base is optional.
  if (!takeOption(ctx.args, QStringLiteral("--out"), &out) || out.isEmpty())
    return usageError(ctx, QStringLiteral("inspect decode: --out OUT.DOR is required"));
  if (!takeSingleFile(ctx, usage, &blockPath))
    return ExitUsage;

  QFile blockFile(blockPath);
  if (!blockFile.open(QIODevice::ReadOnly))
    return failure(ctx, QStringLiteral("%1: %2").arg(blockPath, blockFile.errorString()), ExitUsage);
  // A block longer than any module's is refused by the decoder anyway; no need to read more.
  const QByteArray block = blockFile.read(1 << 16);
  // A read failure is caught here, apart from the open failure above.
  if (blockFile.error() != QFileDevice::NoError)
    return failure(ctx, QStringLiteral("%1: %2").arg(blockPath, blockFile.errorString()), ExitUsage);

  // The block must have exactly its module's length; shorter or longer files are refused before
  // decoding.
  if (block.size() != blockLength(m))
    return failure(ctx,
                   QStringLiteral("%1: %2 bytes; the %3 block has %4")
                       .arg(blockPath)
                       .arg(block.size())
                       .arg(moduleName(m))
                       .arg(blockLength(m)),
                   ExitUsage);

  ParameterSet p;
  QString error;
  // Without --base, p keeps its default-constructed values as the base.
  if (hasBase && !ReadSettingsFile(base, p, &error))
    return failure(ctx, error, ExitUsage);

  // A block the decoder refuses writes nothing: the base (perhaps the very
  // file named by --out) stays as it was.
  const BlockError result = readBlock(m, block, p);
  if (result != BlockError::None) {
    QString message = blockErrorText(result, LanguageTable::english());
    // Message line ends become plain newlines for the terminal.
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return failure(ctx, QStringLiteral("%1: %2\nnothing written").arg(blockPath, message), ExitFailed);
  }
  if (!WriteSettingsFile(out, p, &error))
    return failure(ctx, error, ExitFailed);

  // The held values read from the block are printed one per line, whatever they hold.
  const HeldValues &h = p.held();
  ctx.out << "serial: " << h.serial << '\n'
          << "firmware: " << h.firmware << '\n'
          << "resets: " << h.resets << '\n'
          << "service-hours: " << h.serviceHours << '\n'
          << "last-call: " << h.lastCall << '\n'
          << "prelast-call: " << h.prelastCall << '\n'
          << "service-repeat: " << h.serviceRepeatActive << '\n';
  ctx.out.flush();
  return ExitOk;
}

const InspectRegistration frameReg{{"frame", frameUsage, &runFrame}};
const InspectRegistration decodeReg{{"decode", decodeUsage, &runDecode}};

// With no arguments the sub-command usages go to stderr with ExitUsage. With --help or -h they go
// to stdout with ExitOk.
int runInspect(Context &ctx) {
  if (ctx.args.isEmpty()) {
    ctx.err << "tolmaset-cli: usage:\n";
    printUsages(ctx.err, inspectCommands());
    return ExitUsage;
  }
  const QString name = ctx.args.first();
  if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
    printUsages(ctx.out, inspectCommands());
    return ExitOk;
  }
  for (const Command &c : inspectCommands()) {
    if (name == QLatin1String(c.name)) {
      // The sub-command's name is removed, so its handler sees only its own arguments.
      ctx.args.removeFirst();
      return c.handler(ctx);
    }
  }
  // A name that matches no registered sub-command is a usage error.
  return usageError(ctx, QStringLiteral("inspect: unknown sub-command '%1' (see inspect --help)").arg(name));
}

const Registration inspectReg{{"inspect",
                               "inspect SUB-COMMAND ...  look at block bytes without a device;\n"
                               "      sub-commands: inspect --help",
                               &runInspect}};

} // namespace

// Appends to the shared list, so sub-commands are listed and matched in the order they register.
void registerInspect(const Command &c) {
  inspectRegistry().append(c);
}

// Used as a static object in each sub-command's file, so each one registers itself at load time.
InspectRegistration::InspectRegistration(const Command &c) {
  registerInspect(c);
}

const QList<Command> &inspectCommands() {
  return inspectRegistry();
}

} // namespace tolmaset::cli
