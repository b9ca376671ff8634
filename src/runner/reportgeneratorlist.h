#pragma once

#include "runner/runnerexport.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// Points the file-writing report generators at "results.xml" / "results.xls" inside
// resultDirectory. Without a result directory the list is returned unchanged; with one but no
// generator, xml2.2 is chosen and a note is printed on standard error.
PRAVIK_RUNNER_EXPORT QStringList reportGeneratorsForResultDirectory(const QStringList &generators, const QString &resultDirectory);

} // namespace Pravik
