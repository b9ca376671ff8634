/*
 * Tests the hook's event-handler requests through HookFixture's value and call helpers.
 * installEventHandler1 takes an object's reference id, installEventHandler2 a class name and
 * installEventHandler3 an event type alone, and each has a matching uninstall. The fixture's peer
 * answers each callBack send by posting a callBackCompleted request from the event loop and
 * counting completions, so a test can check that an emit returns only after the runner's answer.
 * callBacks collects the arguments of every callBack sent, in order.
 */
#include "hooktestsupport.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

using Testing::Gauge;

// The runner's part: every "callBack" is completed from the event loop, as the real one
// answers after running the script function.
class EventHandlersTest : public Testing::HookFixture
{
protected:
    EventHandlersTest()
    {
        // onSend sees every send; only callBack is answered.
        peer.onSend = [this](const Testing::RecordingPeer::Sent &sent) {
            if (sent.name != QLatin1String("callBack"))
                return;
            // The last argument is the id the completion has to return.
            const QVariant id = sent.args.last();
            // A zero-time single shot posts the completion to the event loop instead of answering
            // inside the send, so the hook must run the loop while it waits.
            QTimer::singleShot(0, [this, id] {
                ++completions;
                context.dispatcher().send(HookRequest{-1, QStringLiteral("callBackCompleted"), {id}});
            });
        };
        // The gauge is referenced once, and gaugeId serves every request that names it.
        gaugeId = idOf(context.reference(&gauge));
    }
    std::vector<ArgumentList> callBacks() const
    {
        std::vector<ArgumentList> found;
        for (const auto &sent : peer.sent) {
            if (sent.name == QLatin1String("callBack"))
                found.push_back(sent.args);
        }
        return found;
    }

    Gauge gauge;
    int gaugeId = -1;
    int completions = 0;
};

TEST_F(EventHandlersTest, ASignalRunsTheHandlerWithItsArgumentsAndWaitsForIt)
{
    ASSERT_TRUE(value(QStringLiteral("installEventHandler1"), {uint(gaugeId), QStringLiteral("levelChanged"), QStringLiteral("onLevel")}).toBool())
        << qPrintable(context.lastError());
    // setLevel emits levelChanged, which the installed handler turns into a callBack.
    gauge.setLevel(5);
    // The emit returned only once the runner had completed the handler.
    EXPECT_EQ(completions, 1);
    const auto calls = callBacks();
    ASSERT_EQ(calls.size(), 1u);
    const ArgumentList &args = calls.front();
    // The arguments are the function name, the object's id, an id for the signal's value, the
    // application id and the completion id.
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("onLevel"));
    EXPECT_EQ(idOf(args.at(1)), gaugeId);
    // The signal's value reaches the runner as an object-table id; the entry under it holds 5.
    EXPECT_EQ(context.objects().find(idOf(args.at(2))).value, QVariant(5));
    EXPECT_EQ(args.at(3).toInt(), peer.applicationId());

    ASSERT_TRUE(value(QStringLiteral("uninstallEventHandler1"), {uint(gaugeId), QStringLiteral("levelChanged"), QStringLiteral("onLevel")}).toBool());
    gauge.setLevel(6);
    EXPECT_EQ(callBacks().size(), 1u);
    // Uninstalling a second time returns false, since the handler is already gone.
    EXPECT_FALSE(value(QStringLiteral("uninstallEventHandler1"), {uint(gaugeId), QStringLiteral("levelChanged"), QStringLiteral("onLevel")}).toBool());
}

TEST_F(EventHandlersTest, EventTypesReachObjectClassAndGlobalHandlers)
{
    Gauge other;
    QObject plain;
    // The same event is installed at all three scopes: on this object, on its class and for every
    // object.
    ASSERT_TRUE(value(QStringLiteral("installEventHandler1"), {uint(gaugeId), QStringLiteral("DynamicPropertyChange"), QStringLiteral("onObject")}).toBool());
    ASSERT_TRUE(value(QStringLiteral("installEventHandler2"), {QStringLiteral("Pravik::Testing::Gauge"), QStringLiteral("DynamicPropertyChange"), QStringLiteral("onClass")}).toBool());
    ASSERT_TRUE(value(QStringLiteral("installEventHandler3"), {QStringLiteral("DynamicPropertyChange"), QStringLiteral("onAny")}).toBool());

    // Only callBacks added by this one setProperty are counted, and they are sorted so that the
    // order in which handlers run does not matter.
    const auto fired = [this](QObject *target) {
        const size_t before = callBacks().size();
        // Setting a dynamic property makes Qt send a DynamicPropertyChange event to the object.
        target->setProperty("dynamic", 1);
        QStringList functions;
        const auto calls = callBacks();
        for (size_t i = before; i < calls.size(); ++i)
            functions << calls[i].at(0).toString();
        functions.sort();
        return functions;
    };
    EXPECT_EQ(fired(&gauge), (QStringList{QStringLiteral("onAny"), QStringLiteral("onClass"), QStringLiteral("onObject")}));
    // The other gauge was never referenced, yet the class handler still reaches it; the plain
    // QObject reaches only the global one.
    EXPECT_EQ(fired(&other), (QStringList{QStringLiteral("onAny"), QStringLiteral("onClass")}));
    EXPECT_EQ(fired(&plain), (QStringList{QStringLiteral("onAny")}));

    ASSERT_TRUE(value(QStringLiteral("uninstallEventHandler3"), {QStringLiteral("DynamicPropertyChange"), QStringLiteral("onAny")}).toBool());
    EXPECT_TRUE(fired(&plain).isEmpty());
}

