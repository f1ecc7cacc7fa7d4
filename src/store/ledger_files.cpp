#include "store/ledger_files.h"

#include <QDir>
#include <QFileInfo>

namespace {

KindNames IncomeNames()
{
    KindNames n;
    n.ledgerFile = QStringLiteral("收入数据库.edb");
    n.categoryFile = QStringLiteral("收入项.edb");
    n.categoryField = QStringLiteral("收入项内容");
    n.amountField = QStringLiteral("本次进帐");
    n.dateField = QStringLiteral("进帐时间");
    n.personField = QStringLiteral("进帐人");
    n.categoryOfRecordField = QStringLiteral("进帐项");
    n.noteField = QStringLiteral("进帐备注");
    n.page = 1;
    n.pageButton = QStringLiteral("按钮1");
    n.amountBox = QStringLiteral("进帐框");
    n.dateBox = QStringLiteral("进帐时间");
    n.personBox = QStringLiteral("进帐人");
    n.categoryBox = QStringLiteral("进帐项");
    n.noteBox = QStringLiteral("进帐备注框");
    n.detailList = QStringLiteral("收入明细超级列表框");
    n.columnTitles = {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐人"),
                      QStringLiteral("进帐项"), QStringLiteral("备注")};
    n.subtotalLabel = QStringLiteral("进帐小计");
    n.captionLabels = {QStringLiteral("透明标签4"), QStringLiteral("透明标签5"), QStringLiteral("透明标签8"),
                       QStringLiteral("透明标签6"), QStringLiteral("透明标签7"), QStringLiteral("透明标签9"),
                       QStringLiteral("透明标签11")};
    n.captionTexts = {QStringLiteral("本次进帐："), QStringLiteral("进帐时间："), QStringLiteral("进帐人："),
                      QStringLiteral("进帐项："),   QStringLiteral("备　注："),   QStringLiteral("小计（单位 元）："),
                      QStringLiteral("收入明细：")};
    n.subtotalCaptionWidth = 109;
    n.coverLabel = QStringLiteral("透明标签30");
    n.coverSize = QSize(97, 56);
    n.frame = QStringLiteral("外形框2");
    n.navigationButtons = {QStringLiteral("按钮20"), QStringLiteral("按钮18"), QStringLiteral("按钮19"),
                           QStringLiteral("按钮21")};
    n.addButton = QStringLiteral("按钮5");
    n.modifyButton = QStringLiteral("按钮8");
    n.deleteButton = QStringLiteral("按钮7");
    n.cancelButton = QStringLiteral("按钮6");
    n.captionColour = 0xFF0000;
    n.personAndCategoryTakeTab = true;
    n.emptyAmountMessage = QStringLiteral("必须输入进帐的金额！");
    n.deleteQuestionLabels = {QStringLiteral("本次进帐:"), QStringLiteral("进帐时间："), QStringLiteral("进帐人："),
                              QStringLiteral("进帐项:")};
    n.settingsGroup = QStringLiteral("分组框4");
    n.settingsGroupTitle = QStringLiteral("收入项设置");
    n.settingsEdit = QStringLiteral("编辑框2");
    n.settingsList = QStringLiteral("收入内容列表框");
    n.settingsAddButton = QStringLiteral("按钮28");
    n.settingsModifyButton = QStringLiteral("按钮29");
    n.settingsDeleteButton = QStringLiteral("按钮30");
    n.addQuestionEnding = QStringLiteral(" >加入到收入项中？");
    n.pieButton = QStringLiteral("按钮26");
    n.piePage = 4;
    n.pieChart = QStringLiteral("饼形图控件1");
    n.pieTitle = QStringLiteral("收入情况智能分析（按人分）\r\n");
    n.pieColours = {0xFF0000, 0x80E000, 0x0000FF};
    n.pieLabels = {QStringLiteral("爸爸总收入："), QStringLiteral("妈妈总收入："), QStringLiteral("乖乖总收入：")};
    n.pieReturnButton = QStringLiteral("按钮34");
    return n;
}

KindNames ExpenseNames()
{
    KindNames n;
    n.ledgerFile = QStringLiteral("支出数据库.edb");
    n.categoryFile = QStringLiteral("支出项.edb");
    n.categoryField = QStringLiteral("支出项内容");
    n.amountField = QStringLiteral("本次支出");
    n.dateField = QStringLiteral("支出时间");
    n.personField = QStringLiteral("支出人");
    n.categoryOfRecordField = QStringLiteral("支出项");
    n.noteField = QStringLiteral("支出备注");
    n.page = 2;
    n.pageButton = QStringLiteral("按钮2");
    n.amountBox = QStringLiteral("支出框");
    n.dateBox = QStringLiteral("支出时间");
    n.personBox = QStringLiteral("支出人");
    n.categoryBox = QStringLiteral("支出项");
    n.noteBox = QStringLiteral("支出备注框");
    n.detailList = QStringLiteral("支出明细超级列表框");
    n.columnTitles = {QStringLiteral("本次支出"), QStringLiteral("支出时间"), QStringLiteral("支出人"),
                      QStringLiteral("支出项"), QStringLiteral("备注")};
    n.subtotalLabel = QStringLiteral("支出小计");
    n.captionLabels = {QStringLiteral("透明标签12"), QStringLiteral("透明标签13"), QStringLiteral("透明标签14"),
                       QStringLiteral("透明标签15"), QStringLiteral("透明标签16"), QStringLiteral("透明标签18"),
                       QStringLiteral("透明标签17")};
    n.captionTexts = {QStringLiteral("本次支出："), QStringLiteral("支出时间："), QStringLiteral("支出人："),
                      QStringLiteral("支出项："),   QStringLiteral("备　注："),   QStringLiteral("小计（单位 元）："),
                      QStringLiteral("支出明细：")};
    n.subtotalCaptionWidth = 101;
    n.coverLabel = QStringLiteral("透明标签31");
    n.coverSize = QSize(95, 48);
    n.frame = QStringLiteral("外形框3");
    n.navigationButtons = {QStringLiteral("按钮25"), QStringLiteral("按钮24"), QStringLiteral("按钮23"),
                           QStringLiteral("按钮22")};
    n.addButton = QStringLiteral("按钮11");
    n.modifyButton = QStringLiteral("按钮12");
    n.deleteButton = QStringLiteral("按钮13");
    n.cancelButton = QStringLiteral("按钮14");
    n.captionColour = 0x0000FF;
    n.personAndCategoryTakeTab = false;
    n.emptyAmountMessage = QStringLiteral("必须输入支出的金额！");
    n.deleteQuestionLabels = {QStringLiteral("本次支出:"), QStringLiteral("支出时间："), QStringLiteral("支出人："),
                              QStringLiteral("支出项:")};
    n.settingsGroup = QStringLiteral("分组框5");
    n.settingsGroupTitle = QStringLiteral("支出项设置");
    n.settingsEdit = QStringLiteral("编辑框3");
    n.settingsList = QStringLiteral("支出内容列表框");
    n.settingsAddButton = QStringLiteral("按钮33");
    n.settingsModifyButton = QStringLiteral("按钮32");
    n.settingsDeleteButton = QStringLiteral("按钮31");
    n.addQuestionEnding = QStringLiteral(" >加入到支出项中？");
    n.pieButton = QStringLiteral("按钮27");
    n.piePage = 5;
    n.pieChart = QStringLiteral("饼形图控件2");
    n.pieTitle = QStringLiteral("支出情况智能分析（按人分）\r\n");
    n.pieColours = {0xFF0000, 0x00FF00, 0x0088FF};
    n.pieLabels = {QStringLiteral("爸爸总支出："), QStringLiteral("妈妈总支出："), QStringLiteral("乖乖总支出：")};
    n.pieReturnButton = QStringLiteral("按钮35");
    return n;
}

} // namespace

