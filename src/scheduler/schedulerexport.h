#pragma once

#include <QtGlobal>

// Marks the scheduler library's API: the library is built with hidden visibility, so only
// what carries this is seen by the runner and the tests.
#ifdef PRAVIK_BUILDING_SCHEDULER
#define PRAVIK_SCHEDULER_EXPORT Q_DECL_EXPORT
#else
#define PRAVIK_SCHEDULER_EXPORT Q_DECL_IMPORT
#endif
