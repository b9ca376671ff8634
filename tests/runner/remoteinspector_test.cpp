// The remote object model against a scripted AUT on the real IPC library: the requests it
// makes, the mirror of the AUT's classes, object references and the life of a model once
// its AUT has gone.

#include "runner/remoteinspector.h"

#include "objectmodel/inspector.h"
#include "objectmodel/recordreader.h"
#include "runner/remoteobject.h"

#include "remotemodelfixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Pravik;
using namespace Pravik::Testing;

namespace {

// Every object here comes through object(), which turns the ids into the "objectId,classId"
// reference text and hands it to objectFromReply for the fixture's AUT. The fixture answers
// allNamespaces and allClasses, so the first reference sets off both reads.
TEST_F(RemoteModelTest, TheFirstReferenceReadsTheModelOnceAndTheProxyIsCached)
{
    // Class 7 is QPushButton in standardClasses, with QWidget (5) as its super, which the two
    // super() checks below rely on.
    const SharedPtr<Object> button = object(12, 7);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->id(), 12);
    EXPECT_EQ(button->className(), QStringLiteral("QPushButton"));
    ASSERT_TRUE(button->objectClass()->super());
    EXPECT_EQ(button->objectClass()->super()->name(), QStringLiteral("QWidget"));
    // Namespaces first, then the classes; the AUT is then told the suite's version and that
    // the runner is ready.
    EXPECT_EQ(callNames(), QStringList({QStringLiteral("allNamespaces"), QStringLiteral("allClasses")}));
    // flushToAut posts a marker and waits until the AUT has it, so every send the runner made
    // before it is in the AUT's log when the checks below run.
    flushToAut();
    ASSERT_EQ(sends(QStringLiteral("testSuiteVersion")).size(), 1u);
    EXPECT_EQ(sends(QStringLiteral("testSuiteVersion"))[0].args, ArgumentList({-1}));
    EXPECT_EQ(sends(QStringLiteral("initDone")).size(), 1u);

    // While button is still held, a second reference to the same ids returns the very same proxy,
    // not a new one.
    EXPECT_EQ(object(12, 7).get(), button.get());
    // Three classes and one namespace match standardClasses and rootNamespaceData. They are
    // answered from the model already read, as the unchanged count of two requests below shows.
    // Before the read, the same calls go out as requests (see NumClassesBeforeTheRead).
    EXPECT_EQ(m_inspector->numClasses(), 3);
    EXPECT_EQ(m_inspector->numNamespaces(), 1);
    EXPECT_EQ(callNames().size(), 2);

    // A value object comes with its value, asked for once.
    answer(QStringLiteral("objectToString"), [](const ArgumentList &) { return QStringLiteral("OK"); });
    // Class 9 carries RemoteClass::StringValue, so building this proxy asks objectToString with
    // the object id 20 and stores the "OK" reply as its value.
    const SharedPtr<Object> text = object(20, 9);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->value(), QVariant(QStringLiteral("OK")));
    EXPECT_FALSE(text->isNull());
    ASSERT_EQ(calls(QStringLiteral("objectToString")).size(), 1u);
    EXPECT_EQ(calls(QStringLiteral("objectToString"))[0].args, ArgumentList({20}));

    // A member's answer that brings the value along needs no request for it; the value takes
    // the class's kind. A carried value of a class without one is not taken.
    const SharedPtr<Object> carried = m_inspector->objectFromReply(QVariantList{reference(21, 9), 42}, m_appId);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->value(), QVariant(QStringLiteral("42")));
    // Class 5 (QWidget) has no flags in standardClasses, so its carried 1 is dropped and value()
    // stays invalid.
    const SharedPtr<Object> widget = m_inspector->objectFromReply(QVariantList{reference(22, 5), 1}, m_appId);
    ASSERT_TRUE(widget);
    EXPECT_FALSE(widget->value().isValid());
    // Still the single request made for text: neither carried reply asked for a value.
    EXPECT_EQ(calls(QStringLiteral("objectToString")).size(), 1u);
}