const KindNames& NamesOf(LedgerKind kind)
{
    static const KindNames income = IncomeNames();
    static const KindNames expense = ExpenseNames();
    return kind == LedgerKind::Income ? income : expense;
}

const QStringList& Persons()
{
    static const QStringList persons{QStringLiteral("爸爸"), QStringLiteral("妈妈"), QStringLiteral("乖乖")};
    return persons;
}

QString BaseDirectory()
{
    QString base = QDir::currentPath();
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString DataPath(const QString& fileName) { return BaseDirectory() + QStringLiteral("/data/") + fileName; }

QString LedgerPath(LedgerKind kind) { return DataPath(NamesOf(kind).ledgerFile); }

QString CategoryPath(LedgerKind kind) { return DataPath(NamesOf(kind).categoryFile); }

Layout LedgerLayout(LedgerKind kind)
{
    const KindNames& n = NamesOf(kind);
    return {{n.amountField, FieldType::Number},
            {n.dateField, FieldType::Date},
            {n.personField, FieldType::Text},
            {n.categoryOfRecordField, FieldType::Text},
            {n.noteField, FieldType::Text}};
}

Layout CategoryLayout(LedgerKind kind) { return {{NamesOf(kind).categoryField, FieldType::Text}}; }

bool OpenAlone(RecordStore& store, const QString& path)
{
    store.CloseAll();
    const QString name = QFileInfo(path).fileName();
    for (const LedgerKind kind : kLedgerKinds) {
        if (name == NamesOf(kind).ledgerFile)
            return store.Open(path, LedgerLayout(kind));
        if (name == NamesOf(kind).categoryFile)
            return store.Open(path, CategoryLayout(kind));
    }
    return store.Open(path);
}

FieldValues LedgerRecord::Values() const { return {amount, date, person, category, note}; }

LedgerRecord LedgerRecord::Current(const RecordStore& store, LedgerKind kind)
{
    const KindNames& n = NamesOf(kind);
    return {AsNumber(store.Read(n.amountField)), AsDate(store.Read(n.dateField)), AsText(store.Read(n.personField)),
            AsText(store.Read(n.categoryOfRecordField)), AsText(store.Read(n.noteField))};
}
