#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

namespace Pravik {

// One QApplication for the whole test program, on the offscreen platform so that the
// tests need no display.
inline void ensureWidgetApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "examples_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Deletes the dialogs that closed themselves (WA_DeleteOnClose) now, not in a later test.
inline void deleteClosedWidgets()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace Pravik
