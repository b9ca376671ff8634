/*
 * Checks that Object and Class route property reads, writes, method calls and construction through
 * the Inspector singleton to the installed model. Checks on readability, writability, overloads,
 * static-ness, invalid objects and casts must fail with a stated error before anything is sent.
 * The ObjectCalls fixture installs a FakeInspector in SetUp and removes it in TearDown, so every
 * request and error can be read back from m_fake. Further tests cover event recording and
 * last-error storage on the Inspector, late method registration on the global class, superclass
 * cycles, and how classes and namespaces drop each other.
 */
#include "fakeinspector.h"

#include "objectmodel/class.h"
#include "objectmodel/constructor.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/eventnotifydelegate.h"
#include "objectmodel/inspector.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/object.h"
#include "objectmodel/property.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Pravik {
namespace {

// A small model: QWidget with a read-only and a writable property, a static and an
// overloaded method, and QPushButton below it.
class ObjectCalls : public ::testing::Test
{
protected:
    // Properties and methods are declared on QWidget only. QPushButton reaches them through its
    // superclass, so lookups by name must climb the hierarchy.
    void SetUp() override
    {
        // The singleton is shared by all tests, so the fake is installed per test, and its answer
        // object is what every request that gets through returns.
        Inspector::self()->setModel(&m_fake);
        m_fake.answer = SharedPtr<Object>(new Object(nullptr, 99, QStringLiteral("answer")));

        m_widget.addProperty(new Property(nullptr, 1, QStringLiteral("visible"), QStringLiteral("bool"), Property::Readable));
        m_widget.addProperty(new Property(nullptr, 2, QStringLiteral("text"), QStringLiteral("QString"),
                                          Property::Readable | Property::Writable));
        // secret is writable but not readable and visible is readable only, giving one refusal
        // case for each direction.
        m_widget.addProperty(new Property(nullptr, 3, QStringLiteral("secret"), QStringLiteral("QString"), Property::Writable));
        auto *setFocus = new Method(nullptr, 1, QStringLiteral("setFocus"));
        m_widget.addMethod(setFocus);
        auto *activeWindow = new Method(nullptr, 2, QStringLiteral("activeWindow"), Method::Static);
        activeWindow->setReturnType(QStringLiteral("QWidget*"));
        m_widget.addMethod(activeWindow);
        // Two overloads named show that differ only in the class of their argument: QWidget*
        // versus QString.
        auto *showWidget = new Method(nullptr, 3, QStringLiteral("show"));
        showWidget->addArgument(QStringLiteral("QWidget*"), QStringLiteral("widget"));
        m_widget.addMethod(showWidget);
        auto *showText = new Method(nullptr, 4, QStringLiteral("show"));
        showText->addArgument(QStringLiteral("QString"), QStringLiteral("text"));
        m_widget.addMethod(showText);
        m_button.setSuperClass(&m_widget);
        auto *constructor = new Constructor(nullptr, 1);
        constructor->addArgument(QStringLiteral("QString"), QStringLiteral("text"));
        m_button.addConstructor(constructor);
        // QString has no superclass, so QPushButton cannot be cast to it.
        m_text.setSuperClass(nullptr);
    }

    // Uninstalls the fake before the fixture member is destroyed, so the singleton keeps no
    // pointer to it.
    void TearDown() override { Inspector::self()->setModel(nullptr); }

