#pragma once
// Paints the settings report on a paged device. The printer, the print
// preview and the PDF export all go through this one renderer, so what is
// previewed is what is printed and what is filed.

#include "params/ReportLayout.h"

#include <QFont>
#include <QPageSize>

class QPagedPaintDevice;
class QPaintDevice;

namespace tolmaset::report {

// The family of the report: the columns suit a sans serif of Arial's widths,
// so the first such family installed, else the application's default.
QFont baseFont();

// The family at the report text's size and style.
QFont fontFor(const ReportFont &f, const QFont &base);

// The device's page as the layout needs it: its paint area in device pixels.
ReportPage pageOf(const QPaintDevice &device);

// Text widths as the device draws them.
TextMeasure measureOn(QPaintDevice *device, const QFont &base);

// Lays the report out for the device and paints every page. False when the
// device cannot be painted on.
bool paintReport(QPagedPaintDevice &device, const ParameterSet &params, const LanguageTable &texts,
                 const ReportContext &context, int *pageCount = nullptr);

// Writes the report as a PDF file of the given paper size (600 dpi, no
// margins). The file is replaced only when complete; on failure the old
// file is untouched and *error says why.
bool writeReportPdf(const QString &path, const QPageSize &paper, const ParameterSet &params,
                    const LanguageTable &texts, const ReportContext &context, QString *error = nullptr);

} // namespace tolmaset::report
