/*
 * Builds the inspector window and drives it entirely through asynchronous requests to an
 * InspectorClient, each answered by a callback. The object tree fills lazily: loadChildren lists
 * an item's children once, queues later callers while the request is out and records listed items
 * in m_listed. Selecting an object sends three requests whose answers are dropped once m_selected
 * has moved on. A picked object is revealed by revealInTree, which asks for its ancestors one by
 * one, and revealPath, which then expands the tree downward through loadChildren's continuations.
 */
#include "spy/spywindow.h"

#include "spy/inspectorclient.h"
#include "spy/namenotation.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Pravik::Spy {

namespace {

// The item role that holds an object's real name.
constexpr int NameRole = Qt::UserRole;

// Matches only a line equal to last, not one that merely ends with it.
std::function<bool(const QString &)> endsWith(const QString &last)
{
    return [last](const QString &line) { return line == last; };
}

std::function<bool(const QString &)> startsWith(const QString &start)
{
    return [start](const QString &line) { return line.startsWith(start); };
}

// A child line: the name (dots written "\.", other escapes too), a tab and the flags.
void addChild(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &line)
{
    // The name is split from the flags at the last tab; a line without a tab is all name with no
    // flags.
    const int tab = line.lastIndexOf(QLatin1Char('\t'));
    const QString name = InspectorClient::unescape(tab < 0 ? line : line.left(tab));
    const QString flags = tab < 0 ? QString() : line.mid(tab + 1);
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, name);
    item->setData(0, NameRole, name);
    // A trailing "+" shows the expand arrow before any child is loaded, so expanding the item is
    // what lists its children.
    item->setChildIndicatorPolicy(flags.endsWith(QLatin1Char('+')) ? QTreeWidgetItem::ShowIndicator
                                                                   : QTreeWidgetItem::DontShowIndicator);
}

} // namespace

