#pragma once

// The parents that Java gives attribute sets (AttributeSet.setParent, the
// parent a clone keeps, the template an extra cell's own set takes) are held,
// never owned. A parent that a Java object owns goes with that object's
// destroy or second create while sets may still name it; each such set then
// loses the link before the parent is freed (its parent becomes null), so it
// answers from its own attributes instead of reading freed memory.
//
// The links to one parent are kept by a watch: an entry of the handle table
// that is a view of the parent's owned handle and cuts them when that handle
// goes. A parent that no Java object owns (a document's material, a set a
// getter answered) is left to its owner.

#include "core/sync/HandleTable.h"

class AttributeSet;

namespace parentlinks {

// Records that `child`, which lives while the live handle `holder` does (the
// child's own object, or the object it lives in), names `parent` as its
// parent. Nothing is recorded for a null parent or one that no Java object
// owns; a parent whose handle has gone stale meanwhile is cut from the child
// at once. Raises std::bad_alloc or handles::TableFull when the link cannot
// be kept, and then records nothing.
void named(AttributeSet* parent, handles::Handle holder, AttributeSet* child);

}  // namespace parentlinks
