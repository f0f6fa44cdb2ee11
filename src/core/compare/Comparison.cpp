/*
 * Builds the 256-byte images of the basic module's block, names each byte position in the current
 * language and lists the positions where two images differ. Comparison holds references to the
 * main window's images and parameter set: show() normalises those images in place, and keep()
 * overwrites both images and, when decoding succeeds, the parameters. show() must come first, as
 * it fills the names the listings use.
 */
#include "compare/Comparison.h"

#include "app/CommLog.h"
#include "link/Blocks.h"
#include "params/ParamTexts.h"
#include "texts/LanguageTable.h"

namespace tolmaset {

namespace {

// Both rules are 91 characters: 91 '=' signs, and 45 "-*" pairs plus a final '-'.
const QString Heavy = QString(91, u'=');
const QString Light = QStringLiteral("-*").repeated(45) + u'-';
const QString FixedHeader =
    QStringLiteral("Parameter").leftJustified(50) + QStringLiteral("  < Orig. /  > New");

// Blanks appended, then cut to the length.
QString pad(const QString &text, int length) {
  return text.leftJustified(length, u' ', true);
}

// The 1-based start of each of the nine 16-byte telephone number blocks, which together fill
// positions 81 to 224.
constexpr int PhoneStarts[] = {81, 97, 113, 129, 145, 161, 177, 193, 209};

// Fills the 256 names by 1-based position, and each name comes out 50 characters wide: a numbered
// one is a 48-wide caption plus " 1", a phone digit a 47-wide head plus "/01", a last-call pair a
// 44-wide head plus "/01/02".
struct Names {
  const LanguageTable &t;
  QStringList n = QStringList(ImageSize);

