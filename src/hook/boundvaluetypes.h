#pragma once

#include <QMetaType>
#include <QTextCursor>

// Value types of the bound methods that Qt declares no meta-type for.
Q_DECLARE_METATYPE(QTextCursor)
