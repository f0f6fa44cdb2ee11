/*
 * Turns a ParameterSet into a list of drawing operations for a printed report, sized from the
 * page's dots per inch. ReportMetrics::of derives every column, line position and margin in pixels
 * from millimetre measures. A fixed section table lists which entries each tree node prints and in
 * which form, and valueOf formats each value. Writer places texts, steps lines and emits page
 * breaks, headers and frames. layoutReport drives Writer once from top to bottom, so the order of
 * the ops is the printing order.
 */
#include "params/ReportLayout.h"

#include "params/ParamTexts.h"

#include <QLocale>
#include <cmath>

namespace tolmaset {

namespace {

// Nearest whole pixel, halves to the even neighbour.
int px(double x) {
  // Rounds half to even: 2.5 gives 2, 3.5 gives 4, and 2.6 gives 3.
  const double f = std::floor(x);
  const double d = x - f;
  if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0))
    return int(f) + 1;
  return int(f);
}

// Maximum printed characters of an option caption and of the "Confirming" caption.
constexpr int kOptionLimit = 55;
constexpr int kConfirmingLimit = 15;

const ReportFont kRegular{9, false, false, false};
const ReportFont kTitle{12, true, false, false};
const ReportFont kPageNumber{10, true, false, false};
const ReportFont kSection{10, true, true, true};

// What one report line is.
enum class Item {
  Param,      // label and value of an entry
  Unlabelled, // value of an entry without a label
  Heading,    // group heading at the section column
  PhoneGroup, // group heading with the "Confirming" caption
  Phone,      // telephone number and its "Confirming" flag
  Messages,   // the Diriru message lines, when any message is chosen
};

struct Line {
  Item item;
  const char *key = nullptr; // Param, Unlabelled, Phone
  TextKey heading{};         // Heading, PhoneGroup
};

struct Section {
  int node;
  std::vector<Line> lines;
};

Line p(const char *key) {
  return {Item::Param, key, {}};
}
Line heading(const char *section, int key) {
  return {Item::Heading, nullptr, {section, key}};
}
Line phoneGroup(int key) {
  return {Item::PhoneGroup, nullptr, {"Page10", key}};
}
Line phone(const char *key) {
  return {Item::Phone, key, {}};
}

// Lines print in this table's order, not in record order. Att4 prints its value without a label,
// and section 9 prints telephone rows under group headings.
const std::vector<Section> &sections() {
  static const std::vector<Section> s = {
      {0, {p("Dial"), p("Khg1"), p("Prol"), p("Pass")}},
      {1, {p("Para"), p("Park"), p("Pard")}},
      {2, {p("Cfk1"), p("Cfk2"), p("Cfk3"), p("Cfk4"), p("Csc1")}},
      {3,
       {p("Aud1"),
        p("Aud2"),
        p("Aud3"),
        p("Aud4"),
        p("Att2"),
        p("Att3"),
        {Item::Unlabelled, "Att4", {}},
        p("Aud5"),
        p("Aud6"),
        p("Atau"),
        p("Attl"),
        p("Att5")}},
      {4, {p("Blck"), p("Bt22"), p("Bt11"), p("Serv"), p("Tdfs")}},
      {5, {p("Rep1"), p("Rep2"), p("Rep3"), p("Rep4")}},
      {6,
       {p("Tim1"), p("Tim2"), p("Tim3"), p("Dela"), p("Tim4"), p("Tim5"), p("Tim6"), p("Tim7"), p("Tim8"),
        p("Tim9")}},
      {7,
       {p("Dip1"), p("Dip2"), p("Dip3"), p("Dip4"), p("Dip5"), p("Dip6"), p("Dip7"), p("Dip8"), p("Dip9"),
        p("Dip0")}},
      {8,
       {p("Ale1"), p("Ale2"), p("Ale3"), p("Ale4"), p("Ale5"), p("Ale6"), p("Ale7"), p("Ale8"), p("Ale9"),
        p("Ale0"), p("Thf1")}},
      {9,
       {phoneGroup(1), phone("Tci1"), phone("Tci2"), phone("Tci3"), phone("Tci4"), phone("Tci5"),
        phone("Tci6"), phoneGroup(4), phone("Tci7"), phoneGroup(5), phone("Tci8"), phoneGroup(6),
        phone("Tci9")}},
      {10, {p("Opft"), {Item::Messages, nullptr, {}}, p("Opqs")}},
      {11, {p("Oio1"), p("Oio2"), p("Oti4"), p("Oti5"), p("Oti6"), p("Oti7"), p("Oti8")}},
      {12,
       {heading("Page12", 5), p("Oio3"), p("Oio4"), p("Oio5"), heading("Page12", 9), p("Oio6"), p("Oio7"),
        p("Oio8"), heading("Page12", 13), p("Oos4"), p("Oor4"), p("Oot4")}},
      {13,
       {p("Oip1"), p("Oip2"), p("Oip3"), p("Oip4"), p("Oip5"), heading("Page13", 7), p("Oip6"), p("Oor3"),
        p("Oip7")}},
  };
  return s;
}

