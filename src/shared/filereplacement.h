#pragma once

#include "shared/sharedexport.h"

#include <QByteArray>
#include <QString>

namespace Pravik {

// Writing a file that others read (a report, a coverage report) so that a reader never sees
// half of it and a failed write never destroys the previous one.
namespace FileReplacement {

// Writes content to a temporary file beside path and renames it over path, checking every
// step (a full disk may show only at fsync or close). On failure the previous file stays as
// it was, no temporary file is left, *reason is the operating system's error, and
// *openFailed (when given) says whether the temporary file could not even be made. A
// symbolic link is followed: what it points to is replaced, not the link. A path that is
// neither missing nor a regular file (a device, a pipe) is written in place, never renamed
// over.
// Flush::ToCache leaves out the wait for the disk, for a file that is read back on this machine
// and deleted at once (a test case's report to its suite run); the write and the close are
// still checked.
enum class Flush { ToDisk, ToCache };
PRAVIK_SHARED_EXPORT bool replace(const QString &path, const QByteArray &content, QString *reason,
                                  bool *openFailed = nullptr, Flush flush = Flush::ToDisk);

// Writes all of content to fd; false with errno set when not every byte could be written.
PRAVIK_SHARED_EXPORT bool writeAll(int fd, const QByteArray &content);

} // namespace FileReplacement

} // namespace Pravik