SpyWindow::SpyWindow(InspectorClient *client, QWidget *parent)
    : QMainWindow(parent)
    , m_client(client)
{
    setWindowTitle(QStringLiteral("Pravik Spy"));
    setObjectName(QStringLiteral("spyWindow"));

    auto *toolBar = addToolBar(QStringLiteral("Inspect"));
    toolBar->setObjectName(QStringLiteral("toolBar"));
    m_pickButton = new QPushButton(QStringLiteral("&Pick"), toolBar);
    m_pickButton->setObjectName(QStringLiteral("pickButton"));
    m_pickButton->setToolTip(QStringLiteral("Click an object in the application to select it (Ctrl+P)"));
    m_pickButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    toolBar->addWidget(m_pickButton);
    auto *highlightButton = new QPushButton(QStringLiteral("&Highlight"), toolBar);
    highlightButton->setObjectName(QStringLiteral("highlightButton"));
    highlightButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    toolBar->addWidget(highlightButton);
    auto *pictureButton = new QPushButton(QStringLiteral("Pict&ure"), toolBar);
    pictureButton->setObjectName(QStringLiteral("pictureButton"));
    toolBar->addWidget(pictureButton);

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("objectTree"));
    m_tree->setHeaderLabel(QStringLiteral("Objects"));

    m_realName = new QLineEdit;
    m_realName->setObjectName(QStringLiteral("realNameField"));
    m_realName->setReadOnly(true);
    m_symbolicName = new QLineEdit;
    m_symbolicName->setObjectName(QStringLiteral("symbolicNameField"));
    m_symbolicName->setReadOnly(true);
    auto *copyReal = new QPushButton(QStringLiteral("Copy"));
    copyReal->setObjectName(QStringLiteral("copyRealNameButton"));
    auto *copySymbolic = new QPushButton(QStringLiteral("Copy"));
    copySymbolic->setObjectName(QStringLiteral("copySymbolicNameButton"));
    auto *names = new QFormLayout;
    auto *realRow = new QHBoxLayout;
    realRow->addWidget(m_realName);
    realRow->addWidget(copyReal);
    auto *symbolicRow = new QHBoxLayout;
    symbolicRow->addWidget(m_symbolicName);
    symbolicRow->addWidget(copySymbolic);
    names->addRow(QStringLiteral("&Real name:"), realRow);
    names->addRow(QStringLiteral("&Symbolic name:"), symbolicRow);

    m_properties = new QTableWidget(0, 3);
    m_properties->setObjectName(QStringLiteral("propertyTable"));
    m_properties->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value"), QStringLiteral("Type")});
    m_properties->horizontalHeader()->setStretchLastSection(true);
    m_properties->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_methods = new QListWidget;
    m_methods->setObjectName(QStringLiteral("methodList"));
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("pictureLabel"));
    auto *pictureArea = new QScrollArea;
    pictureArea->setWidget(m_picture);
    pictureArea->setWidgetResizable(true);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("detailTabs"));
    m_tabs->addTab(m_properties, QStringLiteral("P&roperties"));
    m_tabs->addTab(m_methods, QStringLiteral("&Methods"));
    m_tabs->addTab(pictureArea, QStringLiteral("Pic&ture"));

    m_checkField = new QLineEdit;
    m_checkField->setObjectName(QStringLiteral("checkNameField"));
    m_checkField->setPlaceholderText(QStringLiteral("A name to look for, then Enter"));
    auto *checkButton = new QPushButton(QStringLiteral("&Check"));
    checkButton->setObjectName(QStringLiteral("checkNameButton"));
    m_checkResult = new QLabel;
    m_checkResult->setObjectName(QStringLiteral("checkNameResult"));
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(new QLabel(QStringLiteral("Find name:")));
    checkRow->addWidget(m_checkField);
    checkRow->addWidget(checkButton);
    checkRow->addWidget(m_checkResult);

    auto *details = new QWidget;
    auto *detailLayout = new QVBoxLayout(details);
    detailLayout->addLayout(names);
    detailLayout->addWidget(m_tabs);
    detailLayout->addLayout(checkRow);
    auto *splitter = new QSplitter;
    splitter->addWidget(m_tree);
    splitter->addWidget(details);
    splitter->setStretchFactor(1, 2);
    setCentralWidget(splitter);
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->showMessage(QStringLiteral("Starting the application..."));

    // The top-level objects are listed only once the client is ready, since requests before then
    // have nothing to answer them.
    connect(client, &InspectorClient::ready, this, [this] {
        statusBar()->showMessage(QStringLiteral("Ready"));
        loadChildren(nullptr);
    });
    connect(client, &InspectorClient::problem, this, &SpyWindow::showProblem);
    // The pick button disabled when the pick was sent is enabled again here. The details are
    // requested by selectObject, and revealInTree only moves the tree to the object.
    connect(client, &InspectorClient::picked, this, [this](const QString &name, const QString &className) {
        m_pickButton->setEnabled(true);
        statusBar()->showMessage(QStringLiteral("Picked a %1").arg(className));
        selectObject(name);
        revealInTree(name);
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { loadChildren(item); });
    // A null current item, as when the tree loses its current item, selects nothing.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            selectObject(item->data(0, NameRole).toString());
    });
    connect(m_pickButton, &QPushButton::clicked, this, [this] {
        m_pickButton->setEnabled(false);
        statusBar()->showMessage(QStringLiteral("Click an object in the application"));
        m_client->send(QStringLiteral("pick"));
    });
    connect(highlightButton, &QPushButton::clicked, this, &SpyWindow::highlight);
    connect(pictureButton, &QPushButton::clicked, this, &SpyWindow::grabPicture);
    connect(copyReal, &QPushButton::clicked, this, [this] { copy(m_realName); });
    connect(copySymbolic, &QPushButton::clicked, this, [this] { copy(m_symbolicName); });
    connect(checkButton, &QPushButton::clicked, this, &SpyWindow::checkName);
    connect(m_checkField, &QLineEdit::returnPressed, this, &SpyWindow::checkName);
}

