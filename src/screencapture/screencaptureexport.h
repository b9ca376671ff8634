#pragma once

#include <QtGlobal>

// Marks the screen capture library's API: the library is built with hidden visibility, so
// only what carries this is seen by the runner (through its entry) and the tests.
#ifdef PRAVIK_BUILDING_SCREENCAPTURE
#define PRAVIK_SCREENCAPTURE_EXPORT Q_DECL_EXPORT
#else
#define PRAVIK_SCREENCAPTURE_EXPORT Q_DECL_IMPORT
#endif
