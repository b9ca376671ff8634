// The report format byte for byte: what tools that read coverage reports parse.

#include "shared/uiabstraction/elementxmlwriter.h"
#include "shared/uiabstraction/uielement.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

namespace Pravik::UIAbstraction {
namespace {

// A window folded away as transparent, holding a button (registered, clicked twice), a label
// that nobody registered an event on, and a tool bar whose subgraph is hidden.
std::unique_ptr<UIElement> smallTree()
{
    // The window is transparent, so no element is written for it. Its children b, l and t appear
    // directly under <state> in the expected report.
    auto window = std::make_unique<UIElement>(QStringLiteral("w"));
    window->setTransparentNode(true);
    window->className = QStringLiteral("QMainWindow");

    auto *button = new UIElement(QStringLiteral("b"));
    button->className = QStringLiteral("QPushButton");
    button->simplifiedType = QStringLiteral("PushButton");
    button->nameSpace = QStringLiteral("Qt");
    // The standard type becomes the type attribute. The label and the tool bar have none, so their
    // elements carry no type attribute.
    button->setStandardType(StandardType(QStringLiteral("button")));
    button->realName = QStringLiteral("{type='QPushButton' text='OK'}");
    button->superclasses = QStringList{QStringLiteral("QAbstractButton"), QStringLiteral("QWidget")};
    // The ampersand and the angle brackets must come out escaped, as O&amp;K &lt;now&gt;.
    button->setText(QStringLiteral("O&K <now>"));
    // The true flag is written as isRelative="1", and height comes before width. The label's empty
    // rect with false leaves no geometry element at all.
    button->setGeometry({QRect(10, 20, 80, 30), true});
    button->setWindowNode(false);
    // Both events get a coverage entry, and pressed, which was never used, is written as 0. In the
    // report clicked comes first, although pressed was registered first.
    button->registerEvent(UIEvent(QStringLiteral("pressed")));
    button->registerEvent(UIEvent(QStringLiteral("clicked")));
    button->setUsage(UIEvent(QStringLiteral("clicked")), 2);
    // A property with a null value is written as an empty element with no <string>. The report
    // lists flat before text.
    button->properties = {{QStringLiteral("text"), QStringLiteral("OK")}, {QStringLiteral("flat"), QString()}};
    window->appendChild(button);

    auto *label = new UIElement(QStringLiteral("l"));
    label->className = QStringLiteral("QLabel");
    label->setGeometry({QRect(0, 0, 0, 0), false});
    // Identifying properties get their own block after abstractProperties.
    label->identifyingProperties = {{QStringLiteral("objectName"), QStringLiteral("status")}};
    window->appendChild(label);

    auto *toolBar = new UIElement(QStringLiteral("t"));
    toolBar->className = QStringLiteral("QToolBar");
    // A window node is written with isTopLevel="1", and every other element with 0.
    toolBar->setWindowNode(true);
    // The tool bar itself is written, but its child "hidden" is not.
    toolBar->setSubgraphTransparent(true);
    toolBar->appendChild(new UIElement(QStringLiteral("hidden")));
    window->appendChild(toolBar);
    return window;
}

const char *const smallTreeReport = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="1.0">
  <execution>
    <state>
      <element id="b" type="button" class="QPushButton" simplifiedType="PushButton" namespace="Qt">
        <realname>{type='QPushButton' text='OK'}</realname>
        <superclass>
          <class>QAbstractButton</class>
          <class>QWidget</class>
        </superclass>
        <abstractProperties>
          <visual isTopLevel="0"/>
          <geometry isRelative="1">
            <x>10</x>
            <y>20</y>
            <height>30</height>
            <width>80</width>
          </geometry>
          <text>O&amp;K &lt;now&gt;</text>
        </abstractProperties>
        <coveragedata>
          <coverage name="clicked">2</coverage>
          <coverage name="pressed">0</coverage>
        </coveragedata>
        <properties>
          <property name="flat"/>
          <property name="text">
            <string>OK</string>
          </property>
        </properties>
      </element>
      <element id="l" class="QLabel">
        <superclass/>
        <abstractProperties>
          <visual isTopLevel="0"/>
        </abstractProperties>
        <identifyingProperties>
          <property name="objectName">
            <string>status</string>
          </property>
        </identifyingProperties>
      </element>
      <element id="t" class="QToolBar">
        <superclass/>
        <abstractProperties>
          <visual isTopLevel="1"/>
        </abstractProperties>
      </element>
    </state>
  </execution>
</ui>
)";

// The report is written into an in-memory buffer and its bytes are returned. A failed write
// records a test failure with the writer's error text but still returns whatever was written.
QByteArray report(const QList<const UIElement *> &roots, const ElementXmlWriter::Options &options = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ElementXmlWriter writer(options);
    EXPECT_TRUE(writer.writeReport(&buffer, roots)) << qPrintable(writer.errorString());
    return buffer.data();
}

TEST(ElementXmlWriter, WritesTheSmallTreeByteForByte)
{
    const std::unique_ptr<UIElement> tree = smallTree();
    // Comparing as std::string makes a mismatch show as readable text.
    EXPECT_EQ(report({tree.get()}).toStdString(), smallTreeReport);
}

TEST(ElementXmlWriter, WithoutRootsTheExecutionIsEmpty)
{
    // Without roots, <execution> is closed at once and no <state> element is written.
    EXPECT_EQ(report({}).toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"1.0\">\n"
                                        "  <execution/>\n</ui>\n");
}

TEST(ElementXmlWriter, UnfoldedTransparentNodeAndImageAreWritten)
{
    UIElement element(QStringLiteral("x"));
    element.setTransparentNode(true);
    QImage image(2, 1, QImage::Format_ARGB32);
    image.fill(Qt::red);
    element.setImage(image);
    const QByteArray withImage = report({&element}, {true, false});
    EXPECT_TRUE(withImage.contains("<element id=\"x\" class=\"\">")) << withImage.constData();
    // 18 is the length of <image type="PNG">. If the tag were missing, indexOf gives -1 and start
    // becomes 17, which the next check rejects.
    const int start = withImage.indexOf("<image type=\"PNG\">") + 18;
    ASSERT_GT(start, 18);
    const QByteArray base64 = withImage.mid(start, withImage.indexOf("</image>") - start);
    // The base64 text decodes to a PNG that, converted back to ARGB32, equals the red 2 by 1 image
    // pixel for pixel.
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(base64), "PNG").convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_FALSE(report({&element}, {false, false}).contains("<image"));
}

