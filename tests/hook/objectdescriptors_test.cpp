// Descriptor files: what parses into which descriptors, what is refused with which line, and
// which descriptor an object takes.

#include "hook/objectdescriptors.h"
#include "hooktestsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace Pravik::Testing {
namespace {

// A descriptor as one line: "identifiers/fallback", then its options.
std::string describe(const ObjectDescriptors::Descriptor *descriptor)
{
    // A null descriptor prints "none". A descriptor with no identifiers prints an empty string, so
    // the two outcomes stay apart in the expectations (compare NoIdentifiersMeansNoLabel with the
    // "none" cases further down).
    if (!descriptor)
        return "none";
    // Identifiers keep the order they were listed in. The fallback is appended after a slash only
    // when it has entries, so "text,toolTip/row,column" reads as two identifiers followed by two
    // fallback identifiers.
    QString text = descriptor->identifiers.join(QLatin1Char(','));
    if (!descriptor->fallback.isEmpty())
        text += QLatin1Char('/') + descriptor->fallback.join(QLatin1Char(','));
    // Flags follow after a space, windowsOnly before asListed. The default way of using the object
    // name adds nothing to the text.
    if (descriptor->windowsOnly)
        text += QLatin1String(" windowsOnly");
    if (descriptor->objectName == ObjectDescriptors::ObjectNameUse::AsListed)
        text += QLatin1String(" asListed");
    return text.toStdString();
}

// One row type serves both outcomes of parsing: a non-null error selects the refused branch of the
// test, and the other fields are then ignored.
struct ParseCase
{
    const char *label;
    const char *xml;
    // For a file that parses: the descriptor looked up, how it reads, and how many there are.
    const char *className;
    // The window condition passed to descriptor() for the lookup, not a value read from the file;
    // a class can have one descriptor for each condition.
    bool windowsOnly;
    const char *expected;
    // Counts descriptors after parsing. A later descriptor with the same class and condition
    // replaces the earlier one, so LaterDescriptorOfAClassWins expects 1, not 2.
    int size;
    // For a file that is refused: the line and a part of the reason.
    int line;
    // An empty string matches any reason, because contains() of an empty string is true; such rows
    // check only the line number.
    const char *error;
};

class ObjectDescriptorsParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ObjectDescriptorsParseTest, ParsesOrSaysWhereAndWhy)
{
    const ParseCase &row = GetParam();
    // The file is handed over as raw bytes, so the parser sees exactly what the literal holds,
    // including leading declarations and comments.
    const FunctionCallResult<ObjectDescriptors> parsed = ObjectDescriptors::parse(QByteArray(row.xml));
    if (row.error) {
        ASSERT_TRUE(parsed.failed());
        EXPECT_TRUE(parsed.errorText().startsWith(QStringLiteral("line %1: ").arg(row.line))) << qPrintable(parsed.errorText());
        EXPECT_TRUE(parsed.errorText().contains(QLatin1String(row.error))) << qPrintable(parsed.errorText());
        return;
    }
    // The error text is streamed on failure, so a wrongly refused valid file shows its reason in
    // the test output.
    ASSERT_TRUE(parsed.succeeded()) << qPrintable(parsed.errorText());
    EXPECT_EQ(parsed.value().size(), row.size);
    // Rows without a class name, such as Empty, check only the count.
    if (row.className) {
        EXPECT_EQ(describe(parsed.value().descriptor(QLatin1String(row.className), row.windowsOnly)), row.expected);
    }
}

// Fills the refusal fields with 0 and null, so the test takes the success branch.
ParseCase valid(const char *label, const char *xml, const char *className, bool windowsOnly, const char *expected, int size)
{
    return ParseCase{label, xml, className, windowsOnly, expected, size, 0, nullptr};
}

// Leaves the class name null and the count 0; only the line and the reason are compared.
ParseCase refused(const char *label, const char *xml, int line, const char *error)
{
    return ParseCase{label, xml, nullptr, false, nullptr, 0, line, error};
}

