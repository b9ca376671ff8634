#pragma once

#include "runner/runnerexport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Pravik {

// Object descriptor files tell an AUT's toolkit wrapper how to name and describe the
// objects of its toolkit: "<wrapper>wrapper_descriptors.xml" as installed, and
// "<wrapper>wrapper_user_descriptors.xml" for a user's additions. See docs/object-maps.md.
namespace DescriptorData {

// The wrapper name as file names use it: trimmed and lower-cased. Empty for a name that
// is empty or holds anything but letters, digits, "_" and "-": the name comes from the
// AUT and must not lead out of the descriptor directories.
PRAVIK_RUNNER_EXPORT QString normalisedWrapperName(const QString &wrapper);

// The installation's etc directory, then the user's settings directory.
PRAVIK_RUNNER_EXPORT QStringList searchDirectories();

// The non-empty descriptor files of the wrapper found in directories, each file whole:
// every wrapper descriptor file (in directory order) before every user descriptor file.
PRAVIK_RUNNER_EXPORT QList<QByteArray> read(const QString &wrapper, const QStringList &directories);

} // namespace DescriptorData

} // namespace Pravik
