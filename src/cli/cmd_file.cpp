// tolmaset-cli new, show, set, diff: settings files without a device.

#include "Cli.h"

#include "params/FieldRules.h"
#include "params/ParamTexts.h"
#include "params/SettingsFile.h"
#include "texts/CodePage.h"
#include "texts/LanguageTable.h"

#include <QFile>

namespace tolmaset::cli {

namespace {

// Entries that hold a value of their own (not record 74, not the repeated records).
bool holdsValue(const ParamDef &d) {
  // Placeholder and Mirror entries are skipped by both show and diff.
  return d.kind != ParamKind::Placeholder && d.kind != ParamKind::Mirror;
}

// Flags print as on or off; every other kind prints its display text.
QString valueText(const ParameterSet &p, const ParamDef &d) {
  if (d.kind == ParamKind::Flag)
    return p.flag(d.key) ? QStringLiteral("on") : QStringLiteral("off");
  return p.displayText(d.key);
}

// Prints the reader's error; callers then exit with 2.
bool readInput(Context &ctx, const QString &path, ParameterSet &p) {
  QString error;
  if (ReadSettingsFile(path, p, &error))
    return true;
  ctx.err << "tolmaset-cli: " << error << Qt::endl;
  return false;
}

// Writes a default-constructed parameter set; a failed write exits with 1.
int runNew(Context &ctx) {
  if (ctx.args.size() != 1)
    return usageError(ctx, QStringLiteral("usage: new OUT.DOR"));
  QString error;
  if (!WriteSettingsFile(ctx.args.first(), ParameterSet(), &error)) {
    ctx.err << "tolmaset-cli: " << error << Qt::endl;
    return ExitFailed;
  }
  return ExitOk;
}

// One line per whole record as it lies in the file, also for a file the
// reader refuses (the refusal follows on stderr, exit 2).
int showRaw(Context &ctx, const QString &path) {
  // Reads at most SettingsRecordCount whole records. The layout read here is: byte 0 is the key
  // length (capped at 16), then the key; byte 17 is the value length (capped at 32), then the
  // value from byte 18. A trailing partial record is not listed.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ctx.err << "tolmaset-cli: " << path << ": " << f.errorString() << Qt::endl;
    return ExitUsage;
  }
  const QByteArray bytes = f.read(qint64(SettingsRecordCount) * SettingsRecordSize);
  // Integer division drops a trailing partial record.
  const int records = int(bytes.size() / SettingsRecordSize);
  for (int n = 1; n <= records; ++n) {
    const char *rec = bytes.constData() + qsizetype(n - 1) * SettingsRecordSize;
    const int keyLength = qMin(int(quint8(rec[0])), 16);
    const int valueLength = qMin(int(quint8(rec[17])), 32);
    QString key = fromLegacy(QByteArray(rec + 1, keyLength));
    // The stored key may end in ": ", which is removed for the listing.
    if (key.endsWith(QLatin1String(": ")))
      key.chop(2);
    const QString value = fromLegacy(QByteArray(rec + 18, valueLength)).trimmed();
    ctx.out << n << '\t' << key << '\t' << value << '\n';
  }
  ctx.out.flush();
  ParameterSet probe;
  QString error;
  // The full decode runs only after the listing, so a refused file still shows its records before
  // the error and exit 2.
  if (!decodeSettings(bytes, probe, &error)) {
    ctx.err << "tolmaset-cli: " << path << ": " << error << Qt::endl;
    return ExitUsage;
  }
  return ExitOk;
}

// Works on a copy of the arguments, and --raw may stand before or after the file.
int runShow(Context &ctx) {
  QStringList args = ctx.args;
  const bool raw = takeFlag(args, QStringLiteral("--raw"));
  if (args.size() != 1)
    return usageError(ctx, QStringLiteral("usage: show [--raw] FILE.DOR"));
  if (raw)
    return showRaw(ctx, args.first());

  ParameterSet p;
  if (!readInput(ctx, args.first(), p))
    return ExitUsage;
  // Entries that another entry names in unitFrom are shown as that entry's unit, so they get no
  // line of their own.
  QStringList unitSources;
  for (const ParamDef &d : catalogue())
    if (!d.unitFrom.isEmpty())
      unitSources << d.unitFrom;
  // A blank line separates pages, but none comes before the first page.
  bool first = true;
  for (const PageDef &page : pages()) {
    if (!first)
      ctx.out << '\n';
    first = false;
    ctx.out << page.title << '\n';
    for (const ParamDef &d : catalogue()) {
      // Unit lists (Ots1 ...) show as the unit of their filter, not on a line of their own.
      if (d.page != page.node || !holdsValue(d) || unitSources.contains(d.key))
        continue;
      // Empty parts are dropped, so an entry without a unit has no trailing space, and one with
      // neither value nor unit prints just "label:".
      QStringList shown{valueText(p, d), unitText(LanguageTable::english(), p, d)};
      shown.removeAll(QString());
      ctx.out << "  " << d.label << ':'
              << (shown.isEmpty() ? QString() : QLatin1Char(' ') + shown.join(QLatin1Char(' '))) << '\n';
    }
  }
  ctx.out.flush();
  return ExitOk;
}

// The first remaining argument is the input file; without --out, the result overwrites it. Each
// assignment is split at its first '=', so in "a=b=c" the key is a and the value is "b=c". A
// missing '=' or an empty key (eq <= 0) is refused.
int runSet(Context &ctx) {
  QStringList args = ctx.args;
  QString outPath;
  const bool hasOut = takeOption(args, QStringLiteral("--out"), &outPath);
  if (args.size() < 2 || (hasOut && outPath.isEmpty()))
    return usageError(ctx, QStringLiteral("usage: set FILE.DOR KEY=VALUE... [--out OUT.DOR]"));
  const QString inPath = args.takeFirst();
  if (!hasOut)
    outPath = inPath;

  ParameterSet p;
  if (!readInput(ctx, inPath, p))
    return ExitUsage;
  // Every assignment is checked before anything is written; all faults are reported.
  bool ok = true;
  for (const QString &a : std::as_const(args)) {
    const qsizetype eq = a.indexOf(QLatin1Char('='));
    if (eq <= 0) {
      ctx.err << "tolmaset-cli: '" << a << "' is not KEY=VALUE" << Qt::endl;
      ok = false;
      continue;
    }
    const QString error = setStoredValue(p, a.left(eq), a.mid(eq + 1));
    if (!error.isEmpty()) {
      ctx.err << "tolmaset-cli: " << error << Qt::endl;
      ok = false;
    }
  }
  // Any refused assignment exits with 2 before the output file is touched.
  if (!ok)
    return ExitUsage;
  QString error;
  if (!WriteSettingsFile(outPath, p, &error)) {
    ctx.err << "tolmaset-cli: " << error << Qt::endl;
    return ExitFailed;
  }
  return ExitOk;
}

// Text entries are compared by their text and all others by their stored value. Each difference
// prints key, caption and both values separated by tabs. Exit 1 means at least one entry differs;
// 0 means none does.
int runDiff(Context &ctx) {
  if (ctx.args.size() != 2)
    return usageError(ctx, QStringLiteral("usage: diff A.DOR B.DOR"));
  ParameterSet a, b;
  if (!readInput(ctx, ctx.args[0], a) || !readInput(ctx, ctx.args[1], b))
    return ExitUsage;
  bool differ = false;
  for (const ParamDef &d : catalogue()) {
    if (!holdsValue(d))
      continue;
    const bool same = d.kind == ParamKind::Text ? a.textAt(d.record) == b.textAt(d.record)
                                                : a.valueAt(d.record) == b.valueAt(d.record);
    if (same)
      continue;
    differ = true;
    ctx.out << d.key << '\t' << d.label << '\t' << valueText(a, d) << '\t' << valueText(b, d) << '\n';
  }
  ctx.out.flush();
  return differ ? ExitFailed : ExitOk;
}

// Each registration adds its command to the table while static objects are initialised.
const Registration regNew{
    {"new", "new OUT.DOR                      write a settings file with the factory defaults", &runNew}};
const Registration regShow{
    {"show",
     "show FILE.DOR                    list the settings by page: caption, value, unit\n"
     "show --raw FILE.DOR              one line per record: number, key, stored value (TAB-separated)",
     &runShow}};
const Registration regSet{
    {"set",
     "set FILE.DOR KEY=VALUE... [--out OUT.DOR]\n"
     "                                 change entries (option number, flag 0/1, choice index, text);\n"
     "                                 anything invalid is refused and nothing is written",
     &runSet}};
const Registration regDiff{{"diff",
                            "diff A.DOR B.DOR                 entries that differ: key, caption, value in A, "
                            "value in B (exit 1 when any)",
                            &runDiff}};

} // namespace

} // namespace tolmaset::cli
