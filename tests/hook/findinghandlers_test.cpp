// Finding objects through the dispatcher, as the runner's requests arrive: real names,
// matching, symbolic names, items, readiness, bounds and highlighting over a small window.

#include "hook/objectfinder.h"
#include "hook/readiness.h"
#include "hook/realname.h"
#include "hook/screenrectangle.h"
#include "hook/viewitem.h"
#include "hooktestsupport.h"
#include "support/stderrcapture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace Pravik::Testing {
namespace {

// A main window with an "OK" button in each of two group boxes, two "Apply" buttons in the
// first, a named "Quit" button outside the boxes, and a 3x2 table.
class FindingTest : public HookFixture
{
protected:
    // The window is given a fixed place and size and shown, and processEvents lets the layout
    // settle before any test runs.
    FindingTest()
    {
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        window->setWindowTitle(QStringLiteral("Address Book"));
        auto *central = new QWidget(window.get());
        auto *layout = new QVBoxLayout(central);
        first = new QGroupBox(QStringLiteral("Person"), central);
        second = new QGroupBox(QStringLiteral("Company"), central);
        auto *firstLayout = new QVBoxLayout(first);
        auto *secondLayout = new QVBoxLayout(second);
        okFirst = new QPushButton(QStringLiteral("OK"), first);
        apply1 = new QPushButton(QStringLiteral("Apply"), first);
        apply2 = new QPushButton(QStringLiteral("Apply"), first);
        okSecond = new QPushButton(QStringLiteral("OK"), second);
        firstLayout->addWidget(okFirst);
        firstLayout->addWidget(apply1);
        firstLayout->addWidget(apply2);
        secondLayout->addWidget(okSecond);
        quit = new QPushButton(QStringLiteral("Quit"), central);
        quit->setObjectName(QStringLiteral("quitButton"));
        table = new QTableView(central);
        // The table is the model's parent and deletes it.
        model = new QStandardItemModel(3, 2, table);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                model->setItem(row, column, new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        table->setModel(model);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(quit);
        layout->addWidget(table);
        window->setCentralWidget(central);
        // A known top-left corner, which the global bounds test adds to widget offsets.
        window->setGeometry(100, 50, 400, 500);
        window->show();
        QApplication::processEvents();
    }

    // The object a reference answer names; null for an invalid answer.
    QObject *objectOf(const QVariant &answer) { return context.objects().object(idOf(answer)); }
    // Sends objectFind and turns the reference it answers into the object, or null.
    QObject *found(const QString &name) { return objectOf(value(QStringLiteral("objectFind"), {name})); }
    // objectReady until the second sighting has had its chance; the readiness answer.
    QVariant ready(const QString &name) { return asked(QStringLiteral("objectReady"), {name}); }
    // The first answer is discarded and the second returned, giving a request that needs a second
    // sighting its chance to succeed.
    QVariant asked(const QString &request, const ArgumentList &args)
    {
        value(request, args);
        return value(request, args);
    }

    // A finder of the test's own, used to make names that the hook's objectFind must resolve.
    ObjectFinder finder;
    std::unique_ptr<QMainWindow> window;
    QGroupBox *first = nullptr;
    QGroupBox *second = nullptr;
    QPushButton *okFirst = nullptr;
    QPushButton *okSecond = nullptr;
    QPushButton *apply1 = nullptr;
    QPushButton *apply2 = nullptr;
    QPushButton *quit = nullptr;
    QTableView *table = nullptr;
    QStandardItemModel *model = nullptr;
};

TEST_F(FindingTest, EveryObjectHasAUniqueStableNameThatFindsItAgain)
{
    QStringList names;
    QObjectList objects;
    // Every descendant plus the window itself.
    window->findChildren<QObject *>().swap(objects);
    objects.prepend(window.get());
    for (QObject *object : objects) {
        const QString name = RealName::of(finder, object);
        // The name is stable: asking again gives the same text.
        EXPECT_EQ(RealName::of(finder, object), name);
        // No two objects share a name.
        EXPECT_FALSE(names.contains(name)) << qPrintable(name);
        names.append(name);
        EXPECT_EQ(found(name), object) << qPrintable(name);
    }
}

TEST_F(FindingTest, NamesUseLabelsContainersAndOccurrence)
{
    // The container is nested with its own window, and the button's window follows it.
    EXPECT_EQ(RealName::of(finder, okSecond),
              "{type='QPushButton' container={type='QGroupBox' title='Company' window={type='QMainWindow' "
              "objectName='main'}} text='OK' window={type='QMainWindow' objectName='main'}}");
    // Second of two Apply buttons in the same box, so occurrence 2; the first of its kind carries
    // none.
    EXPECT_EQ(RealName::nameOf(finder, apply2).value(QStringLiteral("occurrence")), "2");
    EXPECT_FALSE(RealName::nameOf(finder, okFirst).hasProperty(QStringLiteral("occurrence")));
    EXPECT_EQ(RealName::nameOf(finder, quit).value(QStringLiteral("objectName")), "quitButton");
    // With an objectName, the name no longer needs the text.
    EXPECT_FALSE(RealName::nameOf(finder, quit).hasProperty(QStringLiteral("text")));
}

struct MatchCase
{
    const char *label;
    const char *name;
    const char *expected; // objectName of the object found, or "" for none
};

class FindingMatchTest : public FindingTest, public ::testing::WithParamInterface<MatchCase>
{
};

TEST_P(FindingMatchTest, FindsTheObjectTheNameMeans)
{
    // Object names are set only so that each case can say which object it expects; the case names
    // themselves match by text and place.
    okFirst->setObjectName(QStringLiteral("okFirst"));
    okSecond->setObjectName(QStringLiteral("okSecond"));
    apply1->setObjectName(QStringLiteral("apply1"));
    apply2->setObjectName(QStringLiteral("apply2"));
    const QVariant answer = value(QStringLiteral("objectFind"), {QString::fromUtf8(GetParam().name)});
    QObject *object = objectOf(answer);
    // An empty expected string means nothing should be found, and a reason must be left in
    // lastError.
    if (*GetParam().expected == '\0') {
        EXPECT_EQ(object, nullptr);
        EXPECT_FALSE(context.lastError().isEmpty());
    } else {
        ASSERT_NE(object, nullptr) << qPrintable(context.lastError());
        EXPECT_EQ(object->objectName(), GetParam().expected);
    }
}

// Each case is named by its label in the test output. Among them: ? takes a wildcard that must
// match the whole value, and ~= takes a regular expression. An occurrence of 0 is refused. A
// dotted path fails when a level has no objectName, as the central widget holding the Quit button
// has none.
INSTANTIATE_TEST_SUITE_P(
    Names, FindingMatchTest,
    ::testing::Values(
        MatchCase{"FirstOfTwoByDefault", "{type='QPushButton' text='OK'}", "okFirst"},
        MatchCase{"SecondByOccurrence", "{type='QPushButton' text='OK' occurrence='2'}", "okSecond"},
        MatchCase{"OccurrenceBeyondTheMatches", "{type='QPushButton' text='OK' occurrence='3'}", ""},
        MatchCase{"BadOccurrence", "{type='QPushButton' text='OK' occurrence='0'}", ""},
        MatchCase{"ByContainer", "{type='QPushButton' text='OK' container={type='QGroupBox' title='Company'}}", "okSecond"},
        MatchCase{"ContainerMatchesAnyAncestor", "{type='QPushButton' text='OK' container={type='QMainWindow'}}", "okFirst"},
        MatchCase{"ByWindowTitle", "{type='QPushButton' text='Quit' window={type='QMainWindow' windowTitle='Address Book'}}",
                  "quitButton"},
        MatchCase{"WrongWindow", "{type='QPushButton' text='Quit' window={type='QMainWindow' windowTitle='Other'}}", ""},
        MatchCase{"Wildcard", "{type='QPushButton' text?='Q*t'}", "quitButton"},
        MatchCase{"WildcardMustMatchWhole", "{type='QPushButton' text?='Qu'}", ""},
        MatchCase{"RegularExpression", "{type~='QPush.*' text~='App(ly|end)' occurrence='2'}", "apply2"},
        MatchCase{"BooleanProperty", "{type='QPushButton' text='OK' visible='true' occurrence='2'}", "okSecond"},
        MatchCase{"MissingPropertyFitsNothing", "{type='QPushButton' noSuchProperty='x'}", ""},
        MatchCase{"DottedPath", "main", "main"},
        MatchCase{"DottedPathNeedsEveryLevelNamed", "main.quitButton", ""},
        MatchCase{"UnknownSymbolicName", ":Nowhere", ""},
        MatchCase{"Malformed", "{type='QPushButton'", ""}),
    [](const ::testing::TestParamInfo<MatchCase> &param) { return std::string(param.param.label); });

// The runner names the object before the reason: the reason says "not found" once and what
// exists instead.
TEST_F(FindingTest, NotFoundNamesTheClosestObjectsThatExist)
{
    // A label with the text the first case looks for, so that a near match of another type exists.
    auto *label = new QLabel(QStringLiteral("Nope"), window->centralWidget());
    window->centralWidget()->layout()->addWidget(label);
    const struct
    {
        const char *name;
        const char *error;
    } cases[] = {
        {"{type='QPushButton' text='Nope'}",
         "not found; the closest that exist: {type='QPushButton' text='OK'}, {type='QPushButton' text='Apply'}, "
         "{type='QPushButton' text='Quit'} (the same type); {type='QLabel' text='Nope'} (another type)"},
        {"{type='QPushButton' text='Missing'}",
         "not found; the closest that exist: {type='QPushButton' text='OK'}, {type='QPushButton' text='Apply'}, "
         "{type='QPushButton' text='Quit'} (the same type)"},
        {"{type='QDial'}", "not found"},
        {"{type='QPushButton' text='OK' occurrence='3'}", "not found: only 2 objects fit it apart from its occurrence"},
        {"main.nowhere", "not found: nothing named 'nowhere' inside 'main'"},
        {"nowhere", "not found: no top-level object named 'nowhere'"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(found(QString::fromUtf8(testCase.name)), nullptr) << testCase.name;
        EXPECT_EQ(context.lastError().toStdString(), testCase.error) << testCase.name;
    }
}

// A wait's polls take the plain reason; the closest objects, two more searches each time,
// come once, when the runner asks as the wait fails.
TEST_F(FindingTest, WaitsPollWithThePlainReasonAndAskForTheClosestObjectsOnce)
{
    // A map with a symbolic name for the same missing button, so each poll is tried with both
    // forms.
    ASSERT_TRUE(context.dispatcher().send(
        HookRequest{-1, QStringLiteral("setObjectMap"), {QStringLiteral(":Nope = {type='QPushButton' text='Nope'}\n")}}));
    const QString closest = QStringLiteral("not found; the closest that exist: {type='QPushButton' text='OK'}, "
                                           "{type='QPushButton' text='Apply'}, {type='QPushButton' text='Quit'} (the same type)");
    for (const QString &name : {QStringLiteral("{type='QPushButton' text='Nope'}"), QStringLiteral(":Nope")}) {
        // A symbolic name's reason ends with the real name it stands for.
        const QString as = name.startsWith(QLatin1Char(':')) ? QStringLiteral(" (as {type='QPushButton' text='Nope'})") : QString();
        const std::pair<QString, ArgumentList> polls[] = {
            {QStringLiteral("objectReady"), {name}},
            {QStringLiteral("getObjectItemIfReady"), {name, QStringLiteral("r0c0")}},
            {QStringLiteral("getObjectItemByRowColIfReady"), {name, 0, 0}},
            // waitForObjectExists polls without readiness.
            {QStringLiteral("objectFind"), {name, false}},
        };
        for (const auto &poll : polls) {
            // Each poll answers invalid and leaves only the plain reason, with no closest objects.
            EXPECT_FALSE(value(poll.first, poll.second).isValid()) << qPrintable(poll.first);
            EXPECT_EQ(context.lastError(), QStringLiteral("not found") + as) << qPrintable(poll.first);
        }
        // The full reason with the closest objects comes from this request alone.
        EXPECT_EQ(value(QStringLiteral("objectNotFoundReason"), {name}).toString(), closest + as);
    }
    // Found by the time the runner asks: nothing to add to the polls' reason.
    EXPECT_EQ(value(QStringLiteral("objectNotFoundReason"), {QStringLiteral("{type='QPushButton' text='Quit'}")}), QString());
}

TEST_F(FindingTest, SymbolicNamesResolveThroughTheRunnersMap)
{
    // Map entries may refer to other symbolic names inside window= and container=, and :Alias is
    // nothing but another symbolic name.
    ASSERT_TRUE(context.dispatcher().send(HookRequest{
        -1, QStringLiteral("setObjectMap"),
        {QStringLiteral(":Main = {type='QMainWindow' objectName='main'}\n"
                        ":Company = {type='QGroupBox' title='Company' window=':Main'}\n"
                        ":OK = {type='QPushButton' text='OK' container=':Company'}\n"
                        ":Alias = :OK\n")}}));
    // Resolves through :Company and then :Main to the OK button of the Company box.
    EXPECT_EQ(found(QStringLiteral(":OK")), okSecond);
    EXPECT_EQ(found(QStringLiteral(":Alias")), okSecond);
    EXPECT_EQ(found(QStringLiteral("{type='QPushButton' text='OK' container=':Company'}")), okSecond);

    // A bad map leaves the one before and says why.
    context.dispatcher().send(HookRequest{-1, QStringLiteral("setObjectMap"), {QStringLiteral(":Bad = {type=")}});
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("not taken")), -1) << qPrintable(context.lastError());
    // The earlier map still answers.
    EXPECT_EQ(found(QStringLiteral(":OK")), okSecond);

