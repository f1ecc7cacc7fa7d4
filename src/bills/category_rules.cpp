/*
 * Suggests a ledger category for a bill row and keeps the user's own choices in the import rules
 * file. CategoryFor asks one source after another until one gives a non-empty name, and FitToList
 * then turns that name into one the current list holds. Load replays the rules file into one hash
 * per ledger kind and one for persons. The Remember methods change those hashes at once and queue
 * a record in unsaved_, which Save appends to the file. An empty string means "no suggestion"
 * throughout.
 */
#include "bills/category_rules.h"

#include <QFileInfo>

#include <array>

#include "bills/import_files.h"
#include "store/record_store.h"

namespace {

// Both words are written into the rules file by the Remember methods and compared by Load, so
// changing one makes Load skip the records already saved under it.
const QString kCategoryRule = QStringLiteral("分类");
const QString kPersonRule = QStringLiteral("人员");

// One classification and its category for each ledger kind. A null side means the classification
// says nothing for that kind, and BuiltInCategory then returns an empty string.
struct Mapping {
    const char16_t* from;
    const char16_t* expense;
    const char16_t* income;
};

// Alipay's 交易分类 and WeChat's 交易类型 to the starting categories.
constexpr std::array<Mapping, 27> kClassifications{{
    {u"餐饮美食", u"餐饮", nullptr},
    {u"日用百货", u"日用品", nullptr},
    {u"家居家装", u"日用品", nullptr},
    {u"数码电器", u"日用品", nullptr},
    {u"母婴亲子", u"日用品", nullptr},
    {u"交通出行", u"交通", nullptr},
    {u"爱车养车", u"交通", nullptr},
    {u"服饰装扮", u"服饰", nullptr},
    {u"美容美发", u"服饰", nullptr},
    {u"医疗健康", u"医疗", nullptr},
    {u"教育培训", u"教育", nullptr},
    {u"充值缴费", u"通讯网络", nullptr},
    {u"住房物业", u"房租房贷", nullptr},
    {u"文化休闲", u"娱乐", nullptr},
    {u"酒店旅游", u"娱乐", nullptr},
    {u"运动户外", u"娱乐", nullptr},
    {u"转账红包", u"人情往来", u"红包礼金"},
    {u"亲友代付", u"人情往来", nullptr},
    {u"投资理财", nullptr, u"投资收益"},
    {u"收入", nullptr, u"其他收入"},
    {u"微信红包", u"人情往来", u"红包礼金"},
    {u"微信红包（单发）", u"人情往来", u"红包礼金"},
    {u"微信红包（群红包）", u"人情往来", u"红包礼金"},
    {u"转账", u"人情往来", u"其他收入"},
    {u"群收款", u"人情往来", u"其他收入"},
    {u"二维码收款", nullptr, u"其他收入"},
    {u"报销", nullptr, u"报销"},
}};

// A word counts only for its own kind, so the same word may stand once per kind: 红包 gives 人情往来 for
// an expense and 红包礼金 for an income.
struct Keyword {
    const char16_t* word;
    LedgerKind kind;
    const char16_t* category;
};

// Words of a counterpart or goods text, looked for in this order: the first found decides.
constexpr Keyword kKeywords[] = {
    // Platforms that sell more than one thing: the more specific words first.
    {u"美团打车", LedgerKind::Expense, u"交通"},
    {u"美团买菜", LedgerKind::Expense, u"买菜"},
    {u"美团优选", LedgerKind::Expense, u"买菜"},
    {u"高德打车", LedgerKind::Expense, u"交通"},
    {u"打车", LedgerKind::Expense, u"交通"},
    // Food delivery, restaurants and coffee.
    {u"美团", LedgerKind::Expense, u"餐饮"},
    {u"饿了么", LedgerKind::Expense, u"餐饮"},
    {u"拉扎斯", LedgerKind::Expense, u"餐饮"},
    {u"外卖", LedgerKind::Expense, u"餐饮"},
    {u"肯德基", LedgerKind::Expense, u"餐饮"},
    {u"麦当劳", LedgerKind::Expense, u"餐饮"},
    {u"必胜客", LedgerKind::Expense, u"餐饮"},
    {u"汉堡王", LedgerKind::Expense, u"餐饮"},
    {u"星巴克", LedgerKind::Expense, u"餐饮"},
    {u"瑞幸", LedgerKind::Expense, u"餐饮"},
    {u"喜茶", LedgerKind::Expense, u"餐饮"},
    {u"奈雪", LedgerKind::Expense, u"餐饮"},
    {u"蜜雪冰城", LedgerKind::Expense, u"餐饮"},
    {u"餐厅", LedgerKind::Expense, u"餐饮"},
    // Ride hailing, transit, fuel and parking.
    {u"滴滴", LedgerKind::Expense, u"交通"},
    {u"曹操出行", LedgerKind::Expense, u"交通"},
    {u"T3出行", LedgerKind::Expense, u"交通"},
    {u"嘀嗒", LedgerKind::Expense, u"交通"},
    {u"花小猪", LedgerKind::Expense, u"交通"},
    {u"哈啰", LedgerKind::Expense, u"交通"},
    {u"青桔", LedgerKind::Expense, u"交通"},
    {u"地铁", LedgerKind::Expense, u"交通"},
    {u"公交", LedgerKind::Expense, u"交通"},
    {u"12306", LedgerKind::Expense, u"交通"},
    {u"铁路", LedgerKind::Expense, u"交通"},
    {u"火车票", LedgerKind::Expense, u"交通"},
    {u"机票", LedgerKind::Expense, u"交通"},
    {u"航空", LedgerKind::Expense, u"交通"},
    {u"加油", LedgerKind::Expense, u"交通"},
    {u"中国石化", LedgerKind::Expense, u"交通"},
    {u"中国石油", LedgerKind::Expense, u"交通"},
    {u"停车", LedgerKind::Expense, u"交通"},
    {u"ETC", LedgerKind::Expense, u"交通"},
    {u"高速", LedgerKind::Expense, u"交通"},
    // Groceries, then supermarkets.
    {u"盒马", LedgerKind::Expense, u"买菜"},
    {u"叮咚买菜", LedgerKind::Expense, u"买菜"},
    {u"朴朴", LedgerKind::Expense, u"买菜"},
    {u"多多买菜", LedgerKind::Expense, u"买菜"},
    {u"菜市场", LedgerKind::Expense, u"买菜"},
    {u"生鲜", LedgerKind::Expense, u"买菜"},
    {u"蔬菜", LedgerKind::Expense, u"买菜"},
    {u"水果", LedgerKind::Expense, u"买菜"},
    {u"超市", LedgerKind::Expense, u"日用品"},
    {u"沃尔玛", LedgerKind::Expense, u"日用品"},
    {u"永辉", LedgerKind::Expense, u"日用品"},
    {u"家乐福", LedgerKind::Expense, u"日用品"},
    {u"大润发", LedgerKind::Expense, u"日用品"},
    {u"物美", LedgerKind::Expense, u"日用品"},
    {u"华润万家", LedgerKind::Expense, u"日用品"},
    {u"山姆", LedgerKind::Expense, u"日用品"},
    {u"麦德龙", LedgerKind::Expense, u"日用品"},
    {u"世纪联华", LedgerKind::Expense, u"日用品"},
    // Utilities and the home.
    {u"国家电网", LedgerKind::Expense, u"水电燃气"},
    {u"南方电网", LedgerKind::Expense, u"水电燃气"},
    {u"电力", LedgerKind::Expense, u"水电燃气"},
    {u"电费", LedgerKind::Expense, u"水电燃气"},
    {u"水费", LedgerKind::Expense, u"水电燃气"},
    {u"水务", LedgerKind::Expense, u"水电燃气"},
    {u"自来水", LedgerKind::Expense, u"水电燃气"},
    {u"燃气", LedgerKind::Expense, u"水电燃气"},
    {u"天然气", LedgerKind::Expense, u"水电燃气"},
    {u"暖气", LedgerKind::Expense, u"水电燃气"},
    {u"供暖", LedgerKind::Expense, u"水电燃气"},
    {u"物业", LedgerKind::Expense, u"房租房贷"},
    {u"房租", LedgerKind::Expense, u"房租房贷"},
    {u"租金", LedgerKind::Expense, u"房租房贷"},
    {u"房贷", LedgerKind::Expense, u"房租房贷"},
    // Phone top-ups and the network.
    {u"中国移动", LedgerKind::Expense, u"通讯网络"},
    {u"联通", LedgerKind::Expense, u"通讯网络"},
    {u"电信", LedgerKind::Expense, u"通讯网络"},
    {u"话费", LedgerKind::Expense, u"通讯网络"},
    {u"手机充值", LedgerKind::Expense, u"通讯网络"},
    {u"流量", LedgerKind::Expense, u"通讯网络"},
    {u"宽带", LedgerKind::Expense, u"通讯网络"},
    // Health.
    {u"药房", LedgerKind::Expense, u"医疗"},
    {u"药店", LedgerKind::Expense, u"医疗"},
    {u"医院", LedgerKind::Expense, u"医疗"},
    {u"诊所", LedgerKind::Expense, u"医疗"},
    {u"门诊", LedgerKind::Expense, u"医疗"},
    // Transfers and red packets between people.
    {u"红包", LedgerKind::Expense, u"人情往来"},
    {u"转账", LedgerKind::Expense, u"人情往来"},
    {u"工资", LedgerKind::Income, u"工资"},
    {u"薪资", LedgerKind::Income, u"工资"},
    {u"奖金", LedgerKind::Income, u"奖金"},
    {u"利息", LedgerKind::Income, u"利息"},
    {u"收益", LedgerKind::Income, u"投资收益"},
    {u"红包", LedgerKind::Income, u"红包礼金"},
    {u"报销", LedgerKind::Income, u"报销"},
};

} // namespace

