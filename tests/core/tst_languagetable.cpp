/*
 * Checks LanguageTable's built-in English texts, how it reads and writes .lng files, and the
 * helpers that list language files and choose which one to load. Most tests walk every section and
 * key of the English table through allEntries() and compare a loaded table against it, which shows
 * that a file changes only the keys it names. Each test writes its files into its own TempHome
 * folder. checkLanguageFile is fed combinations of a chosen file, Config.ini and English.lng to
 * show when it falls back and when it deletes Config.ini. The last test ties the packaged
 * English.lng to toLngFile() of the built-in table.
 */
#include "params/Catalogue.h"
#include "support/TestSupport.h"
#include "texts/LanguageFiles.h"
#include "texts/LanguageTable.h"

#include <QDir>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// One section and key of the English table.
struct Entry {
  QString section;
  int key;
};

// Lists the sections in LanguageTable::sections() order, each with its keys as the English table
// gives them.
QList<Entry> allEntries() {
  QList<Entry> list;
  for (const QString &s : LanguageTable::sections())
    for (int k : LanguageTable::english().keys(s))
      list.append({s, k});
  return list;
}

// Keys whose built-in text is empty on purpose.
bool emptyByDefault(const QString &section, int key) {
  if (section == QLatin1String("Help"))
    return key == 4;
  if (section != QLatin1String("Message"))
    return false;
  // Any other key whose English text is empty fails everyKeyHasADefault.
  return key == 11 || key == 12 || key == 14 || key == 15 || (key >= 40 && key <= 43) || key == 48;
}

QString englishLngPath() {
  // The macro is pasted as a string literal before the path, so it must expand to a quoted folder.
  // The file read and rewritten is the source tree's copy.
  return QStringLiteral(TOLMASET_SOURCE_DIR "/packaging/English.lng");
}

} // namespace

