/*
 * Runs one summing task at a time for the next reader: Prepare starts it, and Take waits for it
 * and empties the slot, so a second Take gives nothing.
 */
#include "find/prepared_sums.h"

#include <chrono>

namespace {

bool Done(const std::shared_future<std::shared_ptr<const ReportSums>>& summing)
{
    return summing.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

PreparedSums::~PreparedSums()
{
    Drop();
    for (const Summing& summing : retired_)
        summing.wait();
}

void PreparedSums::Retire()
{
    // Sums no longer wanted are not waited for here: they end on their own and are let go later.
    std::erase_if(retired_, Done);
    // The last future of a std::async task blocks until the task ends, so a running one is kept in
    // retired_ instead of stalling the caller here.
    if (summing_.valid() && !Done(summing_))
        retired_.push_back(summing_);
    summing_ = {};
}

void PreparedSums::Prepare(const std::shared_ptr<const FindData>& data, std::vector<RowRef> rows)
{
    Retire();
    summing_ = std::async(std::launch::async, [data, rows = std::move(rows)] {
                   return std::make_shared<const ReportSums>(SumForReports(*data, rows));
               }).share();
}

void PreparedSums::Drop() { Retire(); }

std::optional<ReportSums> PreparedSums::Take()
{
    if (!summing_.valid())
        return std::nullopt;
    ReportSums sums = *summing_.get();
    summing_ = {};
    return sums;
}