QString valueOf(const ParameterSet &params, const LanguageTable &texts, const ParamDef &d) {
  switch (d.kind) {
  case ParamKind::Option:
    // An option prints its caption cut to 55 characters; a flag prints "+" or "-".
    return optionText(texts, d, params.value(d.key)).left(kOptionLimit);
  case ParamKind::Flag:
    return params.flag(d.key) ? QStringLiteral("+") : QStringLiteral("-");
  case ParamKind::Text:
    // Pass prints after "# ". A confirm-prefixed code prints after the current prefix and a blank,
    // so prefix "*" and text "12" give "* 12".
    if (d.key == QLatin1String("Pass"))
      return QStringLiteral("# ") + params.text(d.key);
    if (d.confirmPrefixed)
      return params.ConfirmPrefix() + QLatin1Char(' ') + params.text(d.key);
    return params.text(d.key);
  case ParamKind::Choice: {
    const QString value = params.displayText(d.key);
    // A unit word is appended only when the entry names a unit or a unit list.
    if (!d.unitKey.isValid() && d.unitFrom.isEmpty())
      return value;
    return value + QLatin1Char(' ') + unitText(texts, params, d);
  }
  case ParamKind::Placeholder:
  case ParamKind::Mirror:
    break;
  }
  return {};
}

// Places texts line by line and breaks pages; a new page is begun only when
// something follows, so a report that fills its last page exactly ends there.
class Writer {
public:
  Writer(const ReportMetrics &m, const TextMeasure &measure, QString title, QString date)
      : m_m(m), m_measure(measure), m_title(std::move(title)), m_date(std::move(date)) {}

  std::vector<ReportOp> ops;

  void moveTo(int y) { m_y = y; }
  // advance and text first open any pending page, so a break recorded by lineStep is emitted only
  // when more output follows.
  void advance(int by) {
    resumePage();
    m_y += by;
  }

  // A line's text, which must end before the edge (a column or the frame).
  void text(int x, const QString &t, int edge) { text(x, t, kRegular, edge); }
  void text(int x, const QString &t, const ReportFont &font, int edge) {
    resumePage();
    // The room given to put is the width left before edge minus the text gap; x 100, edge 400 and
    // gap 12 give 288. put clamps a negative room to 0.
    put(x, t, font, edge - m_m.textGap - x);
  }

  void lineStep() {
    resumePage();
    m_y += m_m.lineHeight;
    // Once y reaches fullAt, the page is framed, y moves to the later pages' first line, and the
    // new page is only marked pending.
    if (m_y < m_m.fullAt)
      return;
    frame();
    m_y = m_m.laterFirstLine;
    m_pendingPage = true;
  }

