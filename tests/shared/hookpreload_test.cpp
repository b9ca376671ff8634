/*
 * Checks over a table how hookPreload joins the hook with the application's preload text and the
 * inherited one. Entries split on colons and blanks, empty entries are dropped, and the result
 * lists the application's entries, then the hook, then the inherited entries in their given order.
 */
#include "shared/hookpreload.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(HookPreload, RuntimesBeforeTheHookAndInheritedEntriesAfterIt)
{
    struct Case
    {
        const char *name;
        QString autPreload;
        QString inherited;
        QString expected;
    };
    const QString hook = QStringLiteral("/p/lib/libpravikhook.so");
    const Case cases[] = {
        {"hook alone", {}, {}, hook},
        {"inherited entries keep their order after the hook", {}, QStringLiteral("/a.so:/b.so"),
         hook + QStringLiteral(":/a.so:/b.so")},
        {"a sanitizer runtime comes first", QStringLiteral("/usr/lib/libasan.so.8"), QStringLiteral("/a.so"),
         QStringLiteral("/usr/lib/libasan.so.8:") + hook + QStringLiteral(":/a.so")},
        {"blanks separate entries as they do for ld.so", QStringLiteral(" /r.so  /s.so "), QStringLiteral("/a.so /b.so"),
         QStringLiteral("/r.so:/s.so:") + hook + QStringLiteral(":/a.so:/b.so")},
        {"empty entries are dropped", QStringLiteral("::"), QStringLiteral(":/a.so::"), hook + QStringLiteral(":/a.so")},
    };
    // Each failing row prints its name, so the broken rule is found without counting rows.
    for (const Case &c : cases)
        EXPECT_EQ(hookPreload(hook, c.autPreload, c.inherited), c.expected) << c.name;
}

} // namespace
} // namespace Pravik
