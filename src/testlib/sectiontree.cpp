/*
 * Builds the section tree of one test case in a single pass over its entries, keeping the chain of
 * open sections as a stack whose bottom is the root.
 */
#include "testlib/sectiontree.h"

namespace Pravik {

std::unique_ptr<SectionNode> SectionNode::build(const TestCaseRecord &testCase)
{
    auto root = std::make_unique<SectionNode>();
    std::vector<SectionNode *> open{root.get()};
    int flattened = 0; // section starts beyond maxDepth, whose ends must stay flat too

    for (const ResultEntry &entry : testCase.entries) {
        SectionNode *current = open.back();
        if (entry.type == ResultType::SectionStart) {
            // open also holds the root, so with maxDepth 64 the 65th nested start is the first one
            // kept as a plain entry.
            if (static_cast<int>(open.size()) > maxDepth) {
                ++flattened;
            } else {
                Item item;
                item.section = std::make_unique<SectionNode>();
                item.section->start = &entry;
                SectionNode *child = item.section.get();
                current->items.push_back(std::move(item));
                open.push_back(child);
                continue;
            }
        } else if (entry.type == ResultType::SectionEnd) {
            // A flattened start's end is taken first, so it pairs with that flattened start and
            // does not close a real open section.
            if (flattened > 0) {
                --flattened;
            } else if (open.size() > 1) {
                current->end = &entry;
                open.pop_back();
                continue;
            }
        }
        Item item;
        item.entry = &entry;
        current->items.push_back(std::move(item));
    }
    return root;
}

} // namespace Pravik