INSTANTIATE_TEST_SUITE_P(
    Files, ObjectDescriptorsParseTest,
    ::testing::Values(
        valid("Empty", "<descriptors/>", nullptr, false, nullptr, 0),
        valid("OneIdentifier", "<descriptors><descriptor class='QAbstractButton'><identifier property='text'/></descriptor></descriptors>",
              "QAbstractButton", false, "text", 1),
        valid("IdentifiersInOrderWithFallback",
              "<?xml version='1.0'?>\n<!-- cells -->\n<descriptors>\n <descriptor class='Pravik::ViewItem'>\n"
              "  <identifier property='text'/><identifier property='toolTip'/>\n"
              "  <fallback><identifier property='row'/><identifier property='column'/></fallback>\n"
              " </descriptor>\n</descriptors>\n",
              "Pravik::ViewItem", false, "text,toolTip/row,column", 1),
        valid("WindowsOnlyIsADescriptorOfItsOwn",
              "<descriptors><descriptor class='QWidget' windowsOnly='true'><identifier property='windowTitle'/></descriptor>"
              "<descriptor class='QWidget'><identifier property='toolTip'/></descriptor></descriptors>",
              "QWidget", true, "windowTitle windowsOnly", 2),
        valid("ObjectNameAsListed",
              "<descriptors><descriptor class='QLineEdit' objectName='asListed'><identifier property='placeholderText'/>"
              "<identifier property='objectName'/></descriptor></descriptors>",
              "QLineEdit", false, "placeholderText,objectName asListed", 1),
        valid("NoIdentifiersMeansNoLabel", "<descriptors><descriptor class='QLabel' windowsOnly='false'/></descriptors>",
              "QLabel", false, "", 1),
        valid("LaterDescriptorOfAClassWins",
              "<descriptors><descriptor class='QLabel'><identifier property='text'/></descriptor>"
              "<descriptor class=' QLabel '><identifier property='toolTip'/></descriptor></descriptors>",
              "QLabel", false, "toolTip", 1),
        refused("NotXml", "hello", 1, "Start tag expected"),
        refused("EmptyFile", "", 1, ""),
        refused("OnlyAComment", "<!-- nothing -->", 1, ""),
        refused("Unclosed", "<descriptors>\n<descriptor class='QLabel'>\n", 3, ""),
        refused("WrongDocument", "<names/>", 1, "must be <descriptors>, not <names>"),
        refused("TwoDocuments", "<descriptors/>\n<descriptors/>", 2, ""),
        refused("UnknownElement", "<descriptors>\n<class name='QLabel'/>\n</descriptors>", 2, "unknown element <class> in <descriptors>"),
        refused("UnknownElementInADescriptor", "<descriptors><descriptor class='QLabel'>\n<property name='text'/></descriptor></descriptors>",
                2, "unknown element <property> in <descriptor>"),
        refused("UnknownElementInAFallback",
                "<descriptors><descriptor class='QLabel'><fallback>\n<fallback/></fallback></descriptor></descriptors>", 2,
                "unknown element <fallback> in <fallback>"),
        refused("ElementInsideAnIdentifier",
                "<descriptors><descriptor class='QLabel'><identifier property='text'>\n<x/></identifier></descriptor></descriptors>",
                2, "unknown element <x> in <identifier>"),
        refused("TwoFallbacks", "<descriptors><descriptor class='QLabel'><fallback/>\n<fallback/></descriptor></descriptors>", 2,
                "a second <fallback>"),
        refused("DescriptorWithoutClass", "<descriptors>\n\n<descriptor><identifier property='text'/></descriptor></descriptors>",
                3, "<descriptor> without a class"),
        refused("DescriptorWithBlankClass", "<descriptors><descriptor class='  '/></descriptors>", 1, "without a class"),
        refused("IdentifierWithoutProperty", "<descriptors><descriptor class='QLabel'><identifier/></descriptor></descriptors>", 1,
                "<identifier> without a property"),
        refused("PropertyThatNoNameCanHold", "<descriptors><descriptor class='QLabel'><identifier property='te xt'/></descriptor></descriptors>",
                1, "'te xt' is no property name"),
        refused("PropertyFromThePlace", "<descriptors><descriptor class='QLabel'><identifier property='window'/></descriptor></descriptors>",
                1, "'window' is given by the object's place"),
        refused("MisspeltAttribute", "<descriptors><descriptor class='QLabel'><identifier propety='text'/></descriptor></descriptors>", 1,
                "unknown attribute 'propety' of <identifier>"),
        refused("AttributeOfTheDocument", "<descriptors version='2'/>", 1, "unknown attribute 'version' of <descriptors>"),
        refused("BadWindowsOnly", "<descriptors><descriptor class='QLabel' windowsOnly='yes'/></descriptors>", 1,
                "windowsOnly of <descriptor> is 'true' or 'false', not 'yes'"),
        refused("BadObjectNameUse", "<descriptors><descriptor class='QLabel' objectName='never'/></descriptors>", 1,
                "objectName of <descriptor> is 'instead' or 'asListed', not 'never'"),
        refused("StrayText", "<descriptors>\n<descriptor class='QLabel'>text</descriptor></descriptors>", 2, "unexpected text 'text'"),
        // Entity definitions could make a small file expand without bound.
        refused("DocumentTypeDeclaration", "<!DOCTYPE descriptors [<!ENTITY a 'aaaa'>]>\n<descriptors/>", 1,
                "document type declarations are not accepted")),
    [](const ::testing::TestParamInfo<ParseCase> &param) { return std::string(param.param.label); });

