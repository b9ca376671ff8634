// Records as the hook writes them read back whole; records as a broken or hostile AUT might
// write them are refused before they cost memory.

#include "shared/uiabstraction/recordreader.h"
#include "shared/uiabstraction/recordwriter.h"
#include "shared/uiabstraction/uielement.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>

namespace Pravik::UIAbstraction {
namespace {

std::unique_ptr<UIElement> richElement()
{
    auto element = std::make_unique<UIElement>(QStringLiteral("dialog"));
    element->className = QStringLiteral("QDialog");
    element->simplifiedType = QStringLiteral("Dialog");
    element->superclasses = QStringList{QStringLiteral("QWidget")};
    element->setStandardType(StandardType(QStringLiteral("dialog")));
    element->setWindowNode(true);
    element->setText(QStringLiteral("Settings"));
    element->setGeometry({QRect(1, 2, 300, 200), false});
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    element->setImage(image);
    element->realName = QStringLiteral("{type='QDialog'}");
    element->properties = {{QStringLiteral("modal"), QStringLiteral("true")}};
    element->registerEvent(UIEvent(QStringLiteral("closed")));
    element->setUsage(UIEvent(QStringLiteral("closed")), 3);
    auto *child = new UIElement(QStringLiteral("ok"));
    child->className = QStringLiteral("QPushButton");
    child->setSubgraphTransparent(true);
    element->appendChild(child);
    return element;
}

TEST(RecordReader, ReadsBackAnElementWithItsSubtree)
{
    const std::unique_ptr<UIElement> original = richElement();
    // An element-added record starts with the id, read on its own before readElement parses the
    // element. atEnd() then confirms that nothing is left over.
    RecordReader reader(RecordWriter::elementAdded(*original));
    QString id;
    ASSERT_TRUE(reader.read(&id));
    EXPECT_EQ(id, QStringLiteral("dialog"));
    const std::unique_ptr<UIElement> read = reader.readElement();
    ASSERT_TRUE(read) << qPrintable(reader.error());
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(read->id(), original->id());
    EXPECT_EQ(read->className, original->className);
    EXPECT_EQ(read->simplifiedType, original->simplifiedType);
    EXPECT_EQ(read->superclasses, original->superclasses);
    EXPECT_EQ(read->standardType(), original->standardType());
    EXPECT_TRUE(read->isWindowNode());
    EXPECT_EQ(read->text(), original->text());
    EXPECT_EQ(read->geometry(), original->geometry());
    EXPECT_EQ(read->image(), original->image());
    EXPECT_EQ(read->realName, original->realName);
    EXPECT_TRUE(read->symbolicName.isNull());
    EXPECT_TRUE(read->nameSpace.isNull());
    EXPECT_EQ(read->properties, original->properties);
    EXPECT_EQ(read->usage(), original->usage());
    ASSERT_EQ(read->children().size(), 1);
    EXPECT_EQ(read->children().at(0)->id(), QStringLiteral("ok"));
    // The child points back to the element that was read, so readElement links the subtree rather
    // than only collecting the children.
    EXPECT_EQ(read->children().at(0)->parentElement(), read.get());
    EXPECT_TRUE(read->children().at(0)->isSubgraphTransparent());
}

// Builds a payload field by field the way a peer could, valid or not.
void elementHead(QDataStream &stream, const QString &id)
{
    // The id and four empty strings open every record built here. Each case writes the remaining
    // fields itself, in the order the reader expects them.
    stream << id << QString() << QString() << QString() << QString();
}

struct Hostile
{
    const char *name;
    QByteArray payload;
    RecordLimits limits;
    const char *errorPart;
};

// Setting PayloadStreamVersion makes the Qt types encode in the format the reader decodes with.
QByteArray build(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(PayloadStreamVersion);
    write(stream);
    return bytes;
}

// A PNG header that claims a size; the decoder must never get to see the rest.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    char size[8];
    qToBigEndian(width, size);
    qToBigEndian(height, size + 4);
    png.append(size, 8);
    png.append(QByteArray(40, '\0'));
    return png;
}

std::vector<Hostile> hostileRecords()
{
    // These limits are lowered from the defaults so that the small payloads below can exceed them.
    RecordLimits fewElements;
    fewElements.maxElements = 2;
    RecordLimits shallow;
    shallow.maxDepth = 3;
    // This writes a whole element with every field empty or zero and the given child count last.
    // Elements written after it in the same stream are read as its children.
    const auto element = [](QDataStream &s, const QString &id, qint32 children) {
        elementHead(s, id);
        s << QStringList() << false << false << false << QString() << QRect() << false << qint32(0) << QString()
          << QString() << QHash<QString, QString>() << QHash<QString, QString>() << qint32(0) << children;
    };
    return {
        {"TruncatedElement",
         build([](QDataStream &s) { RecordWriter::writeElement(s, UIElement(QStringLiteral("x")), false); }).left(30), {},
         "ends early"},
        {"SuperclassCountOfFourBillion",
         build([](QDataStream &s) {
             elementHead(s, QStringLiteral("x"));
             // A count of 0xfffffff0 cannot fit in the few bytes that follow, so it must be
             // refused by comparing it with what the record holds.
             s << quint32(0xfffffff0);
         }),
         {},
         "more than the record holds"},
        {"ChildCountBeyondTheBytes", build([&](QDataStream &s) { element(s, QStringLiteral("x"), 1000000); }), {},
         "child count"},
        {"NegativeChildCount", build([&](QDataStream &s) { element(s, QStringLiteral("x"), -1); }), {}, "child count"},
        {"ImageOverThePixelLimit",
         build([](QDataStream &s) {
             elementHead(s, QStringLiteral("x"));
             // The header claims 100000 by 100000, which is 10,000,000,000 pixels. Only the
             // claimed size is present, so the refusal must come from the header alone.
             s << QStringList() << false << false << false << QString() << QRect() << false << qint32(1);
             s.writeRawData(pngClaiming(100000, 100000).constData(), 64);
         }),
         {},
         "over the limit"},
        {"ImageThatIsNoPng",
         build([](QDataStream &s) {
             elementHead(s, QStringLiteral("x"));
             // 40 bytes of 'x' stand where the image goes and must be refused as not a PNG.
             s << QStringList() << false << false << false << QString() << QRect() << false << qint32(1)
               << QByteArray(40, 'x');
         }),
         {},
         "not a PNG"},
        {"MoreElementsThanAllowed",
         build([&](QDataStream &s) {
             // a claims two children, b and c, so the record holds three elements, one more than
             // maxElements allows.
             element(s, QStringLiteral("a"), 2);
             element(s, QStringLiteral("b"), 0);
             element(s, QStringLiteral("c"), 0);
         }),
         fewElements,
         "more than 2 elements"},
        {"NestedTooDeep",
         build([&](QDataStream &s) {
             // Elements 0 to 3 each hold the next one and the last holds leaf, a chain of five
             // nested elements, which goes past maxDepth 3.
             for (int i = 0; i < 4; ++i)
                 element(s, QString::number(i), 1);
             element(s, QStringLiteral("leaf"), 0);
         }),
         shallow,
         "nested deeper than 3"},
    };
}

class RecordReaderHostile : public testing::TestWithParam<Hostile>
{
};

TEST_P(RecordReaderHostile, RefusesTheElementAndSaysWhy)
{
    // A case with {} gets default-constructed RecordLimits. The others get the lowered limits
    // built above.
    RecordReader reader(GetParam().payload, GetParam().limits);
    EXPECT_FALSE(reader.readElement());
    // The error must contain the case's part, so each case also checks that the refusal names the
    // reason.
    EXPECT_TRUE(reader.error().contains(QLatin1String(GetParam().errorPart))) << qPrintable(reader.error());
}

INSTANTIATE_TEST_SUITE_P(Records, RecordReaderHostile, testing::ValuesIn(hostileRecords()),
                         [](const testing::TestParamInfo<Hostile> &row) { return std::string(row.param.name); });

TEST(RecordReader, ChangeRecordsCarryTheirValues)
{
    // A coverage-changed record carries the id, the event and the usage, in that order.
    RecordReader reader(RecordWriter::coverageChanged(QStringLiteral("id"), UIEvent(QStringLiteral("clicked")), 7));
    QString id;
    UIEvent event;
    qint32 usage = 0;
    ASSERT_TRUE(reader.read(&id) && reader.read(&event) && reader.read(&usage));
    EXPECT_EQ(event, UIEvent(QStringLiteral("clicked")));
    EXPECT_EQ(usage, 7);
    EXPECT_TRUE(reader.atEnd());
    bool flag = false;
    // Once the record is used up, any further read returns false.
    EXPECT_FALSE(reader.read(&flag));
}

} // namespace
} // namespace Pravik::UIAbstraction
