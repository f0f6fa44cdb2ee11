// The parameter catalogue. Record order is the settings-file order and must
// never change; everything else (pages, codecs, printing) follows this table.
//
// Caption keys: most come from the comparison name table. Entries it does
// not name got free keys of their page's language section:
//   Page4  12..14, 17  Att2, Att3, Att4, Att5
//   Page11 21..27      units of the input filters Ots1, Ots2, Ots4..Ots8
//   Page12 8, 12, 16   switch-on times Oio5, Oio8, Oot4 (group titles at 5, 9, 13)
//   Page13 1, 2, 5, 6, 16, 20   Oip1, Oip2, Oip4, Oip5, Oip7, Ois3
//   Page14 3..9        input filters Oio1, Oio2, Oti4..Oti8 (page of tree node 11)

#include "params/Catalogue.h"

#include <QHash>

namespace tolmaset {

namespace {

// Module masks for ParamDef::modules: A for Alarm-only entries, O for Option-only ones, AS for
// entries that both the Alarm and the Switch use.
constexpr int A = ModAlarm;
constexpr int O = ModOption;
constexpr int AS = ModAlarm | ModSwitch;

// Tree nodes.
enum Node {
  // Node values double as page numbers: each is passed as the page argument of add() and equals
  // the first field of its row in pages(), from Basic 0 to Input3 13.
  Basic = 0,
  Parallel,
  Confirm,
  System,
  Lift,
  Repeat,
  Time,
  DialPage,
  HandsFree,
  Phones,
  OptionPage,
  Inputs,
  Outputs,
  Input3
};

// A caption key is a section name and a number inside it, such as key("Page1", 5).
TextKey key(const char *section, int k) {
  return TextKey{section, k};
}
// Unit captions live in the "Main" section, so unit(6) is the same as key("Main", 6).
TextKey unit(int mainKey) {
  return TextKey{"Main", mainKey};
}
// Hrs uses Main key 3, out of sequence with the other units at 6..15.
const TextKey Sec = unit(6), Min = unit(7), Day = unit(8), Ms = unit(9), DBm = unit(10), DB = unit(11),
              Hz = unit(12), MV = unit(13), Volt = unit(14), MA = unit(15), Hrs = unit(3);

// Inclusive at both ends when the step lands on to: numbers(40, 160, 10) gives "40", "50" ..
// "160", 13 entries; from above to gives an empty list.
QStringList numbers(int from, int to, int step = 1) {
  QStringList l;
  for (int v = from; v <= to; v += step)
    l << QString::number(v);
  return l;
}

// "1.0" .. "4.9": built from tenths so no rounding can creep in.
QStringList tenths(int fromTenths, int toTenths) {
  // Each tenth t prints as t/10, a dot and t%10: tenths(10, 49) gives 40 entries, and t = 35
  // prints "3.5".
  QStringList l;
  for (int t = fromTenths; t <= toTenths; ++t)
    l << QStringLiteral("%1.%2").arg(t / 10).arg(t % 10);
  return l;
}

class Builder {
public:
  // Records in settings-file order; a record's number is its position plus one.
  std::vector<ParamDef> defs;

  // Fills what every kind shares and numbers the record from the vector size, so the order of
  // calls fixes the record numbers. fileKey starts as key and label as caption; callers override
  // them afterwards. The returned reference lives only until the next add(), since push_back may
  // reallocate.
  ParamDef &add(const char *k, ParamKind kind, int page, int modules, const QString &caption, TextKey ck) {
    ParamDef d;
    d.record = int(defs.size()) + 1;
    d.key = QString::fromLatin1(k);
    d.fileKey = d.key;
    d.kind = kind;
    d.page = page;
    d.modules = modules;
    d.caption = caption;
    d.captionKey = ck;
    d.label = caption;
    defs.push_back(d);
    return defs.back();
  }

  // def is a position in values, not a value: Dip5's 6 in "-16".."-4" picks "-10".
  ParamDef &choice(const char *k, int page, int modules, const QString &caption, TextKey ck,
                   const QStringList &values, int def, int fallback, TextKey unitKey = {}) {
    ParamDef &d = add(k, ParamKind::Choice, page, modules, caption, ck);
    d.values = values;
    d.defaultValue = def;
    d.fallback = fallback;
    d.unitKey = unitKey;
    return d;
  }

