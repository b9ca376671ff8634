#pragma once

#include "shared/sharedexport.h"

#include <QString>

namespace Pravik {

// Whether the files in the user's settings folder may be believed. What they say decides which
// programs the server starts, so a file that another user can write, or that lies in a folder
// another user owns or can write (and so can replace it), is as good as that user's word.
namespace SettingsTrust {

// Why the settings file (or secret file) at path must not be read or written: it, or a folder
// it lies in, is owned by another user than this process's (root aside) or writable by
// others. The folders are the file's own and, below the user's settings folder, every one up
// to and including that folder; a folder that others can write is accepted when it has the
// sticky bit and the entries in question are this user's (as in /tmp). Empty when it may be
// used; what does not exist yet is judged by the folders it would be made in.
PRAVIK_SHARED_EXPORT QString distrust(const QString &path);

} // namespace SettingsTrust

} // namespace Pravik
