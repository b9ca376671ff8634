#include "hook/itemlookup.h"

#include "hook/mnemonics.h"
#include "hook/objectfinder.h"
#include "hook/toolkitsupport.h"
#include "hook/viewitem.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>

namespace Pravik {

namespace {

QAbstractItemView *viewOf(QObject *container)
{
    if (auto *view = qobject_cast<QAbstractItemView *>(container))
        return view;
    if (auto *combo = qobject_cast<QComboBox *>(container))
        return combo->view();
    return nullptr;
}

// A Qt Quick container whose items a test looks up: views, flickables.
ToolkitSupport *drawnContainer(QObject *container)
{
    ToolkitSupport *toolkit = ToolkitSupport::forObject(container);
    return toolkit && toolkit->isContainer(container) ? toolkit : nullptr;
}

// A Qt Quick view's delegate at a row, through the view's own itemAtIndex(); null when the
// view has not made it (it makes only those in and near its view).
QObject *delegateAt(QObject *view, int row)
{
    // The hook core does not know Qt Quick's types; an item's QObject part starts where the
    // item does, so the pointer is taken as a QObject pointer.
    QObject *item = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", QGenericReturnArgument("QQuickItem*", &item), Q_ARG(int, row));
    return item;
}

// Whether the view can be positioned at a row: a ListView's or GridView's
// positionViewAtIndex().
bool positionsByRow(QObject *view)
{
    return view->metaObject()->indexOfMethod("itemAtIndex(int)") >= 0
        && view->metaObject()->indexOfMethod("positionViewAtIndex(int,int)") >= 0;
}

// Positions the view at a row, as a user scrolls to it, so that its delegate exists.
QObject *positionedDelegateAt(QObject *view, int row, int mode)
{
    QMetaObject::invokeMethod(view, "forceLayout");
    QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, mode));
    QMetaObject::invokeMethod(view, "forceLayout");
    return delegateAt(view, row);
}

// ListView.Beginning and ListView.Contain (GridView's are the same).
constexpr int kPositionBeginning = 0;
constexpr int kPositionContain = 4;

QObject *drawnItemAt(QObject *view, int row, int column, QString *error)
{
    const int count = view->property("count").toInt();
    if (column != 0 || row < 0 || row >= count) {
        *error = QStringLiteral("No item at row %1, column %2: the view has %3 rows and 1 column").arg(row).arg(column).arg(count);
        return nullptr;
    }
    QObject *item = nullptr;
    if (view->metaObject()->indexOfMethod("itemAtIndex(int)") < 0) {
        *error = QStringLiteral("The object has no rows (a %1): look its items up by text")
                     .arg(ObjectFinder::typeName(view));
        return nullptr;
    }
    item = delegateAt(view, row);
    if (!item && positionsByRow(view))
        item = positionedDelegateAt(view, row, kPositionContain);
    if (!item)
        *error = QStringLiteral("The item at row %1 is not made yet: scroll the view to it first").arg(row);
    return item;
}

// The delegate of a Qt Quick view that shows text, the view positioned so that it exists:
// the view makes delegates only for the rows in and near its view, so the rows it has not
// made are visited a page at a time. The view goes back where it was when no row shows text.
QObject *positionedItemByText(QObject *view, const QString &text)
{
    if (!positionsByRow(view))
        return nullptr;
    const int count = view->property("count").toInt();
    const QVariant contentX = view->property("contentX");
    const QVariant contentY = view->property("contentY");
    for (int row = 0; row < count; ++row) {
        QObject *delegate = delegateAt(view, row);
        if (!delegate)
            delegate = positionedDelegateAt(view, row, kPositionBeginning);
        if (!delegate)
            continue;
        ToolkitSupport *toolkit = ToolkitSupport::forObject(delegate);
        QObject *found = toolkit && toolkit->label(delegate) == text ? delegate : ItemLookup::drawnItemByText(delegate, text);
        if (found) {
            positionedDelegateAt(view, row, kPositionContain);
            return found;
        }
    }
    view->setProperty("contentX", contentX);
    view->setProperty("contentY", contentY);
    return nullptr;
}

} // namespace

QModelIndex ItemLookup::indexByText(const QAbstractItemModel *model, const QModelIndex &parent, const QString &text)
{
    const int rows = model->rowCount(parent);
    const int columns = model->columnCount(parent);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column, parent);
            if (index.data(Qt::DisplayRole).toString() == text)
                return index;
        }
        // Children hang off the first column.
        const QModelIndex first = model->index(row, 0, parent);
        if (model->hasChildren(first)) {
            const QModelIndex inside = indexByText(model, first, text);
            if (inside.isValid())
                return inside;
        }
    }
    return {};
}

