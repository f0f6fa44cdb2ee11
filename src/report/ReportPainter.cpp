/*
 * Paints the settings report on a paged device. layoutReport first turns the parameters into a
 * list of operations for the device's page, using widths measured on that same device. paintReport
 * then replays the operations in order: texts, blue frames and page breaks. writeReportPdf points
 * a QPdfWriter at a QSaveFile and commits the file only when every page has been painted.
 */
#include "report/ReportPainter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace tolmaset::report {

namespace {

constexpr int kPdfResolution = 600;

// A pure blue outline, thin but still visible on paper (about 0.2 mm).
QPen framePen(const QPaintDevice &device) {
  QPen pen(QColor(0, 0, 255));
  // 1/127 inch is 0.2 mm. At 600 dpi this gives 600 / 127 ≈ 4.72, which rounds to 5 pixels; at 96
  // dpi it gives 0.76, which rounds to 1, and the max keeps the pen at least one pixel wide.
  pen.setWidth(std::max(1, qRound(device.logicalDpiX() / 127.0)));
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

} // namespace

QFont fontFor(const ReportFont &f, const QFont &base) {
  QFont font = base;
  font.setPointSize(f.pointSize);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  return font;
}

ReportPage pageOf(const QPaintDevice &device) {
  return ReportPage{device.logicalDpiX(), device.width(), device.height()};
}

TextMeasure measureOn(QPaintDevice *device, const QFont &base) {
  // The measure keeps the device pointer and a copy of the base font, so the device must outlive
  // every call. The layout then sees exactly the widths the painter will draw.
  return [device, base](const QString &text, const ReportFont &f) {
    return QFontMetrics(fontFor(f, base), device).horizontalAdvance(text);
  };
}

QFont baseFont() {
  const QStringList installed = QFontDatabase::families();
  // The first family in this order that is installed wins, with names compared case-insensitively.
  for (const char *family : {"Arial", "Liberation Sans", "Arimo", "Helvetica", "Nimbus Sans"})
    if (installed.contains(QLatin1String(family), Qt::CaseInsensitive))
      return QFont(QString::fromLatin1(family));
  return QFont();
}

bool paintReport(QPagedPaintDevice &device, const ParameterSet &params, const LanguageTable &texts,
                 const ReportContext &context, int *pageCount) {
  const QFont base = baseFont();
  // The layout runs before the painter opens the device. An empty result returns false without
  // beginning the painter.
  const std::vector<ReportOp> ops =
      layoutReport(params, texts, context, pageOf(device), measureOn(&device, base));
  if (ops.empty())
    return false;
  QPainter painter;
  if (!painter.begin(&device))
    return false;
  // The device starts with one page open, and each NewPage adds one.
  int pages = 1;
  for (const ReportOp &op : ops) {
    switch (op.kind) {
    case ReportOp::Kind::Text: {
      const QFont font = fontFor(op.font, base);
      const QFontMetrics metrics(font, &device);
      painter.setFont(font);
      painter.setPen(Qt::black);
      // Operations place a text by its top-left corner; the painter wants the baseline.
      painter.save();
      // For example, a text at y = 100 in a font with an ascent of 40 is drawn on the baseline at
      // 140.
      painter.translate(op.x, op.y + metrics.ascent());
      // A text the font draws wider than its room is condensed, never cut or run into the next column.
      const int width = metrics.horizontalAdvance(op.text);
      // A room of 0 or less sets no limit. For example, a width of 1200 in a room of 1000 is
      // scaled by 0.833 horizontally only. The save and restore keep this scale and the
      // translation from reaching the next operation.
      if (op.room > 0 && width > op.room)
        painter.scale(double(op.room) / width, 1.0);
      painter.drawText(QPoint(0, 0), op.text);
      painter.restore();
      break;
    }
    case ReportOp::Kind::Frame:
      painter.setPen(framePen(device));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(QRect(QPoint(op.x, op.y), QSize(op.right - op.x, op.bottom - op.y)));
      break;
    case ReportOp::Kind::NewPage:
      // When the page break fails, the painter is ended and *pageCount is left unwritten.
      if (!device.newPage()) {
        painter.end();
        return false;
      }
      ++pages;
      break;
    }
  }
  const bool ok = painter.end();
  if (pageCount)
    *pageCount = pages;
  return ok;
}

bool writeReportPdf(const QString &path, const QPageSize &paper, const ParameterSet &params,
                    const LanguageTable &texts, const ReportContext &context, QString *error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error)
      *error = path + QStringLiteral(": ") + file.errorString();
    return false;
  }
  bool painted = false;
  {
    // The writer lives only in this block, so it is gone before the file is committed or
    // cancelled.
    QPdfWriter writer(&file);
    writer.setResolution(kPdfResolution);
    writer.setPageSize(paper);
    // With zero margins, the paint area that pageOf reports is the whole sheet.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(reportJobTitle(texts));
    writer.setCreator(QStringLiteral("TolmaSet"));
    painted = paintReport(writer, params, texts, context);
  }
  if (!painted) {
    // Discards the unfinished output, so an existing file at the path stays as it was.
    file.cancelWriting();
    if (error)
      *error = path + QStringLiteral(": the report could not be drawn");
    return false;
  }
  if (!file.commit()) {
    if (error)
      *error = path + QStringLiteral(": ") + file.errorString();
    return false;
  }
  return true;
}

} // namespace tolmaset::report