// An attachable application serves one test after another: what the first installed goes
// when it lets go, and the second can install its own.
TEST_F(EventHandlersTest, LettingGoRemovesTheHandlersEveryTime)
{
    for (int round = 0; round < 2; ++round) {
        // Each round references the gauge and installs the handler anew, as the next test would.
        const int id = idOf(context.reference(&gauge));
        ASSERT_TRUE(value(QStringLiteral("installEventHandler1"), {uint(id), QStringLiteral("levelChanged"), QStringLiteral("onLevel")}).toBool());
        // runCleanups stands for the runner letting go.
        context.runCleanups();
        const size_t before = callBacks().size();
        gauge.setLevel(round + 10);
        EXPECT_EQ(callBacks().size(), before) << "round " << round;
    }
}

TEST_F(EventHandlersTest, HandlersThatCannotBeInstalledAreRefusedWithAReason)
{
    auto *doomed = new QObject;
    // The object is deleted after it has been referenced, so its id names a destroyed object.
    const int doomedId = idOf(context.reference(doomed));
    delete doomed;
    const std::tuple<const char *, ArgumentList, const char *> cases[] = {
        {"installEventHandler1", {uint(gaugeId), QStringLiteral("noSuchSignal"), QStringLiteral("f")}, "no signal"},
        {"installEventHandler1", {uint(doomedId), QStringLiteral("levelChanged"), QStringLiteral("f")}, "destroyed"},
        {"installEventHandler3", {QStringLiteral("levelChanged"), QStringLiteral("f")}, "No event type"},
        {"uninstallEventHandler2", {QStringLiteral("Gauge"), QStringLiteral("levelChanged"), QStringLiteral("f")}, "No handler"},
    };
    for (const auto &[name, args, errorPart] : cases) {
        // lastError is cleared for each case so that one case's message cannot satisfy the next.
        context.setLastError(QString());
        EXPECT_FALSE(value(QString::fromLatin1(name), args).toBool()) << name;
        EXPECT_TRUE(context.lastError().contains(QLatin1String(errorPart))) << name << ": " << qPrintable(context.lastError());
    }
    // A string where an object id belongs makes the call itself fail, instead of returning false
    // with a reason.
    EXPECT_TRUE(call(QStringLiteral("installEventHandler1"), {QStringLiteral("x"), QStringLiteral("e"), QStringLiteral("f")}).failed());
}

TEST_F(EventHandlersTest, FullSignaturesAndPlainNamesBothSelectASignal)
{
    QObject buddy;
    // A full signature with its parameter types selects the signal as well as a plain name does.
    ASSERT_TRUE(value(QStringLiteral("installEventHandler1"), {uint(gaugeId), QStringLiteral("destroyed(QObject*)"), QStringLiteral("onGone")}).toBool())
        << qPrintable(context.lastError());
    auto *temporary = new Gauge;
    const int temporaryId = idOf(context.reference(temporary));
    // A handler on a heap Gauge, installed by a plain signal name.
    ASSERT_TRUE(value(QStringLiteral("installEventHandler1"), {uint(temporaryId), QStringLiteral("objectNameChanged"), QStringLiteral("onName")}).toBool());
    temporary->setObjectName(QStringLiteral("renamed"));
    const auto calls = callBacks();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(idOf(calls.front().at(1)), temporaryId);
    // The second argument's id holds the new name, which is the signal's value.
    EXPECT_EQ(context.objects().find(idOf(calls.front().at(2))).value.toString(), QStringLiteral("renamed"));
    delete temporary;
}

} // namespace
} // namespace Pravik
