#include "find/prepared_ranks.h"

#include <algorithm>
#include <chrono>

namespace {

bool Done(const std::shared_future<std::shared_ptr<const SortRanks>>& ranking)
{
    return !ranking.valid() || ranking.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

PreparedRanks::~PreparedRanks()
{
    for (const Ranking& ranking : retired_)
        ranking.wait();
    for (const Ranking& ranking : ranking_)
        if (ranking.valid())
            ranking.wait();
}

void PreparedRanks::Prepare(const std::shared_ptr<const FindData>& data)
{
    if (data->ledgers == ledgers_)
        return;
    // A ranking of ledgers gone is not waited for here: it ends on its own and is let go later.
    std::erase_if(retired_, Done);
    for (Ranking& ranking : ranking_)
        if (!Done(ranking))
            retired_.push_back(std::move(ranking));
    ledgers_ = data->ledgers;
    // One column after the other: ranking several at once would take that much more memory at its peak.
    Ranking before;
    for (size_t c = 0; c < kColumns.size(); ++c) {
        ranking_[c] = std::async(std::launch::async, [data, column = kColumns[c], before] {
                          if (before.valid())
                              before.wait();
                          return RanksOf(*data, column);
                      }).share();
        before = ranking_[c];
    }
}

std::shared_ptr<const SortRanks> PreparedRanks::RanksFor(const FindData& data, FindColumn column) const
{
    const auto found = std::find(kColumns.cbegin(), kColumns.cend(), column);
    if (found == kColumns.cend() || data.ledgers != ledgers_)
        return nullptr;
    const Ranking& ranking = ranking_[size_t(found - kColumns.cbegin())];
    return ranking.valid() ? ranking.get() : nullptr;
}