  void header() {
    put(m_m.dateColumn, m_date, kRegular);
    // The title is centred on the value column, moved back by half its measured width plus one.
    // The page number is right-aligned to end at pageNumberRight.
    put(m_m.valueColumn - m_measure(m_title, kTitle) / 2 + 1, m_title, kTitle);
    const QString number = QStringLiteral(" Page - %1 -").arg(m_page);
    put(px(m_m.pageNumberRight - m_measure(number, kPageNumber)), number, kPageNumber);
  }

  // The last page's frame closes the report.
  void finish() {
    // A pending page's predecessor was already framed by lineStep, so framing here again would
    // draw a second frame.
    if (!m_pendingPage)
      frame();
  }

private:
  void put(int x, const QString &t, const ReportFont &font, int room = 0) {
    // Empty texts produce no op.
    if (t.isEmpty())
      return;
    ReportOp op;
    op.x = x;
    op.y = m_y;
    op.text = t;
    op.font = font;
    op.room = std::max(room, 0);
    ops.push_back(op);
  }

  void frame() {
    ReportOp op;
    op.kind = ReportOp::Kind::Frame;
    op.x = m_m.frameLeft;
    op.y = m_m.frameTop;
    op.right = m_m.frameRight;
    op.bottom = m_m.frameBottom;
    ops.push_back(op);
  }

  void resumePage() {
    if (!m_pendingPage)
      return;
    // Opening a page emits NewPage, increments the page number and prints the header at the
    // current y, which is laterFirstLine. It then moves down a gap and one line.
    m_pendingPage = false;
    ReportOp op;
    op.kind = ReportOp::Kind::NewPage;
    ops.push_back(op);
    ++m_page;
    header();
    m_y += m_m.gap + m_m.lineHeight;
  }

  const ReportMetrics &m_m;
  const TextMeasure &m_measure;
  QString m_title, m_date;
  int m_y = 0;
  int m_page = 1;
  bool m_pendingPage = false;
};

QString orDefault(const QString &text, const QString &fallback) {
  return text.isEmpty() ? fallback : text;
}

} // namespace

ReportMetrics ReportMetrics::of(const ReportPage &page) {
  ReportMetrics m;
  if (page.dpi <= 0 || page.width <= 0 || page.height <= 0)
    return m;
  // u is pixels per millimetre, from 25.4 mm per inch, so 600 dpi gives about 23.62. An invalid
  // page returns the metrics unfilled, and layoutReport checks u to detect this.
  const double u = page.dpi * 10.0 / 254.0;
  const double w = page.width / u;
  const double h = page.height / u;
  m.u = u;
  m.widthMm = w;
  m.heightMm = h;
  m.lineHeight = px(5 * u);
  m.dateColumn = px(14 * u);
  m.labelColumn = px(20 * u);
  // On a 210 mm wide page the value column sits at 113 mm, 8 mm right of the middle, and the phone
  // column at about 78.3 mm. The confirm column is twice the rounded pixel of 73.3 mm.
  m.valueColumn = px(u * (w / 2 + 8));
  m.phoneColumn = px(u * ((w - 20) / 3 + 15));
  m.confirmColumn = 2 * px(u * ((w - 20) / 3 + 10));
  m.pageNumberRight = page.width - 15 * u;
  m.firstLine = px(10 * u);
  m.laterFirstLine = px(15 * u);
  m.gap = px(3 * u);
  // Leaves a 15 mm bottom margin plus one line; a line step reaching this y breaks the page.
  m.fullAt = page.height - px(15 * u) - m.lineHeight;
  m.frameLeft = px(10 * u);
  m.frameTop = px(10 * u);
  m.frameRight = px(u * (w - 10));
  m.frameBottom = px(u * (h - 10));
  // A character count taken from half the usable width: a 210 mm page gives (180/2)/75*46 = 55.2,
  // rounded to 55.
  m.labelLimit = std::max(0, px(((w - 30) / 2) / 75 * 46));
  m.textGap = px(u);
  return m;
}

