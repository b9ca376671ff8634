// Member calls of remote classes against a scripted AUT: the requests, the checks made
// before a request, and what becomes of an AUT that fails one.

#include "runner/remoteclass.h"

#include "objectmodel/constructor.h"
#include "objectmodel/inspector.h"
#include "objectmodel/method.h"
#include "objectmodel/property.h"
#include "runner/remoteobject.h"

#include "remotemodelfixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Pravik;
using namespace Pravik::Testing;

namespace {

// Runs against a scripted AUT through RemoteModelTest and looks up the two objects and the class
// members that every case below uses.
class RemoteClassTest : public RemoteModelTest
{
public:
    void SetUp() override
    {
        RemoteModelTest::SetUp();
        if (HasFatalFailure())
            return;
        // Object ids 12 and 13, both of class id 7, as the request arguments below show.
        button = object(12, 7);
        other = object(13, 7);
        ASSERT_TRUE(button && other);
        // The cast assumes that every class the inspector reports for this AUT is a RemoteClass.
        cls = static_cast<RemoteClass *>(button->objectClass());
        widget = static_cast<RemoteClass *>(m_inspector->classByName(QStringLiteral("QWidget")));
        ASSERT_TRUE(widget);
        text = cls->findProperty(QStringLiteral("text"));
        flat = cls->findProperty(QStringLiteral("flat"));
        // value(0) yields null when nothing is found, and the ASSERT below catches that.
        click = cls->findMethods(QStringLiteral("click")).value(0);
        instances = cls->findMethods(QStringLiteral("instances")).value(0);
        ASSERT_TRUE(text && flat && click && instances);
        // Drops the requests that setup caused, so each test counts only the requests it makes
        // itself.
        m_aut->handler.calls.clear();
    }

