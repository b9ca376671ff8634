#pragma once

#include "shared/coverageelement.h"
#include "shared/functioncallresult.h"
#include "shared/sharedexport.h"

#include <QString>

#include <vector>

class QIODevice;
class QXmlStreamWriter;

namespace Pravik {

// The coverage report's XML, written and read in one place:
//   <ui version="1.0" application="…"><execution><state> one <element> per root </state></execution></ui>
// An element holds, in this order, realname, symbolicname, image, superclass,
// abstractProperties, coveragedata, properties, identifyingProperties and children.
namespace CoverageXml {

// Replaces fileName with the report as a whole (FileReplacement): a failure leaves no
// partial report and names the system's reason.
// application: the name of the application the elements belong to; not written when empty.
PRAVIK_SHARED_EXPORT FunctionCallResult<void> write(const QString &fileName, const std::vector<CoverageElement> &roots,
                                                    const QString &application = QString());
// Writes the report into an open, writable device.
PRAVIK_SHARED_EXPORT FunctionCallResult<void> write(QIODevice *device, const std::vector<CoverageElement> &roots,
                                                    const QString &application = QString());
// The entry of one element (with its subtree) at the writer's current position, as an object
// dump places it under a root of its own.
PRAVIK_SHARED_EXPORT void writeElement(QXmlStreamWriter &xml, const CoverageElement &element);

// The roots of a report. Fails on a document that is not well-formed XML, is cut short, has
// another root than <ui>, or nests elements deeper than MaxDepth. What the reader does not
// know (other elements or attributes) it passes over; numbers that do not parse read as 0.
// application, when given, receives the report's application name (empty when it has none).
PRAVIK_SHARED_EXPORT FunctionCallResult<std::vector<CoverageElement>> read(QIODevice *device,
                                                                           QString *application = nullptr);

// Elements nested deeper than this in a report are refused: reading is recursive, and the
// file comes from outside.
constexpr int MaxDepth = 1000;

} // namespace CoverageXml

} // namespace Pravik
