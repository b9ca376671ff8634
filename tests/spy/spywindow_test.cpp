// pravikspy's window against the real address book: what a user does with it, through its
// widgets.

#include "spy/inspectorclient.h"
#include "spy/spylauncher.h"
#include "spy/spywindow.h"

#include "support/processtree.h"
#include "support/waituntil.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace Pravik::Spy {
namespace {

using Testing::waitUntil;

// Safety net only: the window shows each answer long before.
constexpr int kLimitMs = 60000;

// Looks only one level deep, at the top-level items when parent is null. It returns the first item
// whose column-0 text contains the fragment, or nullptr, which waitUntil takes as "not yet".
QTreeWidgetItem *childNamed(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &fragment)
{
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *item = parent ? parent->child(i) : tree->topLevelItem(i);
        if (item->text(0).contains(fragment))
            return item;
    }
    return nullptr;
}

// Reads the property table as name in column 0 and value in column 1. It returns an empty string
// while the row is absent, so a wait on a value keeps polling until the properties arrive.
QString cell(QTableWidget *table, const QString &property)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0) && table->item(row, 0)->text() == property)
            return table->item(row, 1)->text();
    }
    return QString();
}

// Each test gets its own temporary settings and runtime directories, a prepared launcher, a
// started client running the address book, and a shown window.
class SpyWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The runtime directory is made owner-only, the mode XDG runtime directories are expected
        // to have.
        QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // These variables are set before the client starts anything, so every process the test
        // starts sees the temporary directories rather than the user's.
        qputenv("PRAVIK_USER_SETTINGS_DIR", m_dir.filePath(QStringLiteral("settings")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("runtime")).toUtf8());
        qputenv("PRAVIK_NO_CRASHHANDLER", "1");

        m_options.binDirectory = QFileInfo(QStringLiteral(PRAVIKRUNNER_PATH)).absolutePath();
        m_options.aut = QStringList{QStringLiteral(ADDRESSBOOK_PATH)};
        QString error;
        // prepare must complete the options before runnerArguments reads them on the next lines,
        // and a failure stops the test with the launcher's text.
        ASSERT_TRUE(m_launcher.prepare(&m_options, &error)) << error.toStdString();
        // The window is given the client before the client starts, so it is already there when the
        // first answers come in.
        m_window = std::make_unique<SpyWindow>(&m_client);
        m_client.start(QStringLiteral(PRAVIKRUNNER_PATH), SpyLauncher::runnerArguments(m_options));
        m_window->show();
        // The tests reach the window only through object names such as this one, so renaming a
        // widget in the window breaks them here.
        m_tree = m_window->findChild<QTreeWidget *>(QStringLiteral("objectTree"));
        ASSERT_TRUE(m_tree);
    }

    void TearDown() override
    {
        // The address book is the server's child, and the server ends without ending it: it
        // goes first, what the test started directly goes with the fixture.
        for (const qint64 child : Testing::childPids(QCoreApplication::applicationPid()))
            Testing::killAll(Testing::descendantPids(child));
    }

    // Looks up a widget of the window by object name; every check below goes through the widgets,
    // as a user would.
    template <typename T>
    T *widget(const char *name)
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }

    // Members are destroyed in reverse order. The window goes before the client it was given a
    // pointer to, and the temporary directory goes last.
    QTemporaryDir m_dir;
    SpyLauncher::Options m_options;
    SpyLauncher m_launcher;
    InspectorClient m_client;
    std::unique_ptr<SpyWindow> m_window;
    // Belongs to the window and is never deleted here.
    QTreeWidget *m_tree = nullptr;
};

TEST_F(SpyWindowTest, ShowsTheTreeAndTheSelectedObjectsNamesPropertiesMethodsAndPicture)
{
    // On a timeout the status bar message is printed, since that is where the window reports
    // connection errors.
    ASSERT_TRUE(waitUntil([&] { return childNamed(m_tree, nullptr, QStringLiteral("mainWindow")); }, kLimitMs))
        << widget<QStatusBar>("statusBar")->currentMessage().toStdString();
    QTreeWidgetItem *main = childNamed(m_tree, nullptr, QStringLiteral("mainWindow"));
    // Children are listed when the item opens, not before.
    EXPECT_EQ(main->childCount(), 0);
    // Expanding the item is what makes the window ask for its children, so the wait starts only
    // after it.
    main->setExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return childNamed(m_tree, main, QStringLiteral("contactTable")); }, kLimitMs));

    // Selecting the item asks for its details. The objectName cell showing contactTable is the
    // sign that the properties have arrived.
    m_tree->setCurrentItem(childNamed(m_tree, main, QStringLiteral("contactTable")));
    auto *properties = widget<QTableWidget>("propertyTable");
    ASSERT_TRUE(waitUntil([&] { return cell(properties, QStringLiteral("objectName")) == QLatin1String("contactTable"); },
                          kLimitMs));
    EXPECT_EQ(widget<QLineEdit>("realNameField")->text(),
              QStringLiteral("{type='QTableWidget' objectName='contactTable' window={type='AddressBook::MainWindow' "
                             "objectName='mainWindow'}}"));
    auto *methods = widget<QListWidget>("methodList");
    // The method list fills in separately from the properties, so it gets a wait of its own before
    // signatures like "void clear()" are searched.
    ASSERT_TRUE(waitUntil([&] { return methods->count() > 0; }, kLimitMs));
    EXPECT_FALSE(methods->findItems(QStringLiteral("void clear()"), Qt::MatchExactly).isEmpty());

    // The picture is fetched only on this click, so the label stays empty until then.
    widget<QPushButton>("pictureButton")->click();
    auto *picture = widget<QLabel>("pictureLabel");
    ASSERT_TRUE(waitUntil([&] { return !picture->pixmap(Qt::ReturnByValue).isNull(); }, kLimitMs));
}

