#pragma once
// The communicator's signalling tones that the tone samples dialog plays:
// one button per tone, its caption (language section "Audio") and its WAV
// file among the program's files. Button13 ("Audio" 13, "Cancel") closes
// the dialog; "Audio" 14 is its title.

#include <QList>
#include <QString>

namespace tolmaset {

struct ToneSample {
  const char *button; // object name of the dialog's button
  int captionKey;     // language section "Audio"
  const char *file;   // file name, exactly as shipped
};

// The 13 tones in the dialog's order.
const QList<ToneSample> &toneSamples();

// Full name of a tone's file: the first of the data folders (program
// folder, installed share folder) and the executable's folder that holds
// it, else the program folder's name for it, so that a missing file is
// still named.
QString toneSamplePath(const ToneSample &tone);

// "play: " + full name: logged for every press, also when the file is missing.
QString toneSampleLogLine(const QString &fullName);

} // namespace tolmaset