// Five malformed shapes: a reference without an object id, one without a class id, a bare int, a
// list holding only a reference, and a list whose parts are "12" and "x".
TEST_F(RemoteModelTest, MalformedReferencesGiveNoObjectAndRaiseErrorEight)
{
    for (const QVariant &reply : {QVariant(QStringLiteral(",7")), QVariant(QStringLiteral("12")), QVariant(12),
                                  QVariant(QVariantList{QStringLiteral("12,7")}),
                                  QVariant(QVariantList{QStringLiteral("12"), QStringLiteral("x")})}) {
        // The log is cleared per reply so the "broke down" check sees only that reply's trace; the
        // streamed reply text names the failing case.
        clearLog();
        EXPECT_FALSE(m_inspector->objectFromReply(reply, m_appId)) << qPrintable(reply.toString());
        EXPECT_TRUE(loggedPart(QStringLiteral("broke down"))) << qPrintable(logText());
    }
    // An empty variant gives no object either; its log is not checked.
    EXPECT_FALSE(m_inspector->objectFromReply(QVariant(), m_appId));

    // A class the AUT never announced: the object cannot be used.
    const SharedPtr<Object> unknown = object(12, 99);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->isZombie());
    EXPECT_TRUE(loggedPart(QStringLiteral("::type: Invalid class id 99 for appid %1").arg(m_appId)));
}

TEST_F(RemoteModelTest, AnnouncementsBeforeTheBulkReadAreDroppedAndComeWithIt)
{
    // Sent from the AUT side before any reference, so the model has not yet done its bulk reads.
    m_aut->hook->send(QStringLiteral("registerClass"),
                      {m_appId, classData({{11, QStringLiteral("QLabel"), QStringLiteral("QWidget")}})});
    m_aut->hook->send(QStringLiteral("registerNamespace"), {m_appId, rootNamespaceData()});
    // settle makes the runner handle both announcements before the log is checked.
    settle();
    EXPECT_TRUE(logged(QStringLiteral("Did not request all classes yet, skipping")));
    EXPECT_TRUE(logged(QStringLiteral("Did not request all namespaces yet, skipping")));
    // Skipping an early announcement does not start the bulk read: no request at all went out.
    EXPECT_TRUE(calls().empty());

    // The full read brings what was announced.
    std::vector<ClassFixture> all = standardClasses();
    all.push_back({11, QStringLiteral("QLabel"), QStringLiteral("QWidget")});
    // The allClasses answer returns m_classes at call time, so replacing it here makes the first
    // read, set off by classByName, include QLabel (id 11).
    m_classes = classData(all);
    Class *label = m_inspector->classByName(QStringLiteral("QLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->id(), 11);

    // Later announcements extend the model, in the announcing AUT's context.
    m_aut->hook->send(QStringLiteral("registerClasses"),
                      {m_appId, classData({{13, QStringLiteral("QSlider"), QStringLiteral("QWidget")},
                                           {15, QStringLiteral("QCheckBox"), QStringLiteral("QAbstractButton")}})});
    std::vector<std::unique_ptr<Namespace>> extra;
    // Namespace id 2 named Extra, written as a record list like the root namespace.
    extra.push_back(std::make_unique<Namespace>(2, QStringLiteral("Extra"), 1));
    m_aut->hook->send(QStringLiteral("registerNamespace"), {m_appId, writeRecords(extra)});
    // A global method record with id 40, no owning class and one QWidget* argument, written with
    // prepareRecordStream's settings.
    Method mouseClick(nullptr, 40, QStringLiteral("remoteTestMouseClick"));
    mouseClick.addArgument(QStringLiteral("QWidget*"), QStringLiteral("widget"));
    QByteArray methodRecord;
    {
        // The stream lives in its own block so it is destroyed, and done with methodRecord, before
        // the record is sent.
        QDataStream stream(&methodRecord, QIODevice::WriteOnly);
        prepareRecordStream(stream);
        mouseClick.writeObject(stream);
    }
    m_aut->hook->send(QStringLiteral("registerGlobalMethod"), {m_appId, methodRecord});
    // The same id under another name is an inconsistency; the known class stays.
    m_aut->hook->send(QStringLiteral("registerClass"), {m_appId, classData({{7, QStringLiteral("QDial"), QString()}})});
    // One settle covers all four sends above, since the AUT's sends are handled in order.
    settle();

    Class *slider = m_inspector->classByName(QStringLiteral("QSlider"));
    ASSERT_TRUE(slider);
    ASSERT_TRUE(slider->super());
    EXPECT_EQ(slider->super()->name(), QStringLiteral("QWidget"));
    EXPECT_TRUE(m_inspector->classByName(QStringLiteral("QCheckBox")));
    EXPECT_TRUE(loggedPart(QStringLiteral("Missing superclass for class QCheckBox")));
    // Six is the three standard classes plus QLabel, QSlider and QCheckBox; the conflicting QDial
    // under id 7 is not added.
    EXPECT_EQ(m_inspector->numClasses(), 6);
    EXPECT_TRUE(m_inspector->namespaceByQualifiedName(QStringLiteral("Extra")));
    // Id 7 still resolves to the class that was read first.
    EXPECT_EQ(m_inspector->classById(7)->name(), QStringLiteral("QPushButton"));
    EXPECT_TRUE(loggedPart(QStringLiteral("Remote object-model inconsistency")));
    // The global method lands on Class::globalClass(), found by name and carrying its id 40.
    const QVector<Method *> global = Class::globalClass()->findMethods(QStringLiteral("remoteTestMouseClick"));
    ASSERT_EQ(global.size(), 1);
    EXPECT_EQ(global[0]->id(), 40);
    // Nothing of this was asked for.
    EXPECT_EQ(callNames(), QStringList({QStringLiteral("allNamespaces"), QStringLiteral("allClasses")}));
}

TEST_F(RemoteModelTest, AProxyTellsTheAutWhenItGoes)
{
    // The returned proxy is a temporary and is released at once; its destruction sends
    // remoteObjectDestroyed with the object id 12.
    object(12, 7);
    flushToAut();
    const std::vector<Message> destroyed = sends(QStringLiteral("remoteObjectDestroyed"));
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].args, ArgumentList({12}));
    // It left the cache: the next reference makes a new proxy.
    EXPECT_TRUE(object(12, 7));
}

