#pragma once

#include <QtGlobal>

// Marks the Python library's entry: the library is built with hidden visibility, and the
// interpreter finds the entry by name once it has loaded the library.
#ifdef PRAVIK_BUILDING_PYTHON
#define PRAVIK_PYTHON_EXPORT Q_DECL_EXPORT
#else
#define PRAVIK_PYTHON_EXPORT Q_DECL_IMPORT
#endif
