// The coverage report's XML: what the runner writes, the suite summary reads back unchanged,
// and what is no whole report is refused with a reason.

#include "shared/coveragexml.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <vector>

namespace Pravik {
namespace {

// Every field set once, a second root with none, and the cases where an empty value and a
// missing one are written differently.
std::vector<CoverageElement> sampleRoots()
{
    // The button sets every field once. The text carries &, <, a tab and quotes, and realName
    // carries braces and quotes, so both must be escaped. usage holds a zero count, properties
    // holds a null value, and the geometry has a negative x with isGeometryRelative set.
    CoverageElement button;
    button.id = QStringLiteral("w/ok");
    button.standardType = QStringLiteral("button");
    button.className = QStringLiteral("QPushButton");
    button.simplifiedType = QStringLiteral("PushButton");
    button.nameSpace = QStringLiteral("Qt");
    button.realName = QStringLiteral("{type='QPushButton' text='OK'}");
    button.symbolicName = QStringLiteral(":OK_QPushButton");
    button.imageBase64 = QByteArray("iVBORw0KGgo=");
    button.superclasses = QStringList{QStringLiteral("QAbstractButton"), QStringLiteral("QWidget")};
    button.shown = CoverageElement::Shown::Never;
    button.geometry = QRect(-5, 20, 80, 30);
    button.isGeometryRelative = true;
    button.text = QStringLiteral("O&K <now>\tand \"then\"");
    button.usage = {{QStringLiteral("clicked"), 2}, {QStringLiteral("pressed"), 0}};
    button.properties = {{QStringLiteral("flat"), QString()}, {QStringLiteral("text"), QStringLiteral("OK")}};
    button.identifyingProperties = {{QStringLiteral("objectName"), QStringLiteral("ok")}};

    // The window sets several strings to "" instead of leaving them null; the writer puts these
    // out as empty attributes. The default-built child and second root leave them null, and only
    // id and class are written for those. Its usage name holds a newline and a space, which must
    // come back as given.
    CoverageElement window;
    window.id = QStringLiteral("w");
    window.standardType = QStringLiteral("");
    window.className = QStringLiteral("QMainWindow");
    window.simplifiedType = QStringLiteral("");
    window.realName = QStringLiteral("");
    window.isWindowNode = true;
    window.shown = CoverageElement::Shown::Yes;
    window.text = QStringLiteral("");
    window.usage = {{QStringLiteral("a\nb c"), 1}};
    window.children = {button, CoverageElement()};

    return {window, CoverageElement()};
}

// Writes the roots to an in-memory buffer and returns its bytes. A failed write is reported
// through EXPECT_TRUE, yet whatever was written is still returned, so the caller's own checks
// still run.
QByteArray written(const std::vector<CoverageElement> &roots)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const FunctionCallResult<void> result = CoverageXml::write(&buffer, roots);
    EXPECT_TRUE(result.succeeded()) << qPrintable(result.errorText());
    return buffer.data();
}

// The buffer is given its data before it is opened read-only, so read starts at the first byte.
FunctionCallResult<std::vector<CoverageElement>> readBack(const QByteArray &document)
{
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    return CoverageXml::read(&buffer);
}

TEST(CoverageXml, WhatIsWrittenReadsBackAsTheSameRecords)
{
    const std::vector<CoverageElement> roots = sampleRoots();
    const QByteArray document = written(roots);
    const FunctionCallResult<std::vector<CoverageElement>> read = readBack(document);
    ASSERT_TRUE(read.succeeded()) << qPrintable(read.errorText());
    // The document is printed on a mismatch so the failing XML can be seen.
    EXPECT_TRUE(read.value() == roots) << document.constData();
    // Equal records do not tell an empty string from a missing one; the file does.
    EXPECT_EQ(written(read.value()).toStdString(), document.toStdString());
    // Shows both forms: the window's empty strings become empty attributes, while a default record
    // writes only id and class.
    EXPECT_TRUE(document.contains("<element id=\"w\" type=\"\" class=\"QMainWindow\" simplifiedType=\"\">"));
    EXPECT_TRUE(document.contains("<element id=\"\" class=\"\">"));
}

TEST(CoverageXml, TheApplicationNameIsAnAttributeOlderReadersPassOver)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The third argument is the application name; its < and > must come out escaped in the ui
    // element.
    ASSERT_TRUE(CoverageXml::write(&buffer, sampleRoots(), QStringLiteral("address <book>")).succeeded());
    EXPECT_TRUE(buffer.data().contains("<ui version=\"1.0\" application=\"address &lt;book&gt;\">"));
    QBuffer in;
    in.setData(buffer.data());
    in.open(QIODevice::ReadOnly);
    QString application;
    // Passing an out-parameter gives the name back unescaped, and the records equal those from a
    // call that does not ask for it.
    const FunctionCallResult<std::vector<CoverageElement>> read = CoverageXml::read(&in, &application);
    ASSERT_TRUE(read.succeeded());
    EXPECT_EQ(application, QStringLiteral("address <book>"));
    EXPECT_TRUE(read.value() == sampleRoots());
}