TEST_F(RemoteModelTest, AModelOfAGoneAutIsKeptWhileHeldThenFreedAndSendsNothing)
{
    SharedPtr<Object> button = object(12, 7);
    ASSERT_TRUE(button);
    // This count covers all requests, last-error traffic included, so the final check proves
    // nothing at all reached the AUT after the model was freed.
    const size_t requestsBefore = m_aut->handler.calls.size();

    // hold keeps the model alive past the loss of its AUT. Removing the context then only
    // schedules the free, and the existing proxy is marked invalidated.
    ASSERT_TRUE(m_runner->remoteModel().hold());
    m_runner->applications().removeApplicationContext(m_appId);
    EXPECT_TRUE(m_inspector->isScheduled(m_appId));
    EXPECT_FALSE(m_inspector->isFreed(m_appId));
    EXPECT_TRUE(button->isInvalidated());
    // The classes are still readable while held.
    EXPECT_EQ(button->objectClass()->name(), QStringLiteral("QPushButton"));
    // The info for a scheduled model already reports its class count as Dead.
    EXPECT_EQ(m_inspector->info(m_appId).nClasses, RemoteInspectorInfo::Dead);

    // Releasing the hold frees the scheduled model; a second release finds no hold and returns
    // false.
    ASSERT_TRUE(m_runner->remoteModel().release());
    EXPECT_TRUE(m_inspector->isFreed(m_appId));
    EXPECT_FALSE(m_inspector->isScheduled(m_appId));
    EXPECT_FALSE(m_runner->remoteModel().release());

    // A freed model answers from here, without asking anybody.
    EXPECT_FALSE(m_inspector->type(7, m_appId));
    EXPECT_FALSE(m_inspector->objectFromReply(reference(12, 7), m_appId));
    // The property read fails locally and leaves a "has gone" error in the Inspector.
    EXPECT_FALSE(button->property(QStringLiteral("text")));
    EXPECT_TRUE(Inspector::self()->lastError().contains(QStringLiteral("has gone"))) << qPrintable(Inspector::self()->lastError());
    EXPECT_EQ(button->toString(), QString());
    EXPECT_EQ(button->numObjects(), 0);
    EXPECT_FALSE(button->parent());
    // Dropping the last reference to a proxy of a freed model sends no remoteObjectDestroyed;
    // flushToAut waits so that any such send would have shown.
    button.reset();
    flushToAut();
    EXPECT_EQ(m_aut->handler.calls.size(), requestsBefore);
    EXPECT_TRUE(sends(QStringLiteral("remoteObjectDestroyed")).empty());
}

