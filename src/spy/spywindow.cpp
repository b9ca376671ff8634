#include "spy/spywindow.h"

#include "spy/inspectorclient.h"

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
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Pravik::Spy {

namespace {

// The item role that holds an object's real name, and whether its children are listed.
constexpr int NameRole = Qt::UserRole;
constexpr int LoadedRole = Qt::UserRole + 1;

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
    const int tab = line.lastIndexOf(QLatin1Char('\t'));
    const QString name = InspectorClient::unescape(tab < 0 ? line : line.left(tab));
    const QString flags = tab < 0 ? QString() : line.mid(tab + 1);
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, name);
    item->setData(0, NameRole, name);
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

    connect(client, &InspectorClient::ready, this, [this] {
        statusBar()->showMessage(QStringLiteral("Ready"));
        loadChildren(nullptr);
    });
    connect(client, &InspectorClient::problem, this, &SpyWindow::showProblem);
    connect(client, &InspectorClient::picked, this, [this](const QString &name, const QString &className) {
        m_pickButton->setEnabled(true);
        statusBar()->showMessage(QStringLiteral("Picked a %1").arg(className));
        selectObject(name);
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, &SpyWindow::loadChildren);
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

void SpyWindow::loadChildren(QTreeWidgetItem *item)
{
    if (item && item->data(0, LoadedRole).toBool())
        return;
    const QString name = item ? item->data(0, NameRole).toString() : QString();
    if (item)
        item->setData(0, LoadedRole, true);
    // The end line carries the name as it was sent, between double quotes.
    m_client->request(QStringLiteral("list objects ") + InspectorClient::argument(name),
                      endsWith(QStringLiteral("@end \"%1\"").arg(name)),
                      [this, item, name](const QStringList &lines, const QString &error) {
                          if (!error.isEmpty())
                              return;
                          // The item may be gone if the tree was cleared meanwhile.
                          if (item && m_tree->indexOfTopLevelItem(item) < 0 && !item->parent())
                              return;
                          for (const QString &line : lines.mid(1, lines.size() - 2))
                              addChild(m_tree, item, line);
                          if (item && item->childCount() == 0)
                              item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
                      });
}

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
    m_client->request(QStringLiteral("symbolicName ") + argument, endsWith(QStringLiteral("@end")),
                      [this, realName](const QStringList &lines, const QString &error) {
                          if (!error.isEmpty() || realName != m_selected)
                              return;
                          for (const QString &line : lines) {
                              if (line.startsWith(QLatin1String("symbolicname: ")))
                                  m_symbolicName->setText(InspectorClient::unescape(line.mid(14)));
                          }
                      });
}

void SpyWindow::showProblem(const QString &text)
{
    statusBar()->showMessage(text);
}

void SpyWindow::checkName()
{
    const QString name = m_checkField->text().trimmed();
    if (name.isEmpty())
        return;
    m_checkResult->setText(QStringLiteral("..."));
    m_client->request(QStringLiteral("checkNames ") + InspectorClient::argument(name), startsWith(QStringLiteral("@checked: ")),
                      [this](const QStringList &lines, const QString &error) {
                          if (!error.isEmpty()) {
                              m_checkResult->setText(QStringLiteral("error"));
                              return;
                          }
                          const bool found = lines.last() == QLatin1String("@checked: 1");
                          m_checkResult->setText(found ? QStringLiteral("found") : QStringLiteral("not found"));
                      });
}

void SpyWindow::highlight()
{
    if (m_selected.isEmpty())
        return;
    m_client->request(QStringLiteral("highlightObject ") + InspectorClient::argument(m_selected),
                      startsWith(QStringLiteral("@highlightObject ")), [this](const QStringList &lines, const QString &) {
                          if (!lines.isEmpty() && lines.last().startsWith(QLatin1String("@highlightObject pass")))
                              statusBar()->showMessage(QStringLiteral("Highlighted"));
                      });
}

void SpyWindow::grabPicture()
{
    if (m_selected.isEmpty())
        return;
    const QString file = QDir::temp().filePath(QStringLiteral("pravikspy-%1.xpm").arg(QCoreApplication::applicationPid()));
    m_client->request(QStringLiteral("grabWindow %1 %2").arg(InspectorClient::argument(m_selected), InspectorClient::argument(file)),
                      [](const QString &line) {
                          return line.startsWith(QLatin1String("@pixmap got")) || line.startsWith(QLatin1String("@grabwindowfailed"));
                      },
                      [this, file](const QStringList &lines, const QString &) {
                          if (!lines.isEmpty() && lines.last().startsWith(QLatin1String("@pixmap got"))) {
                              m_picture->setPixmap(QPixmap(file));
                              m_tabs->setCurrentIndex(2);
                          }
                          QFile::remove(file);
                      });
}

void SpyWindow::copy(const QLineEdit *field)
{
    if (QClipboard *clipboard = QApplication::clipboard())
        clipboard->setText(field->text());
    statusBar()->showMessage(QStringLiteral("Copied"));
}

} // namespace Pravik::Spy