// The header of the listing and the end line are dropped, and each line between them becomes a
// child item. A failed listing marks nothing, so the next call asks again.
void SpyWindow::loadChildren(QTreeWidgetItem *item, const std::function<void()> &then)
{
    // An item already listed runs then at once, before this returns.
    if (m_listed.contains(item)) {
        if (then)
            then();
        return;
    }
    // asked must be read before operator[], which inserts an empty entry. A second call while a
    // request is out only adds its continuation, so one request serves every caller.
    const bool asked = m_waitingForChildren.contains(item);
    auto &waiting = m_waitingForChildren[item];
    if (then)
        waiting.append(then);
    if (asked)
        return;
    // The null item stands for the top level and is sent as an empty name.
    const QString name = item ? item->data(0, NameRole).toString() : QString();
    // The end line carries the name as it was sent, between double quotes.
    m_client->request(QStringLiteral("list objects ") + InspectorClient::argument(name),
                      endsWith(QStringLiteral("@end \"%1\"").arg(name)),
                      [this, item, name](const QStringList &lines, const QString &error) {
                          // The entry is taken even on error, so a later call sends a new request.
                          // The continuations of a failed listing are dropped and never run.
                          const QVector<std::function<void()>> continuations = m_waitingForChildren.take(item);
                          if (!error.isEmpty())
                              return;
                          m_listed.insert(item);
                          // The first and last lines are the header and the end line: an answer of
                          // 4 lines gives 2 children.
                          QStringList children = lines.mid(1, lines.size() - 2);
                          // Menus are top-level widgets of their own; the windows they
                          // belong to come first.
                          if (!item) {
                              // stable_partition keeps the order within each group: every non-menu
                              // line first, then the menus.
                              std::stable_partition(children.begin(), children.end(), [](const QString &line) {
                                  return !line.startsWith(QLatin1String("{type='QMenu'"));
                              });
                          }
                          for (const QString &line : children)
                              addChild(m_tree, item, line);
                          // An item that showed an arrow but has no children loses the arrow.
                          if (item && item->childCount() == 0)
                              item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
                          // The continuations run after the children are added, so revealPath
                          // finds them.
                          for (const auto &next : continuations)
                              next();
                      });
}

void SpyWindow::revealInTree(const QString &realName)
{
    // The object's ancestors, asked one at a time up to a top-level object.
    auto path = std::make_shared<QStringList>(QStringList{realName});
    // The function holds a shared pointer to itself so that each answer can ask again. Setting it
    // to null breaks that cycle, so the function and path are freed when the chain ends.
    auto askParent = std::make_shared<std::function<void()>>();
    *askParent = [this, path, askParent] {
        const QString name = path->first();
        m_client->request(QStringLiteral("parent ") + InspectorClient::argument(name), startsWith(QStringLiteral("@parent ")),
                          [this, path, askParent](const QStringList &lines, const QString &error) {
                              // value() gives an empty string when there are no lines, which then
                              // fails the "pass" test.
                              const QString answer = lines.value(lines.size() - 1);
                              const QString passed = QStringLiteral("@parent pass ");
                              // The walk stops on an error, on any answer other than a pass, or
                              // once the path holds more than 64 names.
                              if (!error.isEmpty() || !answer.startsWith(passed) || path->size() > 64) {
                                  *askParent = nullptr;
                                  return;
                              }
                              // The parent's name comes before the last tab of the answer's field
                              // and is unescaped like a tree line.
                              const QString field = answer.mid(passed.size());
                              const int tab = field.lastIndexOf(QLatin1Char('\t'));
                              const QString parent = InspectorClient::unescape(tab < 0 ? field : field.left(tab));
                              // An empty parent means the first name of the path is a top-level
                              // object, so the path now runs from the top level down to the picked
                              // object.
                              if (parent.isEmpty()) {
                                  *askParent = nullptr;
                                  revealPath(*path, 0, nullptr);
                                  return;
                              }
                              path->prepend(parent);
                              (*askParent)();
                          });
    };
    (*askParent)();
}

