#pragma once

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace Pravik::Spy {

class InspectorClient;

// The inspector window: the application's object tree, the selected object's names,
// properties, methods and picture, picking, highlighting and a check of typed names, all
// through the inspector protocol of a "pravikrunner --inspect" it is given.
class SpyWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SpyWindow(InspectorClient *client, QWidget *parent = nullptr);

    // The object whose details are shown; empty before the first selection.
    QString selectedName() const { return m_selected; }
    void selectObject(const QString &realName);

private:
    // Lists the item's children (the top-level objects for null) once, then calls then.
    void loadChildren(QTreeWidgetItem *item, const std::function<void()> &then = {});
    // Opens the tree down to the object and makes it the current item.
    void revealInTree(const QString &realName);
    void revealPath(const QStringList &path, int depth, QTreeWidgetItem *parent);
    void showProblem(const QString &text);
    void checkName();
    void highlight();
    void grabPicture();
    void copy(const QLineEdit *field);

    InspectorClient *m_client;
    QString m_selected;
    QTreeWidget *m_tree;
    QLineEdit *m_realName;
    QLineEdit *m_symbolicName;
    QTabWidget *m_tabs;
    QTableWidget *m_properties;
    QListWidget *m_methods;
    QLabel *m_picture;
    QLineEdit *m_checkField;
    QLabel *m_checkResult;
    QPushButton *m_pickButton;
    // What waits for an item's children (null: the top-level objects) to be listed.
    QHash<QTreeWidgetItem *, QVector<std::function<void()>>> m_waitingForChildren;
    QSet<QTreeWidgetItem *> m_listed;
};

} // namespace Pravik::Spy
