#pragma once
// The quick panel on the left: copies of the parameters a technician
// changes most often, in two columns of captioned groups. An edit reaches
// the parameter at once; the copies follow the parameters on refresh()
// (every information tick).

#include <QList>
#include <QScrollArea>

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

private:
  QWidget *buildContents();
  ParamField *addField(const QString &key, QWidget *parent);

  FieldContext &m_ctx;
  QList<ParamField *> m_fields;
};

} // namespace tolmaset
