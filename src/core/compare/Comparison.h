#pragma once
// Comparison of readings: the previous and the new image of the basic
// module's 256-byte block, listed position by position where they differ
// under a readable name, with an "important" view that hides what changes
// on its own (counters, serial number, version, checksums, last call
// numbers), and the choice of the image to keep.
//
// The compare dialog (TForm7) is a shell over Comparison: show() when it
// opens, filterAll() / filterImportant() for its buttons, lines() for its
// list, returnPrevious() / useNew() / close() for the others.

#include "link/Blocks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolmaset {

class CommLog;
class LanguageTable;
class ParameterSet;

inline constexpr int ImageSize = 256;

// The basic module's block built from p with byte 16 the check value 0x55:
// the parameters as an image, where a remote read starts from. Empty, why
// set, when p holds a text the block cannot store.
QByteArray alarmImage(const ParameterSet &p, QString *why = nullptr);

// The two images the main window keeps for the comparison.
struct ReadingImages {
  QByteArray previous; // the parameters as they were when the last remote read started
  QByteArray fresh;    // the block as that read received it
  // Both the image of p, as at start-up.
  static ReadingImages of(const ParameterSet &p);
};

// Telephone numbers' first bytes: 112..127 and 240..255 lowered by 112;
// position 253: only its two highest bits. Applied in place (256 bytes).
void normaliseImage(QByteArray &image);
// Positions (1-based) the important view leaves out.
bool changesOnItsOwn(int position);

// 256 names, position 1 first, built from the captions in the current language.
QStringList compareNames(const LanguageTable &texts);
// The list's header line in the current language.
QString compareHeader(const LanguageTable &texts);
// One line per differing position: name, "  < ", previous value (5 wide),
// " /  > ", new value (4 wide). Both images must hold 256 bytes.
QStringList compareLines(const QByteArray &previous, const QByteArray &fresh, const QStringList &names,
                         bool important);

class Comparison {
public:
  Comparison(ReadingImages &images, ParameterSet &params, const LanguageTable &texts, CommLog *log = nullptr);

  // The dialog opens: names from the current captions, both images
  // normalised, every difference listed (and logged).
  void show();
  void filterAll();
  void filterImportant();
  // Decode the chosen image into the parameter set and make both images
  // it; the dialog closes then. An image the decoder refuses leaves the
  // parameters as they were (its error is returned).
  BlockError returnPrevious();
  BlockError useNew();
  // Any way of closing after show(): the log's closing lines.
  void close();

  QString header() const { return m_header; }
  QStringList lines() const { return m_lines; } // the list under the header
  bool importantView() const { return m_important; }

private:
  void list(bool important, const QString &heading, bool opening);
  BlockError keep(bool previous);
  void log(const QString &line);

  ReadingImages &m_images;
  ParameterSet &m_params;
  const LanguageTable &m_texts;
  CommLog *m_log;
  QStringList m_names;
  QString m_header;
  QStringList m_lines;
  bool m_important = false;
  bool m_shown = false;
};

} // namespace tolmaset
