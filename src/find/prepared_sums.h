#pragma once

#include "find/find_sums.h"

#include <future>
#include <memory>
#include <optional>
#include <vector>

// The report sums of a result, summed on threads of their own as soon as the result is made,
// so that the first look at the reports does not sum two million rows while the user waits.
class PreparedSums final {
public:
    PreparedSums() = default;
    ~PreparedSums(); // waits for the sums still running
    PreparedSums(const PreparedSums&) = delete;
    PreparedSums& operator=(const PreparedSums&) = delete;

    // Starts summing these rows (a copy of them) for the next Take, in place of the rows before.
    void Prepare(const std::shared_ptr<const FindData>& data, std::vector<RowRef> rows);
    // Forgets what was prepared: the result it was for is gone.
    void Drop();
    // The sums prepared last, waited for; none when they were dropped or taken.
    std::optional<ReportSums> Take();

private:
    using Summing = std::shared_future<std::shared_ptr<const ReportSums>>;
    void Retire();

    Summing summing_;
    std::vector<Summing> retired_; // of results since replaced, still running when they were
};