// Needs the whole classification to match, unlike the substring search of KeywordCategory. 投资理财
// gives 投资收益 for an income but "" for an expense, which FitToList then turns into 其他支出 when the
// list has it.
QString BuiltInCategory(const QString& classification, LedgerKind kind)
{
    // Built once: a pass over a bill asks for every row.
    static const QHash<QString, std::pair<QString, QString>> table = [] {
        QHash<QString, std::pair<QString, QString>> built;
        for (const Mapping& m : kClassifications)
            built.insert(QString::fromUtf16(m.from), {m.expense ? QString::fromUtf16(m.expense) : QString(),
                                                      m.income ? QString::fromUtf16(m.income) : QString()});
        return built;
    }();
    const auto found = table.constFind(classification);
    if (found == table.cend())
        return {};
    return kind == LedgerKind::Income ? found->second : found->first;
}

// Takes the first rule of the right kind whose word stands anywhere in the text; case matters. An
// empty text matches nothing, as no word in the table is empty.
QString KeywordCategory(const QString& text, LedgerKind kind)
{
    struct Rule {
        QString word;
        LedgerKind kind;
        QString category;
    };
    static const std::vector<Rule> rules = [] {
        std::vector<Rule> built;
        for (const Keyword& k : kKeywords)
            built.push_back({QString::fromUtf16(k.word), k.kind, QString::fromUtf16(k.category)});
        return built;
    }();
    // The table order is the priority: "美团打车订单" contains both 美团打车 and 美团, and gets 交通 because the
    // longer word is listed first. A new specific word must go above the general word it contains.
    for (const Rule& rule : rules)
        if (rule.kind == kind && text.contains(rule.word))
            return rule.category;
    return {};
}