TEST_F(RemoteModelTest, AnAutGoneBeforeItsModelWasReadStaysGone)
{
    FakeAut *second = addAut(QStringLiteral("second"));
    ASSERT_TRUE(second);
    const int secondId = second->context->appid;
    // The second AUT's model was never read, so removing its context frees it at once, with no
    // hold and no scheduled step.
    m_runner->applications().removeApplicationContext(secondId);
    EXPECT_TRUE(m_inspector->isFreed(secondId));
    EXPECT_TRUE(m_inspector->info(secondId).isDead());
    EXPECT_FALSE(m_inspector->objectFromReply(reference(12, 7), secondId));
    // No request reached the second AUT at any point.
    EXPECT_TRUE(second->handler.calls.empty());
}

TEST_F(RemoteModelTest, LastErrorsLiveInTheAutUntilItsModelIsDead)
{
    // setLastError goes to the AUT as a one-way setError send, which the fixture's onSend stores
    // in m_autError.
    Inspector::self()->setLastError(QStringLiteral("not found"));
    // Set one way: the read that follows on the same connection finds it there.
    EXPECT_EQ(Inspector::self()->lastError(), QStringLiteral("not found"));
    EXPECT_EQ(m_autError, QStringLiteral("not found"));
    // The read was a single getLastError request; setError shows up among sends only, never among
    // calls.
    EXPECT_EQ(calls(QStringLiteral("getLastError")).size(), 1u);
    EXPECT_TRUE(calls(QStringLiteral("setError")).empty());
    EXPECT_EQ(sends(QStringLiteral("setError")).size(), 1u);

    // Once the context is gone, the error is kept in the runner: setting and reading it cause no
    // request.
    m_runner->applications().removeApplicationContext(m_appId);
    const size_t before = m_aut->handler.calls.size();
    Inspector::self()->setLastError(QStringLiteral("kept here"));
    EXPECT_EQ(Inspector::self()->lastError(), QStringLiteral("kept here"));
    EXPECT_EQ(m_aut->handler.calls.size(), before);
}

