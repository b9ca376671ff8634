// The API of the values bound methods and properties give a test: indexes, geometry,
// colours, fonts, text cursors and lists. A test holds each as a value of its class; calls
// that change a value (a text cursor's position) change the value the test holds.

#include "hook/qtbindings.h"

#include "hook/boundvaluetypes.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QTextDocument>
#include <QVariantMap>

namespace Pravik {

// Defined in another source file and called only as the last step of registerBoundValueTypes
// below, after this file's own metatype registration and value texts.
void registerItemHandleTypes(); // itemviewbindings.cpp

namespace {

using namespace Binding;
using Args = QVariantList;

// Reads the index from the test's first argument, so a must hold at least one; the bound
// signatures all declare one. An index outside the list gives an invalid QVariant rather than
// reaching List::at, which has no range check.
template <typename List>
QVariant elementAt(const List &list, const Args &a)
{
    // A first argument that does not convert to a number reads as 0, so it gives the first
    // element. With a list of three, index 3 or -1 gives an invalid QVariant.
    const int index = a.at(0).toInt();
    return index >= 0 && index < list.size() ? QVariant::fromValue(list.at(index)) : QVariant();
}

// Held as a persistent index (valueconversion.h), seen by tests as a QModelIndex.
QtBindingTable modelIndexTable()
{
    using Index = QPersistentModelIndex;
    // Each entry pairs the signature a test calls with a lambda given the held index by reference.
    // siblingAtColumn and siblingAtRow go through a QModelIndex copy, and their result is a
    // QModelIndex. flags is handed over as a plain int. model() returns a const pointer, so it is
    // cast to non-const for object(). An index whose row was removed reads as invalid, with row
    // and column -1.
    return {"QModelIndex",
            {
                valueMethod<Index>("int row()", [](Index &i, const Args &) { return i.row(); }),
                valueMethod<Index>("int column()", [](Index &i, const Args &) { return i.column(); }),
                valueMethod<Index>("bool isValid()", [](Index &i, const Args &) { return i.isValid(); }),
                valueMethod<Index>("QModelIndex parent()", [](Index &i, const Args &) { return i.parent(); }),
                valueMethod<Index>("QModelIndex sibling(int row, int column)", [](Index &i, const Args &a) { return i.sibling(a.at(0).toInt(), a.at(1).toInt()); }),
                valueMethod<Index>("QModelIndex siblingAtColumn(int column)", [](Index &i, const Args &a) { return QModelIndex(i).siblingAtColumn(a.at(0).toInt()); }),
                valueMethod<Index>("QModelIndex siblingAtRow(int row)", [](Index &i, const Args &a) { return QModelIndex(i).siblingAtRow(a.at(0).toInt()); }),
                valueMethod<Index>("QVariant data()", [](Index &i, const Args &) { return i.data(); }),
                valueMethod<Index>("QVariant data(int role)", [](Index &i, const Args &a) { return i.data(a.at(0).toInt()); }),
                valueMethod<Index>("int flags()", [](Index &i, const Args &) { return int(i.flags()); }),
                valueMethod<Index>("QObject* model()", [](Index &i, const Args &) { return object(const_cast<QAbstractItemModel *>(i.model())); }),
            }};
}

// size and length are the same call. at goes through elementAt, so an index out of range gives an
// invalid value and not a crash; each element goes back to the test as a QModelIndex.
QtBindingTable modelIndexListTable()
{
    using List = QModelIndexList;
    return {"QModelIndexList",
            {
                valueMethod<List>("int size()", [](List &l, const Args &) { return l.size(); }),
                valueMethod<List>("int length()", [](List &l, const Args &) { return l.size(); }),
                valueMethod<List>("QModelIndex at(int index)", [](List &l, const Args &a) { return elementAt(l, a); }),
            }};
}

// at checks the range itself instead of using elementAt, because the element is already a QVariant
// and is handed back unchanged.
QtBindingTable variantListTable()
{
    using List = QVariantList;
    return {"QVariantList",
            {
                valueMethod<List>("int size()", [](List &l, const Args &) { return l.size(); }),
                valueMethod<List>("int length()", [](List &l, const Args &) { return l.size(); }),
                valueMethod<List>("QVariant at(int index)", [](List &l, const Args &a) {
                    // As in elementAt, a first argument that is not a number reads as index 0.
                    const int index = a.at(0).toInt();
                    // Outside 0 to size-1 the result is an invalid QVariant, the same answer as
                    // for an element that is itself invalid.
                    return index >= 0 && index < l.size() ? l.at(index) : QVariant();
                }),
            }};
}

// contains and indexOf compare case-sensitively, and indexOf gives -1 when the text is absent.
// join of a, b with "," gives "a,b"; an empty list joins to an empty string.
QtBindingTable stringListTable()
{
    using List = QStringList;
    return {"QStringList",
            {
                valueMethod<List>("int size()", [](List &l, const Args &) { return l.size(); }),
                valueMethod<List>("int length()", [](List &l, const Args &) { return l.size(); }),
                valueMethod<List>("QString at(int index)", [](List &l, const Args &a) { return elementAt(l, a); }),
                valueMethod<List>("bool contains(QString text)", [](List &l, const Args &a) { return l.contains(a.at(0).toString()); }),
                valueMethod<List>("int indexOf(QString text)", [](List &l, const Args &a) { return l.indexOf(a.at(0).toString()); }),
                valueMethod<List>("QString join(QString separator)", [](List &l, const Args &a) { return l.join(a.at(0).toString()); }),
            }};
}

// A QVariantMap keeps its keys ordered, so keys() comes out sorted; it is wrapped as a
// QStringList, so the test can call the list table's methods on it. value of a missing key gives
// an invalid QVariant.
QtBindingTable variantMapTable()
{
    using Map = QVariantMap;
    return {"QVariantMap",
            {
                valueMethod<Map>("int size()", [](Map &m, const Args &) { return m.size(); }),
                valueMethod<Map>("QStringList keys()", [](Map &m, const Args &) { return QStringList(m.keys()); }),
                valueMethod<Map>("QVariant value(QString key)", [](Map &m, const Args &a) { return m.value(a.at(0).toString()); }),
                valueMethod<Map>("bool contains(QString key)", [](Map &m, const Args &a) { return m.contains(a.at(0).toString()); }),
            }};
}

// right and bottom follow QRect's convention of left + width - 1: for x 10, y 20, width 30, height
// 40, right is 39 and bottom 59. The two contains overloads differ only by their signature
// strings, and the test's call picks one by its arguments. A rect with zero width is empty yet
// reports isValid as false.
QtBindingTable rectTable()
{
    return {"QRect",
            {
                valueMethod<QRect>("int x()", [](QRect &r, const Args &) { return r.x(); }),
                valueMethod<QRect>("int y()", [](QRect &r, const Args &) { return r.y(); }),
                valueMethod<QRect>("int width()", [](QRect &r, const Args &) { return r.width(); }),
                valueMethod<QRect>("int height()", [](QRect &r, const Args &) { return r.height(); }),
                valueMethod<QRect>("int left()", [](QRect &r, const Args &) { return r.left(); }),
                valueMethod<QRect>("int top()", [](QRect &r, const Args &) { return r.top(); }),
                valueMethod<QRect>("int right()", [](QRect &r, const Args &) { return r.right(); }),
                valueMethod<QRect>("int bottom()", [](QRect &r, const Args &) { return r.bottom(); }),
                valueMethod<QRect>("QPoint center()", [](QRect &r, const Args &) { return r.center(); }),
                valueMethod<QRect>("QPoint topLeft()", [](QRect &r, const Args &) { return r.topLeft(); }),
                valueMethod<QRect>("QPoint bottomRight()", [](QRect &r, const Args &) { return r.bottomRight(); }),
                valueMethod<QRect>("QSize size()", [](QRect &r, const Args &) { return r.size(); }),
                valueMethod<QRect>("bool contains(int x, int y)", [](QRect &r, const Args &a) { return r.contains(a.at(0).toInt(), a.at(1).toInt()); }),
                valueMethod<QRect>("bool contains(QPoint point)", [](QRect &r, const Args &a) { return r.contains(a.at(0).toPoint()); }),
                valueMethod<QRect>("bool intersects(QRect rect)", [](QRect &r, const Args &a) { return r.intersects(a.at(0).toRect()); }),
                valueMethod<QRect>("bool isEmpty()", [](QRect &r, const Args &) { return r.isEmpty(); }),
                valueMethod<QRect>("bool isValid()", [](QRect &r, const Args &) { return r.isValid(); }),
            }};
}

// Unlike QRect, right edges here carry no minus one. toRect rounds each coordinate to whole
// pixels, so x 0.6 becomes 1.
QtBindingTable rectFTable()
{
    return {"QRectF",
            {
                valueMethod<QRectF>("double x()", [](QRectF &r, const Args &) { return r.x(); }),
                valueMethod<QRectF>("double y()", [](QRectF &r, const Args &) { return r.y(); }),
                valueMethod<QRectF>("double width()", [](QRectF &r, const Args &) { return r.width(); }),
                valueMethod<QRectF>("double height()", [](QRectF &r, const Args &) { return r.height(); }),
                valueMethod<QRectF>("QPointF center()", [](QRectF &r, const Args &) { return r.center(); }),
                valueMethod<QRectF>("bool contains(double x, double y)", [](QRectF &r, const Args &a) { return r.contains(a.at(0).toDouble(), a.at(1).toDouble()); }),
                valueMethod<QRectF>("bool isEmpty()", [](QRectF &r, const Args &) { return r.isEmpty(); }),
                valueMethod<QRectF>("QRect toRect()", [](QRectF &r, const Args &) { return r.toRect(); }),
            }};
}

// manhattanLength is |x| + |y|: for (3, -4) it is 7. isNull is true only when both coordinates are
// 0.
QtBindingTable pointTable()
{
    return {"QPoint",
            {
                valueMethod<QPoint>("int x()", [](QPoint &p, const Args &) { return p.x(); }),
                valueMethod<QPoint>("int y()", [](QPoint &p, const Args &) { return p.y(); }),
                valueMethod<QPoint>("bool isNull()", [](QPoint &p, const Args &) { return p.isNull(); }),
                valueMethod<QPoint>("int manhattanLength()", [](QPoint &p, const Args &) { return p.manhattanLength(); }),
            }};
}

// toPoint rounds each coordinate to the nearest integer: (1.5, 2.4) gives (2, 2).
QtBindingTable pointFTable()
{
    return {"QPointF",
            {
                valueMethod<QPointF>("double x()", [](QPointF &p, const Args &) { return p.x(); }),
                valueMethod<QPointF>("double y()", [](QPointF &p, const Args &) { return p.y(); }),
                valueMethod<QPointF>("QPoint toPoint()", [](QPointF &p, const Args &) { return p.toPoint(); }),
            }};
}

// isEmpty is true when either side is 0 or less, and isValid when both are 0 or more, so width 0
// and height 5 is both empty and valid.
QtBindingTable sizeTable()
{
    return {"QSize",
            {
                valueMethod<QSize>("int width()", [](QSize &s, const Args &) { return s.width(); }),
                valueMethod<QSize>("int height()", [](QSize &s, const Args &) { return s.height(); }),
                valueMethod<QSize>("bool isEmpty()", [](QSize &s, const Args &) { return s.isEmpty(); }),
                valueMethod<QSize>("bool isValid()", [](QSize &s, const Args &) { return s.isValid(); }),
            }};
}

// toSize rounds each side to the nearest integer, as toPoint does.
QtBindingTable sizeFTable()
{
    return {"QSizeF",
            {
                valueMethod<QSizeF>("double width()", [](QSizeF &s, const Args &) { return s.width(); }),
                valueMethod<QSizeF>("double height()", [](QSizeF &s, const Args &) { return s.height(); }),
                valueMethod<QSizeF>("QSize toSize()", [](QSizeF &s, const Args &) { return s.toSize(); }),
            }};
}

// name gives the "#rrggbb" form without alpha, so colours that differ only in alpha print alike.
// hue is -1 for a grey with no hue.
QtBindingTable colorTable()
{
    return {"QColor",
            {
                valueMethod<QColor>("QString name()", [](QColor &c, const Args &) { return c.name(); }),
                valueMethod<QColor>("int red()", [](QColor &c, const Args &) { return c.red(); }),
                valueMethod<QColor>("int green()", [](QColor &c, const Args &) { return c.green(); }),
                valueMethod<QColor>("int blue()", [](QColor &c, const Args &) { return c.blue(); }),
                valueMethod<QColor>("int alpha()", [](QColor &c, const Args &) { return c.alpha(); }),
                valueMethod<QColor>("int hue()", [](QColor &c, const Args &) { return c.hue(); }),
                valueMethod<QColor>("int saturation()", [](QColor &c, const Args &) { return c.saturation(); }),
                valueMethod<QColor>("int lightness()", [](QColor &c, const Args &) { return c.lightness(); }),
                valueMethod<QColor>("bool isValid()", [](QColor &c, const Args &) { return c.isValid(); }),
            }};
}

// pointSize reads -1 when the font's size was set in pixels, and pixelSize reads -1 when it was
// set in points. toString gives the font's whole description as one string.
QtBindingTable fontTable()
{
    return {"QFont",
            {
                valueMethod<QFont>("QString family()", [](QFont &f, const Args &) { return f.family(); }),
                valueMethod<QFont>("int pointSize()", [](QFont &f, const Args &) { return f.pointSize(); }),
                valueMethod<QFont>("double pointSizeF()", [](QFont &f, const Args &) { return f.pointSizeF(); }),
                valueMethod<QFont>("int pixelSize()", [](QFont &f, const Args &) { return f.pixelSize(); }),
                valueMethod<QFont>("int weight()", [](QFont &f, const Args &) { return f.weight(); }),
                valueMethod<QFont>("bool bold()", [](QFont &f, const Args &) { return f.bold(); }),
                valueMethod<QFont>("bool italic()", [](QFont &f, const Args &) { return f.italic(); }),
                valueMethod<QFont>("bool underline()", [](QFont &f, const Args &) { return f.underline(); }),
                valueMethod<QFont>("bool strikeOut()", [](QFont &f, const Args &) { return f.strikeOut(); }),
                valueMethod<QFont>("QString toString()", [](QFont &f, const Args &) { return f.toString(); }),
            }};
}

// A copy of an editor's cursor: moving it moves no editor's cursor (setTextCursor does),
// but text it inserts or removes changes the document.
QtBindingTable textCursorTable()
{
    using Cursor = QTextCursor;
    // Enum arguments reach the cursor as plain ints and are cast to MoveMode, MoveOperation or
    // SelectionType, so a test passes the enum's numeric value. Methods that return nothing give
    // an invalid QVariant. selectedText separates paragraphs with U+2029, not newlines. Moves
    // change only the cursor the test holds.
    return {"QTextCursor",
            {
                valueMethod<Cursor>("int position()", [](Cursor &c, const Args &) { return c.position(); }),
                valueMethod<Cursor>("int anchor()", [](Cursor &c, const Args &) { return c.anchor(); }),
                valueMethod<Cursor>("bool hasSelection()", [](Cursor &c, const Args &) { return c.hasSelection(); }),
                valueMethod<Cursor>("QString selectedText()", [](Cursor &c, const Args &) { return c.selectedText(); }),
                valueMethod<Cursor>("int selectionStart()", [](Cursor &c, const Args &) { return c.selectionStart(); }),
                valueMethod<Cursor>("int selectionEnd()", [](Cursor &c, const Args &) { return c.selectionEnd(); }),
                valueMethod<Cursor>("int blockNumber()", [](Cursor &c, const Args &) { return c.blockNumber(); }),
                valueMethod<Cursor>("int columnNumber()", [](Cursor &c, const Args &) { return c.columnNumber(); }),
                valueMethod<Cursor>("bool atStart()", [](Cursor &c, const Args &) { return c.atStart(); }),
                valueMethod<Cursor>("bool atEnd()", [](Cursor &c, const Args &) { return c.atEnd(); }),
                valueMethod<Cursor>("bool atBlockStart()", [](Cursor &c, const Args &) { return c.atBlockStart(); }),
                valueMethod<Cursor>("bool atBlockEnd()", [](Cursor &c, const Args &) { return c.atBlockEnd(); }),
                valueMethod<Cursor>("bool isNull()", [](Cursor &c, const Args &) { return c.isNull(); }),
                valueMethod<Cursor>("QObject* document()", [](Cursor &c, const Args &) { return object(c.document()); }),
                valueMethod<Cursor>("void setPosition(int position)", [](Cursor &c, const Args &a) { c.setPosition(a.at(0).toInt()); return QVariant(); }),
                valueMethod<Cursor>("void setPosition(int position, int mode)", [](Cursor &c, const Args &a) { c.setPosition(a.at(0).toInt(), QTextCursor::MoveMode(a.at(1).toInt())); return QVariant(); }),
                valueMethod<Cursor>("bool movePosition(int operation)", [](Cursor &c, const Args &a) { return c.movePosition(QTextCursor::MoveOperation(a.at(0).toInt())); }),
                valueMethod<Cursor>("bool movePosition(int operation, int mode)", [](Cursor &c, const Args &a) { return c.movePosition(QTextCursor::MoveOperation(a.at(0).toInt()), QTextCursor::MoveMode(a.at(1).toInt())); }),
                valueMethod<Cursor>("void select(int selection)", [](Cursor &c, const Args &a) { c.select(QTextCursor::SelectionType(a.at(0).toInt())); return QVariant(); }),
                valueMethod<Cursor>("void clearSelection()", [](Cursor &c, const Args &) { c.clearSelection(); return QVariant(); }),
                valueMethod<Cursor>("void insertText(QString text)", [](Cursor &c, const Args &a) { c.insertText(a.at(0).toString()); return QVariant(); }),
                valueMethod<Cursor>("void removeSelectedText()", [](Cursor &c, const Args &) { c.removeSelectedText(); return QVariant(); }),
            }};
}

} // namespace

// Call once before the tables are used: it registers the types and sets how a held index and
// cursor print as text, then registers the item handle types.
void registerBoundValueTypes()
{
    // Registering the name lets a QTextCursor travel inside a QVariant, and gives the id used by
    // setValueText below.
    qRegisterMetaType<QTextCursor>("QTextCursor");
    // The text a test sees for a held index: row 2, column 0 prints as "QModelIndex(row 2, column
    // 0)". An invalid index has no row or column worth showing.
    QtBindings::setValueText(QMetaType::QPersistentModelIndex, [](const QVariant &value) {
        // A variant that does not hold a persistent index converts to a default one, which is
        // invalid and prints as the invalid text.
        const QPersistentModelIndex index = value.value<QPersistentModelIndex>();
        return index.isValid() ? QStringLiteral("QModelIndex(row %1, column %2)").arg(index.row()).arg(index.column())
                               : QStringLiteral("QModelIndex(invalid)");
    });
    // Keyed by the id registered above, so the registration must come before this line.
    QtBindings::setValueText(qMetaTypeId<QTextCursor>(), [](const QVariant &value) {
        const QTextCursor cursor = value.value<QTextCursor>();
        // A null cursor, one with no document, has no position worth showing, so it prints as
        // null.
        return cursor.isNull() ? QStringLiteral("QTextCursor(null)") : QStringLiteral("QTextCursor(position %1)").arg(cursor.position());
    });
    // Last, so the value types of this file are registered before the item handle types.
    registerItemHandleTypes();
}

// Builds every table anew on each call, in a fixed order; nothing is cached between calls.
std::vector<QtBindingTable> valueBindingTables()
{
    // Fourteen tables, one for each value class a bound method or property can give a test.
    return {modelIndexTable(), modelIndexListTable(), variantListTable(), stringListTable(), variantMapTable(),
            rectTable(),       rectFTable(),          pointTable(),       pointFTable(),     sizeTable(),
            sizeFTable(),      colorTable(),          fontTable(),        textCursorTable()};
}

} // namespace Pravik
