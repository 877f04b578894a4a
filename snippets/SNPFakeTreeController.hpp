#pragma once
// The stand-in for a settings editor's outline controller: the store hands
// its groups to it, and it keeps nothing.

#include <memory>
#include <vector>

class SNPSnippetGroup;

class SNPFakeTreeController {
public:
    const void* indexPathToObject(const void*) const { return nullptr; }
    void setSelectionIndexPath(const void*) {}
    void setContent(const std::vector<std::shared_ptr<SNPSnippetGroup>>&) {}
};
