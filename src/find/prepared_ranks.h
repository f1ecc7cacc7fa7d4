#pragma once

#include "find/find_sort.h"

#include <array>
#include <future>
#include <memory>
#include <vector>

// The ranks of 金额, made on threads of their own as soon as the find window takes ledgers it
// has not ranked, so that a first sort by it does not rank two million records while the user
// waits; 日期's ranks are not made ahead, which would hold 16 MB more at 1M whether or not the
// user sorts by it. They serve only the ledgers they were made for: a change gives new ledgers,
// ranked anew.
class PreparedRanks final {
public:
    static constexpr std::array<FindColumn, 1> kColumns{FindColumn::Amount};

    PreparedRanks() = default;
    ~PreparedRanks(); // waits for the ranking still running
    PreparedRanks(const PreparedRanks&) = delete;
    PreparedRanks& operator=(const PreparedRanks&) = delete;

    // Starts ranking these ledgers, unless they are the ones ranked last.
    void Prepare(const std::shared_ptr<const FindData>& data);
    // The ranks of the column made for exactly these ledgers, waited for; null when none are.
    std::shared_ptr<const SortRanks> RanksFor(const FindData& data, FindColumn column) const;

private:
    using Ranking = std::shared_future<std::shared_ptr<const SortRanks>>;
    std::array<std::shared_ptr<const LedgerColumns>, 2> ledgers_;
    std::array<Ranking, kColumns.size()> ranking_;
    std::vector<Ranking> retired_; // made for ledgers since replaced, still running when they were
};