TEST_F(RemoteModelTest, TheKindOfALastErrorIsKeptHereWhileTheAutKeepsItsText)
{
    // The AUT keeps the text only: the kind holds until the AUT is asked anything else.
    Inspector::self()->setLastError(ErrorCode::AutCrashed, QStringLiteral("AUT Crashed"));
    // The first read after setting gives the kind set here together with the text.
    FunctionCallResult<void> error = Inspector::self()->lastFailure();
    EXPECT_EQ(error.errorCode(), ErrorCode::AutCrashed);
    EXPECT_EQ(error.errorText(), QStringLiteral("AUT Crashed"));
    // The second read returns the AUT's text with the generic Failed kind: the set kind held only
    // for the first read.
    error = Inspector::self()->lastFailure();
    EXPECT_EQ(error.errorCode(), ErrorCode::Failed);
    EXPECT_EQ(error.errorText(), QStringLiteral("AUT Crashed"));

    // A lookup the AUT answered with "nothing matches".
    answer(QStringLiteral("objectFind"), [](const ArgumentList &) {
        // The empty first element means no object. The second carries the AUT's error text, which
        // the lookup turns into an ObjectNotFound failure.
        return QVariant(QVariantList{QString(), QStringLiteral("No object matches it")});
    });
    EXPECT_FALSE(Inspector::self()->findObject(QStringLiteral("{type='QPushButton'}")));
    error = Inspector::self()->lastFailure();
    EXPECT_EQ(error.errorCode(), ErrorCode::ObjectNotFound);
    EXPECT_EQ(error.errorText(), QStringLiteral("No object matches it"));

    // Clearing leaves no failure behind.
    Inspector::self()->clearLastError();
    EXPECT_TRUE(Inspector::self()->lastFailure().succeeded());

    // With the AUT gone, the kind is kept locally, as the text is in the previous test.
    m_runner->applications().removeApplicationContext(m_appId);
    Inspector::self()->setLastError(ErrorCode::ConnectionLost, QStringLiteral("Lost connection to AUT"));
    EXPECT_EQ(Inspector::self()->lastFailure().errorCode(), ErrorCode::ConnectionLost);
}

TEST_F(RemoteModelTest, RepliesOfTheWrongTypeAreWarnedAbout)
{
    // numClasses is asked before any class read, so it is a request; a string reply yields 0 and a
    // warning naming the type.
    answer(QStringLiteral("numClasses"), [](const ArgumentList &) { return QStringLiteral("seven"); });
    // objects expects a list; a single reference string gives an empty result and its own warning.
    answer(QStringLiteral("objects"), [](const ArgumentList &) { return QStringLiteral("12,7"); });
    EXPECT_EQ(m_inspector->numClasses(), 0);
    EXPECT_TRUE(m_inspector->objects().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("RemoteInspector::numClasses(): IPC call returned unexpected variant type QString")))
        << qPrintable(logText());
    EXPECT_TRUE(logged(QStringLiteral("RemoteInspector::objects(): IPC call returned unexpected variant type QString")));

    // Class data that is no byte array fails the read, which may be asked for again.
    answer(QStringLiteral("allClasses"), [](const ArgumentList &) { return 5; });
    EXPECT_FALSE(m_inspector->classByName(QStringLiteral("QPushButton")));
    EXPECT_TRUE(logged(QStringLiteral("Unexpected variant type int")));
    // Restoring the answer lets the next lookup read the classes again, so a failed read is not
    // remembered.
    answer(QStringLiteral("allClasses"), [this](const ArgumentList &) { return m_classes; });
    EXPECT_TRUE(m_inspector->classByName(QStringLiteral("QPushButton")));

    answer(QStringLiteral("objects"), [this](const ArgumentList &) {
        return QStringList{reference(12, 7), reference(13, 5)};
    });
    // Two references give two proxies in reply order, the second of class 5.
    const ObjectList top = m_inspector->objects();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[1]->className(), QStringLiteral("QWidget"));
}

// Each operation that is a plain request: its name and its arguments.
struct RequestCase
{
    // Used by the name generator as the test name suffix, so each label must be unique.
    const char *label;
    // Runs once per case; its result is ignored and only the request it made is checked.
    std::function<void(RemoteInspector &)> operation;
    // Name of the one request the operation must make.
    QString request;
    // Arguments that request must carry, in order.
    ArgumentList arguments;
};

class InspectorRequestTest : public RemoteModelTest, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(InspectorRequestTest, SendsItsRequest)
{
    const RequestCase &c = GetParam();
    // Each request is answered with an empty variant. Otherwise the fixture's onCall reports a
    // request without an answer as an error.
    answer(c.request, [](const ArgumentList &) { return QVariant(); });
    c.operation(*m_inspector);
    const std::vector<Message> made = calls(c.request);
    // Exactly one request of that name; on failure the names of all requests made are printed.
    ASSERT_EQ(made.size(), 1u) << qPrintable(callNames().join(','));
    EXPECT_EQ(made[0].args, c.arguments);
}

