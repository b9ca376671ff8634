#pragma once

#include <QtGlobal>

// Marks the API of the UI abstraction library (hidden visibility otherwise). It is a library
// of its own, not part of pravik_shared, because its elements carry QImage: Qt Gui is needed
// by the runner and the hook, but not by the server and the other users of pravik_shared.
#ifdef PRAVIK_BUILDING_UIABSTRACTION
#define PRAVIK_UIABSTRACTION_EXPORT Q_DECL_EXPORT
#else
#define PRAVIK_UIABSTRACTION_EXPORT Q_DECL_IMPORT
#endif
