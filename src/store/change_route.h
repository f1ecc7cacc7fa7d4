#pragma once

#include "base/outcome.h"
#include "store/change_set.h"

// Where a change set goes before the record files take it: Apply calls Route under the files'
// write locks, once every seen value is checked, and commits the set it gives back (each insert
// with the row id given there), or writes nothing and gives its reason.
class ChangeRoute {
public:
    virtual ~ChangeRoute() = default;
    virtual Outcome<ChangeSet> Route(const ChangeSet& set) = 0;
};