QString ReportContext::dateText(const QDate &date) {
  return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString reportJobTitle(const LanguageTable &texts) {
  return texts.message(23);
}

std::vector<ReportOp> layoutReport(const ParameterSet &params, const LanguageTable &texts,
                                   const ReportContext &context, const ReportPage &page,
                                   const TextMeasure &measure) {
  const ReportMetrics m = ReportMetrics::of(page);
  // A page with zero or negative size or dpi yields no ops.
  if (m.u <= 0)
    return {};
  // Message 24 carries its leading blank.
  const QString title = texts.text(QStringLiteral("Menu"), 6) + texts.message(24);
  Writer w(m, measure, title, context.date);
  const auto label = [&](const QString &text) { return text.left(m.labelLimit); };

  // The first page is laid out as a line step from firstLine, the header, another line and a gap.
  // Then comes the identity line with serial, firmware and resets, separated by 15 blanks.
  w.moveTo(m.firstLine);
  w.lineStep();
  w.header();
  w.lineStep();
  w.advance(m.gap);
  const QString blanks(15, QLatin1Char(' '));
  const int frame = m.frameRight;
  w.text(m.labelColumn,
         QStringLiteral("         SNo: ") + params.held().serial + blanks + QStringLiteral("Firmware: ") +
             params.held().firmware + blanks + texts.text(QStringLiteral("Menu"), 29) + QStringLiteral(": ") +
             params.held().resets,
         frame);
  w.lineStep();
  w.advance(m.gap);

  for (const Section &section : sections()) {
    const PageDef &node = pages().at(size_t(section.node));
    w.text(m.dateColumn, orDefault(texts.text(node.titleKey), node.title), kSection, frame);
    w.lineStep();
    for (const Line &line : section.lines) {
      // Only Param, Unlabelled and Phone lines carry a key.
      const ParamDef *d = line.key ? &paramByKey(QString::fromLatin1(line.key)) : nullptr;
      switch (line.item) {
      case Item::Param:
        w.text(m.labelColumn, label(captionText(texts, *d)), m.valueColumn);
        // Param prints its label up to the value column, then falls through to print the value
        // exactly as an Unlabelled line does.
        Q_FALLTHROUGH();
      case Item::Unlabelled:
        w.text(m.valueColumn, valueOf(params, texts, *d), frame);
        break;
      case Item::Heading:
        w.text(m.dateColumn, texts.text(line.heading), frame);
        break;
      case Item::PhoneGroup:
        w.text(m.dateColumn, texts.text(line.heading), m.confirmColumn);
        // The "Confirming" caption sits at the confirm column, cut to 15 characters.
        w.text(m.confirmColumn, texts.text(QStringLiteral("Page10"), 3).left(kConfirmingLimit), frame);
        break;
      case Item::Phone: {
        // besideEntry's result is dereferenced, so every Tci key in the table relies on having a
        // beside entry; its flag prints as "+" or "-".
        const QString flag = besideEntry(d->key)->key;
        w.text(m.labelColumn, label(texts.text(QStringLiteral("Page10"), 2)), m.phoneColumn);
        w.text(m.phoneColumn, params.text(d->key), m.confirmColumn);
        w.text(m.confirmColumn, params.flag(flag) ? QStringLiteral("+") : QStringLiteral("-"), frame);
        break;
      }
      case Item::Messages:
        // Lines only while a Diriru message is chosen.
        if (params.value(u"Opft") != 0)
          for (const char *text : {" H1 = messsage  to cabin (waiting)", " H2 = messsage  to line (place)",
                                   " H3 = messsage  end of call (end)"}) {
            w.text(m.labelColumn, label(QLatin1String(text)), frame);
            w.lineStep();
          }
        // continue skips the shared lineStep because the message lines step themselves. With Opft
        // at 0 this item takes no line at all.
        continue;
      }
      w.lineStep();
    }
  }
  w.finish();
  return std::move(w.ops);
}

} // namespace tolmaset
