#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QModelIndex;

namespace Pravik {

class ViewItem;

// Items inside containers: the cells of item views (as ViewItem objects, one per cell, so
// that asking twice gives the same object), the actions of menus and menu bars, and the
// delegates of Qt Quick views (the items themselves).
class ItemLookup
{
public:
    ItemLookup();
    ~ItemLookup();
    ItemLookup(const ItemLookup &) = delete;
    ItemLookup &operator=(const ItemLookup &) = delete;

    // The first item whose text is text (in rows, then columns, depth first through trees);
    // a menu's action whose text, as shown (without the "&" of a shortcut letter) or as
    // written, is text. Null with the reason when there is none or the container holds no
    // items.
    QObject *byText(QObject *container, const QString &text, QString *error);
    // A top-level cell of an item view.
    QObject *byRowColumn(QObject *container, int row, int column, QString *error);
    // The cells of an item view that fits accepts, depth first; a cell's object is made
    // only when it fits.
    QObjectList items(QObject *container, const std::function<bool(QObject *)> &fits);
    // Whether an object can hold items at all.
    static bool holdsItems(QObject *container);
    // A Qt Quick view's (or other container's) item whose label (a text item's text) is
    // text, depth first through what is drawn inside it; null when there is none.
    static QObject *drawnItemByText(QObject *container, const QString &text);
    // drawnItemByText, and in a ListView or GridView also the rows it has not made: the view
    // is positioned at the row that shows text, so that its delegate exists.
    static QObject *madeItemByText(QObject *container, const QString &text);
    // The first index under parent whose text is text, in the order of byText; invalid when
    // there is none.
    static QModelIndex indexByText(const QAbstractItemModel *model, const QModelIndex &parent, const QString &text);
    // Drops every item object made so far.
    void clear();

private:
    ViewItem *itemFor(QAbstractItemView *view, const QModelIndex &index);

    QObject m_owner;
};

} // namespace Pravik
