// The declared block layouts and the module table checked against each
// other and against the parameter catalogue: a mistyped byte range, an
// entry a block forgets or holds twice, or two modules sharing a tag shows
// up here before any frame is built.

#include "link/Blocks.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QTest>

using namespace tolmaset;

namespace {

// The width a codec always has; 0 when the element's range decides it.
int fixedWidth(Codec c) {
  switch (c) {
  case Codec::Phone:
    return 16;
  case Codec::HoursDays:
  case Codec::Word:
  case Codec::ConfirmPairs:
    return 2;
  case Codec::Codes:
  case Codec::Pairs:
  case Codec::Byte:
    return 0;
  default:
    return 1;
  }
}

int moduleBit(Module m) {
  return m == Module::Alarm ? ModAlarm : m == Module::Option ? ModOption : ModSwitch;
}

} // namespace

class TestBlockLayout : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void layoutsCoverTheirBlocks_data();
  void layoutsCoverTheirBlocks();
  void layoutsHoldTheCataloguesEntries_data();
  void layoutsHoldTheCataloguesEntries();
  void moduleTableLookups();
};

void TestBlockLayout::layoutsCoverTheirBlocks_data() {
  QTest::addColumn<Module>("module");
  for (const ModuleInfo &m : modules())
    if (m.hasBlock())
      QTest::newRow(qPrintable(moduleName(m.module))) << m.module;
}

// Every byte of the block belongs to exactly one element, in byte order,
// each element as wide as its codec, and the frame sends no byte the block
// does not have.
void TestBlockLayout::layoutsCoverTheirBlocks() {
  QFETCH(Module, module);
  const ModuleInfo &info = moduleInfo(module);
  QCOMPARE(info.layout->module, module);
  QVERIFY(info.frameLength <= info.blockLength);
  int next = 1;
  int checks = 0;
  for (const Element &e : info.layout->elements) {
    const QString where = QStringLiteral("element %1-%2").arg(e.first).arg(e.last);
    QVERIFY2(e.first == next, qPrintable(where + QStringLiteral(": expected byte %1").arg(next)));
    QVERIFY2(e.last >= e.first, qPrintable(where));
    if (const int w = fixedWidth(e.rule.codec))
      QVERIFY2(e.width() == w, qPrintable(where + QStringLiteral(": codec takes %1 bytes").arg(w)));
    checks += e.rule.holds == Holds::Check;
    next = e.last + 1;
  }
  QCOMPARE(next - 1, info.blockLength);
  QVERIFY(checks <= 1);
}

void TestBlockLayout::layoutsHoldTheCataloguesEntries_data() {
  layoutsCoverTheirBlocks_data();
}

// The entries a layout holds are exactly those the catalogue says its block
// holds, each once; every key names a catalogue entry.
void TestBlockLayout::layoutsHoldTheCataloguesEntries() {
  QFETCH(Module, module);
  QSet<QString> held;
  const auto hold = [&](const char16_t *key) {
    if (!key)
      return;
    const QString k = QString::fromUtf16(key);
    QVERIFY2(findParam(k), qPrintable(k + QStringLiteral(" is no catalogue entry")));
    QVERIFY2(!held.contains(k), qPrintable(k + QStringLiteral(" is held twice")));
    held.insert(k);
  };
  for (const Element &e : moduleInfo(module).layout->elements) {
    if (e.rule.holds != Holds::Entry)
      continue;
    hold(e.rule.key);
    hold(e.rule.with);
    for (const BitField &b : e.rule.bits)
      hold(b.key);
    if (e.rule.codec == Codec::AudioMute)
      for (const char16_t *k : {u"Aud4", u"Att2", u"Att3", u"Att4"})
        hold(k);
  }
  QSet<QString> expected;
  for (const ParamDef &d : catalogue())
    if (d.modules & moduleBit(module) && d.kind != ParamKind::Mirror && d.kind != ParamKind::Placeholder)
      expected.insert(d.key);
  QCOMPARE(held, expected);
}

// Every module is found again by its name, its identity tag and its write
// command, and no two share one.
void TestBlockLayout::moduleTableLookups() {
  for (const ModuleInfo &m : modules()) {
    QCOMPARE(moduleFromName(moduleName(m.module).toLower()), m.module);
    QCOMPARE(moduleOfTag(m.identityTag), m.module);
    if (m.hasBlock())
      QCOMPARE(moduleOfWriteCommand(QString::fromLatin1(m.writeCommand)), m.module);
    QCOMPARE(m.allows(DeviceCommand::ReadParameters), m.hasBlock());
  }
  QCOMPARE(moduleInfo(Module::None).blockLength, 0);
  QCOMPARE(moduleOfTag('X'), Module::None);
  QCOMPARE(moduleOfWriteCommand(u"PC"), Module::None);
  QCOMPARE(moduleFromName(u""), Module::None);
}

QTEST_GUILESS_MAIN(TestBlockLayout)
#include "tst_blocklayout.moc"
