#pragma once
// The right half of the window: the navigation tree and the fourteen pages
// it switches, built from the catalogue (each entry on the page it names,
// placed by its kind and its placement attributes), with the page title.
// The tree is navigation only: typed characters never jump to nodes, and
// its pop-up menu is the window's PopupMenu1.

#include <QMultiHash>
#include <QWidget>

class QLabel;
class QMenu;
class QStackedWidget;
class QTreeWidget;

namespace tolmaset {

struct FieldContext;
class ParamField;
class ParameterSet;

class ParameterPages : public QWidget {
  Q_OBJECT
public:
  ParameterPages(FieldContext &ctx, QMenu *treeMenu, QWidget *parent);

  QTreeWidget *tree() const { return m_tree; }
  // Shows the page of the node and its title.
  void selectNode(int node);
  int currentNode() const;
  // The width the tree and the widest page need to show without a sideways scroll.
  int neededWidth() const;

  // Parameter -> every page control but except (the one being edited).
  void refresh(QObject *except = nullptr);
  // Parameter -> the page controls of one entry but source.
  void refreshEntry(const QString &key, QObject *source);
  // The first character of confirm code before the confirm codes.
  void showConfirmPrefix(const ParameterSet &params);

protected:
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  QWidget *buildPage(int node);
  void addField(ParamField *f);

  FieldContext &m_ctx;
  QTreeWidget *m_tree = nullptr;
  QStackedWidget *m_pages = nullptr;
  QLabel *m_title = nullptr;
  QMultiHash<QString, ParamField *> m_fields;
  QList<QLabel *> m_prefixLabels;
};

} // namespace tolmaset