    EXPECT_EQ(found(QStringLiteral(":Missing")), nullptr);
    // The reason names the symbolic name that was looked up.
    EXPECT_NE(context.lastError().indexOf(QStringLiteral(":Missing")), -1);
}

TEST_F(FindingTest, ConvertNameGivesTheCanonicalUniqueName)
{
    // The loosely written name (unquoted values, properties in any order) comes back as the
    // finder's own canonical name for okSecond.
    const QString converted =
        value(QStringLiteral("convertName"), {QStringLiteral("{ text='OK' type=QPushButton occurrence=2 }"), QStringLiteral("1")})
            .toString();
    EXPECT_EQ(converted, RealName::of(finder, okSecond));
}

TEST_F(FindingTest, DescriptorDataFromTheRunnerDecidesWhatNamesHold)
{
    auto *edit = new QLineEdit(window->centralWidget());
    edit->setPlaceholderText(QStringLiteral("Search"));
    edit->show();
    // ASSERT inside a lambda needs a void return, so this helper returns nothing.
    const auto descriptorData = [&](const char *xml) {
        ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("objectDescriptorData"), {QByteArray(xml)}}));
    };
    // Converts an object's real name as the runner would ask for it, with the descriptor data in
    // force now.
    const auto converted = [&](QObject *object) {
        return value(QStringLiteral("convertName"), {RealName::of(finder, object), QStringLiteral("0")}).toString();
    };
    const QString defaultOk = converted(okSecond);
    EXPECT_NE(defaultOk.indexOf(QStringLiteral("text='OK'")), -1) << qPrintable(defaultOk);

    // The first file replaces the built-in descriptors: buttons and group boxes lose their
    // labels, and names still find their objects.
    descriptorData("<descriptors><descriptor class='QLineEdit'><identifier property='placeholderText'/></descriptor></descriptors>");
    // The first file's descriptor puts the placeholder text in a line edit's name.
    const QString editName = converted(edit);
    EXPECT_NE(editName.indexOf(QStringLiteral("placeholderText='Search'")), -1) << qPrintable(editName);
    EXPECT_EQ(found(editName), edit);
    const QString bareOk = converted(okSecond);
    EXPECT_EQ(bareOk.indexOf(QStringLiteral("'OK'")), -1) << qPrintable(bareOk);
    EXPECT_EQ(bareOk.indexOf(QStringLiteral("'Company'")), -1) << qPrintable(bareOk);
    EXPECT_EQ(found(bareOk), okSecond);

    // A later file adds and overrides: here a button's text even where it has an objectName.
    descriptorData("<descriptors><descriptor class='QAbstractButton' objectName='asListed'>"
                   "<identifier property='text'/></descriptor></descriptors>");
    // A later file adds to the first, leaving the line edit's name as it was.
    EXPECT_EQ(converted(edit), editName);
    const QString quitName = converted(quit);
    EXPECT_NE(quitName.indexOf(QStringLiteral("text='Quit'")), -1) << qPrintable(quitName);
    // The descriptor's objectName attribute makes the text take the place of the object name in
    // Quit's name.
    EXPECT_EQ(quitName.indexOf(QStringLiteral("quitButton")), -1) << qPrintable(quitName);
    EXPECT_EQ(found(quitName), quit);

    // The next test starts from the built-in descriptors again.
    context.runCleanups();
    // Both the built-in button name and the line edit's name return after cleanup.
    EXPECT_EQ(converted(okSecond), defaultOk);
    EXPECT_EQ(converted(edit).indexOf(QStringLiteral("placeholderText")), -1);
}

