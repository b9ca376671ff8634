#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>


namespace Pravik {

// One cell of an item view as an object a test can read: its text, row and column, and
// whether it is selected. It follows the model: a row moved keeps its item, a row removed
// leaves an item that reports itself invalid.
class ViewItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(int row READ row)
    Q_PROPERTY(int column READ column)
    Q_PROPERTY(bool selected READ isSelected)
    Q_PROPERTY(bool valid READ isValid)
    Q_PROPERTY(QObject *container READ container)

public:
    ViewItem(QAbstractItemView *view, const QModelIndex &index, QObject *parent);

    QString text() const;
    int row() const { return m_index.row(); }
    int column() const { return m_index.column(); }
    bool isSelected() const;
    bool isValid() const { return m_view && m_index.isValid(); }
    QObject *container() const;
    QAbstractItemView *view() const { return m_view; }
    QModelIndex index() const { return m_index; }

private:
    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
};

} // namespace Pravik