  QString caption(const char16_t *key) const { return captionText(t, *findParam(key)); }
  QString text(const char *section, int key) const { return t.text(QString::fromLatin1(section), key); }
  void single(int pos, const QString &caption) { n[pos - 1] = pad(caption, 50); }
  void single(int pos, const char16_t *key) { single(pos, caption(key)); }
  void multi(int pos, const QString &caption, const QStringList &suffixes) {
    for (int i = 0; i < suffixes.size(); ++i)
      n[pos - 1 + i] = pad(caption, 48) + suffixes[i];
  }
  void numbered(int pos, const QString &caption, int count) {
    QStringList s;
    for (int i = 1; i <= count; ++i)
      s << QStringLiteral(" %1").arg(i);
    multi(pos, caption, s);
  }
  void keys(int pos, std::initializer_list<const char16_t *> list) {
    for (const char16_t *k : list)
      single(pos++, k);
  }
  void phone(int pos, const QString &group, const QString &label) {
    const QString head = pad(group + u'/' + label, 47);
    for (int d = 1; d <= 16; ++d)
      n[pos - 1 + d - 1] = head + QStringLiteral("/%1").arg(d, 2, 10, QLatin1Char('0'));
  }
  void lastCall(int pos, const QString &caption) {
    const QString head = pad(caption, 44);
    for (int k = 0; k < 8; ++k)
      n[pos - 1 + k] = head + QStringLiteral("/%1/%2")
                                  .arg(2 * k + 1, 2, 10, QLatin1Char('0'))
                                  .arg(2 * k + 2, 2, 10, QLatin1Char('0'));
  }
};

} // namespace

QByteArray alarmImage(const ParameterSet &p, QString *why) {
  QByteArray image = buildBlockBytes(Module::Alarm, p, why);
  if (image.size() != ImageSize)
    return {};
  image[15] = char(0x55);
  return image;
}

ReadingImages ReadingImages::of(const ParameterSet &p) {
  QByteArray image = alarmImage(p);
  if (image.isEmpty()) {
    // A parameter set that gives no block still yields a full image: every byte 0xFF, with the
    // check value at position 16.
    image = QByteArray(ImageSize, char(0xFF));
    image[15] = char(0x55);
  }
  return {image, image};
}

void normaliseImage(QByteArray &image) {
  if (image.size() != ImageSize)
    return;
  for (int pos : PhoneStarts) {
    const int v = quint8(image[pos - 1]);
    // Example: 115 becomes 3 and 243 becomes 131; other values stay.
    if ((v >= 112 && v <= 127) || v >= 240)
      image[pos - 1] = char(v - 112);
  }
  // Index 252 is position 253; the mask 0xC0 keeps its two highest bits.
  image[252] = char(quint8(image[252]) & 0xC0);
}

bool changesOnItsOwn(int position) {
  return (position >= 12 && position <= 16) || (position >= 78 && position <= 80) ||
         (position >= 225 && position <= 240) || position == 256;
}

QStringList compareNames(const LanguageTable &texts) {
  // Each of the 256 positions is filled once: 1 to 80 below, the nine phone blocks at 81 to 224,
  // the last-call pairs at 225 to 240, then 241 to 256.
  Names m{texts};
  m.keys(1, {u"Dial", u"Prol", u"Khg1"});
  m.numbered(4, m.caption(u"Pass"), 4);
  m.keys(8, {u"Pard", u"Para", u"Park", u"Aud6"});
  m.multi(12, m.text("Main", 2), {QStringLiteral(" h"), QStringLiteral(" d")});
  m.numbered(14, m.text("Menu", 29), 2);
  m.single(16, QStringLiteral("CHK-EEPROM"));
  m.numbered(17, m.caption(u"Cfk1"), 4);
  m.numbered(21, m.caption(u"Cfk2"), 4);
  m.numbered(25, m.caption(u"Cfk3"), 4);
  m.numbered(29, m.caption(u"Cfk4"), 4);
  m.keys(33,
         {u"Aud3", u"Aud1", u"Aud2", u"Tim1", u"Tim5", u"Tim4", u"Dip8", u"Dip9", u"Dip0", u"Dip1", u"Dip2",
          u"Dip3", u"Dip4", u"Dip5", u"Dip6", u"Dip7", u"Tim2", u"Tim3", u"Tim7", u"Tim8", u"Tim9", u"Tim6",
          u"Opft", u"Oos4", u"Oio3", u"Oio6", u"Oio4", u"Oio7", u"Oip6", u"Oip3", u"Opqs", u"Oor4", u"Blck",
          u"Bt22", u"Serv", u"Tdfs", u"Rep1", u"Rep3", u"Rep4", u"Rep2", u"Bt11"});
  m.numbered(74, m.caption(u"Csc1"), 2);
  m.keys(76, {u"Oor3", u"Fccc"});
  m.single(78, m.text("Info", 13));
  m.numbered(79, m.text("Main", 1), 2);
  const QString numberLabel = m.text("Page10", 2);
  // The first six phone blocks are labelled 11 to 16; the last three get 22, 21 and 23, each under
  // its own group caption.
  for (int k = 0; k < 6; ++k)
    m.phone(PhoneStarts[k], m.text("Page10", 1), QStringLiteral("%1 ").arg(11 + k) + numberLabel);
  m.phone(177, m.text("Page10", 4), QStringLiteral("22 ") + numberLabel);
  m.phone(193, m.text("Page10", 5), QStringLiteral("21 ") + numberLabel);
  m.phone(209, m.text("Page10", 6), QStringLiteral("23 ") + numberLabel);
  m.lastCall(225, m.text("Main", 4) + QStringLiteral(" -1"));
  m.lastCall(233, m.text("Main", 4) + QStringLiteral(" -2"));
  m.keys(241, {u"Ale1", u"Ale2", u"Ale3", u"Ale5", u"Ale6", u"Ale7", u"Ale8", u"Ale9", u"Ale0", u"Ale4",
               u"Thf1", u"Dela"});
  m.single(253, m.caption(u"Atau") + QStringLiteral(" + ") + m.caption(u"Attl"));
  m.keys(254, {u"Aud4", u"Aud5"});
  m.single(256, QStringLiteral("CHK-FW"));
  return m.n;
}

QString compareHeader(const LanguageTable &texts) {
  const auto t = [&texts](int key) { return texts.text(QStringLiteral("Compare"), key); };
  // Short texts are right-aligned in five places by prefixing five blanks and keeping the last
  // five characters; a longer text keeps only its last five.
  return pad(t(7), 50) + QStringLiteral("  < ") + (QStringLiteral("     ") + t(8)).right(5) +
         QStringLiteral(" /  > ") + (QStringLiteral("     ") + t(9)).right(5);
}

QStringList compareLines(const QByteArray &previous, const QByteArray &fresh, const QStringList &names,
                         bool important) {
  QStringList lines;
  // If either image or the name list does not hold 256 entries, there are no lines at all.
  if (previous.size() != ImageSize || fresh.size() != ImageSize || names.size() != ImageSize)
    return lines;
  for (int pos = 1; pos <= ImageSize; ++pos) {
    const int a = quint8(previous[pos - 1]);
    const int b = quint8(fresh[pos - 1]);
    if (a == b || (important && changesOnItsOwn(pos)))
      continue;
    // Example: position 5 holding 3 and then 12 gives its name followed by "  <     3 /  >   12".
    lines << names[pos - 1] + QStringLiteral("  < ") + QStringLiteral("%1").arg(a, 5) +
                 QStringLiteral(" /  > ") + QStringLiteral("%1").arg(b, 4);
  }
  return lines;
}

Comparison::Comparison(ReadingImages &images, ParameterSet &params, const LanguageTable &texts, CommLog *log)
    : m_images(images), m_params(params), m_texts(texts), m_log(log) {}

void Comparison::show() {
  m_shown = true;
  m_names = compareNames(m_texts);
  m_header = compareHeader(m_texts);
  // The images are the main window's own, so the normalised values stay after the dialog closes.
  normaliseImage(m_images.previous);
  normaliseImage(m_images.fresh);
  list(false, QStringLiteral("Begin compare - result:"), true);
}

void Comparison::filterAll() {
  list(false, QStringLiteral("Begin compare, FILTER ALL - result:"), false);
}

void Comparison::filterImportant() {
  list(true, QStringLiteral("Begin compare, FILTER IMPORTANT - result:"), false);
}

void Comparison::list(bool important, const QString &heading, bool opening) {
  m_important = important;
  m_lines = compareLines(m_images.previous, m_images.fresh, m_names, important);
  // The opening listing starts with the heavy rule and underlines its heading; the filter listings
  // start with a light rule.
  if (opening)
    log(Heavy);
  else
    log(Light);
  log(heading);
  if (opening)
    log(Light);
  log(FixedHeader);
  for (const QString &l : std::as_const(m_lines))
    log(l);
  log(Light);
}

BlockError Comparison::returnPrevious() {
  log(QStringLiteral("Return previous parameters"));
  return keep(true);
}

BlockError Comparison::useNew() {
  log(QStringLiteral("Use new reading parameters"));
  return keep(false);
}

BlockError Comparison::keep(bool previous) {
  const QByteArray chosen = previous ? m_images.previous : m_images.fresh;
  // An image the decoder refuses would reset the parameters: they stay.
  ParameterSet decoded = m_params;
  const BlockError e = readBlock(Module::Alarm, chosen, decoded);
  if (e == BlockError::None)
    m_params = decoded;
  // Both images become the chosen one even when decoding fails, so the next comparison starts with
  // no differences.
  m_images.previous = m_images.fresh = chosen;
  return e;
}

void Comparison::close() {
  // Only the first close after show() logs, so several ways of closing end the log section once.
  if (!m_shown)
    return;
  m_shown = false;
  log(QStringLiteral("End of Compare"));
  log(Heavy);
}

void Comparison::log(const QString &line) {
  // Nothing is written without a log or while logging is off.
  if (m_log && m_log->LoggingOn())
    m_log->AppendLogLine(line);
}

} // namespace tolmaset