// A bad installation's file leaves the built-in descriptors for the user's to add to.
TEST_F(FindingTest, BadDescriptorDataIsReportedOnceAndIgnored)
{
    const QString before = value(QStringLiteral("convertName"), {RealName::of(finder, okSecond), QStringLiteral("0")}).toString();
    const QByteArray noClass("<descriptors>\n<descriptor><identifier property='text'/></descriptor>\n</descriptors>");
    const QByteArray notXml("{type='QPushButton'}");
    StderrCapture capture;
    ASSERT_TRUE(capture.isCapturing());
    // Each bad input is sent twice, yet each must be reported once.
    for (const QByteArray &data : {noClass, notXml, noClass, notXml})
        context.dispatcher().send(HookRequest{-1, QStringLiteral("objectDescriptorData"), {data}});
    const QString errors = QString::fromStdString(capture.text());
    EXPECT_EQ(errors.count(QStringLiteral("pravikhook: object descriptor data from the runner ignored: line 2: <descriptor> without a class")), 1)
        << qPrintable(errors);
    EXPECT_EQ(errors.count(QStringLiteral("pravikhook: object descriptor data from the runner ignored: line 1: ")), 1)
        << qPrintable(errors);
    // Bad files change nothing: names are built as before.
    EXPECT_EQ(value(QStringLiteral("convertName"), {RealName::of(finder, okSecond), QStringLiteral("0")}).toString(), before);

    auto *edit = new QLineEdit(window->centralWidget());
    edit->setPlaceholderText(QStringLiteral("Search"));
    // A good file after the bad ones is still taken, and adds to the built-in descriptors.
    context.dispatcher().send(HookRequest{-1, QStringLiteral("objectDescriptorData"),
                                          {QByteArray("<descriptors><descriptor class='QLineEdit'>"
                                                      "<identifier property='placeholderText'/></descriptor></descriptors>")}});
    EXPECT_EQ(value(QStringLiteral("convertName"), {RealName::of(finder, okSecond), QStringLiteral("0")}).toString(), before);
    // Searching by type alone, the line edit's converted name now holds its placeholder text.
    EXPECT_NE(value(QStringLiteral("convertName"), {QStringLiteral("{type='QLineEdit'}"), QStringLiteral("0")})
                  .toString()
                  .indexOf(QStringLiteral("placeholderText='Search'")),
              -1);
}