TEST(ObjectDescriptorsTest, TheBuiltInDescriptorsParse)
{
    // The built-in set is parsed from the same format, so a broken built-in file would show up
    // here as a wrong count or a wrong description.
    const ObjectDescriptors &defaults = ObjectDescriptors::defaults();
    // Ten built-in descriptors; the merge test below depends on this count.
    EXPECT_EQ(defaults.size(), 10);
    EXPECT_EQ(describe(defaults.descriptor(QStringLiteral("QQuickText"), false)), "text");
    EXPECT_EQ(describe(defaults.descriptor(QStringLiteral("QWidget"), true)), "windowTitle windowsOnly");
    EXPECT_EQ(describe(defaults.descriptor(QStringLiteral("Pravik::ViewItem"), false)), "text/row,column");
}

TEST(ObjectDescriptorsTest, ALaterFileAddsAndReplacesPerClassAndWindowCondition)
{
    // A copy of the defaults is taken, so merging into it leaves the shared built-in set
    // unchanged.
    ObjectDescriptors descriptors = ObjectDescriptors::defaults();
    const FunctionCallResult<ObjectDescriptors> user = ObjectDescriptors::parse(
        "<descriptors><descriptor class='QLabel'><identifier property='toolTip'/></descriptor>"
        "<descriptor class='QLineEdit'><identifier property='placeholderText'/></descriptor>"
        "<descriptor class='QWidget'><identifier property='accessibleName'/></descriptor></descriptors>");
    ASSERT_TRUE(user.succeeded()) << qPrintable(user.errorText());
    // Entries from the user file add to the defaults or replace a default with the same class and
    // window condition.
    descriptors.merge(user.value());
    // 12 is 10 plus 2: of the three user descriptors, one replaced a default with the same class
    // and condition, and two were added.
    EXPECT_EQ(descriptors.size(), 12);
    EXPECT_EQ(describe(descriptors.descriptor(QStringLiteral("QLabel"), false)), "toolTip");
    EXPECT_EQ(describe(descriptors.descriptor(QStringLiteral("QLineEdit"), false)), "placeholderText");
    // A class that the user file does not mention keeps its built-in descriptor.
    EXPECT_EQ(describe(descriptors.descriptor(QStringLiteral("QAbstractButton"), false)), "text");
    // The descriptor for every QWidget leaves the one for windows alone.
    EXPECT_EQ(describe(descriptors.descriptor(QStringLiteral("QWidget"), true)), "windowTitle windowsOnly");
    EXPECT_EQ(describe(descriptors.descriptor(QStringLiteral("QWidget"), false)), "accessibleName");
}