// Keeps a suggestion from naming a category that the list lacks. With 买菜 suggested, the list {餐饮,
// 其他支出} gives 其他支出, and {餐饮, 交通} gives its last item, 交通.
QString FitToList(const QString& category, LedgerKind kind, const QStringList& categories)
{
    if (!category.isEmpty() && categories.contains(category))
        return category;
    const QString other = kind == LedgerKind::Income ? QStringLiteral("其他收入") : QStringLiteral("其他支出");
    if (categories.contains(other))
        return other;
    return categories.isEmpty() ? QString() : categories.last();
}

// Fills only the hashes, never unsaved_, so that a following Save does not append again what was
// just read.
CategoryRules CategoryRules::Load(RecordStore& store)
{
    CategoryRules rules;
    // A base directory laid out before the import has no rules file yet.
    if (!QFileInfo::exists(ImportRulesPath()))
        return rules;
    // A snapshot that fails leaves the rules empty, and categories then come from the keywords and
    // classifications alone. The caller is not told of the failure.
    const Outcome<RecordTable> table = store.Snapshot(ImportRulesPath(), ImportRulesLayout());
    if (!table)
        return rules;
    const Layout layout = ImportRulesLayout();
    // Later records hold later choices, so the last one for a name wins.
    table->Scan([&](const RecordView& record) {
        // Columns are taken by position: rule, name, direction, value. The Remember methods build
        // their records in the same order, so the two must change together.
        const QString rule = record.Text(layout[0].name);
        const QString name = record.Text(layout[1].name);
        const QString direction = record.Text(layout[2].name);
        const QString value = record.Text(layout[3].name);
        // The direction picks the hash. A category record with any other direction is skipped, as
        // is a record whose rule is neither of the two words.
        if (rule == kCategoryRule && (direction == u"收入" || direction == u"支出"))
            rules.categories_[size_t(direction == u"收入" ? LedgerKind::Income : LedgerKind::Expense)].insert(name,
                                                                                                              value);
        else if (rule == kPersonRule)
            rules.persons_.insert(name, value);
    });
    return rules;
}

