#pragma once
// The quick panel on the left: copies of the parameters a technician
// changes most often, in two columns of captioned groups (one column, the
// second's groups below the first's, where the window is narrow). An edit reaches
// the parameter at once; the copies follow the parameters on refresh()
// (every information tick).

#include <QList>
#include <QScrollArea>

class QVBoxLayout;

namespace tolmaset {

struct FieldContext;
class ParamField;

class QuickPanel : public QScrollArea {
  Q_OBJECT
public:
  QuickPanel(FieldContext &ctx, QWidget *parent);

  // Copies every parameter into its copy.
  void refresh();
  // The copies of one entry but source.
  void refreshEntry(const QString &key, QObject *source);

  // The groups in two columns, or all in one.
  void setTwoColumns(bool two);
  bool twoColumns() const { return m_twoColumns; }
  // The width the panel takes with two columns.
  int twoColumnWidth() const { return m_twoColumnWidth; }

private:
  void fitWidth();

  QWidget *buildContents();
  ParamField *addField(const QString &key, QWidget *parent);

  FieldContext &m_ctx;
  QList<ParamField *> m_fields;
  QList<QWidget *> m_secondColumn; // the groups of the second column, in order
  QVBoxLayout *m_columns[2] = {};
  bool m_twoColumns = true;
  int m_twoColumnWidth = 0;
};

} // namespace tolmaset