TEST_F(SpyWindowTest, ChecksTypedNamesAndShowsErrorsInTheStatusLine)
{
    // Checking a name needs the connection, so typing starts only once the client reports it is
    // ready.
    ASSERT_TRUE(waitUntil([&] { return m_client.isReady(); }, kLimitMs));
    auto *field = widget<QLineEdit>("checkNameField");
    auto *result = widget<QLabel>("checkNameResult");
    QTest::keyClicks(field, QStringLiteral("{type='QTableWidget' objectName='contactTable'}"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return result->text() == QLatin1String("found"); }, kLimitMs));

    // keyClicks appends to what is already in the field, so the previous name is cleared first.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("{type='QTableWidget' objectName='elsewhere'}"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return result->text() == QLatin1String("not found"); }, kLimitMs));

    // As names.js writes names.
    const struct
    {
        const char *typed;
        const char *result;
    } scripted[] = {
        {R"({type: "QTableWidget", window: {type: "AddressBook::MainWindow"}})", "found"},
        {R"({type: "QTableWidget", objectName: "elsewhere"})", "not found"},
        {R"({type: "QTableWidget", window: mainWindow})", "not a name: 'mainWindow' is a variable"},
    };
    // setText replaces the field in one go. startsWith allows for text after the verdict: the
    // refused case gives "not a name: " followed by the notation's own error, as in the notation
    // test.
    for (const auto &c : scripted) {
        field->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return result->text().startsWith(QLatin1String(c.result)); }, kLimitMs))
            << c.typed << ": " << result->text().toStdString();
    }

    // A symbolic name that matches no object is reported in the status bar, not in the check
    // result label.
    m_window->selectObject(QStringLiteral(":nosuch"));
    auto *status = widget<QStatusBar>("statusBar");
    ASSERT_TRUE(waitUntil([&] { return status->currentMessage().contains(QLatin1String("No such object ':nosuch'")); },
                          kLimitMs))
        << status->currentMessage().toStdString();
}

TEST_F(SpyWindowTest, APickedObjectIsSelectedInTheTreeWithASymbolicNameAndWindowsComeBeforeMenus)
{
    ASSERT_TRUE(waitUntil([&] { return m_tree->topLevelItemCount() > 0; }, kLimitMs))
        << widget<QStatusBar>("statusBar")->currentMessage().toStdString();
    // Item 0 must be the only top-level entry without QMenu in its text: windows are listed first
    // and every later entry is a menu.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        EXPECT_EQ(m_tree->topLevelItem(i)->text(0).contains(QLatin1String("QMenu")), i > 0) << i;
    const QString table = QStringLiteral(
        "{type='QTableWidget' objectName='contactTable' window={type='AddressBook::MainWindow' objectName='mainWindow'}}");
    // What the inspector says once the user clicks the table.
    emit m_client.picked(table, QStringLiteral("QTableWidget"));
    // The picked object is found under its expanded window and selected. Its item text is the full
    // real name, and the symbolic name follows the rule traced in the notation tests.
    ASSERT_TRUE(waitUntil([&] { return m_tree->currentItem() && m_tree->currentItem()->text(0) == table; }, kLimitMs))
        << widget<QStatusBar>("statusBar")->currentMessage().toStdString();
    EXPECT_TRUE(m_tree->currentItem()->parent() && m_tree->currentItem()->parent()->isExpanded());
    auto *symbolic = widget<QLineEdit>("symbolicNameField");
    ASSERT_TRUE(waitUntil([&] { return !symbolic->text().isEmpty(); }, kLimitMs));
    EXPECT_EQ(symbolic->text(), QStringLiteral(":contactTable_QTableWidget"));
    EXPECT_EQ(widget<QLineEdit>("realNameField")->text(), table);
}

} // namespace
} // namespace Pravik::Spy