TEST_F(FindingTest, ReadinessNeedsShownEnabledAndStillObjects)
{
    const QString name = RealName::of(finder, quit);
    // Still since the window was laid out: ready at the first request.
    EXPECT_EQ(objectOf(value(QStringLiteral("objectReady"), {name})), quit) << qPrintable(context.lastError());

    // Moved just before the request, and still after: the answer waits out the settle time.
    quit->move(quit->pos() + QPoint(5, 0));
    EXPECT_EQ(objectOf(value(QStringLiteral("objectReady"), {name})), quit) << qPrintable(context.lastError());
    // Moved once more while it settles (a layout's second pass): that is waited out as well.
    quit->move(quit->pos() + QPoint(5, 0));
    // A third of the settle time in, the button moves back while the request is still waiting.
    QTimer::singleShot(Readiness::SettleMs / 3, quit, [this] { quit->move(quit->pos() - QPoint(5, 0)); });
    EXPECT_EQ(objectOf(value(QStringLiteral("objectReady"), {name})), quit) << qPrintable(context.lastError());
    // (An object that goes on moving is not ready: readiness_test.cpp, on a clock of its own.)

    quit->setEnabled(false);
    // ready asks twice, so a failure here is not only a first sighting.
    EXPECT_FALSE(ready(name).isValid());
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("disabled")), -1) << qPrintable(context.lastError());
    quit->setEnabled(true);
    quit->hide();
    EXPECT_FALSE(ready(name).isValid());
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("hidden")), -1) << qPrintable(context.lastError());
    quit->show();

    const int id = context.objects().idFor(quit);
    // The same request by object id, asked twice like asked does.
    value(QStringLiteral("objectReady2"), {id});
    EXPECT_EQ(objectOf(value(QStringLiteral("objectReady2"), {id})), quit);
}