TEST(CoverageXml, WithoutRootsNothingIsRead)
{
    // Even with no roots the writer produces a complete document with an empty execution element,
    // and reading it back gives an empty list, not a failure.
    const QByteArray document = written({});
    EXPECT_EQ(document.toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"1.0\">\n"
                                      "  <execution/>\n</ui>\n");
    const FunctionCallResult<std::vector<CoverageElement>> read = readBack(document);
    ASSERT_TRUE(read.succeeded()) << qPrintable(read.errorText());
    EXPECT_TRUE(read.value().empty());
}

TEST(CoverageXml, PassesOverWhatItDoesNotKnow)
{
    // The document adds unknown attributes, unknown elements at each level, an element inside an
    // unknown element, a count that is no number and an unknown entry in coveragedata; only e and
    // its child c are read.
    const FunctionCallResult<std::vector<CoverageElement>> read = readBack(R"(<?xml version="1.0"?>
<ui version="2.0" extra="1"><header/><execution><note>x</note><state>
  <other id="o"/>
  <element id="e" class="QLabel" colour="red">
    <future><element id="inside-something-else"/></future>
    <abstractProperties>
      <visual isTopLevel="yes"/>
      <geometry isRelative="1"><x>1</x><y>2</y><height>0</height><width>5</width></geometry>
    </abstractProperties>
    <coveragedata><coverage name="clicked">many</coverage><count name="shown">3</count></coveragedata>
    <children><element id="c" class="QWidget"/><comment/></children>
  </element>
</state></execution></ui>)");
    ASSERT_TRUE(read.succeeded()) << qPrintable(read.errorText());
    ASSERT_EQ(read.value().size(), 1u);
    const CoverageElement &element = read.value().front();
    EXPECT_EQ(element.id, QStringLiteral("e"));
    // isTopLevel="yes" does not mark the element as a window.
    EXPECT_FALSE(element.isWindowNode);
    // A geometry without area is one the writer leaves out.
    EXPECT_FALSE(element.geometry.isValid());
    // The text "many" reads as a count of 0, and the count element is not taken into usage.
    EXPECT_EQ(element.usage, (QMap<QString, int>{{QStringLiteral("clicked"), 0}}));
    ASSERT_EQ(element.children.size(), 1u);
    // The element inside future is not read as a child, and the comment element among the children
    // is skipped.
    EXPECT_EQ(element.children.front().id, QStringLiteral("c"));
}

// Builds a one-element document whose geometry has the given x and width, with y at the int
// minimum and height at the int maximum. A failed read returns an invalid rect, and the EXPECT
// before the return has already reported that failure.
QRect geometryRead(const char *x, const char *width)
{
    const FunctionCallResult<std::vector<CoverageElement>> read =
        readBack(QStringLiteral("<ui><execution><state><element><abstractProperties><geometry>"
                                "<x>%1</x><y>-2147483648</y><width>%2</width><height>2147483647</height>"
                                "</geometry></abstractProperties></element></state></execution></ui>")
                     .arg(QLatin1String(x), QLatin1String(width))
                     .toUtf8());
    EXPECT_TRUE(read.succeeded()) << qPrintable(read.errorText());
    return read.succeeded() ? read.value().front().geometry : QRect(0, 0, -1, -1);
}

