#pragma once

#include "shared/filereplacement.h"
#include "shared/functioncallresult.h"
#include "testlib/testlibexport.h"

#include <QByteArray>
#include <QString>

namespace Pravik {

// Where one report goes. A file is always replaced as a whole (written to a temporary file
// beside it, then renamed), so a reader never sees half a report, and a write that fails
// leaves the previous report as it was. Standard output, devices ("/dev/stderr") and pipes
// are written to directly, without truncating them. A file inside the folder named by
// PRAVIK_HANDOVER_REPORT_DIR, where a suite run has its test cases' runners write the reports
// it reads back and deletes at once, is not waited for until it is on the disk.
class PRAVIK_TESTLIB_EXPORT ReportTarget
{
public:
    enum class Kind { StandardOutput, Stream, File };

    ReportTarget() = default;

    // An empty text or "-" is standard output; a directory (existing, or written with a
    // trailing "/") receives defaultFileName. Missing parent directories are created.
    // Fails with a reason when the target cannot be written.
    static FunctionCallResult<ReportTarget> resolve(const QString &target, const QString &defaultFileName);

    Kind kind() const { return m_kind; }
    // Absolute path; empty for standard output.
    QString path() const { return m_path; }
    // "standard output" or the path, for messages.
    QString displayName() const;

    // The whole report for a file; a piece of the stream otherwise. Fails with a reason that
    // names the target and the operating system's error ("No space left on device"). flush
    // applies to a file; a hand-over file is never waited for.
    bool write(const QByteArray &content, QString *error,
               FileReplacement::Flush flush = FileReplacement::Flush::ToDisk) const;

private:
    Kind m_kind = Kind::StandardOutput;
    QString m_path;
    // A file in the folder a suite run reads its test cases' reports from.
    bool m_handOver = false;
};

} // namespace Pravik