class TestLanguageTable : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void sectionsInLoadOrder() {
    // The order is Info, Menu, Tree and Main, then Page1 to Page14, then the remaining sections.
    QStringList expected{"Info", "Menu", "Tree", "Main"};
    for (int i = 1; i <= 14; ++i)
      expected << QStringLiteral("Page%1").arg(i);
    expected << "Firmware"
             << "Hint"
             << "Message"
             << "Help"
             << "Audio"
             << "Remote"
             << "Compare"
             << "Diriru";
    QCOMPARE(LanguageTable::sections(), expected);
    const auto &en = LanguageTable::english();
    // Keys 1-45 are 45 keys and 48-55 are 8 more, giving 53. Keys 46 and 47 have no entry.
    QCOMPARE(en.keys(QStringLiteral("Message")).size(), 53); // 1-45, 48-55
    QVERIFY(!en.keys(QStringLiteral("Message")).contains(46));
    // Page12 starts at key 5, so a section's keys need not begin at 1.
    QCOMPARE(en.keys(QStringLiteral("Page12")).first(), 5);
    QCOMPARE(en.keys(QStringLiteral("Remote")).size(), 53);
    // An unknown section gives an empty key list rather than an error.
    QVERIFY(en.keys(QStringLiteral("Nothing")).isEmpty());
  }

  // No control is left without a text unless its default is meant to be empty.
  void everyKeyHasADefault() {
    const auto &en = LanguageTable::english();
    // The failure message joins section and key, e.g. "Message27".
    for (const Entry &e : allEntries())
      if (!emptyByDefault(e.section, e.key))
        QVERIFY2(!en.text(e.section, e.key).isEmpty(), qPrintable(e.section + QString::number(e.key)));
  }

  // Captions are written once: the catalogue's captions are the page texts.
  void captionsComeFromTheCatalogue() {
    const auto &en = LanguageTable::english();
    for (const ParamDef &p : catalogue())
      if (p.captionKey.isValid())
        QCOMPARE(en.text(p.captionKey), p.caption);
    for (const PageDef &p : pages())
      QCOMPARE(en.text(p.titleKey), p.title);
  }

  void defaults_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("Info 1 title") << "Info" << 1 << "Tolma elevatorphone setting";
    QTest::newRow("Menu 45") << "Menu" << 45 << "LogFile is enable";
    QTest::newRow("Menu 46") << "Menu" << 46 << "LogFile is disable";
    QTest::newRow("Tree 8") << "Tree" << 8 << "Dial parameters";
    QTest::newRow("Main 5") << "Main" << 5 << "Counter of  start lift";
    QTest::newRow("Page1 14") << "Page1" << 14 << "Password for access to programming from a phone";
    QTest::newRow("Page9 4") << "Page9" << 4 << "Receive volume (speaker volume)";
    QTest::newRow("Page5 2 option")
        << "Page5" << 2 << "Blocking of dialing from Pushbutton 2 is done by shorting the terminals";
    QTest::newRow("Hint 8") << "Hint" << 8 << "Telephone number (P-pause, F or R-flash, K-hash, H-star)";
    // The leading blank in the default is kept as part of the text.
    QTest::newRow("Message 2 leading blank") << "Message" << 2 << " TolmaSet - Lift communicator";
    QTest::newRow("Message 27") << "Message" << 27 << "Error file";
    QTest::newRow("Message 11 empty") << "Message" << 11 << "";
    QTest::newRow("Firmware 2") << "Firmware" << 2 << "Write to Orvanta";
    QTest::newRow("Audio 14") << "Audio" << 14 << "Samples of audio signals";
    QTest::newRow("Remote 30") << "Remote" << 30 << "Waiting for hanging line for remote programming";
    QTest::newRow("Remote 33") << "Remote" << 33 << "Isn't possible connect the communicator ";
    QTest::newRow("Compare 10") << "Compare" << 10 << "Compare reading values";
    QTest::newRow("Help 3") << "Help" << 3
                            << "and automatic day / night mode features can be used in the hidden menu, "
                               "right-mouse button.";
    // A key the table does not define and an unknown section both give an empty string.
    QTest::newRow("key not in use") << "Message" << 46 << "";
    QTest::newRow("unknown section") << "Nothing" << 1 << "";
  }
  void defaults() {
    QFETCH(QString, section);
    QFETCH(int, key);
    QFETCH(QString, text);
    QCOMPARE(LanguageTable::english().text(section, key), text);
  }

  void composedMessages_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    // message() frames keys 50 and 52 as six blanks, "- ", the text and " -". Key 24 gets one
    // leading blank, and 51 is returned as it is.
    QTest::newRow("50 default") << QByteArray() << 50 << "      - default data -";
    QTest::newRow("52 default") << QByteArray() << 52 << "      - not reading any data -";
    QTest::newRow("24 default") << QByteArray() << 24 << " settings of Devar Odor edorudezovav";
    QTest::newRow("50 loaded") << QByteArray("[Message]\r\n50=x\r\n") << 50 << "      - x -";
    // An empty loaded text still gets the frame, leaving two blanks between the dashes.
    QTest::newRow("52 loaded empty") << QByteArray("[Message]\r\n52=\r\n") << 52 << "      -  -";
    QTest::newRow("24 loaded") << QByteArray("[Message]\r\n24=Einstellungen\r\n") << 24 << " Einstellungen";
    QTest::newRow("51 not framed") << QByteArray("[Message]\r\n51=y\r\n") << 51 << "y";
  }
  void composedMessages() {
    QFETCH(QByteArray, file);
    QFETCH(int, key);
    QFETCH(QString, shown);
    TempHome home;
    LanguageTable t;
    // With no file, the fresh table shows the built-in defaults.
    if (!file.isEmpty()) {
      writeFile(home.file(QStringLiteral("x.lng")), file);
      QVERIFY(t.load(home.file(QStringLiteral("x.lng"))));
    }
    QCOMPARE(t.message(key), shown);
  }

  // A file that sets one key changes that key only; everything it does not
  // name keeps its default, and what the program does not use is ignored.
  void loadChangesOnlyWhatTheFileHolds() {
    TempHome home;
    // The file mixes a comment line, an unused key, a key with a leading zero, an unknown section,
    // a lower-case section name, blanks around key and value, a quoted value and a repeated key.
    writeFile(home.file(QStringLiteral("one.lng")),
              "; translation\n[Message]\n27=Chyba souboru\n46=unused key\n027=leading zero\n"
              "[Unknown]\n1=ignored\n[menu]\n 45 =  Log on  \n3=\"  Open  \"\n3=second is ignored\n");
    LanguageTable t;
    QVERIFY(t.load(home.file(QStringLiteral("one.lng"))));
    const auto &en = LanguageTable::english();
    for (const Entry &e : allEntries()) {
      const QString got = t.text(e.section, e.key);
      // Key 27 keeps "Chyba souboru" although "027" comes later. "[menu]" reaches the Menu
      // section, the blanks around 45 and its text are trimmed, the quotes around 3's value keep
      // its inner blanks, and the second line for 3 is dropped.
      if (e.section == QLatin1String("Message") && e.key == 27)
        QCOMPARE(got, QStringLiteral("Chyba souboru"));
      else if (e.section == QLatin1String("Menu") && e.key == 45)
        QCOMPARE(got, QStringLiteral("Log on"));
      else if (e.section == QLatin1String("Menu") && e.key == 3)
        QCOMPARE(got, QStringLiteral("  Open  "));
      else
        QVERIFY2(got == en.text(e.section, e.key), qPrintable(e.section + QString::number(e.key)));
    }
    // Key 46 stays unused, so message(46) is empty even after the file named it.
    QCOMPARE(t.message(46), QString());
  }

  void loadsUtf8WithBomAnd1250Files_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The same Czech sentence appears once as UTF-8 behind a BOM and once as code page 1250 bytes
    // without one, and both must load to the same text.
    const QString czech = QStringLiteral("Chyba \u010dten\u00ed \u017elu\u0165ou\u010dk\u00e9ho souboru");
    QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF[Message]\r\n27=") + czech.toUtf8() + "\r\n";
    QTest::newRow("1250") << QByteArray(
        "[Message]\r\n27=Chyba \xE8ten\xED \x9Elu\x9Dou\xE8k\xE9ho souboru\r\n");
  }
  void loadsUtf8WithBomAnd1250Files() {
    QFETCH(QByteArray, bytes);
    TempHome home;
    writeFile(home.file(QStringLiteral("cz.lng")), bytes);
    LanguageTable t;
    QVERIFY(t.load(home.file(QStringLiteral("cz.lng"))));
    QCOMPARE(t.message(27), QStringLiteral("Chyba \u010dten\u00ed \u017elu\u0165ou\u010dk\u00e9ho souboru"));
  }

  void unreadableFileChangesNothing() {
    TempHome home;
    LanguageTable t;
    // load returns false both for a missing file and for a folder.
    QVERIFY(!t.load(home.file(QStringLiteral("missing.lng"))));
    QVERIFY(!t.load(home.path())); // a folder
    // Output equal to the English table's shows that the failed loads changed no text.
    QCOMPARE(t.toLngFile(), LanguageTable::english().toLngFile());
  }

  // Every text survives being written and read back, also those with outer
  // blanks or quotes, and one whose code-page bytes happen to form UTF-8.
  void lngFileRoundTrip() {
    TempHome home;
    // The file has a UTF-8 BOM. Message 1 has doubled quotes inside quotes, Message 3 keeps outer
    // blanks inside quotes, and Info 2 is two characters outside ASCII.
    writeFile(home.file(QStringLiteral("odd.lng")),
              "\xEF\xBB\xBF[Message]\r\n1=\"\"quoted\"\"\r\n3=\" x \"\r\n[Info]\r\n2=\u0102\u00a9\r\n");
    LanguageTable odd;
    QVERIFY(odd.load(home.file(QStringLiteral("odd.lng"))));
    // Doubled quotes inside a quoted value read back as one quote.
    QCOMPARE(odd.message(1), QStringLiteral("\"quoted\""));
    QCOMPARE(odd.text(QStringLiteral("Info"), 2), QStringLiteral("\u0102\u00a9"));
    // Written out, Info 2 becomes the code-page bytes C3 A9. Those bytes also form valid UTF-8, so
    // reading all.lng back must decode them by the code page to get the same two characters.
    QVERIFY(odd.toLngFile().contains("\r\n2=\xC3\xA9\r\n")); // the code page's bytes
    writeFile(home.file(QStringLiteral("all.lng")), odd.toLngFile());
    LanguageTable back;
    QVERIFY(back.load(home.file(QStringLiteral("all.lng"))));
    // Every key is compared, so any text lost or altered on the way out or back fails here.
    for (const Entry &e : allEntries())
      QCOMPARE(back.text(e.section, e.key), odd.text(e.section, e.key));
  }

  void lngFileLayout() {
    const QByteArray lng = LanguageTable::english().toLngFile();
    // The output starts directly with [Info], with no BOM.
    QVERIFY(lng.startsWith("[Info]\r\n1=Tolma elevatorphone setting\r\n2="));
    // Sections are separated by one empty line.
    QVERIFY(lng.contains("\r\n\r\n[Menu]\r\n1=File\r\n"));
    // A value with a leading blank is written in quotes.
    QVERIFY(lng.contains("\r\n2=\" TolmaSet - Lift communicator\"\r\n"));
    // The unused keys 46 and 47 are left out, while the empty key 48 is written as "48=".
    QVERIFY(lng.contains("\r\n45=Save file\r\n48=\r\n49=Error"));
    QVERIFY(lng.contains("\r\n50=default data\r\n")); // stored unframed
    // Every LF belongs to a CRLF pair, so there are no bare LF line ends.
    QCOMPARE(lng.count('\n'), lng.count("\r\n"));
  }

  void languageMenuTakesElevenFiles() {
    TempHome home;
    // Twelve .lng files with alternating upper- and lower-case extensions. A .txt file and a
    // folder named folder.lng are added and must not be listed.
    for (int i = 0; i < 12; ++i)
      writeFile(home.file(QStringLiteral("Lang%1.%2").arg(i).arg(i % 2 ? "LNG" : "lng")), "[Info]\r\n");
    writeFile(home.file(QStringLiteral("notes.txt")), "x");
    QDir().mkdir(home.file(QStringLiteral("folder.lng")));
    const auto entries = languageMenuEntries(home.path());
    // Only eleven entries come back from the twelve qualifying files.
    QCOMPARE(entries.size(), 11);
    for (const auto &e : entries) {
      QVERIFY(e.caption.startsWith(QLatin1String("Lang")));
      // The caption is the file name without its four-character extension, and the path is rebuilt
      // from the caption plus that extension.
      QCOMPARE(e.path, home.file(e.caption + e.path.right(4)));
    }
    // A folder that does not exist gives an empty list.
    QVERIFY(languageMenuEntries(home.file(QStringLiteral("missing"))).isEmpty());
  }

  void languageFileCheck_data() {
    QTest::addColumn<bool>("chosenExists");
    QTest::addColumn<bool>("configExists");
    QTest::addColumn<bool>("englishExists");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<bool>("configDeleted");
    QTest::addColumn<bool>("error");
    // If Czech.lng exists it is used. If it is missing and there is no Config.ini, its path is
    // kept without fallback. If it is missing and Config.ini exists, English.lng is used and
    // Config.ini is deleted, and error is set when English.lng is missing as well.
    QTest::newRow("chosen file there") << true << true << false << "Czech.lng" << false << false;
    QTest::newRow("missing, no Config.ini") << false << false << true << "Czech.lng" << false << false;
    QTest::newRow("missing, English there") << false << true << true << "English.lng" << true << false;
    QTest::newRow("missing, English missing") << false << true << false << "English.lng" << true << true;
  }
  void languageFileCheck() {
    QFETCH(bool, chosenExists);
    QFETCH(bool, configExists);
    QFETCH(bool, englishExists);
    QFETCH(QString, loaded);
    QFETCH(bool, configDeleted);
    QFETCH(bool, error);
    TempHome home;
    if (chosenExists)
      writeFile(home.file(QStringLiteral("Czech.lng")), "");
    if (configExists)
      writeFile(home.file(QStringLiteral("Config.ini")), "[Setup]\r\nLang=Czech.lng\r\n");
    if (englishExists)
      writeFile(home.file(QStringLiteral("English.lng")), "");
    const auto check = checkLanguageFile(home.file(QStringLiteral("Czech.lng")), home.path());
    QCOMPARE(check.path, home.file(loaded));
    QCOMPARE(check.configDeleted, configDeleted);
    QCOMPARE(check.error, error);
    // Config.ini survives only if it existed and the check did not delete it.
    QCOMPARE(QFile::exists(home.file(QStringLiteral("Config.ini"))), configExists && !configDeleted);
  }

  // "Lang=" leaves only the program folder as the path; that is a missing
  // language file too, so Config.ini goes and English.lng takes over.
  void folderIsNoLanguageFile() {
    TempHome home;
    writeFile(home.file(QStringLiteral("Config.ini")), "[Setup]\r\nLang=\r\n");
    writeFile(home.file(QStringLiteral("English.lng")), "");
    // The trailing slash makes the chosen path the folder itself.
    const auto check = checkLanguageFile(home.path() + QLatin1Char('/'), home.path());
    QCOMPARE(check.path, home.file(QStringLiteral("English.lng")));
    QVERIFY(check.configDeleted);
    QVERIFY(!check.error);
  }

  // An installed copy keeps language files in its share folder: the menu
  // lists them after the program folder's, a name already listed once; a
  // file named in Config.ini is found there; and a missing English.lng is
  // the built-in texts, so Config.ini stays.
  void languageFilesOverDataFolders() {
    TempHome home, share;
    writeFile(home.file(QStringLiteral("Cesky.lng")), "");
    writeFile(share.file(QStringLiteral("Deutsch.lng")), "");
    writeFile(share.file(QStringLiteral("Cesky.lng")), "");
    writeFile(share.file(QStringLiteral("Angol.lng")), "");
    const auto entries = languageMenuEntries(QStringList{home.path(), share.path()});
    QStringList paths;
    for (const auto &e : entries)
      paths << e.path;
    // The home folder's Cesky comes first, then share's Angol and Deutsch. Share's Cesky is
    // dropped because the name was already listed.
    QCOMPARE(paths,
             (QStringList{home.file(QStringLiteral("Cesky.lng")), share.file(QStringLiteral("Angol.lng")),
                          share.file(QStringLiteral("Deutsch.lng"))}));

    writeFile(home.file(QStringLiteral("Config.ini")), "[Setup]\r\nLang=Deutsch.lng\r\n");
    const QStringList folders{home.path(), share.path()};
    // Deutsch.lng is missing in home but present in share, so the share path is returned and
    // Config.ini is not deleted.
    auto check = checkLanguageFile(home.file(QStringLiteral("Deutsch.lng")), home.path(), folders);
    QCOMPARE(check.path, share.file(QStringLiteral("Deutsch.lng")));
    QVERIFY(!check.configDeleted && !check.error);
    // English.lng exists in neither folder, yet the home path is kept and no error is reported.
    check = checkLanguageFile(home.file(QStringLiteral("English.lng")), home.path(), folders);
    QCOMPARE(check.path, home.file(QStringLiteral("English.lng")));
    QVERIFY(!check.configDeleted && !check.error);
    QVERIFY(QFile::exists(home.file(QStringLiteral("Config.ini"))));
  }

  // The shipped English.lng is the built-in table. After changing a default,
  // regenerate it with: TOLMASET_WRITE_ENGLISH_LNG=1 ctest -R tst_languagetable
  void shippedEnglishLngIsTheBuiltInTable() {
    const QByteArray expected = LanguageTable::english().toLngFile();
    // With the variable set, the file is rewritten first, so the comparison below passes and the
    // packaged file is refreshed.
    if (qEnvironmentVariableIsSet("TOLMASET_WRITE_ENGLISH_LNG"))
      writeFile(englishLngPath(), expected);
    // The comparison is byte for byte, so line ends and quoting must match as well.
    QVERIFY2(readFile(englishLngPath()) == expected,
             "packaging/English.lng differs from the built-in texts; regenerate it with "
             "TOLMASET_WRITE_ENGLISH_LNG=1 ctest -R tst_languagetable");
  }
};

QTEST_GUILESS_MAIN(TestLanguageTable)
#include "tst_languagetable.moc"
