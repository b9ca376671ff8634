#pragma once

// For targets whose input reaches QJsonDocument::fromJson. Qt 5.15's JSON parser leaks in a
// way lsan.supp names by the Qt function, and only the slow unwinder gets through Qt's
// frames (built without frame pointers) to that name. It makes every allocation dearer, so
// only the targets that need it include this; ASAN_OPTIONS in the environment still wins.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
