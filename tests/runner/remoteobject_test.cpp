// Object proxies against a scripted AUT: each operation is one request naming the object
// first, and replies that name objects become proxies of the same AUT.

#include "runner/remoteobject.h"

#include "objectmodel/inspector.h"
#include "objectmodel/recordformat.h"
#include "runner/remoteclass.h"

#include "remotemodelfixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Pravik;
using namespace Pravik::Testing;

namespace {

// One row of the table below: the request the operation must send, the reply the scripted AUT
// gives, the operation itself, and the arguments and text it must lead to.
struct ObjectRequestCase
{
    // Becomes the test's name through the generator at the end of the instantiation, so each label
    // must be unique and a valid gtest name.
    const char *label;
    QString request;
    QVariant reply;
    // Runs the operation; the text it gives for the answer.
    std::function<QString(Object &)> operation;
    // Always starts with 12, the id of the proxy made in the test; an operation that takes an
    // argument of its own adds it after, e.g. {12, 1} for objectByIndex(1).
    ArgumentList arguments;
    QString expected;
};

class ObjectRequestTest : public RemoteModelTest, public ::testing::WithParamInterface<ObjectRequestCase>
{
};

TEST_P(ObjectRequestTest, AsksWithTheObjectIdFirst)
{
    const ObjectRequestCase &c = GetParam();
    const SharedPtr<Object> button = object(12, 7);
    ASSERT_TRUE(button);
    // Drops whatever was recorded while the proxy was made, so the check below sees only what the
    // operation sent: exactly one request, the row's own, and no extra lookups.
    m_aut->handler.calls.clear();
    // The responder ignores its arguments and gives the row's reply; c refers to the test
    // parameter, which outlives the call.
    answer(c.request, [&c](const ArgumentList &) { return c.reply; });
    EXPECT_EQ(c.operation(*button), c.expected);
    EXPECT_EQ(callNames(), QStringList{c.request});
    ASSERT_EQ(calls(c.request).size(), 1u);
    EXPECT_EQ(calls(c.request)[0].args, c.arguments);
}

// Shows a proxy as class name and id, or "none" for a null one; a reply of "30,5" shows as
// "QWidget 30", the first number being the id and the second the class the fixture knows as
// QWidget.
QString describe(const SharedPtr<Object> &object)
{
    return object ? QStringLiteral("%1 %2").arg(object->className()).arg(object->id()) : QStringLiteral("none");
}

// Reply for the Attribute row: one attribute written to a stream set up by prepareRecordStream,
// which Object::attribute must read back whole.
QByteArray attributeRecord()
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepareRecordStream(stream);
    ObjectAttribute(ObjectAttribute::Pointer, QStringLiteral("QPushButton*"), QStringLiteral("OK")).writeObject(stream);
    return bytes;
}