// A search among a snapshot (what naming many objects at once uses) finds what a search of
// the live application finds, for names with and without an object name.
TEST_F(FindingTest, ASnapshotSearchFindsWhatALiveSearchFinds)
{
    // One snapshot serves every comparison below.
    const ObjectFinder::Snapshot snapshot = ObjectFinder::Snapshot::take();
    ASSERT_FALSE(snapshot.byObjectName.isEmpty());
    int named = 0;
    for (QObject *object : snapshot.objects) {
        const ObjectName name = RealName::nameOf(finder, object);
        named += name.hasProperty(QStringLiteral("objectName")) ? 1 : 0;
        QString liveError, snapshotError;
        // The same candidates and the same reason must come from the snapshot and from the live
        // search.
        EXPECT_EQ(finder.candidates(name, &snapshotError, snapshot), finder.candidates(name, &liveError))
            << qPrintable(name.toString());
        EXPECT_EQ(snapshotError, liveError);
    }
    // At least one name relied on an objectName, so the byObjectName path was taken too.
    EXPECT_GT(named, 0);
}

TEST_F(FindingTest, ReadinessRefusesObjectsBehindAModalDialog)
{
    // An application-modal dialog with no parent blocks input to the main window.
    QWidget dialog(nullptr, Qt::Dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(ready(RealName::of(finder, quit)).isValid());
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("modal")), -1) << qPrintable(context.lastError());
}