    FakeInspector m_fake;
    Class m_widget{10, QStringLiteral("QWidget")};
    Class m_button{11, QStringLiteral("QPushButton")};
    Class m_text{12, QStringLiteral("QString")};
};

TEST_F(ObjectCalls, MemberAccessByNameReachesTheInstalledInspector)
{
    SharedPtr<Object> button(new Object(&m_button, 7));
    const SharedPtr<Object> value(new Object(&m_text, 8, QStringLiteral("OK")));

    // text is found on QWidget although the object is a QPushButton. The fake records the property
    // name and the instance pointer.
    EXPECT_EQ(button->property(QStringLiteral("text")), m_fake.answer);
    EXPECT_TRUE(button->setProperty(QStringLiteral("text"), value));
    EXPECT_EQ(button->invoke(QStringLiteral("setFocus")), m_fake.answer);
    // The overload is picked by the class of the argument.
    EXPECT_EQ(button->invoke(QStringLiteral("show"), ObjectList{value}), m_fake.answer);
    // A constructor call has no instance. Its recorded member is the class name followed by the
    // argument list.
    EXPECT_EQ(m_button.construct(*m_button.constructorById(1), ObjectList{value}), m_fake.answer);

    // Exactly one recorded call per request: none was sent twice or dropped.
    ASSERT_EQ(m_fake.calls.size(), 5);
    EXPECT_EQ(m_fake.calls[0].operation, QStringLiteral("getProperty"));
    EXPECT_EQ(m_fake.calls[0].member, QStringLiteral("text"));
    EXPECT_EQ(m_fake.calls[0].instance, button.get());
    EXPECT_EQ(m_fake.calls[1].operation, QStringLiteral("setProperty"));
    EXPECT_EQ(m_fake.calls[1].arguments.value(0), value);
    // Methods are recorded by full signature, return type included, which is how the chosen
    // overload shows.
    EXPECT_EQ(m_fake.calls[2].member, QStringLiteral("void setFocus()"));
    EXPECT_EQ(m_fake.calls[3].member, QStringLiteral("void show(QString text)"));
    EXPECT_EQ(m_fake.calls[4].member, QStringLiteral("QPushButton(QString text)"));
}

TEST_F(ObjectCalls, StaticMethodsNeedNoInstanceAndOthersDo)
{
    Method *activeWindow = m_widget.findMethods(QStringLiteral("activeWindow")).value(0);
    Method *setFocus = m_widget.findMethods(QStringLiteral("setFocus")).value(0);
    ASSERT_TRUE(activeWindow && setFocus);

    // The static method runs with a null instance. The non-static one is refused and leaves its
    // reason in the installed model's error.
    EXPECT_EQ(m_widget.invoke(*activeWindow, nullptr, ObjectList()), m_fake.answer);
    EXPECT_FALSE(m_widget.invoke(*setFocus, nullptr, ObjectList()));
    EXPECT_EQ(m_fake.error, QStringLiteral("Method QWidget::setFocus is not static: it needs an object"));
    // Only the static call reached the fake.
    ASSERT_EQ(m_fake.calls.size(), 1);
    EXPECT_EQ(m_fake.calls[0].instance, nullptr);
}

TEST_F(ObjectCalls, ChecksFailBeforeAnythingIsSent)
{
    SharedPtr<Object> button(new Object(&m_button, 7));
    const SharedPtr<Object> value(new Object(&m_text, 8, QStringLiteral("x")));
    struct Case
    {
        std::function<bool()> call;
        QString error;
    };
    // Each case returns whether it got a non-null result. An empty expected error means the call
    // must get through and be recorded once.
    const std::vector<Case> cases = {
        {[&] { return bool(button->property(QStringLiteral("secret"))); }, QStringLiteral("Property QWidget::secret is not readable")},
        {[&] { return button->setProperty(QStringLiteral("visible"), value); }, QStringLiteral("Property QWidget::visible is not writable")},
        {[&] { return bool(button->property(QStringLiteral("colour"))); }, QStringLiteral("Class 'QPushButton' has no property 'colour'")},
        {[&] { return bool(button->invoke(QStringLiteral("show"))); },
         QStringLiteral("Class 'QPushButton' has no method 'show' taking 0 arguments")},
        {[&] { return bool(button->invoke(QStringLiteral("show"), ObjectList{SharedPtr<Object>(new Object(&m_button, 3))})); },
         QString()}, // fits show(QWidget*): reaches the inspector
    };
    // calls and error are reset per case, so the count and text belong to that case alone.
    for (const Case &c : cases) {
        m_fake.calls.clear();
        m_fake.error.clear();
        const bool reached = c.call();
        EXPECT_EQ(m_fake.error, c.error);
        EXPECT_EQ(reached, c.error.isEmpty()) << qPrintable(c.error);
        EXPECT_EQ(m_fake.calls.size(), c.error.isEmpty() ? 1 : 0) << qPrintable(c.error);
    }
}

TEST_F(ObjectCalls, InvalidatedAndZombieObjectsAnswerNeutrallyWithoutCalling)
{
    SharedPtr<Object> button(new Object(&m_button, 7, QStringLiteral("OK")));
    SharedPtr<Object> argument(new Object(&m_text, 8, QStringLiteral("x")));
    EXPECT_TRUE(button->isUsable());
    EXPECT_EQ(button->toString(), QStringLiteral("OK"));

    // An invalid argument blocks the call even though the receiving object is still valid. The
    // message numbers arguments from 1 and names the argument's class and id.
    argument->invalidate();
    EXPECT_FALSE(button->invoke(QStringLiteral("show"), ObjectList{argument}));
    EXPECT_EQ(m_fake.error, QStringLiteral("Cannot pass argument 1 to QWidget::show: the QString object (id 8) belongs to an application that has gone"));

    // Once invalidated, the object reports null and an empty string instead of its earlier text,
    // OK.
    button->invalidate();
    EXPECT_FALSE(button->property(QStringLiteral("text")));
    EXPECT_EQ(m_fake.error, QStringLiteral("Cannot read property text: the QPushButton object (id 7) belongs to an application that has gone"));
    EXPECT_FALSE(button->setProperty(QStringLiteral("text"), nullptr));
    EXPECT_EQ(button->toString(), QString());
    EXPECT_TRUE(button->isNull());

    // A zombie belongs to the dedicated class of the dead and fails every call without asking the
    // model.
    const SharedPtr<Object> zombie = Object::zombie();
    EXPECT_TRUE(zombie->isZombie());
    EXPECT_EQ(zombie->objectClass(), Object::registerClassOfTheDead());
    EXPECT_FALSE(zombie->invoke(QStringLiteral("anything")));
    EXPECT_EQ(m_fake.error, QStringLiteral("Cannot call anything: the object no longer exists"));
    // None of the refused requests in this test reached the fake.
    EXPECT_TRUE(m_fake.calls.isEmpty());
}

TEST_F(ObjectCalls, WithoutAnInspectorCallsFailWithAReason)
{
    // With no model, the Inspector keeps the error text itself, as lastError shows.
    Inspector::self()->setModel(nullptr);
    SharedPtr<Object> button(new Object(&m_button, 7));
    EXPECT_FALSE(button->property(QStringLiteral("text")));
    EXPECT_EQ(Inspector::self()->lastError(),
              QStringLiteral("Cannot read QWidget::text: no application is connected to the object model"));
    EXPECT_FALSE(Inspector::self()->findObject(QStringLiteral("{type='QWidget'}")));
    EXPECT_TRUE(Inspector::self()->lastError().startsWith(QStringLiteral("Cannot look up object {type='QWidget'}")));
    // The singleton outlives the test, so the stored error is cleared for the tests that follow.
    Inspector::self()->clearLastError();
}

TEST_F(ObjectCalls, CastFollowsTheHierarchy)
{
    SharedPtr<Object> button(new Object(&m_button, 7));
    // Casting upward yields a new handle with the superclass as its class and the same id, 7.
    const SharedPtr<Object> asWidget = button->castTo(&m_widget);
    ASSERT_TRUE(asWidget);
    EXPECT_EQ(asWidget->objectClass(), &m_widget);
    EXPECT_EQ(asWidget->id(), 7);
    // QString is not a superclass of QPushButton, so the cast fails with a type error code.
    EXPECT_FALSE(button->castTo(&m_text));
    EXPECT_EQ(m_fake.error, QStringLiteral("Cannot cast QPushButton to QString"));
    EXPECT_EQ(m_fake.errorCode, ErrorCode::TypeError);
}

// Collects every event passed to it, so the test can check count and content.
class RecordingDelegate : public EventNotifyDelegate
{
public:
    void recordEvent(const EventData &event) override { events.append(event); }
    QVector<EventData> events;
};

TEST(Inspector, PassesRecordedEventsAndLastErrorsThrough)
{
    Inspector *inspector = Inspector::self();
    // At this point nothing takes the event, so recordEvent returns false.
    EXPECT_FALSE(inspector->recordEvent(EventData::applicationStarted(3)));

    RecordingDelegate delegate;
    inspector->setEventNotifyDelegate(&delegate);
    inspector->setRecording(true);
    EXPECT_TRUE(inspector->isRecording());
    EXPECT_TRUE(inspector->recordEvent(EventData::applicationStarted(3)));
    ASSERT_EQ(delegate.events.size(), 1);
    EXPECT_EQ(delegate.events[0].type(), EventData::Type::ApplicationStarted);
    EXPECT_EQ(delegate.events[0].applicationId(), 3);
    EXPECT_EQ(delegate.events[0], EventData::applicationStarted(3));
    // The delegate is a local, so it is removed and recording switched off before it goes out of
    // scope.
    inspector->setEventNotifyDelegate(nullptr);
    inspector->setRecording(false);

    // The installed implementation keeps the text; without one the Inspector does.
    FakeInspector fake;
    inspector->setModel(&fake);
    // With a model installed, the error lands in the model's error field and lastError reads it
    // back from there.
    inspector->setLastError(QStringLiteral("remote"));
    EXPECT_EQ(fake.error, QStringLiteral("remote"));
    EXPECT_EQ(inspector->lastError(), QStringLiteral("remote"));
    inspector->setModel(nullptr);
    inspector->setLastError(QStringLiteral("local"));
    EXPECT_EQ(inspector->lastError(), QStringLiteral("local"));
    inspector->clearLastError();
}

TEST(Class, GlobalClassTakesLateMethodsAndReplacesSameSignatures)
{
    // The global class is process-wide, so the test counts relative to its size before.
    Class *global = Class::globalClass();
    const int before = global->methods().size();
    auto *click = new Method(nullptr, 1, QStringLiteral("testClickAt"), Method::Static);
    click->addArgument(QStringLiteral("int"), QStringLiteral("x"));
    global->lateAddMethod(click);
    auto *again = new Method(nullptr, 2, QStringLiteral("testClickAt"), Method::Static);
    again->addArgument(QStringLiteral("int"), QStringLiteral("x"));
    // A second method with the same name and argument types replaces the first instead of adding
    // an overload. The count rises by one only, and lookup finds again.
    global->lateAddMethod(again);
    EXPECT_EQ(global->methods().size(), before + 1);
    EXPECT_EQ(global->findMethods(QStringLiteral("testClickAt")).value(0), again);
    EXPECT_EQ(again->owner(), global);
}

TEST(Class, SuperClassCyclesAreRefusedAndRegistrationNeedsANamespace)
{
    Namespace nameSpace(1, QStringLiteral("Widgets"));
    Class a(1, QStringLiteral("A"), &nameSpace);
    Class b(2, QStringLiteral("B"), &nameSpace);
    b.setSuperClass(&a);
    // This would make A its own ancestor through B, so it is refused and A keeps no superclass.
    a.setSuperClass(&b);
    EXPECT_EQ(a.super(), nullptr);
    EXPECT_TRUE(b.inherits(&a));

    EXPECT_TRUE(Class::registerClass(&a));
    EXPECT_EQ(nameSpace.getClass(QStringLiteral("A")), &a);
    Class clash(3, QStringLiteral("A"), &nameSpace);
    // A second class named A in the same namespace is refused, as is a class with no namespace at
    // all.
    EXPECT_FALSE(Class::registerClass(&clash));
    Class homeless(4, QStringLiteral("C"));
    EXPECT_FALSE(Class::registerClass(&homeless));
    EXPECT_EQ(a.qualifiedName(), QStringLiteral("Widgets::A"));
}

TEST(Class, OutlivesItsNamespaceAndLeavesNoDanglingEntry)
{
    auto *nameSpace = new Namespace(1, QStringLiteral("Widgets"));
    auto cls = std::make_unique<Class>(1, QStringLiteral("A"), nameSpace);
    ASSERT_TRUE(Class::registerClass(cls.get()));
    // Deleting the namespace clears the class's pointer to it, so destroying the class afterwards
    // does not reach freed memory.
    delete nameSpace;
    EXPECT_EQ(cls->nameSpace(), nullptr);
    cls.reset(); // must not touch the deleted namespace

    Namespace kept(2, QStringLiteral("Kept"));
    {
        // A registered class that is destroyed removes its own entry from the namespace, leaving
        // it empty.
        Class gone(2, QStringLiteral("B"), &kept);
        ASSERT_TRUE(Class::registerClass(&gone));
    }
    EXPECT_EQ(kept.getClass(QStringLiteral("B")), nullptr);
    EXPECT_TRUE(kept.classes().isEmpty());
}

} // namespace
} // namespace Pravik
