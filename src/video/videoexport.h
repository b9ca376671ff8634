#pragma once

#include <QtGlobal>

// Marks the video library's API: the library is built with hidden visibility, so only what
// carries this is seen by other libraries, the programs and the tests. A class whose
// typeinfo, vtable or meta-object is used outside gets it as a whole, not member by member.
#ifdef PRAVIK_BUILDING_VIDEO
#define PRAVIK_VIDEO_EXPORT Q_DECL_EXPORT
#else
#define PRAVIK_VIDEO_EXPORT Q_DECL_IMPORT
#endif