TEST_F(FindingTest, ReadinessRefusesCoveredWidgets)
{
    // A sibling laid over the button, as an overlay or a badly placed widget would be.
    auto *cover = new QWidget(quit->parentWidget());
    cover->setGeometry(quit->geometry());
    cover->show();
    // Raised so that it lies on top of the button.
    cover->raise();
    EXPECT_FALSE(ready(RealName::of(finder, quit)).isValid());
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("covers")), -1) << qPrintable(context.lastError());
    delete cover;
    // Once the cover is deleted, the same name is ready again.
    EXPECT_EQ(objectOf(ready(RealName::of(finder, quit))), quit);
}

TEST_F(FindingTest, MenuItemsAreTheirActionsWithoutShortcutMarks)
{
    // The ampersand marks a mnemonic, and the item is found as Edit without it.
    QMenu *menu = window->menuBar()->addMenu(QStringLiteral("&Edit"));
    menu->setObjectName(QStringLiteral("editMenu"));
    menu->addSeparator();
    QAction *add = menu->addAction(QStringLiteral("&Add..."));
    // In Qt a doubled ampersand is a literal one, so the item is found as "Salt & Rocks".
    QAction *rocks = menu->addAction(QStringLiteral("Salt && Rocks"));
    QApplication::processEvents();
    const QString menuBarName = RealName::of(finder, window->menuBar());
    EXPECT_EQ(objectOf(ready(menuBarName)), window->menuBar());
    // The menu bar's item for the menu is the menu's own action.
    EXPECT_EQ(objectOf(asked(QStringLiteral("getObjectItemIfReady"), {menuBarName, QStringLiteral("Edit")})), menu->menuAction());
    const QString menuName = QStringLiteral("{type='QMenu' objectName='editMenu'}");
    EXPECT_EQ(objectOf(asked(QStringLiteral("getObjectItemIfReady"), {menuName, QStringLiteral("Add...")})), add);
    EXPECT_EQ(objectOf(asked(QStringLiteral("getObjectItemIfReady"), {menuName, QStringLiteral("Salt & Rocks")})), rocks);
    add->setEnabled(false);
    // A disabled action is refused like a disabled widget.
    EXPECT_FALSE(value(QStringLiteral("getObjectItemIfReady"), {menuName, QStringLiteral("Add...")}).isValid());
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("disabled")), -1) << qPrintable(context.lastError());
}

