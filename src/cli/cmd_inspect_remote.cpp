// tolmaset-cli inspect remote-script and inspect compare: the commands a
// remote write sends for a group, and the comparison of two readings as the
// compare dialog lists it.

#include "Inspect.h"

#include "compare/Comparison.h"
#include "params/SettingsFile.h"
#include "remote/WriteCodes.h"
#include "texts/LanguageTable.h"

#include <QFile>

namespace tolmaset::cli {

namespace {

const char *const scriptUsage = "inspect remote-script FILE.DOR --group N\n"
                                "      the remote write's commands for group N (1..7), one per line";

// --group is taken first, and then exactly one non-option argument must remain as the settings
// file.
int runScript(Context &ctx) {
  const QString usage = QStringLiteral("usage: inspect remote-script FILE.DOR --group N");
  QString groupText;
  if (!takeOption(ctx.args, QStringLiteral("--group"), &groupText))
    return usageError(ctx, usage);
  bool ok = false;
  const int group = groupText.toInt(&ok);
  // toInt clears ok for text that is not a whole number, and groups outside 1..WriteGroupCount are
  // refused.
  if (!ok || group < 1 || group > WriteGroupCount)
    return usageError(ctx,
                      QStringLiteral("inspect remote-script: --group takes 1 to %1").arg(WriteGroupCount));
  if (ctx.args.size() != 1 || ctx.args.first().startsWith(QLatin1String("--")))
    return usageError(ctx, usage);
  ParameterSet p;
  QString error;
  if (!ReadSettingsFile(ctx.args.first(), p, &error))
    return usageError(ctx, error);
  // Any non-empty refusal text means the group cannot be sent, and nothing is printed.
  const QString why = writeScriptRefusal(group, p);
  if (!why.isEmpty())
    return usageError(
        ctx, QStringLiteral("%1: group %2 cannot be sent: %3").arg(ctx.args.first()).arg(group).arg(why));
  ScriptTable t;
  // loadWriteScript fills the table and returns how many of its slots hold commands.
  const int n = loadWriteScript(t, group, p);
  for (int slot = 0; slot < n; ++slot)
    ctx.out << QString::fromLatin1(t.commands[size_t(slot)].chopped(2)) << '\n';
  ctx.out.flush();
  return ExitOk;
}

const char *const compareUsage =
    "inspect compare PREV.BIN NEW.BIN [--important] [--lang FILE.lng]\n"
    "      the differences of two 256-byte Alarm images as the compare dialog lists them";

// One byte more than ImageSize is read, so a longer file shows up as a size mismatch.
bool readImage(Context &ctx, const QString &path, QByteArray &image) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    usageError(ctx, QStringLiteral("%1: %2").arg(path, f.errorString()));
    return false;
  }
  image = f.read(ImageSize + 1);
  if (image.size() != ImageSize) {
    usageError(ctx, QStringLiteral("%1: not a %2-byte Alarm image").arg(path).arg(ImageSize));
    return false;
  }
  return true;
}

int runCompare(Context &ctx) {
  const QString usage =
      QStringLiteral("usage: inspect compare PREV.BIN NEW.BIN [--important] [--lang FILE.lng]");
  const bool important = takeFlag(ctx.args, QStringLiteral("--important"));
  QString lng;
  const bool hasLang = takeOption(ctx.args, QStringLiteral("--lang"), &lng);
  // After both options are taken, exactly two path arguments must remain.
  if (ctx.args.size() != 2 || ctx.args[0].startsWith(QLatin1String("--")) ||
      ctx.args[1].startsWith(QLatin1String("--")))
    return usageError(ctx, usage);
  // Without --lang the table keeps its default-constructed texts.
  LanguageTable texts;
  if (hasLang && !texts.load(lng))
    return usageError(ctx, QStringLiteral("%1: cannot read the language file").arg(lng));
  QByteArray previous, fresh;
  if (!readImage(ctx, ctx.args[0], previous) || !readImage(ctx, ctx.args[1], fresh))
    return ExitUsage;
  // Both images are normalised before the comparison lists any line.
  normaliseImage(previous);
  normaliseImage(fresh);
  ctx.out << compareHeader(texts) << '\n';
  for (const QString &line : compareLines(previous, fresh, compareNames(texts), important))
    ctx.out << line << '\n';
  ctx.out.flush();
  return ExitOk;
}

const InspectRegistration scriptReg{{"remote-script", scriptUsage, &runScript}};
const InspectRegistration compareReg{{"compare", compareUsage, &runCompare}};

} // namespace

} // namespace tolmaset::cli