// Lists the children of parent, finds path[depth] among them, and goes one level deeper until the
// last name is reached.
void SpyWindow::revealPath(const QStringList &path, int depth, QTreeWidgetItem *parent)
{
    loadChildren(parent, [this, path, depth, parent] {
        const QString wanted = path.at(depth);
        const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *child = parent ? parent->child(i) : m_tree->topLevelItem(i);
            if (child->data(0, NameRole).toString() != wanted)
                continue;
            // The last name of the path is the picked object itself.
            if (depth + 1 == path.size()) {
                // Already shown: selecting it again would only ask for the same details.
                const QSignalBlocker quiet(m_tree);
                // The signals are blocked because the picked handler has already requested this
                // object's details through selectObject.
                m_tree->setCurrentItem(child);
                m_tree->scrollToItem(child);
                return;
            }
            // Expanding emits itemExpanded, which sends the child's listing through loadChildren.
            // The recursive call then finds that request pending and only queues its continuation,
            // or, when the child was listed before, runs it at once.
            child->setExpanded(true);
            revealPath(path, depth + 1, child);
            return;
        }
        // A name missing at this level ends the walk; deeper levels are not tried.
        statusBar()->showMessage(QStringLiteral("The picked object is not in the tree: %1").arg(wanted));
    });
}

// Clears the shown details at once and sends three requests for new ones. Every answer compares
// its own realName with m_selected, so answers for an earlier selection that arrive late are
// dropped.
void SpyWindow::selectObject(const QString &realName)
{
    m_selected = realName;
    m_realName->setText(realName);
    m_symbolicName->clear();
    m_properties->setRowCount(0);
    m_methods->clear();
    m_picture->clear();
    const QString argument = InspectorClient::argument(realName);
    m_client->request(QStringLiteral("list properties ") + argument, endsWith(QStringLiteral("@end \"%1\"").arg(realName)),
                      [this, realName](const QStringList &lines, const QString &error) {
                          if (!error.isEmpty() || realName != m_selected)
                              return;
                          for (const QString &line : lines.mid(1, lines.size() - 2)) {
                              // A property line reads "name=value<tab>type": "text=OK<tab>QString"
                              // gives a row text, OK, QString. A line without "=", or whose last
                              // tab comes before it (no tab at all included), is skipped.
                              const int equals = line.indexOf(QLatin1Char('='));
                              const int tab = line.lastIndexOf(QLatin1Char('\t'));
                              if (equals < 0 || tab < equals)
                                  continue;
                              const int row = m_properties->rowCount();
                              m_properties->insertRow(row);
                              m_properties->setItem(row, 0, new QTableWidgetItem(line.left(equals)));
                              m_properties->setItem(
                                  row, 1, new QTableWidgetItem(InspectorClient::unescape(line.mid(equals + 1, tab - equals - 1))));
                              m_properties->setItem(row, 2, new QTableWidgetItem(line.mid(tab + 1)));
                          }
                      });
    m_client->request(QStringLiteral("list methods ") + argument, endsWith(QStringLiteral("@end \"%1\"").arg(realName)),
                      [this, realName](const QStringList &lines, const QString &error) {
                          if (error.isEmpty() && realName == m_selected)
                              m_methods->addItems(lines.mid(1, lines.size() - 2));
                      });
    // This answer ends at a bare @end line, not one that repeats the name.
    m_client->request(QStringLiteral("symbolicName ") + argument, endsWith(QStringLiteral("@end")),
                      [this, realName](const QStringList &lines, const QString &error) {
                          if (!error.isEmpty() || realName != m_selected)
                              return;
                          QString symbolic;
                          for (const QString &line : lines) {
                              // 14 is the length of "symbolicname: "; when several lines match,
                              // the last one wins.
                              if (line.startsWith(QLatin1String("symbolicname: ")))
                                  symbolic = InspectorClient::unescape(line.mid(14));
                          }
                          // An object the map does not name gets the name a recording
                          // would give it, ready to copy into the map.
                          const bool proposed = symbolic.isEmpty();
                          if (proposed)
                              symbolic = NameNotation::proposedSymbolicName(realName);
                          m_symbolicName->setText(symbolic);
                          m_symbolicName->setToolTip(proposed ? QStringLiteral("Not in the object map yet: the name a recording would give it")
                                                              : QStringLiteral("The object map's name"));
                      });
}