TEST(CoverageXml, AGeometryReachingPastTheIntRangeReadsAsNone)
{
    // QRect's right is x + width - 1, so 2147483601 + 47 - 1 = 2147483647, the int maximum; bottom
    // is -2147483648 + 2147483647 - 1 = -2.
    const QRect widest = geometryRead("2147483601", "47");
    EXPECT_EQ(widest.right(), 2147483647);
    EXPECT_EQ(widest.bottom(), -2);
    // One more on x would put right at 2147483648, past the int range, so the geometry reads as
    // none; a negative width reads as none as well.
    EXPECT_FALSE(geometryRead("2147483602", "47").isValid());
    EXPECT_FALSE(geometryRead("0", "-3").isValid());
}

// Wraps depth levels of element with its children element inside the state element; the closing
// tags mirror the opening ones, so only the depth varies.
QByteArray nested(int depth)
{
    QByteArray document("<ui><execution><state>");
    for (int i = 0; i < depth; ++i)
        document += "<element><children>";
    for (int i = 0; i < depth; ++i)
        document += "</children></element>";
    return document + "</state></execution></ui>";
}

struct RefusedCase
{
    const char *name;
    QByteArray document;
    const char *error;
};

class CoverageXmlRefuses : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(CoverageXmlRefuses, WithTheReason)
{
    // A refused document must also leave no partial records in the result.
    const FunctionCallResult<std::vector<CoverageElement>> read = readBack(GetParam().document);
    EXPECT_TRUE(read.failed());
    EXPECT_EQ(read.errorText(), QLatin1String(GetParam().error));
    EXPECT_TRUE(read.value().empty());
}

// Most reasons are the XML parser's own messages; WrongRoot and NestedTooDeep carry the reader's
// own. The depth case is one level past MaxDepth, and the next test checks that MaxDepth itself is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Documents, CoverageXmlRefuses,
    ::testing::Values(RefusedCase{"EmptyFile", "", "Premature end of document."},
                      RefusedCase{"NoXml", "coverage", "Start tag expected."},
                      RefusedCase{"WrongRoot", "<html><body/></html>", "it is no coverage report"},
                      RefusedCase{"TruncatedInAnElement",
                                  "<ui><execution><state><element id=\"a\"><superclass>",
                                  "Premature end of document."},
                      RefusedCase{"MismatchedTags", "<ui><execution><state></execution></ui>",
                                  "Opening and ending tag mismatch."},
                      RefusedCase{"SecondRoot", "<ui/><ui/>", "Extra content at end of document."},
                      RefusedCase{"TextWhereTextCannotBe", "<ui><execution><state><element><realname><b/>",
                                  "Expected character data."},
                      RefusedCase{"NestedTooDeep", nested(CoverageXml::MaxDepth + 1),
                                  "elements are nested deeper than 1000"}),
    [](const ::testing::TestParamInfo<RefusedCase> &row) { return std::string(row.param.name); });

TEST(CoverageXml, NestingUpToTheLimitIsRead)
{
    const FunctionCallResult<std::vector<CoverageElement>> read = readBack(nested(CoverageXml::MaxDepth));
    ASSERT_TRUE(read.succeeded()) << qPrintable(read.errorText());
    int depth = 0;
    // Follows the first child down until an element has none, counting the levels; nested builds
    // exactly one child per level.
    for (const CoverageElement *element = &read.value().front();; element = &element->children.front()) {
        ++depth;
        if (element->children.empty())
            break;
    }
    EXPECT_EQ(depth, CoverageXml::MaxDepth);
}

TEST(CoverageXml, EveryReportCutShortIsRefused)
{
    const QByteArray document = written(sampleRoots());
    // end lies just past "</ui>", so the trailing newline is not needed. Every shorter prefix,
    // down to the empty one, must fail, so no cut inside the report reads as a smaller whole
    // report.
    const int end = document.lastIndexOf("</ui>") + 5;
    for (int length = 0; length < end; ++length)
        EXPECT_TRUE(readBack(document.left(length)).failed()) << "cut after " << length << " bytes";
    EXPECT_TRUE(readBack(document.left(end)).succeeded());
}

} // namespace
} // namespace Pravik