TEST_F(FindingTest, ItemsByTextAndByRowAndColumnAreTheSameObject)
{
    const QString tableName = RealName::of(finder, table);
    // The first call's answer is discarded, as asked would discard it.
    value(QStringLiteral("getObjectItemIfReady"), {tableName, QStringLiteral("r2c1")});
    auto *byText = qobject_cast<ViewItem *>(objectOf(value(QStringLiteral("getObjectItemIfReady"), {tableName, QStringLiteral("r2c1")})));
    ASSERT_NE(byText, nullptr) << qPrintable(context.lastError());
    EXPECT_EQ(byText->row(), 2);
    EXPECT_EQ(byText->column(), 1);
    EXPECT_EQ(byText->text(), "r2c1");
    EXPECT_FALSE(byText->isSelected());
    // isSelected reads the table's selection at call time, so the same item sees the change.
    table->selectionModel()->select(model->index(2, 1), QItemSelectionModel::Select);
    EXPECT_TRUE(byText->isSelected());

    // All four routes, by text or by row and column, by name or by id, give the very same object.
    EXPECT_EQ(objectOf(value(QStringLiteral("getObjectItemByRowColIfReady"), {tableName, 2, 1})), byText);
    const int tableId = context.objects().idFor(table);
    EXPECT_EQ(objectOf(value(QStringLiteral("getObjectItemIfReady2"), {tableId, QStringLiteral("r2c1")})), byText);
    EXPECT_EQ(objectOf(value(QStringLiteral("getObjectItemByRowColIfReady2"), {tableId, 2, 1})), byText);

    // Items have real names that find them again: by their text, or by their place when
    // they have none.
    const QString itemName = RealName::of(finder, byText);
    EXPECT_NE(itemName.indexOf(QStringLiteral("text='r2c1'")), -1) << qPrintable(itemName);
    EXPECT_EQ(found(itemName), byText);
    // With its text cleared, the item can be named only by its place.
    model->item(1, 0)->setText(QString());
    auto *empty = qobject_cast<ViewItem *>(objectOf(asked(QStringLiteral("getObjectItemByRowColIfReady"), {tableName, 1, 0})));
    ASSERT_NE(empty, nullptr) << qPrintable(context.lastError());
    EXPECT_EQ(found(value(QStringLiteral("convertName"), {RealName::of(finder, empty), QStringLiteral("0")}).toString()), empty);

    // A row inserted above moves the item with its cell.
    model->insertRow(0);
    // A row inserted at 0 moves the item from row 2 to row 3, with its text unchanged.
    EXPECT_EQ(byText->row(), 3);
    EXPECT_EQ(byText->text(), "r2c1");

    // Once its row is gone the item says so and is dropped at the next lookup.
    const int itemId = context.objects().idFor(byText);
    // Row 3 is now the item's own row.
    model->removeRow(3);
    EXPECT_FALSE(byText->isValid());
    // A removed item is not ready even by its id.
    EXPECT_FALSE(value(QStringLiteral("objectReady2"), {itemId}).isValid());
    // Any lookup on the table drops the stale item from the object table.
    asked(QStringLiteral("getObjectItemByRowColIfReady"), {tableName, 0, 0});
    EXPECT_EQ(context.objects().object(itemId), nullptr);
}

