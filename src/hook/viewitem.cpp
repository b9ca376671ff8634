/*
 * Reads one view cell through its persistent index. Text is the display role, and selected asks
 * the view's selection model; it is false once the view, index or selection model is gone.
 */
#include "hook/viewitem.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace Pravik {

ViewItem::ViewItem(QAbstractItemView *view, const QModelIndex &index, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_index(index)
{
}

QString ViewItem::text() const
{
    return m_index.data(Qt::DisplayRole).toString();
}

bool ViewItem::isSelected() const
{
    return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
}

QObject *ViewItem::container() const
{
    return m_view.data();
}

} // namespace Pravik
