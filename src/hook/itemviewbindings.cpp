// The everyday API of item models and views that the meta-object system does not list,
// and of the items of QListWidget, QTableWidget and QTreeWidget. The items are no QObjects
// and the application may delete them at any time, so a test never holds their address:
// it holds a handle of the view and a persistent index of the item's cell, a value of the
// class "QListWidgetItem" (and so on), and each call finds the item anew through its view.
// A handle whose row or view is gone refuses calls with a clear error.

#include "hook/qtbindings.h"
#include "hook/qtcompat.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>

namespace Pravik {

namespace {

using namespace Binding;
using Args = QVariantList;

// A test's reference to a widget item. The QPointer turns null when the view is destroyed, and the
// persistent index follows rows inserted or removed above it and turns invalid once its own row is
// removed or the model is reset. itemOf checks both before any item is looked up.
template <typename View>
struct ItemHandle
{
    // Checked for null before resolve() dereferences it, so a handle that outlives its view never
    // touches freed memory.
    QPointer<View> view;
    // Each resolve() reads this index's current row and column, not the ones it had when the
    // handle was made. An item that moved down two rows is still found.
    QPersistentModelIndex index;
};

// Traits for each widget item class: the view class, the name the handle type is registered and
// shown under, and the two conversions handle-to-item (resolve) and item-to-handle (handle). Only
// the three specializations below are defined, so no other item class can be used.
template <typename Item>
struct ItemKind;

template <>
struct ItemKind<QListWidgetItem>
{
    using View = QListWidget;
    // The same name is the registered meta-type name in itemTypeId, appears in the binding
    // signatures that return such items, and appears in error and value texts.
    static constexpr const char *name = "QListWidgetItem";
    // A list widget has one column, so only the row is used. The caller must have checked that
    // view is not null.
    static QListWidgetItem *resolve(const ItemHandle<View> &handle) { return handle.view->item(handle.index.row()); }
    // The reverse of resolve: the item's current row in its list, as a model index of column 0.
    static ItemHandle<View> handle(QListWidgetItem *item)
    {
        // Null when the item belongs to no list. The handle then carries an invalid index, and
        // itemValue turns that into an empty value.
        QListWidget *view = item->listWidget();
        // The index is taken from the view's own model so that the persistent index tracks that
        // model's changes.
        return {view, view ? view->model()->index(view->row(item), 0) : QModelIndex()};
    }
};

template <>
struct ItemKind<QTableWidgetItem>
{
    using View = QTableWidget;
    static constexpr const char *name = "QTableWidgetItem";
    static QTableWidgetItem *resolve(const ItemHandle<View> &handle)
    {
        // Both row and column come from the index. A cell with no item gives null, which
        // itemMethod reports as gone.
        return handle.view->item(handle.index.row(), handle.index.column());
    }
    static ItemHandle<View> handle(QTableWidgetItem *item)
    {
        QTableWidget *view = item->tableWidget();
        // The item's row and column in its table become one model cell.
        return {view, view ? view->model()->index(view->row(item), view->column(item)) : QModelIndex()};
    }
};

template <>
struct ItemKind<QTreeWidgetItem>
{
    using View = QTreeWidget;
    static constexpr const char *name = "QTreeWidgetItem";
    // The rows from the top level down; QTreeWidget keeps its own index look-ups protected.
    static QTreeWidgetItem *resolve(const ItemHandle<View> &handle)
    {
        // Rows are collected from the item's own row up to the top level and prepended, so rows[0]
        // is the top-level row. For example, an index at row 2, under row 0, under top-level row
        // 3, gives [3, 0, 2].
        QVector<int> rows;
        for (QModelIndex index = handle.index; index.isValid(); index = index.parent())
            rows.prepend(index.row());
        // An empty list, which comes from an invalid index, gives no item. Otherwise the walk
        // starts at topLevelItem(rows[0]).
        QTreeWidgetItem *item = rows.isEmpty() ? nullptr : handle.view->topLevelItem(rows.first());
        // Descends one level per remaining row: for [3, 0, 2] this is
        // topLevelItem(3)->child(0)->child(2). The walk stops at null if a level has fewer
        // children now.
        for (int i = 1; i < rows.size() && item; ++i)
            item = item->child(rows.at(i));
        // Null when the chain of rows no longer leads to an item.
        return item;
    }
    // Builds the model index from the top level down by recursing on the parent first. Column 0 is
    // used at each level, since children hang off the first column.
    static QModelIndex indexOf(QTreeWidget *view, QTreeWidgetItem *item)
    {
        QTreeWidgetItem *parent = item->parent();
        if (!parent) {
            // indexOfTopLevelItem gives -1 for an item that is not at the top level of this view.
            // That case is turned into an invalid index here.
            const int row = view->indexOfTopLevelItem(item);
            return row < 0 ? QModelIndex() : view->model()->index(row, 0);
        }
        // An invalid parent index makes the whole result invalid, so an item under a detached
        // parent gets no handle.
        const QModelIndex parentIndex = indexOf(view, parent);
        // The item's row among its parent's children, placed under the parent's index.
        return parentIndex.isValid() ? view->model()->index(parent->indexOfChild(item), 0, parentIndex) : QModelIndex();
    }
    static ItemHandle<View> handle(QTreeWidgetItem *item)
    {
        // Null for an item in no tree. itemValue then returns an empty value.
        QTreeWidget *view = item->treeWidget();
        return {view, view ? indexOf(view, item) : QModelIndex()};
    }
};

template <typename Item>
int itemTypeId()
{
    // A function-local static, so the handle type is registered under ItemKind<Item>::name once
    // per item class, on first use from any caller. Each of the three item classes gets its own
    // type id.
    static const int s_id = qRegisterMetaType<ItemHandle<typename ItemKind<Item>::View>>(ItemKind<Item>::name);
    return s_id;
}

// The handle a test gets for an item; nothing for no item or one that is in no view.
template <typename Item>
QVariant itemValue(Item *item)
{
    // No item, for example item(row) past the end, gives an empty value rather than a handle.
    if (!item)
        return QVariant();
    const ItemHandle<typename ItemKind<Item>::View> handle = ItemKind<Item>::handle(item);
    // An item that has been taken out of its view also gives an empty value, so every handle given
    // out starts valid.
    if (!handle.view || !handle.index.isValid())
        return QVariant();
    // The value carries the handle under the item class's registered type id, which is the id
    // itemOf later checks through userType().
    return QtCompat::variantOf(itemTypeId<Item>(), &handle);
}

template <typename Item, typename List>
QVariant itemValues(const List &items)
{
    // One entry per item, in the list's order. Items in no view become empty values, so the count
    // always equals the list's size.
    QVariantList values;
    for (Item *item : items)
        values.append(itemValue(item));
    return values;
}

// The item a handle stands for now; null when it is gone or the value is no such handle.
template <typename Item>
Item *itemOf(const QVariant &value)
{
    // Any other value, such as a string or a handle of another item class, gives null instead of
    // reading its data as a handle.
    if (value.userType() != itemTypeId<Item>())
        return nullptr;
    // Safe to read as this handle type only because the type id matched on the line above.
    const auto *handle = static_cast<const ItemHandle<typename ItemKind<Item>::View> *>(value.constData());
    // resolve() runs only with a live view and a still-valid index. It can still return null, for
    // example for a table cell that holds no item now.
    return handle->view && handle->index.isValid() ? ItemKind<Item>::resolve(*handle) : nullptr;
}

template <typename Item, typename F>
QtBinding itemMethod(const char *signature, F function)
{
    // The handle is resolved again on every call. A handle kept while its row was removed
    // therefore gets an error instead of reaching a deleted item.
    return QtBinding{signature, [function](QVariant &self, const Args &arguments, QString *error) -> QVariant {
                         Item *item = itemOf<Item>(self);
                         if (!item) {
                             *error = QStringLiteral("the %1 is gone: its view or its row was removed")
                                          .arg(QLatin1String(ItemKind<Item>::name));
                             return QVariant();
                         }
                         // function receives the live item and the call's arguments unchanged. Its
                         // result is returned as the call's result.
                         return function(item, arguments);
                     }};
}

QModelIndex indexArgument(const Args &a, int index)
{
    // value<QModelIndex>() gives an invalid index when the argument is no model index. The model
    // and view methods then get an invalid index rather than failing here.
    return a.at(index).value<QModelIndex>();
}

QPoint pointArgument(const Args &a, int index)
{
    // Reads two consecutive arguments as x and y. For "indexAt(int x, int y)" called with [10,
    // 20], index 0 gives QPoint(10, 20). Non-numbers read as 0.
    return QPoint(a.at(index).toInt(), a.at(index + 1).toInt());
}

QtBindingTable modelTable()
{
    // Enum arguments arrive as ints and are cast to Qt's enums: orientation 1 is horizontal and 2
    // is vertical, sort order 0 is ascending and 1 is descending.
    return {"QAbstractItemModel",
            {
                method<QAbstractItemModel>("QVariantMap itemData(QModelIndex index)", [](QAbstractItemModel *m, const Args &a) {
                    // Role numbers become decimal string keys because a QVariantMap is keyed by
                    // strings. Qt::DisplayRole (0) becomes "0".
                    QVariantMap roles;
                    const QMap<int, QVariant> data = m->itemData(indexArgument(a, 0));
                    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
                        roles.insert(QString::number(it.key()), it.value());
                    return roles;
                }),
                method<QAbstractItemModel>("QVariantMap roleNames()", [](QAbstractItemModel *m, const Args &) {
                    QVariantMap names;
                    // Uses the same string keys as itemData, so a role's name and its value can be
                    // matched by key.
                    const QHash<int, QByteArray> roles = m->roleNames();
                    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it)
                        names.insert(QString::number(it.key()), QString::fromLatin1(it.value()));
                    return names;
                }),
                method<QAbstractItemModel>("bool setHeaderData(int section, int orientation, QVariant value)", [](QAbstractItemModel *m, const Args &a) { return m->setHeaderData(a.at(0).toInt(), Qt::Orientation(a.at(1).toInt()), a.at(2)); }),
                method<QAbstractItemModel>("bool insertRows(int row, int count)", [](QAbstractItemModel *m, const Args &a) { return m->insertRows(a.at(0).toInt(), a.at(1).toInt()); }),
                method<QAbstractItemModel>("bool removeRows(int row, int count)", [](QAbstractItemModel *m, const Args &a) { return m->removeRows(a.at(0).toInt(), a.at(1).toInt()); }),
                method<QAbstractItemModel>("bool insertRow(int row)", [](QAbstractItemModel *m, const Args &a) { return m->insertRow(a.at(0).toInt()); }),
                method<QAbstractItemModel>("bool removeRow(int row)", [](QAbstractItemModel *m, const Args &a) { return m->removeRow(a.at(0).toInt()); }),
                method<QAbstractItemModel>("void sort(int column)", [](QAbstractItemModel *m, const Args &a) { m->sort(a.at(0).toInt()); return QVariant(); }),
                method<QAbstractItemModel>("void sort(int column, int order)", [](QAbstractItemModel *m, const Args &a) { m->sort(a.at(0).toInt(), Qt::SortOrder(a.at(1).toInt())); return QVariant(); }),
                method<QAbstractItemModel>("QModelIndex buddy(QModelIndex index)", [](QAbstractItemModel *m, const Args &a) { return m->buddy(indexArgument(a, 0)); }),
                method<QAbstractItemModel>("QSize span(QModelIndex index)", [](QAbstractItemModel *m, const Args &a) { return m->span(indexArgument(a, 0)); }),
            }};
}

QtBindingTable viewTable()
{
    // indexAt comes in two forms, a QPoint or separate x and y. Both end in the same
    // QAbstractItemView::indexAt.
    return {"QAbstractItemView",
            {
                method<QAbstractItemView>("QObject* model()", [](QAbstractItemView *v, const Args &) { return object(v->model()); }),
                method<QAbstractItemView>("QObject* selectionModel()", [](QAbstractItemView *v, const Args &) { return object(v->selectionModel()); }),
                method<QAbstractItemView>("QObject* itemDelegate()", [](QAbstractItemView *v, const Args &) { return object(v->itemDelegate()); }),
                method<QAbstractItemView>("QModelIndex currentIndex()", [](QAbstractItemView *v, const Args &) { return v->currentIndex(); }),
                method<QAbstractItemView>("QModelIndex rootIndex()", [](QAbstractItemView *v, const Args &) { return v->rootIndex(); }),
                method<QAbstractItemView>("QModelIndex indexAt(QPoint point)", [](QAbstractItemView *v, const Args &a) { return v->indexAt(a.at(0).toPoint()); }),
                method<QAbstractItemView>("QModelIndex indexAt(int x, int y)", [](QAbstractItemView *v, const Args &a) { return v->indexAt(pointArgument(a, 0)); }),
                method<QAbstractItemView>("QRect visualRect(QModelIndex index)", [](QAbstractItemView *v, const Args &a) { return v->visualRect(indexArgument(a, 0)); }),
                method<QAbstractItemView>("void scrollTo(QModelIndex index)", [](QAbstractItemView *v, const Args &a) { v->scrollTo(indexArgument(a, 0)); return QVariant(); }),
                method<QAbstractItemView>("QObject* indexWidget(QModelIndex index)", [](QAbstractItemView *v, const Args &a) { return object(v->indexWidget(indexArgument(a, 0))); }),
                method<QAbstractItemView>("QModelIndexList selectedIndexes()", [](QAbstractItemView *v, const Args &) {
                    // A view with no selection model gives an empty list instead of dereferencing
                    // null.
                    return QVariant::fromValue(v->selectionModel() ? v->selectionModel()->selectedIndexes() : QModelIndexList());
                }),
            }};
}

QtBindingTable treeViewTable()
{
    // Index-taking methods go through indexArgument, so an argument that is not an index acts on
    // an invalid index.
    return {"QTreeView",
            {
                method<QTreeView>("bool isExpanded(QModelIndex index)", [](QTreeView *v, const Args &a) { return v->isExpanded(indexArgument(a, 0)); }),
                method<QTreeView>("void setExpanded(QModelIndex index, bool expanded)", [](QTreeView *v, const Args &a) { v->setExpanded(indexArgument(a, 0), a.at(1).toBool()); return QVariant(); }),
                method<QTreeView>("QObject* header()", [](QTreeView *v, const Args &) { return object(v->header()); }),
                method<QTreeView>("int columnWidth(int column)", [](QTreeView *v, const Args &a) { return v->columnWidth(a.at(0).toInt()); }),
            }};
}

QtBindingTable tableViewTable()
{
    // Rows and columns are plain ints here, and pixel positions are in viewport coordinates as
    // QTableView reads them.
    return {"QTableView",
            {
                method<QTableView>("int rowAt(int y)", [](QTableView *v, const Args &a) { return v->rowAt(a.at(0).toInt()); }),
                method<QTableView>("int columnAt(int x)", [](QTableView *v, const Args &a) { return v->columnAt(a.at(0).toInt()); }),
                method<QTableView>("int rowHeight(int row)", [](QTableView *v, const Args &a) { return v->rowHeight(a.at(0).toInt()); }),
                method<QTableView>("int columnWidth(int column)", [](QTableView *v, const Args &a) { return v->columnWidth(a.at(0).toInt()); }),
                method<QTableView>("bool isRowHidden(int row)", [](QTableView *v, const Args &a) { return v->isRowHidden(a.at(0).toInt()); }),
                method<QTableView>("bool isColumnHidden(int column)", [](QTableView *v, const Args &a) { return v->isColumnHidden(a.at(0).toInt()); }),
                method<QTableView>("QObject* horizontalHeader()", [](QTableView *v, const Args &) { return object(v->horizontalHeader()); }),
                method<QTableView>("QObject* verticalHeader()", [](QTableView *v, const Args &) { return object(v->verticalHeader()); }),
            }};
}

QtBindingTable listWidgetTable()
{
    using Item = QListWidgetItem;
    // Every method that returns an item returns a handle through itemValue. Every method that
    // takes one resolves it through itemOf, so a gone handle reaches the widget as null.
    return {"QListWidget",
            {
                method<QListWidget>("QListWidgetItem item(int row)", [](QListWidget *v, const Args &a) { return itemValue(v->item(a.at(0).toInt())); }),
                method<QListWidget>("QListWidgetItem currentItem()", [](QListWidget *v, const Args &) { return itemValue(v->currentItem()); }),
                method<QListWidget>("QListWidgetItem itemAt(int x, int y)", [](QListWidget *v, const Args &a) { return itemValue(v->itemAt(pointArgument(a, 0))); }),
                method<QListWidget>("int row(QListWidgetItem item)", [](QListWidget *v, const Args &a) { return v->row(itemOf<Item>(a.at(0))); }),
                method<QListWidget>("QVariantList findItems(QString text, int flags)", [](QListWidget *v, const Args &a) { return itemValues<Item>(v->findItems(a.at(0).toString(), Qt::MatchFlags(a.at(1).toInt()))); }),
                method<QListWidget>("QVariantList selectedItems()", [](QListWidget *v, const Args &) { return itemValues<Item>(v->selectedItems()); }),
                method<QListWidget>("void addItem(QString label)", [](QListWidget *v, const Args &a) { v->addItem(a.at(0).toString()); return QVariant(); }),
                method<QListWidget>("void insertItem(int row, QString label)", [](QListWidget *v, const Args &a) { v->insertItem(a.at(0).toInt(), a.at(1).toString()); return QVariant(); }),
            }};
}

// What list and table widget items have alike, ahead of their own methods.
template <typename Item>
std::vector<QtBinding> withCellItemMethods(std::vector<QtBinding> own)
{
    // The common methods come first and the class's own are appended after them, keeping the order
    // in which they are written. Check states are ints: 0 unchecked, 1 partially checked, 2
    // checked.
    std::vector<QtBinding> methods{
        itemMethod<Item>("QString text()", [](Item *i, const Args &) { return i->text(); }),
        itemMethod<Item>("void setText(QString text)", [](Item *i, const Args &a) { i->setText(a.at(0).toString()); return QVariant(); }),
        itemMethod<Item>("QString toolTip()", [](Item *i, const Args &) { return i->toolTip(); }),
        itemMethod<Item>("QVariant data(int role)", [](Item *i, const Args &a) { return i->data(a.at(0).toInt()); }),
        itemMethod<Item>("void setData(int role, QVariant value)", [](Item *i, const Args &a) { i->setData(a.at(0).toInt(), a.at(1)); return QVariant(); }),
        itemMethod<Item>("int checkState()", [](Item *i, const Args &) { return int(i->checkState()); }),
        itemMethod<Item>("void setCheckState(int state)", [](Item *i, const Args &a) { i->setCheckState(Qt::CheckState(a.at(0).toInt())); return QVariant(); }),
        itemMethod<Item>("bool isSelected()", [](Item *i, const Args &) { return i->isSelected(); }),
        itemMethod<Item>("void setSelected(bool select)", [](Item *i, const Args &a) { i->setSelected(a.at(0).toBool()); return QVariant(); }),
    };
    // own is appended rather than merged, so a name present in both lists appears twice.
    methods.insert(methods.end(), own.begin(), own.end());
    return methods;
}

QtBindingTable listWidgetItemTable()
{
    using Item = QListWidgetItem;
    // Adds list-only methods to the shared cell-item methods. listWidget() gives the widget the
    // item is in now.
    return {"QListWidgetItem",
            withCellItemMethods<Item>({
                itemMethod<Item>("bool isHidden()", [](Item *i, const Args &) { return i->isHidden(); }),
                itemMethod<Item>("int flags()", [](Item *i, const Args &) { return int(i->flags()); }),
                itemMethod<Item>("QFont font()", [](Item *i, const Args &) { return i->font(); }),
                itemMethod<Item>("QObject* listWidget()", [](Item *i, const Args &) { return object(i->listWidget()); }),
            })};
}

QtBindingTable tableWidgetTable()
{
    using Item = QTableWidgetItem;
    // Items are handed out as handles. row() and column() take a handle, so they answer for the
    // cell the handle resolves to now.
    return {"QTableWidget",
            {
                method<QTableWidget>("QTableWidgetItem item(int row, int column)", [](QTableWidget *v, const Args &a) { return itemValue(v->item(a.at(0).toInt(), a.at(1).toInt())); }),
                method<QTableWidget>("QTableWidgetItem currentItem()", [](QTableWidget *v, const Args &) { return itemValue(v->currentItem()); }),
                method<QTableWidget>("QTableWidgetItem itemAt(int x, int y)", [](QTableWidget *v, const Args &a) { return itemValue(v->itemAt(pointArgument(a, 0))); }),
                method<QTableWidget>("int currentRow()", [](QTableWidget *v, const Args &) { return v->currentRow(); }),
                method<QTableWidget>("int currentColumn()", [](QTableWidget *v, const Args &) { return v->currentColumn(); }),
                method<QTableWidget>("void setCurrentCell(int row, int column)", [](QTableWidget *v, const Args &a) { v->setCurrentCell(a.at(0).toInt(), a.at(1).toInt()); return QVariant(); }),
                method<QTableWidget>("int row(QTableWidgetItem item)", [](QTableWidget *v, const Args &a) { return v->row(itemOf<Item>(a.at(0))); }),
                method<QTableWidget>("int column(QTableWidgetItem item)", [](QTableWidget *v, const Args &a) { return v->column(itemOf<Item>(a.at(0))); }),
                method<QTableWidget>("QObject* cellWidget(int row, int column)", [](QTableWidget *v, const Args &a) { return object(v->cellWidget(a.at(0).toInt(), a.at(1).toInt())); }),
                method<QTableWidget>("QVariantList findItems(QString text, int flags)", [](QTableWidget *v, const Args &a) { return itemValues<Item>(v->findItems(a.at(0).toString(), Qt::MatchFlags(a.at(1).toInt()))); }),
                method<QTableWidget>("QVariantList selectedItems()", [](QTableWidget *v, const Args &) { return itemValues<Item>(v->selectedItems()); }),
            }};
}

QtBindingTable tableWidgetItemTable()
{
    using Item = QTableWidgetItem;
    // row() and column() read the item's current position, which can differ from the one it had
    // when the handle was made if rows were inserted above it.
    return {"QTableWidgetItem",
            withCellItemMethods<Item>({
                itemMethod<Item>("int flags()", [](Item *i, const Args &) { return int(i->flags()); }),
                itemMethod<Item>("QFont font()", [](Item *i, const Args &) { return i->font(); }),
                itemMethod<Item>("int row()", [](Item *i, const Args &) { return i->row(); }),
                itemMethod<Item>("int column()", [](Item *i, const Args &) { return i->column(); }),
                itemMethod<Item>("QObject* tableWidget()", [](Item *i, const Args &) { return object(i->tableWidget()); }),
            })};
}

QtBindingTable treeWidgetTable()
{
    using Item = QTreeWidgetItem;
    // findItems comes with and without a column. Each found item becomes a handle through
    // itemValues.
    return {"QTreeWidget",
            {
                method<QTreeWidget>("QTreeWidgetItem topLevelItem(int index)", [](QTreeWidget *v, const Args &a) { return itemValue(v->topLevelItem(a.at(0).toInt())); }),
                method<QTreeWidget>("QTreeWidgetItem currentItem()", [](QTreeWidget *v, const Args &) { return itemValue(v->currentItem()); }),
                method<QTreeWidget>("QTreeWidgetItem itemAt(int x, int y)", [](QTreeWidget *v, const Args &a) { return itemValue(v->itemAt(pointArgument(a, 0))); }),
                method<QTreeWidget>("int currentColumn()", [](QTreeWidget *v, const Args &) { return v->currentColumn(); }),
                method<QTreeWidget>("int indexOfTopLevelItem(QTreeWidgetItem item)", [](QTreeWidget *v, const Args &a) { return v->indexOfTopLevelItem(itemOf<Item>(a.at(0))); }),
                method<QTreeWidget>("void setCurrentItem(QTreeWidgetItem item)", [](QTreeWidget *v, const Args &a) { v->setCurrentItem(itemOf<Item>(a.at(0))); return QVariant(); }),
                method<QTreeWidget>("QObject* itemWidget(QTreeWidgetItem item, int column)", [](QTreeWidget *v, const Args &a) { return object(v->itemWidget(itemOf<Item>(a.at(0)), a.at(1).toInt())); }),
                method<QTreeWidget>("QVariantList findItems(QString text, int flags)", [](QTreeWidget *v, const Args &a) { return itemValues<Item>(v->findItems(a.at(0).toString(), Qt::MatchFlags(a.at(1).toInt()))); }),
                method<QTreeWidget>("QVariantList findItems(QString text, int flags, int column)", [](QTreeWidget *v, const Args &a) { return itemValues<Item>(v->findItems(a.at(0).toString(), Qt::MatchFlags(a.at(1).toInt()), a.at(2).toInt())); }),
                method<QTreeWidget>("QVariantList selectedItems()", [](QTreeWidget *v, const Args &) { return itemValues<Item>(v->selectedItems()); }),
            }};
}

QtBindingTable treeWidgetItemTable()
{
    using Item = QTreeWidgetItem;
    // Tree items take a column in text, data and check-state calls, so they do not share the
    // cell-item methods. parent() of a top-level item gives an empty value, and child() past the
    // end does too.
    return {"QTreeWidgetItem",
            {
                itemMethod<Item>("QString text(int column)", [](Item *i, const Args &a) { return i->text(a.at(0).toInt()); }),
                itemMethod<Item>("void setText(int column, QString text)", [](Item *i, const Args &a) { i->setText(a.at(0).toInt(), a.at(1).toString()); return QVariant(); }),
                itemMethod<Item>("QString toolTip(int column)", [](Item *i, const Args &a) { return i->toolTip(a.at(0).toInt()); }),
                itemMethod<Item>("QVariant data(int column, int role)", [](Item *i, const Args &a) { return i->data(a.at(0).toInt(), a.at(1).toInt()); }),
                itemMethod<Item>("int checkState(int column)", [](Item *i, const Args &a) { return int(i->checkState(a.at(0).toInt())); }),
                itemMethod<Item>("void setCheckState(int column, int state)", [](Item *i, const Args &a) { i->setCheckState(a.at(0).toInt(), Qt::CheckState(a.at(1).toInt())); return QVariant(); }),
                itemMethod<Item>("int childCount()", [](Item *i, const Args &) { return i->childCount(); }),
                itemMethod<Item>("QTreeWidgetItem child(int index)", [](Item *i, const Args &a) { return itemValue(i->child(a.at(0).toInt())); }),
                itemMethod<Item>("QTreeWidgetItem parent()", [](Item *i, const Args &) { return itemValue(i->parent()); }),
                itemMethod<Item>("int indexOfChild(QTreeWidgetItem child)", [](Item *i, const Args &a) { return i->indexOfChild(itemOf<Item>(a.at(0))); }),
                itemMethod<Item>("int columnCount()", [](Item *i, const Args &) { return i->columnCount(); }),
                itemMethod<Item>("bool isExpanded()", [](Item *i, const Args &) { return i->isExpanded(); }),
                itemMethod<Item>("void setExpanded(bool expand)", [](Item *i, const Args &a) { i->setExpanded(a.at(0).toBool()); return QVariant(); }),
                itemMethod<Item>("bool isSelected()", [](Item *i, const Args &) { return i->isSelected(); }),
                itemMethod<Item>("void setSelected(bool select)", [](Item *i, const Args &a) { i->setSelected(a.at(0).toBool()); return QVariant(); }),
                itemMethod<Item>("bool isHidden()", [](Item *i, const Args &) { return i->isHidden(); }),
                itemMethod<Item>("int flags()", [](Item *i, const Args &) { return int(i->flags()); }),
                itemMethod<Item>("QObject* treeWidget()", [](Item *i, const Args &) { return object(i->treeWidget()); }),
            }};
}

} // namespace

