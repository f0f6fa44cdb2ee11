// tolmaset-cli print: the settings report of a settings file as a PDF file,
// laid out and painted as the desktop program prints it.

#include "Cli.h"

#include "params/SettingsFile.h"
#include "report/ReportPainter.h"

#include <QDate>

namespace tolmaset::cli {

namespace {

int runPrint(Context &ctx) {
  // A copy of the arguments is parsed, so ctx.args stays as given.
  QStringList args = ctx.args;
  // Paper defaults to A4 when --paper is absent.
  QString pdf, paper = QStringLiteral("A4"), languageFile;
  const bool hasPdf = takeOption(args, QStringLiteral("--pdf"), &pdf);
  takeOption(args, QStringLiteral("--paper"), &paper);
  const bool hasLanguage = takeOption(args, QStringLiteral("--lang"), &languageFile);
  // Exactly one settings file must remain, and --pdf must be given with a non-empty name.
  if (args.size() != 1 || !hasPdf || pdf.isEmpty())
    return usageError(
        ctx, QStringLiteral("usage: print FILE.DOR --pdf OUT.pdf [--paper A4|Letter] [--lang FILE.lng]"));
  QPageSize size;
  // Paper names are matched without regard to case, so "letter" selects Letter.
  if (paper.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
    size = QPageSize(QPageSize::A4);
  else if (paper.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
    size = QPageSize(QPageSize::Letter);
  else
    return usageError(ctx, QStringLiteral("unknown paper '%1' (A4 or Letter)").arg(paper));

  ParameterSet params;
  QString error;
  if (!ReadSettingsFile(args.first(), params, &error)) {
    ctx.err << "tolmaset-cli: " << error << Qt::endl;
    return ExitUsage;
  }
  LanguageTable texts;
  if (hasLanguage && !texts.load(languageFile))
    return usageError(ctx, QStringLiteral("%1: cannot read the language file").arg(languageFile));

  // The report is stamped with the current date.
  const ReportContext context{ReportContext::dateText(QDate::currentDate())};
  // Faults in the input end with ExitUsage; a PDF that cannot be written ends with ExitFailed.
  if (!report::writeReportPdf(pdf, size, params, texts, context, &error)) {
    ctx.err << "tolmaset-cli: " << error << Qt::endl;
    return ExitFailed;
  }
  return ExitOk;
}

const Registration regPrint{
    {"print",
     "print FILE.DOR --pdf OUT.pdf [--paper A4|Letter] [--lang FILE.lng]\n"
     "                                 the printed settings report as a PDF file (default paper A4;\n"
     "                                 texts of the language file where given)",
     &runPrint, true}};

} // namespace

} // namespace tolmaset::cli
