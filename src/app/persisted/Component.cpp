// SPDX-License-Identifier: GPL-3.0-or-later
#include "persisted/Component.h"

#include <vector>

namespace camvex {

std::string GetComponentPath(const Component& component) {
    std::vector<std::string> names;
    // A chain that loops back on itself (a broken owner mapping) ends the walk instead of hanging.
    constexpr std::size_t kMaxDepth = 256;
    for (const Component* level = &component; level != nullptr && names.size() < kMaxDepth;
         level = level->Owner()) {
        names.push_back(level->Name());
    }
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (name->empty()) continue;
        if (!path.empty()) path += '.';
        path += *name;
    }
    return path;
}

}  // namespace camvex
