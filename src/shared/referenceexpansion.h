#pragma once

#include "shared/sharedexport.h"

#include <QString>

#include <functional>

namespace Pravik {

// Linux refuses a single environment string longer than this (MAX_ARG_STRLEN), so a longer
// value could never reach a process. The limit also stops references that multiply each
// other from growing a value until memory runs out.
constexpr int maxExpandedReferenceLength = 128 * 1024;

enum class DoubleDollar { Literal, MeansDollar };

// Replaces every "$(NAME)" whose lookup gives a non-empty text by that text; other
// references stay as written. The scan goes on two characters into a replacement (never
// past its end), so a replacement that itself holds references is expanded too, except
// references to a name whose expansion produced it: those would never end. With
// DoubleDollar::MeansDollar "$$" stands for one "$". A "$(" without a ")" ends the scan.
// Returns false, leaving text alone, when the result would be longer than
// maxExpandedReferenceLength.
PRAVIK_SHARED_EXPORT bool expandReferences(QString &text, const std::function<QString(const QString &name)> &lookup,
                                           DoubleDollar doubleDollar);

} // namespace Pravik