// Worth noting in the cases: numObjects, objectByName and objectByIndex send 0 first.
// findObjectPlainly adds false to the query. The string-list primitive is typed "[char*". Class
// handlers use the ...2 requests and global handlers the ...3 ones. callFunction sends its
// function name as the request name.
INSTANTIATE_TEST_SUITE_P(
    Operations, InspectorRequestTest,
    ::testing::Values(
        RequestCase{"NumObjects", [](RemoteInspector &i) { i.numObjects(); }, QStringLiteral("numObjects"), {0}},
        RequestCase{"ObjectByName", [](RemoteInspector &i) { i.objectByName(QStringLiteral("w")); },
                    QStringLiteral("objectByName"), {0, QStringLiteral("w")}},
        RequestCase{"ObjectByIndex", [](RemoteInspector &i) { i.objectByIndex(2); }, QStringLiteral("objectByIndex"), {0, 2}},
        RequestCase{"Objects", [](RemoteInspector &i) { i.objects(); }, QStringLiteral("objects"), {}},
        RequestCase{"FindObject", [](RemoteInspector &i) { i.findObject(QStringLiteral("{type='QPushButton'}")); },
                    QStringLiteral("objectFind"), {QStringLiteral("{type='QPushButton'}")}},
        RequestCase{"FindObjectPlainly", [](RemoteInspector &i) { i.findObjectPlainly(QStringLiteral("{type='QPushButton'}")); },
                    QStringLiteral("objectFind"), {QStringLiteral("{type='QPushButton'}"), false}},
        RequestCase{"NumClassesBeforeTheRead", [](RemoteInspector &i) { i.numClasses(); }, QStringLiteral("numClasses"), {}},
        RequestCase{"NumNamespacesBeforeTheRead", [](RemoteInspector &i) { i.numNamespaces(); },
                    QStringLiteral("numNamespaces"), {}},
        RequestCase{"StringList", [](RemoteInspector &i) { i.createStringListPrimitive({QStringLiteral("a")}); },
                    QStringLiteral("createPrimitive"), {QStringLiteral("[char*"), QStringList{QStringLiteral("a")}}},
        RequestCase{"String", [](RemoteInspector &i) { i.createStringPrimitive(QStringLiteral("a")); },
                    QStringLiteral("createPrimitive"), {QStringLiteral("char*"), QStringLiteral("a")}},
        RequestCase{"Double", [](RemoteInspector &i) { i.createDoublePrimitive(1.5); }, QStringLiteral("createPrimitive"),
                    {QStringLiteral("double"), 1.5}},
        RequestCase{"Bool", [](RemoteInspector &i) { i.createBoolPrimitive(true); }, QStringLiteral("createPrimitive"),
                    {QStringLiteral("bool"), true}},
        RequestCase{"Long", [](RemoteInspector &i) { i.createLongPrimitive(3); }, QStringLiteral("createPrimitive"),
                    {QStringLiteral("long"), 3}},
        RequestCase{"Int64", [](RemoteInspector &i) { i.createInt64Primitive(Q_INT64_C(1) << 40); },
                    QStringLiteral("createPrimitive"), {QStringLiteral("int64"), Q_INT64_C(1) << 40}},
        RequestCase{"Int", [](RemoteInspector &i) { i.createIntPrimitive(4); }, QStringLiteral("createPrimitive"),
                    {QStringLiteral("int"), 4}},
        RequestCase{"Null", [](RemoteInspector &i) { i.createNull(QStringLiteral("QWidget")); },
                    QStringLiteral("createNull"), {QStringLiteral("QWidget")}},
        RequestCase{"Void", [](RemoteInspector &i) { i.voidObject(); }, QStringLiteral("getVoidObject"), {}},
        RequestCase{"PropertyDelegate",
                    [](RemoteInspector &i) { i.addPropertyDelegate(QStringLiteral("C"), {QStringLiteral("p")}); },
                    QStringLiteral("addPropertyDelegate"), {QStringLiteral("C"), QStringList{QStringLiteral("p")}}},
        RequestCase{"UniqueProperty", [](RemoteInspector &i) { i.setUniqueProperty(QStringLiteral("C"), QStringLiteral("p")); },
                    QStringLiteral("setUniqueProperty"), {QStringLiteral("C"), QStringLiteral("p")}},
        RequestCase{"ExtensionCode", [](RemoteInspector &i) { i.setExtensionCode(QStringLiteral("x")); },
                    QStringLiteral("setExtensionCode"), {QStringLiteral("x")}},
        RequestCase{"MouseTracking", [](RemoteInspector &i) { i.setMouseTracking(QStringLiteral("C"), true); },
                    QStringLiteral("setMouseTracking"), {QStringLiteral("C"), true}},
        RequestCase{"MouseDrag", [](RemoteInspector &i) { i.setRecordMouseDrag(QStringLiteral("C"), false); },
                    QStringLiteral("setRecordMouseDrag"), {QStringLiteral("C"), false}},
        RequestCase{"KeyCompression", [](RemoteInspector &i) { i.setAllowKeyEventCompression(QStringLiteral("C"), true); },
                    QStringLiteral("setAllowKeyEventCompression"), {QStringLiteral("C"), true}},
        RequestCase{"EventCompression", [](RemoteInspector &i) { i.enableEventCompression(QStringLiteral("C"), true); },
                    QStringLiteral("enableEventCompression"), {QStringLiteral("C"), true}},
        RequestCase{"RecorderFilter", [](RemoteInspector &i) { i.setRecorderFilter(QStringLiteral("C"), QStringLiteral("f")); },
                    QStringLiteral("setRecorderFilter"), {QStringLiteral("C"), QStringLiteral("f")}},
        RequestCase{"ClassHandler",
                    [](RemoteInspector &i) {
                        i.installClassEventHandler(QStringLiteral("C"), QStringLiteral("clicked"), QStringLiteral("f"));
                    },
                    QStringLiteral("installEventHandler2"),
                    {QStringLiteral("C"), QStringLiteral("clicked"), QStringLiteral("f")}},
        RequestCase{"ClassHandlerRemoved",
                    [](RemoteInspector &i) {
                        i.uninstallClassEventHandler(QStringLiteral("C"), QStringLiteral("clicked"), QStringLiteral("f"));
                    },
                    QStringLiteral("uninstallEventHandler2"),
                    {QStringLiteral("C"), QStringLiteral("clicked"), QStringLiteral("f")}},
        RequestCase{"GlobalHandler",
                    [](RemoteInspector &i) { i.installGlobalEventHandler(QStringLiteral("clicked"), QStringLiteral("f")); },
                    QStringLiteral("installEventHandler3"), {QStringLiteral("clicked"), QStringLiteral("f")}},
        RequestCase{"GlobalHandlerRemoved",
                    [](RemoteInspector &i) { i.uninstallGlobalEventHandler(QStringLiteral("clicked"), QStringLiteral("f")); },
                    QStringLiteral("uninstallEventHandler3"), {QStringLiteral("clicked"), QStringLiteral("f")}},
        RequestCase{"Function", [](RemoteInspector &i) { i.callFunction(QStringLiteral("nativeType"), {1}); },
                    QStringLiteral("nativeType"), {1}},
        RequestCase{"UnmatchedProperties", [](RemoteInspector &i) { i.unmatchedProperties(); },
                    QStringLiteral("getUnmatchedProperties"), {}}),
    [](const ::testing::TestParamInfo<RequestCase> &param) { return std::string(param.param.label); });

