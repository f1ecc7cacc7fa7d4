/*
 * Turns the JSON body of a phone's request into a checked ledger entry, or into the reason it was
 * refused. The checks run in order and the first that fails ends the reading, so a returned entry
 * has passed them all. The required fields are known to be strings before any of them is read.
 */
#include "web/phone_entry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace {

FailureReason Wrong(const QString& why) { return {why}; }

} // namespace

Outcome<PhoneEntry> ReadPhoneEntry(const QByteArray& body, const QDate& today)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Wrong(QStringLiteral("请求的内容不是有效的 JSON"));
    const QJsonObject object = document.object();
    for (const char* key : {"id", "kind", "amount", "date", "person", "category"})
        if (!object.value(QLatin1String(key)).isString())
            return Wrong(QStringLiteral("缺少字段 %1").arg(QLatin1String(key)));
    // The note may be left out, but a JSON null counts as present and is refused.
    if (object.contains(QLatin1String("note")) && !object.value(QLatin1String("note")).isString())
        return Wrong(QStringLiteral("备注必须是文字"));

    PhoneEntry entry;
    const QUuid id = QUuid::fromString(object.value(QLatin1String("id")).toString());
    if (id.isNull())
        return Wrong(QStringLiteral("这笔记录的编号无效"));
    // Writes the id in one spelling, so the same UUID sent with braces or in capitals gives the
    // same text.
    entry.id = id.toString(QUuid::WithoutBraces);

    const QString kind = object.value(QLatin1String("kind")).toString();
    if (kind == KindName(LedgerKind::Income))
        entry.kind = LedgerKind::Income;
    else if (kind == KindName(LedgerKind::Expense))
        entry.kind = LedgerKind::Expense;
    else
        return Wrong(QStringLiteral("收支只能是“收入”或“支出”"));

    // "12" and "12.5" pass; "12.", ".5", "-3" and "1e5" do not.
    static const QRegularExpression amountForm(QStringLiteral("^\\d{1,12}(\\.\\d{1,2})?$"));
    const QString amount = object.value(QLatin1String("amount")).toString();
    if (!amountForm.match(amount).hasMatch())
        return Wrong(QStringLiteral("金额最多十二位整数和两位小数"));
    entry.record.amount = amount.toDouble();
    // The pattern allows no sign, so this catches zero, such as "0.00".
    if (entry.record.amount <= 0)
        return Wrong(QStringLiteral("金额必须大于 0"));

    entry.record.date = QDate::fromString(object.value(QLatin1String("date")).toString(), Qt::ISODate);
    if (!entry.record.date.isValid() || entry.record.date < QDate(2000, 1, 1) || entry.record.date > today.addDays(1))
        return Wrong(QStringLiteral("日期必须在 2000-01-01 到明天之间"));

    entry.record.person = object.value(QLatin1String("person")).toString();
    if (!Persons().contains(entry.record.person))
        return Wrong(QStringLiteral("没有这位家庭成员：%1").arg(entry.record.person.left(20)));

    // Trimmed before it is measured, so outer spaces neither fill an empty category nor count
    // towards its length.
    entry.record.category = object.value(QLatin1String("category")).toString().trimmed();
    if (entry.record.category.isEmpty() || entry.record.category.size() > kMaxCategoryLength)
        return Wrong(QStringLiteral("类别不能为空，最多 %1 个字").arg(kMaxCategoryLength));

    entry.record.note = object.value(QLatin1String("note")).toString();
    if (entry.record.note.size() > kMaxNoteLength)
        return Wrong(QStringLiteral("备注最多 %1 个字").arg(kMaxNoteLength));
    return entry;
}