TEST_F(FindingTest, MissingItemsAndContainersWithoutItemsSayWhy)
{
    const QString tableName = RealName::of(finder, table);
    EXPECT_FALSE(value(QStringLiteral("getObjectItemIfReady"), {tableName, QStringLiteral("nothing")}).isValid());
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("No item 'nothing'")), -1) << qPrintable(context.lastError());
    // Rows are counted from 0, so row 3 is past the last of the three, and the reason gives the
    // table's size.
    EXPECT_FALSE(value(QStringLiteral("getObjectItemByRowColIfReady"), {tableName, 3, 0}).isValid());
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("3 rows and 2 columns")), -1) << qPrintable(context.lastError());
    EXPECT_FALSE(value(QStringLiteral("getObjectItemIfReady"), {RealName::of(finder, quit), QStringLiteral("x")}).isValid());
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("holds no items")), -1) << qPrintable(context.lastError());
    // Arguments of the wrong type are a broken request, not a missing item.
    EXPECT_TRUE(call(QStringLiteral("getObjectItemByRowColIfReady"), {tableName, QStringLiteral("a"), 0}).failed());
}

TEST_F(FindingTest, GlobalBoundsAndHighlightUseScreenCoordinates)
{
    // The button's offset in the window plus the window's top-left corner, which is where geometry
    // places the window's contents on the screen.
    const QPoint expected = quit->mapTo(window.get(), QPoint(0, 0)) + window->geometry().topLeft();
    const int id = context.objects().idFor(quit);
    auto *bounds = qobject_cast<ScreenRectangle *>(objectOf(value(QStringLiteral("objectGlobalBounds"), {id})));
    ASSERT_NE(bounds, nullptr) << qPrintable(context.lastError());
    EXPECT_EQ(QPoint(bounds->x(), bounds->y()), expected);
    EXPECT_EQ(QSize(bounds->width(), bounds->height()), quit->size());
    // A later answer leaves the rectangle a script holds as it was.
    window->move(window->pos() + QPoint(20, 0));
    QApplication::processEvents();
    auto *moved = qobject_cast<ScreenRectangle *>(objectOf(value(QStringLiteral("objectGlobalBounds"), {id})));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->x(), expected.x() + 20);
    // The first rectangle keeps the x it had when it was answered.
    EXPECT_EQ(bounds->x(), expected.x());
    // The window is moved back so that the highlight below matches expected.
    window->move(window->pos() - QPoint(20, 0));
    QApplication::processEvents();

    const QString answer = value(QStringLiteral("highlightObject"), {uint(id), 60000}).toString();
    // The answer is x, y, width and height, separated by commas.
    EXPECT_EQ(answer, QStringLiteral("%1,%2,%3,%4").arg(expected.x()).arg(expected.y()).arg(quit->width()).arg(quit->height()));
    QWidget *frame = nullptr;
    // The frame is found among the top-level widgets by its objectName.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("pravik_highlight"))
            frame = top;
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->geometry().contains(QRect(expected, quit->size())));
    // The frame is the hook's own: no search finds it, and it covers nothing.
    EXPECT_EQ(found(QStringLiteral("{type='QWidget' objectName='pravik_highlight'}")), nullptr);
    // The frame does not cover the button it highlights, so the button stays ready.
    EXPECT_EQ(objectOf(ready(RealName::of(finder, quit))), quit);

    EXPECT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("clearHighlight"), {}}));
    EXPECT_FALSE(frame->isVisible());

    quit->hide();
    // A hidden object cannot be highlighted, and the reason says so.
    EXPECT_FALSE(value(QStringLiteral("highlightObject"), {uint(id), 0}).isValid());
    EXPECT_NE(context.lastError().indexOf(QStringLiteral("not shown")), -1) << qPrintable(context.lastError());
}

} // namespace
} // namespace Pravik::Testing
