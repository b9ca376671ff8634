#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

class QAbstractButton;

namespace Pravik {

// The buttons a key's shortcut pressed while it is alive. A button takes its shortcut by
// showing itself pressed and clicking 100 ms later, and ignores its shortcut until then: keys
// typed faster than that, as a script types them, would click once, and after the typing
// has been answered. finish() clicks them at once instead, as their timers would.
class ShortcutClicks : public QObject
{
public:
    ShortcutClicks();
    ~ShortcutClicks() override;

    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVector<QPointer<QAbstractButton>> m_buttons;
};

} // namespace Pravik