namespace {

// displayText is chosen by overload from the item class in itemText. List and table items have one
// text.
QString displayText(const QListWidgetItem *item)
{
    return item->text();
}

QString displayText(const QTableWidgetItem *item)
{
    return item->text();
}

QString displayText(const QTreeWidgetItem *item)
{
    // A tree item is named by its first column's text.
    return item->text(0);
}

// "QTableWidgetItem 'AirportBus'", by the item's (first column's) text.
template <typename Item>
QString itemText(const QVariant &value)
{
    // Resolved through the live view like any call, so the text shows the item as it is now.
    const Item *item = itemOf<Item>(value);
    // A handle whose view or row is gone still gets a text, such as "QTreeWidgetItem (gone)",
    // rather than an error.
    if (!item)
        return QStringLiteral("%1 (gone)").arg(QLatin1String(ItemKind<Item>::name));
    // The item's class name followed by its text in quotes.
    return QStringLiteral("%1 '%2'").arg(QLatin1String(ItemKind<Item>::name), displayText(item));
}

template <typename Item>
void registerItemHandleType()
{
    // Calling itemTypeId here registers the handle type if no handle has been made yet. The text
    // function is therefore bound to the same id that itemValue uses.
    QtBindings::setValueText(itemTypeId<Item>(), &itemText<Item>);
}

} // namespace

// Covers the three item classes. A fourth would need its own ItemKind specialization and its own
// line here.
void registerItemHandleTypes()
{
    registerItemHandleType<QListWidgetItem>();
    registerItemHandleType<QTableWidgetItem>();
    registerItemHandleType<QTreeWidgetItem>();
}

std::vector<QtBindingTable> itemViewBindingTables()
{
    // Ten tables, one per class: the model and view base classes first, then each widget class
    // followed by its item class.
    return {modelTable(),      viewTable(),           treeViewTable(),    tableViewTable(),     listWidgetTable(),
            listWidgetItemTable(), tableWidgetTable(), tableWidgetItemTable(), treeWidgetTable(), treeWidgetItemTable()};
}

} // namespace Pravik