// Uses the kind as the index into the two hashes, so the LedgerKind values must stay 0 and 1. An
// unknown counterpart gives "".
QString CategoryRules::RememberedCategory(const QString& counterpart, LedgerKind kind) const
{
    return categories_[size_t(kind)].value(counterpart);
}

// The order of the steps is the precedence, and each step runs only while the category is still
// empty. A remembered choice that has left the list does not bring the keywords back in: it stays
// non-empty and goes straight to the fallback of FitToList.
QString CategoryRules::CategoryFor(const BillRow& row, LedgerKind kind, const QStringList& categories) const
{
    QString category = RememberedCategory(row.counterpart, kind);
    if (category.isEmpty())
        category = KeywordCategory(row.counterpart, kind);
    // The goods text is searched only when the whole keyword table found nothing in the
    // counterpart. Counterpart 星巴克 with goods 停车 therefore gives 餐饮, not 交通.
    if (category.isEmpty())
        category = KeywordCategory(row.goods, kind);
    if (category.isEmpty())
        category = BuiltInCategory(row.classification, kind);
    return FitToList(category, kind, categories);
}

// Takes effect for the next CategoryFor at once, and reaches the file only with Save. Remembering
// "" for a known counterpart withdraws the choice, since CategoryFor treats an empty name as none.
void CategoryRules::RememberCategory(const QString& counterpart, LedgerKind kind, const QString& category)
{
    // An unchanged choice adds no record, which keeps the append-only file from growing with each
    // import. Rows without a counterpart are left out, as they would all share one key.
    if (counterpart.isEmpty() || RememberedCategory(counterpart, kind) == category)
        return;
    categories_[size_t(kind)].insert(counterpart, category);
    // Changing a choice from A to B and back to A queues both changes in order; the last record
    // wins when Load replays them.
    unsaved_.append({kCategoryRule, counterpart, KindName(kind), category});
}

// Works as RememberCategory does, but a person holds for both directions, so the direction column
// stays empty.
void CategoryRules::RememberPerson(const QString& account, const QString& person)
{
    if (account.isEmpty() || persons_.value(account) == person)
        return;
    persons_.insert(account, person);
    unsaved_.append({kPersonRule, account, QString(), person});
}

// Returns true without touching the file or the store when nothing is waiting.
bool CategoryRules::Save(RecordStore& store)
{
    if (unsaved_.isEmpty())
        return true;
    // The file must exist before it can be opened, and must be open before its layout can be
    // compared. The comparison matters because the queued values carry no column names: in a file
    // with other columns they would land in the wrong ones.
    if (!EnsureImportFile(ImportRulesPath(), ImportRulesLayout()) || !OpenAlone(store, ImportRulesPath()) ||
        store.FileLayout() != ImportRulesLayout()) {
        store.CloseAll();
        return false;
    }
    bool saved = true;
    // After the first failed append the remaining records are not tried, so a later choice is
    // never written while an earlier one is missing.
    for (const FieldValues& values : unsaved_)
        saved = saved && store.Append(values);
    store.CloseAll();
    // On failure the whole queue stays for the next Save, including records that did get written.
    // Writing those twice does no harm, because the replay in Load ends at the same last value.
    if (saved)
        unsaved_.clear();
    return saved;
}