TEST(ElementXmlWriter, ReportsDevicesItCannotWriteTo)
{
    ElementXmlWriter writer;
    // A QBuffer that was never opened gives the first error, and one opened read-only gives the
    // second.
    QBuffer closed;
    EXPECT_FALSE(writer.writeReport(&closed, {}));
    EXPECT_EQ(writer.errorString(), QStringLiteral("Device is not open!"));
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(writer.writeReport(&readOnly, {}));
    EXPECT_EQ(writer.errorString(), QStringLiteral("Device is not writable!"));

    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/coverage_1.xml"));
    // None of the folders in this path exist, so opening the file fails. The error text starts
    // with the quoted path and goes on with the reason.
    EXPECT_FALSE(writer.writeReport(missing, {}));
    EXPECT_TRUE(writer.errorString().startsWith(QStringLiteral("Failed to open file '%1': ").arg(missing)))
        << qPrintable(writer.errorString());
}

TEST(ElementXmlWriter, WritesOneElementIntoAWriterOfTheCallers)
{
    UIElement element(QStringLiteral("e"));
    element.className = QStringLiteral("QWidget");
    QString text;
    QXmlStreamWriter xml(&text);
    // writeElement writes into the caller's QXmlStreamWriter with no document header.
    // Auto-formatting is off by default, so no line breaks appear. An element without superclasses
    // still gets an empty <superclass/> and a visual entry.
    ElementXmlWriter({false, false}).writeElement(xml, element);
    EXPECT_EQ(text, QStringLiteral("<element id=\"e\" class=\"QWidget\"><superclass/><abstractProperties>"
                                   "<visual isTopLevel=\"0\"/></abstractProperties></element>"));
}

} // namespace
} // namespace Pravik::UIAbstraction