void SpyWindow::showProblem(const QString &text)
{
    statusBar()->showMessage(text);
}

void SpyWindow::checkName()
{
    // The name is trimmed, and an empty name sends nothing.
    QString name = m_checkField->text().trimmed();
    if (name.isEmpty())
        return;
    // As names.js and test scripts write it: {type: "QPushButton", text: "OK"}.
    if (NameNotation::isScriptNotation(name)) {
        QString error;
        // A name in script notation is turned into a real name first, and an unreadable one is
        // reported without sending anything.
        name = NameNotation::realNameOf(name, &error);
        if (!error.isEmpty()) {
            m_checkResult->setText(QStringLiteral("not a name: ") + error);
            return;
        }
    }
    m_checkResult->setText(QStringLiteral("..."));
    m_client->request(QStringLiteral("checkNames ") + InspectorClient::argument(name), startsWith(QStringLiteral("@checked: ")),
                      [this](const QStringList &lines, const QString &error) {
                          if (!error.isEmpty()) {
                              m_checkResult->setText(QStringLiteral("error"));
                              return;
                          }
                          // Only the exact answer "@checked: 1" reads as found; every other answer
                          // reads as not found.
                          const bool found = lines.last() == QLatin1String("@checked: 1");
                          m_checkResult->setText(found ? QStringLiteral("found") : QStringLiteral("not found"));
                      });
}

void SpyWindow::highlight()
{
    // With nothing selected there is nothing to highlight or grab, so no request is sent.
    if (m_selected.isEmpty())
        return;
    m_client->request(QStringLiteral("highlightObject ") + InspectorClient::argument(m_selected),
                      startsWith(QStringLiteral("@highlightObject ")), [this](const QStringList &lines, const QString &) {
                          // Only a passing answer changes the status bar, and any other answer is
                          // ignored.
                          if (!lines.isEmpty() && lines.last().startsWith(QLatin1String("@highlightObject pass")))
                              statusBar()->showMessage(QStringLiteral("Highlighted"));
                      });
}

void SpyWindow::grabPicture()
{
    if (m_selected.isEmpty())
        return;
    // The file name carries the spy's process id, so each grab of this process reuses the same
    // file in the temporary folder.
    const QString file = QDir::temp().filePath(QStringLiteral("pravikspy-%1.xpm").arg(QCoreApplication::applicationPid()));
    m_client->request(QStringLiteral("grabWindow %1 %2").arg(InspectorClient::argument(m_selected), InspectorClient::argument(file)),
                      [](const QString &line) {
                          // The request ends on either the success line or the failure line.
                          return line.startsWith(QLatin1String("@pixmap got")) || line.startsWith(QLatin1String("@grabwindowfailed"));
                      },
                      [this, file](const QStringList &lines, const QString &) {
                          if (!lines.isEmpty() && lines.last().startsWith(QLatin1String("@pixmap got"))) {
                              // Index 2 is the Picture tab, the third one added. The file is
                              // removed whether the grab succeeded or not.
                              m_picture->setPixmap(QPixmap(file));
                              m_tabs->setCurrentIndex(2);
                          }
                          QFile::remove(file);
                      });
}

void SpyWindow::copy(const QLineEdit *field)
{
    // The text is copied only when there is a clipboard, but Copied is shown either way.
    if (QClipboard *clipboard = QApplication::clipboard())
        clipboard->setText(field->text());
    statusBar()->showMessage(QStringLiteral("Copied"));
}

} // namespace Pravik::Spy