// Named the way Qt Quick names a type declared in QML: a numbered suffix that changes with
// the order documents load.
class Card_QMLTYPE_12 : public Gauge
{
    Q_OBJECT
};

// The five descriptors are chosen so that each lookup below tests a different rule: the nearest
// described base class, the window condition, lookup by name, and the QML suffix.
TEST(ObjectDescriptorsTest, AnObjectTakesTheDescriptorOfItsMostDerivedDescribedClass)
{
    const FunctionCallResult<ObjectDescriptors> parsed = ObjectDescriptors::parse(
        "<descriptors><descriptor class='QAbstractButton'><identifier property='text'/></descriptor>"
        "<descriptor class='QPushButton'><identifier property='toolTip'/></descriptor>"
        "<descriptor class='QWidget' windowsOnly='true'><identifier property='windowTitle'/></descriptor>"
        "<descriptor class='Pravik::Testing::Gauge'><identifier property='label'/></descriptor>"
        "<descriptor class='Pravik::Testing::Card'><identifier property='objectName'/></descriptor></descriptors>");
    ASSERT_TRUE(parsed.succeeded()) << qPrintable(parsed.errorText());
    const ObjectDescriptors &descriptors = parsed.value();

    // The three children are owned by window and deleted with it; the other objects live on the
    // stack.
    QWidget window;
    auto *push = new QPushButton(&window);
    auto *check = new QCheckBox(&window);
    auto *plain = new QWidget(&window);
    QLabel topLevelLabel;
    Gauge gauge;
    QObject object;
    // QPushButton has a descriptor of its own, which wins over the one for its base
    // QAbstractButton.
    EXPECT_EQ(describe(descriptors.descriptorFor(push)), "toolTip");
    // QCheckBox has no descriptor of its own, so the nearest described base class,
    // QAbstractButton, supplies one.
    EXPECT_EQ(describe(descriptors.descriptorFor(check)), "text");
    // A widget without a parent is a window, so the windowsOnly descriptor for QWidget applies to
    // it.
    EXPECT_EQ(describe(descriptors.descriptorFor(&window)), "windowTitle windowsOnly");
    // A child widget is not a window, and this file has no QWidget descriptor without the window
    // condition, so nothing matches.
    EXPECT_EQ(describe(descriptors.descriptorFor(plain)), "none");
    // A window whose own class has no descriptor; a more derived class's would win.
    EXPECT_EQ(describe(descriptors.descriptorFor(&topLevelLabel)), "windowTitle windowsOnly");
    QPushButton topLevelButton;
    // This button is a window too, but QPushButton is more derived than QWidget, so its own
    // descriptor wins over the window one.
    EXPECT_EQ(describe(descriptors.descriptorFor(&topLevelButton)), "toolTip");
    // By name: a class the hook knows nothing about at build time.
    EXPECT_EQ(describe(descriptors.descriptorFor(&gauge)), "label");
    // A QML type is described by its name without the suffix.
    Card_QMLTYPE_12 card;
    // Card_QMLTYPE_12 is looked up as Card; its descriptor is preferred to Gauge's because Card
    // derives from Gauge.
    EXPECT_EQ(describe(descriptors.descriptorFor(&card)), "objectName");
    // A plain QObject matches no described class and gets no descriptor.
    EXPECT_EQ(describe(descriptors.descriptorFor(&object)), "none");
}

} // namespace
} // namespace Pravik::Testing

#include "objectdescriptors_test.moc"