TEST_F(RemoteModelTest, ObjectHandlersAndEventsNameTheObject)
{
    const SharedPtr<Object> button = object(12, 7);
    // The handler results come straight from the AUT's boolean replies: true for install, false
    // for uninstall.
    answer(QStringLiteral("installEventHandler1"), [](const ArgumentList &) { return true; });
    answer(QStringLiteral("uninstallEventHandler1"), [](const ArgumentList &) { return false; });
    EXPECT_TRUE(m_inspector->installEventHandler(button, QStringLiteral("clicked"), QStringLiteral("f")));
    EXPECT_FALSE(m_inspector->uninstallEventHandler(button, QStringLiteral("clicked"), QStringLiteral("f")));
    // The object is named by its id, sent as unsigned 12.
    EXPECT_EQ(calls(QStringLiteral("installEventHandler1"))[0].args,
              ArgumentList({12u, QStringLiteral("clicked"), QStringLiteral("f")}));
    EXPECT_EQ(calls(QStringLiteral("uninstallEventHandler1"))[0].args,
              ArgumentList({12u, QStringLiteral("clicked"), QStringLiteral("f")}));

    // sendEvent is one-way: the event type 6, the target's id, then one id per argument, all in a
    // single sendEvent send.
    m_inspector->sendEvent(6, button, {object(13, 5)});
    flushToAut();
    const std::vector<Message> events = sends(QStringLiteral("sendEvent"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].args, ArgumentList({6, 12u, 13u}));

    // Crashes and timeouts are the run's business, not the AUT's.
    const size_t before = m_aut->handler.calls.size();
    m_inspector->installGlobalEventHandler(QStringLiteral("Crash"), QStringLiteral("onCrash"));
    m_inspector->uninstallGlobalEventHandler(QStringLiteral("Timeout"), QStringLiteral("onTimeout"));
    EXPECT_EQ(m_aut->handler.calls.size(), before);
}

} // namespace