// Setter rows reply with an empty QVariant and give empty text, so for them only the sent
// arguments count. NoParent shows an empty reply to parent becoming a null proxy. Int64 needs 1 <<
// 40 = 1099511627776 back unchanged, past 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Operations, ObjectRequestTest,
    ::testing::Values(
        ObjectRequestCase{"NumObjects", QStringLiteral("numObjects"), 3,
                          [](Object &o) { return QString::number(o.numObjects()); }, {12}, QStringLiteral("3")},
        ObjectRequestCase{"ObjectByIndex", QStringLiteral("objectByIndex"), QStringLiteral("30,5"),
                          [](Object &o) { return describe(o.objectByIndex(1)); }, {12, 1}, QStringLiteral("QWidget 30")},
        ObjectRequestCase{"ObjectByName", QStringLiteral("objectByName"), QStringLiteral("31,5"),
                          [](Object &o) { return describe(o.objectByName(QStringLiteral("frame"))); },
                          {12, QStringLiteral("frame")}, QStringLiteral("QWidget 31")},
        ObjectRequestCase{"Children", QStringLiteral("objects"), QStringList{QStringLiteral("30,5"), QStringLiteral("31,7")},
                          [](Object &o) {
                              QStringList names;
                              // The reply list keeps its order: "30,5" then "31,7" give QWidget 30
                              // and QPushButton 31.
                              for (const SharedPtr<Object> &child : o.children())
                                  names << describe(child);
                              return names.join(QLatin1Char('/'));
                          },
                          {12}, QStringLiteral("QWidget 30/QPushButton 31")},
        ObjectRequestCase{"Parent", QStringLiteral("parent"), QStringLiteral("32,5"),
                          [](Object &o) { return describe(o.parent()); }, {12}, QStringLiteral("QWidget 32")},
        ObjectRequestCase{"NoParent", QStringLiteral("parent"), QVariant(), [](Object &o) { return describe(o.parent()); },
                          {12}, QStringLiteral("none")},
        ObjectRequestCase{"Name", QStringLiteral("objectName"), QStringLiteral("okButton"),
                          [](Object &o) { return o.name(); }, {12}, QStringLiteral("okButton")},
        ObjectRequestCase{"QualifiedName", QStringLiteral("qualifiedObjectName"), QStringLiteral("dialog.okButton"),
                          [](Object &o) { return o.qualifiedName(); }, {12}, QStringLiteral("dialog.okButton")},
        ObjectRequestCase{"DebugString", QStringLiteral("objectToDebugString"), QStringLiteral("QPushButton(0x1)"),
                          [](Object &o) { return o.toDebugString(); }, {12}, QStringLiteral("QPushButton(0x1)")},
        ObjectRequestCase{"String", QStringLiteral("objectToString"), QStringLiteral("OK"),
                          [](Object &o) { return o.toString(); }, {12}, QStringLiteral("OK")},
        ObjectRequestCase{"Integer", QStringLiteral("objectToInteger"), 7,
                          [](Object &o) { return QString::number(o.toInteger()); }, {12}, QStringLiteral("7")},
        ObjectRequestCase{"Int64", QStringLiteral("objectToInt64"), Q_INT64_C(1) << 40,
                          [](Object &o) { return QString::number(o.toInt64()); }, {12}, QStringLiteral("1099511627776")},
        ObjectRequestCase{"Double", QStringLiteral("objectToDouble"), 2.5,
                          [](Object &o) { return QString::number(o.toDouble()); }, {12}, QStringLiteral("2.5")},
        ObjectRequestCase{"Boolean", QStringLiteral("objectToBoolean"), true,
                          [](Object &o) { return QString::number(o.toBoolean()); }, {12}, QStringLiteral("1")},
        ObjectRequestCase{"FromString", QStringLiteral("objectFromString"), QVariant(),
                          [](Object &o) { o.fromString(QStringLiteral("x")); return QString(); }, {12, QStringLiteral("x")}, QString()},
        ObjectRequestCase{"FromInteger", QStringLiteral("objectFromInteger"), QVariant(),
                          [](Object &o) { o.fromInteger(4); return QString(); }, {12, 4}, QString()},
        ObjectRequestCase{"FromInt64", QStringLiteral("objectFromInt64"), QVariant(),
                          [](Object &o) { o.fromInt64(5); return QString(); }, {12, Q_INT64_C(5)}, QString()},
        ObjectRequestCase{"FromDouble", QStringLiteral("objectFromDouble"), QVariant(),
                          [](Object &o) { o.fromDouble(0.5); return QString(); }, {12, 0.5}, QString()},
        ObjectRequestCase{"FromBoolean", QStringLiteral("objectFromBoolean"), QVariant(),
                          [](Object &o) { o.fromBoolean(true); return QString(); }, {12, true}, QString()},
        ObjectRequestCase{"Attribute", QStringLiteral("getObjectAttribute"), attributeRecord(),
                          [](Object &o) {
                              const ObjectAttribute attribute = o.attribute();
                              // The Pointer flag prints as 1, hence "1 QPushButton* OK".
                              return QStringLiteral("%1 %2 %3").arg(attribute.flags()).arg(attribute.typeName(), attribute.text());
                          },
                          {12}, QStringLiteral("1 QPushButton* OK")},
        ObjectRequestCase{"IsNull", QStringLiteral("objectIsNull"), true,
                          [](Object &o) { return QString::number(o.isNull()); }, {12}, QStringLiteral("1")},
        ObjectRequestCase{"Reference", QStringLiteral("objectReference"), QStringLiteral("33,7"),
                          [](Object &o) { return describe(o.reference()); }, {12}, QStringLiteral("QPushButton 33")},
        ObjectRequestCase{"Dereference", QStringLiteral("objectDereference"), QStringLiteral("34,7"),
                          [](Object &o) { return describe(o.dereference()); }, {12}, QStringLiteral("QPushButton 34")}),
    [](const ::testing::TestParamInfo<ObjectRequestCase> &param) { return std::string(param.param.label); });

// The answer 5 to objectCastTo is a class id: the cast keeps id 12 but takes the class QWidget,
// and the request carries {12, 5}, object id then class id.
TEST_F(RemoteModelTest, ACastIsTheSameObjectAsAnInstanceOfTheClassTheAutNames)
{
    SharedPtr<Object> button = object(12, 7);
    Class *widget = m_inspector->classByName(QStringLiteral("QWidget"));
    ASSERT_TRUE(widget);
    answer(QStringLiteral("objectCastTo"), [](const ArgumentList &) { return 5; });
    SharedPtr<Object> cast = button->castTo(widget);
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast->id(), 12);
    EXPECT_EQ(cast->className(), QStringLiteral("QWidget"));
    EXPECT_EQ(calls(QStringLiteral("objectCastTo"))[0].args, ArgumentList({12, 5}));

    // Only the original speaks for the object when the last view of it goes.
    button.reset();
    // Pending messages are pushed out before each look at sends(), so a queued
    // remoteObjectDestroyed could not be missed.
    flushToAut();
    EXPECT_TRUE(sends(QStringLiteral("remoteObjectDestroyed")).empty());
    cast.reset();
    flushToAut();
    // Two proxies of one object give exactly one remoteObjectDestroyed, sent only once both are
    // gone.
    EXPECT_EQ(sends(QStringLiteral("remoteObjectDestroyed")).size(), 1u);

    // A class id the AUT does not know is no cast.
    answer(QStringLiteral("objectCastTo"), [](const ArgumentList &) { return 77; });
    // A fresh proxy is needed since both earlier ones were dropped; an unknown class id gives a
    // null cast.
    EXPECT_FALSE(object(12, 7)->castTo(widget));
}

// An int where objects expects a list gives no children rather than an error, and the warning
// names the type it got.
TEST_F(RemoteModelTest, ChildrenOfTheWrongTypeAreWarnedAbout)
{
    const SharedPtr<Object> button = object(12, 7);
    answer(QStringLiteral("objects"), [](const ArgumentList &) { return 5; });
    EXPECT_TRUE(button->children().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("RemoteObject::children(): IPC call returned unexpected variant type int")));
}

} // namespace
