#pragma once

#include "testlib/testrecord.h"

#include <memory>
#include <vector>

namespace Pravik {

// The entries of a test case arranged by their section boundaries, for the formats that
// nest. A section end without an open section stays a plain entry; a section still open
// at the end of the test case has no end entry. Nesting deeper than maxDepth is kept flat
// so that writing a report never recurses without bound.
struct SectionNode
{
    struct Item
    {
        const ResultEntry *entry = nullptr;    // a plain entry, or
        std::unique_ptr<SectionNode> section;  // a nested section
    };

    const ResultEntry *start = nullptr; // null for the test case itself
    const ResultEntry *end = nullptr;
    std::vector<Item> items;

    QString name() const { return start ? start->message : QString(); }

    static constexpr int maxDepth = 64;
    static std::unique_ptr<SectionNode> build(const TestCaseRecord &testCase);
};

} // namespace Pravik
