#pragma once

#include "hook/qtbinding.h"

namespace Pravik {

// QQuickItem's and QQuickWindow's bound methods.
std::vector<QtBindingTable> quickBindingTables();

} // namespace Pravik