    SharedPtr<Object> button;
    SharedPtr<Object> other;
    RemoteClass *cls = nullptr;
    RemoteClass *widget = nullptr;
    Property *text = nullptr;
    Property *flat = nullptr;
    Method *click = nullptr;
    Method *instances = nullptr;
};

// Pairs an operation with the single request, and its exact arguments, that the AUT must receive.
struct ClassRequestCase
{
    const char *label;
    // Takes the fixture, so each case can reach the objects and members that SetUp looked up.
    std::function<void(RemoteClassTest &)> operation;
    QString request;
    ArgumentList arguments;
};

class ClassRequestTest : public RemoteClassTest, public ::testing::WithParamInterface<ClassRequestCase>
{
};

// Any reply will do here, because only the outgoing request is checked.
TEST_P(ClassRequestTest, SendsItsArguments)
{
    const ClassRequestCase &c = GetParam();
    answer(c.request, [](const ArgumentList &) { return true; });
    c.operation(*this);
    // The operation must send its own request and nothing else, for example no getLastError.
    EXPECT_EQ(callNames(), QStringList{c.request});
    ASSERT_EQ(calls(c.request).size(), 1u);
    EXPECT_EQ(calls(c.request)[0].args, c.arguments);
}

// Arguments are ids. For invoke they are object 12, method 2 and then one entry per argument: 13
// for the other object and -1 for null. For conversions the class id comes first and the object id
// is sent unsigned, as 12u.
INSTANTIATE_TEST_SUITE_P(
    Requests, ClassRequestTest,
    ::testing::Values(
        ClassRequestCase{"Invoke", [](RemoteClassTest &f) { f.cls->invoke(*f.click, f.button.get(), {f.other, nullptr}); },
                         QStringLiteral("invoke"), {12, 2, 13, -1}},
        // A static member is addressed by the negative class id.
        ClassRequestCase{"InvokeStatic", [](RemoteClassTest &f) { f.cls->invoke(*f.instances, nullptr, {}); },
                         QStringLiteral("invoke"), {-7, 3}},
        ClassRequestCase{"GetProperty", [](RemoteClassTest &f) { f.cls->getProperty(*f.text, f.button.get()); },
                         QStringLiteral("getProperty"), {12, 1}},
        ClassRequestCase{"SetProperty", [](RemoteClassTest &f) { f.cls->setProperty(f.button.get(), f.other, *f.text); },
                         QStringLiteral("setProperty"), {12, 1, 13}},
        ClassRequestCase{"Construct",
                         [](RemoteClassTest &f) {
                             // Constructor id 8 on class 7, so the request is {8, 7, 13}:
                             // constructor, class, then argument.
                             Constructor constructor(f.cls, 8);
                             f.cls->construct(constructor, {f.other});
                         },
                         QStringLiteral("construct"), {8, 7, 13}},
        ClassRequestCase{"CanConvertTo", [](RemoteClassTest &f) { f.cls->canConvertTo(f.widget, true, false); },
                         QStringLiteral("canConvertTo"), {7, 5, true, false}},
        ClassRequestCase{"ConvertTo", [](RemoteClassTest &f) { f.cls->convertTo(*f.button, f.widget, true); },
                         QStringLiteral("convertTo"), {7, 12u, 5, true}},
        ClassRequestCase{"ConvertToInterface",
                         [](RemoteClassTest &f) { f.cls->convertToInterface(*f.button, QStringLiteral("IClickable")); },
                         QStringLiteral("convertToInterface"), {7, 12u, QStringLiteral("IClickable")}},
        ClassRequestCase{"Compare", [](RemoteClassTest &f) { f.cls->compareObjects(*f.button, *f.other); },
                         QStringLiteral("objectCompare"), {12, 13}}),
    [](const ::testing::TestParamInfo<ClassRequestCase> &param) { return std::string(param.param.label); });

// Each check below fails in this process, and some of them log why; none may reach the AUT.
TEST_F(RemoteClassTest, ChecksThatFailSendNothing)
{
    // click is not static, so a null object is refused.
    EXPECT_FALSE(cls->invoke(*click, nullptr, {}));
    EXPECT_TRUE(logged(QStringLiteral("RemoteClass::invoke(): Method 2 is not static!")));
    EXPECT_FALSE(cls->getProperty(*text, nullptr));
    EXPECT_TRUE(logged(QStringLiteral("RemoteClass::getProperty(): Property text is not static")));
    EXPECT_FALSE(cls->setProperty(button.get(), other, *flat));
    EXPECT_TRUE(logged(QStringLiteral("RemoteClass::setProperty(): Property flat is not writable")));
    // An object of this process is no argument for the AUT.
    const SharedPtr<Object> local(new Object(nullptr, 3, 5));
    // local is an object of this process, so both calls refuse it.
    EXPECT_FALSE(cls->invoke(*click, button.get(), {local}));
    EXPECT_FALSE(cls->setProperty(button.get(), local, *text));
    // The global class is not one of the AUT's classes, so no conversion is asked for.
    EXPECT_FALSE(cls->canConvertTo(Class::globalClass(), false, false));
    // One proxy, or one id, is one object.
    EXPECT_TRUE(cls->compareObjects(*button, *button));
    // The same id under class 5 still names object 12, so the objects compare equal without a
    // request.
    EXPECT_TRUE(cls->compareObjects(*button, *object(12, 5)));
    // On failure, the message lists the requests that were sent anyway.
    EXPECT_TRUE(callNames().isEmpty()) << qPrintable(callNames().join(','));
}

// Requests the AUT fails: each leaves its text, gives the AUT's model up and asks the server
// to end the AUT's processes.
struct FailureCase
{
    // Names the parameterized test.
    const char *label;
    std::function<bool(RemoteClassTest &)> operation; // true when it answered something
    // The request that is scripted to fail, and the only one expected.
    QString request;
    // The exact last error that the inspector must then hold.
    QString text;
    bool invalidReply; // the AUT answers, with nothing
};

class AutFailureTest : public RemoteClassTest, public ::testing::WithParamInterface<FailureCase>
{
};

// A case either gets a null QVariant back or its request is made to fail with fail(), which yields
// the matching timeout text.
TEST_P(AutFailureTest, GivesTheAutUp)
{
    const FailureCase &c = GetParam();
    if (c.invalidReply)
        answer(c.request, [](const ArgumentList &) { return QVariant(); });
    else
        fail(c.request);
    EXPECT_FALSE(c.operation(*this));
    EXPECT_EQ(calls(c.request).size(), 1u);
    EXPECT_EQ(Inspector::self()->lastError(), c.text);
    // Both counts are set to Dead once the AUT's model has been given up.
    EXPECT_EQ(m_inspector->info(m_appId).nClasses, RemoteInspectorInfo::Dead);
    EXPECT_EQ(m_inspector->info(m_appId).nNamespaces, RemoteInspectorInfo::Dead);
    EXPECT_TRUE(button->isInvalidated());
    // The server was asked, and answered: it has no process of this AUT to end.
    EXPECT_TRUE(logged(QStringLiteral("killProcesses %1 answered false").arg(m_appId))) << qPrintable(logText());
    // From now on the AUT's proxies send nothing.
    const size_t before = m_aut->handler.calls.size();
    // The button was invalidated, so this call fails before any request is sent.
    EXPECT_FALSE(cls->getProperty(*text, button.get()));
    EXPECT_EQ(m_aut->handler.calls.size(), before);
}

// The WithoutAnswer cases cover setProperty, canConvertTo and objectCompare, whose null reply
// produces a text of its own.
INSTANTIATE_TEST_SUITE_P(
    Operations, AutFailureTest,
    ::testing::Values(
        FailureCase{"Invoke", [](RemoteClassTest &f) { return bool(f.cls->invoke(*f.click, f.button.get(), {})); },
                    QStringLiteral("invoke"), QStringLiteral("Timeout in method invocation."), false},
        FailureCase{"GetProperty", [](RemoteClassTest &f) { return bool(f.cls->getProperty(*f.text, f.button.get())); },
                    QStringLiteral("getProperty"), QStringLiteral("Timeout in property get."), false},
        FailureCase{"SetProperty", [](RemoteClassTest &f) { return f.cls->setProperty(f.button.get(), f.other, *f.text); },
                    QStringLiteral("setProperty"), QStringLiteral("Timeout in property set."), false},
        FailureCase{"SetPropertyWithoutAnswer",
                    [](RemoteClassTest &f) { return f.cls->setProperty(f.button.get(), f.other, *f.text); },
                    QStringLiteral("setProperty"), QStringLiteral("setProperty() returned invalid QVariant."), true},
        FailureCase{"Construct",
                    [](RemoteClassTest &f) {
                        Constructor constructor(f.cls, 8);
                        return bool(f.cls->construct(constructor, {}));
                    },
                    QStringLiteral("construct"), QStringLiteral("Timeout in construct."), false},
        FailureCase{"CanConvertTo", [](RemoteClassTest &f) { return f.cls->canConvertTo(f.widget, false, true); },
                    QStringLiteral("canConvertTo"), QStringLiteral("Timeout in conversion query."), false},
        FailureCase{"CanConvertToWithoutAnswer", [](RemoteClassTest &f) { return f.cls->canConvertTo(f.widget, false, true); },
                    QStringLiteral("canConvertTo"), QStringLiteral("canConvertTo() returned invalid QVariant."), true},
        FailureCase{"ConvertTo", [](RemoteClassTest &f) { return bool(f.cls->convertTo(*f.button, f.widget, false)); },
                    QStringLiteral("convertTo"), QStringLiteral("Timeout in conversions."), false},
        FailureCase{"ConvertToInterface",
                    [](RemoteClassTest &f) { return bool(f.cls->convertToInterface(*f.button, QStringLiteral("I"))); },
                    QStringLiteral("convertToInterface"), QStringLiteral("Timeout in interface conversion."), false},
        FailureCase{"Compare", [](RemoteClassTest &f) { return f.cls->compareObjects(*f.button, *f.other); },
                    QStringLiteral("objectCompare"), QStringLiteral("Timeout in comparing objects."), false},
        FailureCase{"CompareWithoutAnswer", [](RemoteClassTest &f) { return f.cls->compareObjects(*f.button, *f.other); },
                    QStringLiteral("objectCompare"), QStringLiteral("objectCompare() returned invalid QVariant."), true}),
    [](const ::testing::TestParamInfo<FailureCase> &param) { return std::string(param.param.label); });

// The AUT's context is removed while an invoke is still waiting for its answer.
TEST_F(RemoteClassTest, AnInvocationHoldsTheModelsOfAutsThatGoMeanwhile)
{
    bool scheduledDuringTheCall = false;
    // The scripted reply runs inside the runner's wait, which makes it a point inside the call.
    answer(QStringLiteral("invoke"), [&](const ArgumentList &) {
        // The AUT goes away while the runner waits for this answer.
        m_runner->applications().removeApplicationContext(m_appId);
        // Scheduled but not yet freed: the invocation still holds the model.
        scheduledDuringTheCall = m_inspector->isScheduled(m_appId) && !m_inspector->isFreed(m_appId);
        return QVariant();
    });
    // The null reply makes invoke fail.
    EXPECT_FALSE(cls->invoke(*click, button.get(), {}));
    EXPECT_TRUE(scheduledDuringTheCall);
    // Once the call has returned, the hold is released and the model is freed, so the hold count
    // is back at zero.
    EXPECT_TRUE(m_inspector->isFreed(m_appId));
    EXPECT_EQ(m_runner->remoteModel().holdCount(), 0);
}

TEST_F(RemoteClassTest, RepliesBecomeObjectsOfTheSameAut)
{
    // The reply refers to object 14 of class 5, which the result must show as a QWidget of the
    // same AUT.
    answer(QStringLiteral("invoke"), [this](const ArgumentList &) { return reference(14, 5); });
    // A plain false answer is a refusal, not a null QVariant.
    answer(QStringLiteral("setProperty"), [](const ArgumentList &) { return false; });
    const SharedPtr<Object> result = cls->invoke(*click, button.get(), {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id(), 14);
    EXPECT_EQ(result->className(), QStringLiteral("QWidget"));
    // A refusal is no failure of the AUT.
    EXPECT_FALSE(cls->setProperty(button.get(), other, *text));
    // A refusal leaves the object valid, unlike the failure cases above.
    EXPECT_FALSE(button->isInvalidated());
}

TEST_F(RemoteClassTest, AnAnswerWithoutAnObjectBringsTheLastErrorAlong)
{
    QString error;
    // The reply is a list holding a null object and the error text, so the error arrives together
    // with the answer.
    answer(QStringLiteral("invoke"), [&error](const ArgumentList &) { return QVariantList{QString(), error}; });
    struct Case
    {
        const char *label;
        QString error;
    };
    // An empty error is a void call that worked; a text is a refusal. Either way, invoke yields no
    // object.
    for (const Case &c : {Case{"a void call that worked", QString()}, Case{"a refusal", QStringLiteral("Calling click() failed")}}) {
        error = c.error;
        // Clearing first ensures that an error left over from an earlier step cannot satisfy the
        // check.
        Inspector::self()->clearLastError();
        EXPECT_FALSE(cls->invoke(*click, button.get(), {})) << c.label;
        EXPECT_EQ(Inspector::self()->lastError(), c.error) << c.label;
        // The reply already carried the error, so no getLastError request is needed.
        EXPECT_TRUE(calls(QStringLiteral("getLastError")).empty()) << c.label << ": the answer said it already";
        EXPECT_FALSE(button->isInvalidated()) << c.label;
    }

    // Once something else was asked of the application, its last error may have changed.
    m_autError = QStringLiteral("from a later request");
    // A further request to the AUT, after which the runner fetches the last error again with
    // exactly one getLastError.
    button->numObjects();
    EXPECT_EQ(Inspector::self()->lastError(), QStringLiteral("from a later request"));
    EXPECT_EQ(calls(QStringLiteral("getLastError")).size(), 1u);
}

} // namespace
