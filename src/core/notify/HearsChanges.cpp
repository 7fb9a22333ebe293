#include "core/notify/HearsChanges.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/notify/Modifiable.h"

bool hearsChangesOf(const Modifiable& from, const Modifiable* target) {
  std::vector<const Modifiable*> seen{&from};
  for (std::size_t next = 0; next < seen.size(); ++next) {
    if (seen[next] == target) return true;
    seen[next]->listeners().forEach([&](IModifiedListener* listener) {
      const auto* heard = dynamic_cast<const Modifiable*>(listener);
      if (heard != nullptr && std::find(seen.begin(), seen.end(), heard) == seen.end()) {
        seen.push_back(heard);
      }
    });
  }
  return false;
}