  // An option entry defaults to its first option unless def says otherwise.
  ParamDef &option(const char *k, int page, int modules, const QString &caption, TextKey ck,
                   const QStringList &options, int def = 0) {
    ParamDef &d = add(k, ParamKind::Option, page, modules, caption, ck);
    d.values = options;
    d.defaultValue = def;
    return d;
  }

  // A flag stores its default as 1 or 0.
  ParamDef &flag(const char *k, int page, int modules, const QString &caption, TextKey ck, bool on) {
    ParamDef &d = add(k, ParamKind::Flag, page, modules, caption, ck);
    d.defaultValue = on ? 1 : 0;
    return d;
  }

  // The default text is read as Latin-1, like the keys.
  ParamDef &text(const char *k, int page, int modules, const QString &caption, TextKey ck, TextRule rule,
                 int maxLength, const char *def) {
    ParamDef &d = add(k, ParamKind::Text, page, modules, caption, ck);
    d.rule = rule;
    d.maxLength = maxLength;
    d.defaultText = QString::fromLatin1(def);
    return d;
  }

  // Codes are texts of maxLength 2 under TextRule::Code, such as "44" for Khg1.
  ParamDef &code(const char *k, int page, int modules, const QString &caption, TextKey ck, const char *def) {
    return text(k, page, modules, caption, ck, TextRule::Code, 2, def);
  }
};

// Keys and captions here are Latin-1 literals.
QString s(const char *latin1) {
  return QString::fromLatin1(latin1);
}

// Builds the 120 records in settings-file order; every record number comes from the order of the
// calls below, so a new entry has to go at the end.
std::vector<ParamDef> buildCatalogue() {
  Builder b;
  // Value lists shared by several entries: one99 holds "1".."99", zero99 holds 100 values from
  // "0", and minus16to4 holds 13 values "-16".."-4".
  const QStringList one9 = numbers(1, 9), one99 = numbers(1, 99), zero99 = numbers(0, 99);
  const QStringList one16 = numbers(1, 16), one5 = numbers(1, 5), minus16to4 = numbers(-16, -4);
  // Prepended to lists that start at half a unit: pressTimes becomes "0.5", "1" .. "39", so Tim2's
  // default position 2 is "2".
  const QStringList halfThen = QStringList{s("0.5")};
  const QStringList units{s("sec"), s("min")};
  const QString filterCaption = s("Filter Input %1 (time delay for change)");
  const QString onCode = s("Code for switch on the output");
  const QString offCode = s("Code for switch off the output");
  const QString onTime = s("Time switch on the otput (0=permanent state)");

  // 1..4
  b.option("Dial", Basic, A, s("Dial"), key("Page1", 1), {s("Tone (DTMF)"), s("Pulse")});
  // AS: the Switch uses this hang-up code as well as the Alarm.
  b.code("Khg1", Basic, AS, s("Hang up by code from telephone"), key("Page1", 5), "44");
  b.option("Prol", Basic, AS, s("Prolong conversation"), key("Page1", 7),
           {s("*    - star"), s("#    - hash")});
  b.text("Pass", Basic, A, s("Password for access to programming from a phone"), key("Page1", 14),
         TextRule::Password, 4, "5738");
  // 5..7
  b.flag("Para", Parallel, AS, s("Aktivate parallel mode"), key("Page2", 13), false);
  // Five values "1".."5"; default position 1 is "2".
  b.choice("Park", Parallel, AS, s("Number of communicator or number of rings"), key("Page2", 14), one5, 1,
           0);
  // Default position 25 in tenths(10, 49) is t = 35, that is "3.5"; the list runs "1.0" to "4.9".
  b.choice("Pard", Parallel, AS,
           s("Constant time detection (waiting time t) for DTMF answer select communicator (No 1-5)"),
           key("Page2", 15), tenths(10, 49), 25, 15);
  // 8..11
  b.text("Cfk1", Confirm, A, s("Confirm ID - return serial number"), key("Page3", 2), TextRule::Digits, 4,
         "66");
  b.text("Cfk2", Confirm, A, s("Confirm ID - return counter of INP3 (Option)"), key("Page3", 3),
         TextRule::Digits, 4, "67");
  b.text("Cfk3", Confirm, A, s("Confirm ID - start call back as Emergency call"), key("Page3", 4),
         TextRule::Digits, 4, "68");
  b.text("Cfk4", Confirm, A,
         s("Confirm ID - return last two dialled telephone numbers (separated by \"D\" - DTMF)"),
         key("Page3", 5), TextRule::Digits, 4, "69");
  // 12..17
  b.choice("Aud1", System, A, s("Pickup and hangup line signalization"), key("Page4", 2),
           {s("Off"), s("Type 1"), s("Type 2")}, 1, 1);
  b.flag("Aud2", System, A, s("Tick to the conversation"), key("Page4", 3), false);
  b.flag("Aud3", System, A, s("Other tones signalization"), key("Page4", 4), true);
  b.flag("Aud4", System, A, s("Suppression receive DTMF from microphone"), key("Page4", 6), false);
  b.flag("Aud5", System, A, s("Baby call function"), key("Page4", 7), false);
  b.flag("Aud6", System, A, s("Start delay for any PBX (Siemens)"), key("Page4", 8), false);
  // 18..21
  b.option("Blck", Lift, A, s("Polarity of blocking"), key("Page5", 1),
           {s("Blocking of dialing from Pushbutton 2 is done by shorting the terminals"),
            s("Blocking of dialing from Pushbutton 2 is done by opening the terminals"),
            s("Input Block is for send information of presence the engineer in Lift cabin"),
            s("Blocking of dialing from Pushbutton 2 is done by shorting the terminals + send info"),
            s("Blocking of dialing from Pushbutton 2 is done by opening the terminals + send info")});
  const QStringList buttonOptions{s("Emergency call is done by shorting button terminals"),
                                  s("Emergency call is done by opening button terminals")};
  b.option("Bt22", Lift, A, s("Polarity of Pushbutton 2 (in the car)"), key("Page5", 4), buttonOptions);
  b.option("Serv", Lift, A, s("Service call setting"), key("Page5", 7),
           {s("Off - never call"), s("On - call after setting timeout"),
            s("On - call after setting timeout and after first line conection")});
  b.choice("Tdfs", Lift, A, s("Non authorized service call is repeat after [min]"), key("Page5", 12),
           numbers(0, 9), 4, 4);
  // 22..25
  b.choice("Rep1", Repeat, A, s("Number of repetition cycles of emergency calls"), key("Page6", 2), one9, 2,
           0);
  // Unlike the other repetition counts, this one can be 0, since it uses zero99 rather than one9.
  b.choice("Rep2", Repeat, A, s("Number of repetition cycles of service calls"), key("Page6", 4), zero99, 3,
           0);
  b.choice("Rep3", Repeat, A, s("Number of repetition cycles of technical calls"), key("Page6", 6), one9, 2,
           0);
  b.choice("Rep4", Repeat, A, s("Number of repetition cycles of INP3 calls"), key("Page6", 8), one9, 2, 0);
  // 26..34
  b.choice("Tim1", Time, AS, s("Maximum call duration"), key("Page7", 2),
           halfThen + one9 + QStringList{s("15"), s("--")}, 10, 2, Min);
  const QStringList pressTimes = halfThen + numbers(1, 39);
  b.choice("Tim2", Time, A, s("Time of press Pushbutton 1"), key("Page7", 3), pressTimes, 2, 1, Sec);
  b.choice("Tim3", Time, A, s("Time of press Pushbutton 2"), key("Page7", 4), pressTimes, 5, 1, Sec);
  b.choice("Tim4", Time, A, s("Time before dialing number"), key("Page7", 5), one5, 0, 0, Sec);
  b.choice("Tim5", Time, A, s("Hanging up time during redial"), key("Page7", 6), one5, 0, 0, Sec);
  // Position 56 in "4".."99" is "60" rings.
  b.choice("Tim6", Time, A, s("Number of rings befor hangup or redial (outgoing call)"), key("Page7", 7),
           numbers(4, 99), 56, 8);
  b.choice("Tim7", Time, A, s("Time without ringing tone - detection pick up"), key("Page7", 8),
           numbers(1, 10), 4, 4, Sec);
  b.choice("Tim8", Time, A, s("Time waiting on confirmation after pick up"), key("Page7", 9), numbers(10, 99),
           50, 15, Sec);
  // Fifty-nine values "1".."59" days; default position 2 is "3".
  b.choice("Tim9", Time, A, s("Number between service dialing"), key("Page7", 10), numbers(1, 59), 2, 2, Day);
  // 35..44
  const QStringList dtmfTimes = numbers(40, 160, 10);
  // Both DTMF durations share "40".."160" ms in steps of 10; position 6 is "100".
  b.choice("Dip1", DialPage, A, s("Duration of the DTMF tone"), key("Page8", 2), dtmfTimes, 6, 6, Ms);
  b.choice("Dip2", DialPage, A, s("Duration of the DTMF space"), key("Page8", 3), dtmfTimes, 6, 6, Ms);
  b.choice("Dip3", DialPage, A, s("Duration of the Flash"), key("Page8", 4), numbers(100, 600, 100), 0, 0,
           Ms);
  b.choice("Dip4", DialPage, A, s("Duration of the Pause / intergit space of pulse dial"), key("Page8", 5),
           numbers(500, 1400, 100), 3, 3, Ms);
  b.choice("Dip5", DialPage, A, s("Level of DTMF tone"), key("Page8", 6), minus16to4, 6, 6, DBm);
  b.choice("Dip6", DialPage, A, s("Preemphase - high/low ratio"), key("Page8", 7), {s("2.2"), s("3.2")}, 0, 0,
           DB);
  b.choice("Dip7", DialPage, A, s("Confidence tone level"), key("Page8", 8),
           {s("-15"), s("-9"), s("-3"), s("+3")}, 1, 1, DB);
  b.choice("Dip8", DialPage, A, s("Frequency of tone"), key("Page8", 10),
           {s("275-375"), s("325-425"), s("375-475"), s("425-525"), s("475-575"), s("525-625"), s("575-675"),
            s("625-725"), s("675-775"), s("725-825")},
           2, 2, Hz);
  b.choice("Dip9", DialPage, A, s("Number of busy tones"), key("Page8", 11), numbers(2, 10), 4, 2);
  b.choice("Dip0", DialPage, A, s("Permanent tone duration"), key("Page8", 12), one5, 2, 2, Sec);
  // 45..54
  b.choice("Ale1", HandsFree, A, s("Receive volume (speaker volume)"), key("Page9", 4), one16, 11, 7);
  b.choice("Ale2", HandsFree, A, s("TransmitlLevel (microphone volume)"), key("Page9", 3), one16, 1, 7);
  b.choice("Ale3", HandsFree, A, s("Level ratio MIC / SPK (threshold)"), key("Page9", 2), one16, 4, 7);
  b.choice("Ale4", HandsFree, A, s("Level of signalling tone"), key("Page9", 5), minus16to4, 12, 6, DBm);
  b.flag("Ale5", HandsFree, A, s("Soft clipping at transmit and receive"), key("Page9", 7), false);
  b.flag("Ale6", HandsFree, A, s("Handsfree background noise monitoring"), key("Page9", 8), true);
  b.choice("Ale7", HandsFree, A, s("Background noise monitoring ofset"), key("Page9", 9),
           {s("120"), s("180"), s("240"), s("300")}, 0, 2, MV);
  b.choice("Ale8", HandsFree, A, s("Handsfree voice switching speed"), key("Page9", 10),
           {s("1"), s("2"), s("4"), s("8")}, 1, 1, Ms);
  b.choice("Ale9", HandsFree, A, s("DC-mask (DC characteristic of telephone line)"), key("Page9", 11),
           {s("3.5"), s("4.5")}, 1, 1, Volt);
  b.choice("Ale0", HandsFree, A, s("Line loss compenzation"), key("Page9", 12),
           {s("off"), s("20-50"), s("45-75")}, 0, 0, MA);
  // 55..72: nine telephone numbers, each followed by its "Confirming" flag.
  for (int n = 1; n <= 9; ++n) {
    // Each pass adds the number, then its flag, so Tci1 is record 55, Chk1 is 56, and so on up to
    // Chk9 at 72.
    const QByteArray tci = "Tci" + QByteArray::number(n), chk = "Chk" + QByteArray::number(n);
    QString group;
    TextKey numberKey;
    QString numberCaption;
    // Numbers 1..6 share one group and one caption key; 7, 8 and 9 each get a group of their own
    // and the caption key n - 3.
    if (n <= 6) {
      group = s("Emergency call");
      numberKey = key("Page10", 2);
      numberCaption = s("Telephone number");
    } else {
      // groups[n - 7] gives the service, technical and INP3 counter groups for n = 7, 8 and 9.
      static const char *const groups[] = {"Service call", "Technical call", "Call from counter INP3"};
      group = s(groups[n - 7]);
      numberKey = key("Page10", n - 3); // 4, 5, 6
      numberCaption = group;
    }
    // Phone numbers are texts with maxLength 16 under TextRule::Phone.
    ParamDef &t = b.text(tci.constData(), Phones, A, numberCaption, numberKey, TextRule::Phone, 16, "");
    // label tells the nine entries apart, as in "Emergency call, telephone number 2" or "Service
    // call telephone number"; for n = 3 the caption format set below is "13 %1 3".
    t.label = n <= 6 ? QStringLiteral("%1, telephone number %2").arg(group).arg(n)
                     : QStringLiteral("%1 telephone number").arg(group);
    // Emergency numbers carry their programming code and number: "11 ... 1".
    if (n <= 6)
      t.captionFormat = QString::number(10 + n) + QStringLiteral(" %1 ") + QString::number(n);
    // Confirming is on by default only for the service and technical numbers, n = 7 and 8.
    // besideOf ties each flag to its number, and besideEntry() looks that link up.
    ParamDef &c = b.flag(chk.constData(), Phones, A, s("Confirming"), key("Page10", 3), n == 7 || n == 8);
    c.label = n <= 6 ? QStringLiteral("%1, number %2 Confirming").arg(group).arg(n)
                     : QStringLiteral("%1 Confirming").arg(group);
    c.besideOf = s(tci.constData());
  }
  // 73..75
  b.option("Opft", OptionPage, A, s("Conection Diriru for voice message"), key("Page11", 2),
           {s("Diriru is not connected"), s("H1 message"), s("H2 message)"), s("H1 + H2 messages"),
            s("H3 message"), s("H1 + H3 messages"), s("H2 + H3 messages"), s("H1 + H2 + H3 messages")});
  {
    // Record 74 has no page (-1), no module and no caption; removing it would shift every later
    // record number.
    ParamDef &d = b.add("Optc", ParamKind::Placeholder, -1, 0, QString(), TextKey{});
    d.label = s("(placeholder record)");
  }
  b.code(
      "Opqs", OptionPage, A,
      s("Code to query the status of the inputs, answer is  in order in a row 1-2-3-4-5-6-7-8 tone signaled"),
      key("Page11", 15), "70");
  // 76..83
  b.choice("Oio1", Inputs, O, filterCaption.arg(1), key("Page14", 3), one99, 9, 10).unitFrom = s("Ots1");
  // unitFrom names the choice that holds this filter's unit: Ots2 here, record 98, just as Oio1
  // names Ots1.
  b.choice("Oio2", Inputs, O, filterCaption.arg(2), key("Page14", 4), one99, 9, 10).unitFrom = s("Ots2");
  b.code("Oio3", Outputs, A, onCode, key("Page12", 6), "51").label = s("Output 1 ") + onCode;
  b.code("Oio4", Outputs, A, offCode, key("Page12", 7), "61").label = s("Output 1 ") + offCode;
  // Output on-times take "0".."99" s; 0 is the permanent state that the caption names.
  b.choice("Oio5", Outputs, O, onTime, key("Page12", 8), zero99, 0, 0, Sec).label = s("Output 1 ") + onTime;
  b.code("Oio6", Outputs, A, onCode, key("Page12", 10), "52").label = s("Output 2 ") + onCode;
  b.code("Oio7", Outputs, A, offCode, key("Page12", 11), "62").label = s("Output 2 ") + offCode;
  b.choice("Oio8", Outputs, O, onTime, key("Page12", 12), zero99, 0, 0, Sec).label = s("Output 2 ") + onTime;
  // 84..90
  b.choice("Oip1", Input3, O, filterCaption.arg(3), key("Page13", 1), one99, 9, 9).unitFrom = s("Ois3");
  QStringList starts;
  for (int i = 1; i <= 99; ++i)
    starts << QString::number(i * 10000);
  // The values run "10000" .. "990000"; default position 9 is "100000".
  b.choice("Oip2", Input3, O, s("Number of starts the lift to call - INP3"), key("Page13", 2), starts, 9, 9);
  {
    // fileKey makes the settings file store this entry as Oio3, which is also the file key of
    // record 78. findParam() still finds it as Oip3, because the index uses key.
    ParamDef &d = b.text("Oip3", Input3, A, s("Code for reset the counter of starts"), key("Page13", 4),
                         TextRule::ResetCode, 2, "##");
    d.fileKey = s("Oio3");
  }
  b.choice("Oip4", Input3, O,
           s("The interval between movements lift (idle higher than the set time is possible failure)"),
           key("Page13", 5), one99, 3, 3, Hrs);
  b.choice("Oip5", Input3, O, s("The time when the elevator start move after activation button by output 3"),
           key("Page13", 6), one99, 3, 3, Min);
  {
    // Likewise stored in the file as Oio6, the file key of record 81.
    ParamDef &d = b.code("Oip6", Input3, A, onCode, key("Page13", 8), "53");
    d.fileKey = s("Oio6");
    d.label = s("Output 3 ") + onCode;
  }
  b.choice("Oip7", Input3, O, onTime, key("Page13", 16), zero99, 0, 0, Sec).label = s("Output 3 ") + onTime;
  // 91..94
  b.option("Bt11", Lift, A, s("Polarity of Pushbutton 1 (up/under the car"), key("Page5", 13), buttonOptions);
  // Twelve values "1".."9", "0", "*", "#"; default position 10 is "*".
  b.choice("Fccc", Confirm, A, s("First character of confirm code"), key("Page3", 7),
           numbers(1, 9) + QStringList{s("0"), s("*"), s("#")}, 10, -1);
  b.flag("Thf1", HandsFree, A, s("Long time for HF initialization (short=50ms, long=500ms)"),
         key("Page9", 13), true);
  b.text("Csc1", Confirm, A, s("Confirm ID - start call back Service call"), key("Page3", 9),
         TextRule::Digits, 4, "65");
  // 95..108: input filters 1, 2 (repeated) and 4..8 with their units.
  const auto unitChoice = [&](int input, int languageKey) {
    // unitChoice adds Ots<input>, a "sec"/"min" choice that defaults to "sec". It captures b by
    // reference, so each call appends one record.
    const QByteArray k = "Ots" + QByteArray::number(input);
    b.choice(k.constData(), Inputs, O, s("Unit of Filter Input %1").arg(input), key("Page11", languageKey),
             units, 0, 0);
  };
  // Oti1 and Oti2 repeat the filters Oio1 and Oio2 rather than define new ones.
  for (int input : {1, 2}) {
    const QByteArray k = "Oti" + QByteArray::number(input);
    // defs[75] and defs[76] are records 76 and 77. The entry is copied because the add() below may
    // reallocate defs, which would leave a reference dangling.
    const ParamDef of = b.defs[size_t(75 + input - 1)]; // Oio1, Oio2 (a copy: add() may reallocate)
    // A Mirror repeats Oio1 or Oio2 under a second key and takes over its values, defaults and
    // unit link; it gets no caption key of its own.
    ParamDef &m = b.add(k.constData(), ParamKind::Mirror, Inputs, O, of.caption, TextKey{});
    m.mirrorOf = of.key;
    m.values = of.values;
    m.defaultValue = of.defaultValue;
    m.fallback = of.fallback;
    m.unitFrom = of.unitFrom;
    m.label = of.caption + s(" (repeated record)");
    // Ots1 and Ots2 take Page11 keys 21 and 22, which makes records 95..98 Oti1, Ots1, Oti2, Ots2.
    unitChoice(input, 20 + input);
  }
  for (int input = 4; input <= 8; ++input) {
    const QByteArray k = "Oti" + QByteArray::number(input);
    // Oti4..Oti8 take Page14 keys 5..9, and each is followed by its unit choice.
    b.choice(k.constData(), Inputs, O, filterCaption.arg(input), key("Page14", input + 1), one99, 9, 10)
        .unitFrom = QStringLiteral("Ots%1").arg(input);
    unitChoice(input, 19 + input); // 23..27
  }
  // 109..113
  b.code("Oos4", Outputs, A, onCode, key("Page12", 14), "54").label = s("Output 4 ") + onCode;
  b.code("Oor4", Outputs, A, offCode, key("Page12", 15), "64").label = s("Output 4 ") + offCode;
  b.choice("Oot4", Outputs, O, onTime, key("Page12", 16), zero99, 0, 0, Sec).label = s("Output 4 ") + onTime;
  b.code("Oor3", Input3, A, offCode, key("Page13", 15), "63").label = s("Output 3 ") + offCode;
  // Record 113, the unit choice that Oip1's unitFrom names.
  b.choice("Ois3", Input3, O, s("Unit of Filter Input 3"), key("Page13", 20), units, 0, 0);
  // 114..120
  b.choice("Dela", Time, A, s("Time before dial with control of Filtering"), key("Page7", 11), zero99, 0, 0,
           Sec);
  b.flag("Atau", System, A, s("Automatic test of acoustic path"), key("Page4", 10), false);
  b.flag("Attl", System, A, s("Automatic test of permanent activate button"), key("Page4", 11), true);
  b.flag("Att2", System, A, s("Mute during service, technical and counter call"), key("Page4", 12), true);
  b.flag("Att3", System, A, s("Mute microphone to the call confirmation"), key("Page4", 13), false);
  b.option("Att4", System, A, s("Delay of opening the microphone after confirmation"), key("Page4", 14),
           {s("Without delay open microphone after confirmation"),
            s("3sec delay open microphone after confirmation"),
            s("6sec delay open microphone after confirmation")});
  b.flag("Att5", System, A, s("LED blinking signalization (new norm.2017)"), key("Page4", 17), false);

  // A pass over the finished table. confirmPrefixed ends up only on Cfk1..Cfk4 and Csc1, since
  // Fccc on the same page is a choice. Blck offers only the first three of its five options.
  for (ParamDef &d : b.defs) {
    // The confirm codes: every text entry of their page.
    d.confirmPrefixed = d.page == Confirm && d.kind == ParamKind::Text;
    // Blocking options 3 and 4 exist so that a reading keeps them, but are never offered.
    if (d.key == QLatin1String("Blck"))
      d.offeredOptions = 3;
    // The outputs' entries look alike: each output's group carries its name.
    const struct {
      const char *key;
      TextKey heading;
    } outputs[] = {{"Oio3", key("Page12", 5)},
                   {"Oio6", key("Page12", 9)},
                   {"Oos4", key("Page12", 13)},
                   {"Oip6", key("Page13", 7)}};
    // Oio3, Oio6, Oos4 and Oip6, the on-codes of outputs 1, 2, 4 and 3, get their group headings.
    for (const auto &o : outputs)
      if (d.key == QLatin1String(o.key))
        d.heading = o.heading;
  }

  // Matches the 1..120 range that paramByRecord() accepts; Q_ASSERT checks this only in debug
  // builds.
  Q_ASSERT(b.defs.size() == 120);
  return b.defs;
}

struct Index {
  // Positions are 0-based, one less than the record number.
  QHash<QString, int> byKey; // key -> position in catalogue()
  // Record numbers in the order the factory values are set.
  std::vector<int> defaultOrder;
};

const Index &index() {
  // Built once, on the first call, from catalogue(), which is built first if needed. Static local
  // initialization runs only once, even when the first calls come from several threads at the same
  // time.
  static const Index ix = [] {
    Index i;
    const auto &cat = catalogue();
    for (size_t n = 0; n < cat.size(); ++n)
      i.byKey.insert(cat[n].key, int(n));
    // The order in which the factory values are set; the confirm prefix is
    // refreshed right after Fccc, so views of the confirm codes see it first.
    const char *const order[] = {
        "Dial", "Khg1", "Prol", "Pass", "Para", "Park", "Pard", "Fccc", "Cfk1", "Cfk2", "Cfk3", "Cfk4",
        "Csc1", "Aud1", "Aud2", "Aud3", "Aud4", "Aud5", "Aud6", "Atau", "Attl", "Att2", "Att3", "Att4",
        "Att5", "Blck", "Bt22", "Bt11", "Serv", "Tdfs", "Rep1", "Rep2", "Rep3", "Rep4", "Tim1", "Tim2",
        "Tim3", "Tim4", "Tim5", "Tim6", "Tim7", "Tim8", "Tim9", "Dela", "Dip1", "Dip2", "Dip3", "Dip4",
        "Dip5", "Dip6", "Dip7", "Dip8", "Dip9", "Dip0", "Ale1", "Ale2", "Ale3", "Ale4", "Ale5", "Ale6",
        "Ale7", "Ale8", "Ale9", "Ale0", "Thf1", "Tci1", "Chk1", "Tci2", "Chk2", "Tci3", "Chk3", "Tci4",
        "Chk4", "Tci5", "Chk5", "Tci6", "Chk6", "Tci7", "Chk7", "Tci8", "Chk8", "Tci9", "Chk9", "Opft",
        "Opqs", "Oio3", "Oio4", "Oio5", "Oio6", "Oio7", "Oio8", "Oos4", "Oor4", "Oot4", "Oio1", "Ots1",
        "Oio2", "Ots2", "Oti4", "Ots4", "Oti5", "Ots5", "Oti6", "Ots6", "Oti7", "Ots7", "Oti8", "Ots8",
        "Oip1", "Oip2", "Oip3", "Oip4", "Oip5", "Oip6", "Oor3", "Oip7", "Ois3"};
    // Optc and the mirrors Oti1 and Oti2 are left out of the list above. Each listed key maps to
    // its record number through byKey, and each Ots unit follows its filter.
    for (const char *k : order)
      i.defaultOrder.push_back(cat[size_t(i.byKey.value(QString::fromLatin1(k)))].record);
    return i;
  }();
  return ix;
}

} // namespace

const std::vector<ParamDef> &catalogue() {
  // Built on first use and never changed afterwards, so references and pointers into it stay
  // valid.
  static const std::vector<ParamDef> c = buildCatalogue();
  return c;
}

const ParamDef *findParam(QStringView key) {
  const Index &ix = index();
  // The key is copied into a QString to match the hash's key type; an unknown key yields nullptr.
  const auto it = ix.byKey.constFind(key.toString());
  return it == ix.byKey.cend() ? nullptr : &catalogue()[size_t(*it)];
}

const ParamDef &paramByKey(QStringView key) {
  const ParamDef *d = findParam(key);
  // An unknown key ends the program, so callers should pass only keys known to be in the
  // catalogue.
  if (!d)
    qFatal("unknown parameter key \"%s\"", qPrintable(key.toString()));
  return *d;
}

const ParamDef *besideEntry(QStringView key) {
  // Returns the first entry placed beside key, so "Tci1" gives Chk1; a key without a beside entry
  // gives nullptr.
  for (const ParamDef &d : catalogue())
    if (d.besideOf == key)
      return &d;
  return nullptr;
}

const ParamDef &paramByRecord(int record) {
  if (record < 1 || record > 120)
    qFatal("no parameter record %d", record);
  // Record r sits at position r - 1 because add() numbers records from the vector size.
  return catalogue()[size_t(record - 1)];
}

const std::vector<int> &factoryDefaultOrder() {
  return index().defaultOrder;
}

const std::vector<PageDef> &pages() {
  // Each row holds the page number, the parent page (-1 for top level), the title and a "Tree"
  // caption key; pages 11..13 take keys 14, 16 and 15, which are not in page order.
  static const std::vector<PageDef> p = {
      {0, -1, QStringLiteral("Basic parameters"), {"Tree", 1}},
      {1, 0, QStringLiteral("Parallel mode"), {"Tree", 2}},
      {2, 0, QStringLiteral("Confirm codes"), {"Tree", 3}},
      {3, -1, QStringLiteral("System parameters"), {"Tree", 4}},
      {4, -1, QStringLiteral("Lift parameters"), {"Tree", 5}},
      {5, 4, QStringLiteral("Repeat of call"), {"Tree", 6}},
      {6, -1, QStringLiteral("Time parameters"), {"Tree", 7}},
      {7, 6, QStringLiteral("Dial parameters"), {"Tree", 8}},
      {8, -1, QStringLiteral("HandsFree settings"), {"Tree", 9}},
      {9, -1, QStringLiteral("Telephone numbers"), {"Tree", 10}},
      {10, -1, QStringLiteral("Option module"), {"Tree", 11}},
      {11, 10, QStringLiteral("Inputs 1,2,4-8"), {"Tree", 14}},
      {12, 10, QStringLiteral("Outputs 1,2,4"), {"Tree", 16}},
      {13, 10, QStringLiteral("Input 3 / Output 3"), {"Tree", 15}},
  };
  return p;
}

} // namespace tolmaset