namespace {

TEST_F(RemoteModelTest, GlobalFunctionsGoToTheCurrentAutAsObjectZero)
{
    // A method of the global class with id 41; invoked with no object, it goes to the current AUT
    // with 0 in place of an object id.
    Method type(Class::globalClass(), 41, QStringLiteral("remoteTestType"));
    answer(QStringLiteral("invoke"), [](const ArgumentList &) { return QVariant(); });
    const SharedPtr<Object> field = object(12, 7);
    EXPECT_FALSE(m_inspector->invoke(type, nullptr, {field, nullptr}));
    ASSERT_EQ(calls(QStringLiteral("invoke")).size(), 1u);
    // The arguments are object 0, method id 41, then one id per argument: 12 for field and -1 for
    // the null.
    EXPECT_EQ(calls(QStringLiteral("invoke"))[0].args, ArgumentList({0, 41, 12, -1}));

    // The hook answers once the events have been handled, with its last error along: the
    // script's check of the error asks nothing more.
    for (const QString &error : {QString(), QStringLiteral("type: the field is disabled")}) {
        // The reply's empty first element makes invoke return no object. The second element is the
        // AUT's last error, which becomes lastError directly, the empty one included.
        answer(QStringLiteral("invoke"), [error](const ArgumentList &) { return QVariant(QVariantList{QString(), error}); });
        EXPECT_FALSE(m_inspector->invoke(type, nullptr, {field, nullptr}));
        EXPECT_EQ(Inspector::self()->lastError(), error);
    }
    // So reading lastError here needed no getLastError request.
    EXPECT_TRUE(calls(QStringLiteral("getLastError")).empty());

    // Without a live current AUT nothing is sent.
    m_runner->applications().removeApplicationContext(m_appId);
    // With no live current AUT, the call fails locally with a "no application is running" error
    // that names the method.
    EXPECT_FALSE(m_inspector->invoke(type, nullptr, {}));
    // Three is the first invoke plus one per loop pass; this call added none.
    EXPECT_EQ(calls(QStringLiteral("invoke")).size(), 3u);
    EXPECT_EQ(Inspector::self()->lastError(), QStringLiteral("Cannot call remoteTestType: no application is running"));
}

} // namespace
