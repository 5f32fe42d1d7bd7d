#pragma once
#include <cstddef>
#include <vector>

namespace engine {

// Drops the null entries of a list of pointers in place, keeping the order
// of the rest and the list's capacity, and tells each kept entry its new
// place as place(entry, index): the lists that leave a hole where an entry
// goes (and let each entry keep where it sits) close them with this.
template <class T, class Place>
void CloseHoles(std::vector<T*>& list, Place&& place) {
  size_t kept = 0;
  for (T* t : list) {
    if (!t) continue;
    place(t, kept);
    list[kept++] = t;
  }
  list.resize(kept);
}

}  // namespace engine
