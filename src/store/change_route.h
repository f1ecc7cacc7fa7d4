#pragma once

#include <QString>

#include "base/outcome.h"
#include "store/change_set.h"

// Where a change set goes before the record files take it: Apply calls Route under the files'
// write locks, once every seen value is checked, and commits the set it gives back (each insert
// with the row id given there), or writes nothing and gives its reason.
class ChangeRoute {
public:
    virtual ~ChangeRoute() = default;
    virtual Outcome<ChangeSet> Route(const ChangeSet& set) = 0;
    // Asked, with the files' locks let go, after Route refused a set: true once the files hold
    // what made the destination refuse it (a once-only record another writer put there first),
    // so that the set is decided again from them.
    virtual bool CaughtUpToDecideAgain() = 0;
    // The files took the set Route gave back.
    virtual void Written() = 0;
    // The files could not take the set Route gave back, which is already where it went: what
    // Apply gives instead of the reason why.
    virtual Outcome<ChangeSet> NotWritten(ChangeSet routed, const QString& why) = 0;
};