ItemLookup::ItemLookup() = default;
ItemLookup::~ItemLookup() = default;

bool ItemLookup::holdsItems(QObject *container)
{
    return viewOf(container) || qobject_cast<QMenu *>(container) || qobject_cast<QMenuBar *>(container)
        || drawnContainer(container);
}

QObject *ItemLookup::drawnItemByText(QObject *container, const QString &text)
{
    const QObjectList children = ObjectFinder::childrenOf(container);
    for (QObject *child : children) {
        ToolkitSupport *toolkit = ToolkitSupport::forObject(child);
        if (!toolkit)
            continue;
        if (toolkit->label(child) == text)
            return child;
        if (QObject *inside = drawnItemByText(child, text))
            return inside;
    }
    return nullptr;
}

QObject *ItemLookup::madeItemByText(QObject *container, const QString &text)
{
    if (QObject *item = drawnItemByText(container, text))
        return item;
    return positionedItemByText(container, text);
}

QObject *ItemLookup::byText(QObject *container, const QString &text, QString *error)
{
    if (drawnContainer(container)) {
        QObject *item = madeItemByText(container, text);
        if (!item)
            *error = QStringLiteral("No item '%1' in the view").arg(text);
        return item;
    }
    if (qobject_cast<QMenu *>(container) || qobject_cast<QMenuBar *>(container)) {
        const QList<QAction *> actions = static_cast<QWidget *>(container)->actions();
        for (QAction *action : actions) {
            if (!action->isSeparator() && (withoutMnemonics(action->text()) == text || action->text() == text))
                return action;
        }
        *error = QStringLiteral("No item '%1' in the menu").arg(text);
        return nullptr;
    }
    QAbstractItemView *view = viewOf(container);
    if (!view || !view->model()) {
        *error = QStringLiteral("The object holds no items (a %1)").arg(QString::fromLatin1(container->metaObject()->className()));
        return nullptr;
    }
    const QModelIndex index = indexByText(view->model(), view->rootIndex(), text);
    if (!index.isValid()) {
        *error = QStringLiteral("No item '%1' in the view").arg(text);
        return nullptr;
    }
    return itemFor(view, index);
}

QObject *ItemLookup::byRowColumn(QObject *container, int row, int column, QString *error)
{
    if (drawnContainer(container))
        return drawnItemAt(container, row, column, error);
    QAbstractItemView *view = viewOf(container);
    if (!view || !view->model()) {
        *error = QStringLiteral("The object holds no rows and columns (a %1)")
                     .arg(QString::fromLatin1(container->metaObject()->className()));
        return nullptr;
    }
    const QModelIndex index = view->model()->index(row, column, view->rootIndex());
    if (!index.isValid()) {
        *error = QStringLiteral("No item at row %1, column %2: the view has %3 rows and %4 columns")
                     .arg(row)
                     .arg(column)
                     .arg(view->model()->rowCount(view->rootIndex()))
                     .arg(view->model()->columnCount(view->rootIndex()));
        return nullptr;
    }
    return itemFor(view, index);
}

QObjectList ItemLookup::items(QObject *container, const std::function<bool(QObject *)> &fits)
{
    QObjectList found;
    QAbstractItemView *view = viewOf(container);
    if (!view || !view->model())
        return found;
    const QAbstractItemModel *model = view->model();
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        const int rows = model->rowCount(parent);
        const int columns = model->columnCount(parent);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QModelIndex index = model->index(row, column, parent);
                // A stand-in answers for the cell, so that a large view makes no objects
                // for the cells a name does not mean.
                ViewItem probe(view, index, nullptr);
                if (fits(&probe))
                    found.append(itemFor(view, index));
            }
            const QModelIndex first = model->index(row, 0, parent);
            if (model->hasChildren(first))
                walk(first);
        }
    };
    walk(view->rootIndex());
    return found;
}

ViewItem *ItemLookup::itemFor(QAbstractItemView *view, const QModelIndex &index)
{
    const QObjectList children = m_owner.children();
    for (QObject *child : children) {
        auto *item = static_cast<ViewItem *>(child);
        // A cell that left its model (rows removed, the model reset) is gone for good;
        // dropping its object keeps a view that is refilled often from growing the list.
        if (!item->isValid()) {
            delete item;
            continue;
        }
        if (item->view() == view && item->index() == index)
            return item;
    }
    auto *item = new ViewItem(view, index, &m_owner);
    // An item outlives no view: its id must not reach a later view's cell.
    QObject::connect(view, &QObject::destroyed, item, &QObject::deleteLater);
    return item;
}

void ItemLookup::clear()
{
    qDeleteAll(m_owner.children());
}

} // namespace Pravik
