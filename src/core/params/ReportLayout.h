#pragma once
// The printed settings report as drawing operations: every text with its
// position and font, the page frames and the page breaks, computed from the
// parameters, the current texts and the page geometry alone. A printer, the
// print preview and the PDF export all paint the same operations.

#include "params/ParameterSet.h"
#include "texts/LanguageTable.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

namespace tolmaset {

// Size and style of a report text; the family is the output device's.
struct ReportFont {
  int pointSize = 9;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const ReportFont &) const = default;
};

struct ReportOp {
  enum class Kind { Text, Frame, NewPage };
  Kind kind = Kind::Text;
  int x = 0, y = 0;          // Text: top-left corner of the text; Frame: top-left corner
  int right = 0, bottom = 0; // Frame: bottom-right corner
  QString text;
  ReportFont font;
  // Text: the width it has before the next column or the frame (0: no
  // limit). A device whose font draws the text wider condenses it to fit.
  int room = 0;
};

// A page in device pixels, with the device's horizontal resolution.
struct ReportPage {
  int dpi = 0;
  int width = 0;
  int height = 0;
};

// The report's columns and distances on one page geometry, in device pixels
// (positions from the page's left or top edge).
struct ReportMetrics {
  double u = 0;       // pixels per millimetre
  double widthMm = 0; // page size in millimetres
  double heightMm = 0;
  int lineHeight = 0;
  int dateColumn = 0; // also the column of section titles and group headings
  int labelColumn = 0;
  int valueColumn = 0;
  int phoneColumn = 0;
  int confirmColumn = 0;
  double pageNumberRight = 0;
  int firstLine = 0;      // page 1, before its first line step
  int laterFirstLine = 0; // header position on later pages
  int gap = 0;            // the small extra space below headers
  int fullAt = 0;         // a page is full once the line position reaches this
  int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
  int labelLimit = 0; // characters
  int textGap = 0;    // the least space between a text and the next column or the frame

  static ReportMetrics of(const ReportPage &page);
};

// Width in device pixels of a text in a font, as the output device draws it.
using TextMeasure = std::function<int(const QString &text, const ReportFont &font)>;

// What the report shows besides the parameters.
struct ReportContext {
  QString date; // short date of the system's locale
  static QString dateText(const QDate &date);
};

// The whole report. Empty for a page geometry without size or resolution.
std::vector<ReportOp> layoutReport(const ParameterSet &params, const LanguageTable &texts,
                                   const ReportContext &context, const ReportPage &page,
                                   const TextMeasure &measure);

// The print job's title ("TolmaSet print" in English).
QString reportJobTitle(const LanguageTable &texts);

} // namespace tolmaset
