/*
 * Drives RecordImage through long random sequences of inserts, replacements and erasures beside a
 * plain vector of the same rows. The vector is the reference: changes are made to both, and
 * CheckAgainst works out the sums, the maximum and the searches from it with a simple loop. Copies
 * of the image taken on the way are stored with copies of the vector, which shows whether a later
 * change leaks into a copy that shares chunks with the changed image. A second, smaller test looks
 * up row ids at both ends of the image and on either side of kChunkRows.
 */
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <vector>

#include "store/record_image.h"

namespace {

const Layout kLayout{{QStringLiteral("金额"), FieldType::Number},
                     {QStringLiteral("日期"), FieldType::Date},
                     {QStringLiteral("人"), FieldType::Text},
                     {QStringLiteral("备注"), FieldType::Text}};
// Positions in kLayout and in the list that Values returns, so a change to the order of one has to
// be made in the others.
constexpr int kAmount = 0;
constexpr int kDate = 1;
constexpr int kPerson = 2;
constexpr int kNote = 3;

struct Row {
    qint64 rowId = 0;
    FieldValues values;
};
using Model = std::vector<Row>;

// Amounts run from 0.1 to 9999.9 and dates from 1 January 2006 to 29 December 2015, so June 2010,
// which CheckAgainst sums, lies inside the range. One amount in twenty and one date in twenty are
// missing.
FieldValues Values(QRandomGenerator& random, const QString& note)
{
    // Some values missing, as a file written by another program may have them.
    const FieldValue amount = random.bounded(20) == 0 ? FieldValue() : FieldValue(random.bounded(1, 100000) / 10.0);
    const FieldValue date =
        random.bounded(20) == 0 ? FieldValue() : FieldValue(QDate(2006, 1, 1).addDays(random.bounded(3650)));
    const QStringList persons{QStringLiteral("爸爸"), QStringLiteral("妈妈"), QStringLiteral("乖乖")};
    return {amount, date, persons[random.bounded(3)], note};
}

// The image holds what the model holds, record by record, and answers as a plain pass would.
void CheckAgainst(const RecordImage& image, const Model& model)
{
    // A failed QCOMPARE returns from this function only. The caller goes on, but the test still
    // counts as failed.
    QCOMPARE(image.Count(), qint64(model.size()));
    double sum = 0.0;
    double monthSum = 0.0;
    // An image without records answers 0 as its maximum. Otherwise the search starts at minus
    // infinity, so that the first amount replaces it.
    double maximum = model.empty() ? 0.0 : -INFINITY;
    qint64 firstOfMum = -1;
    for (size_t i = 0; i < model.size(); ++i) {
        const Row& row = model[i];
        QCOMPARE(image.RowId(qint64(i)), row.rowId);
        QCOMPARE(image.IndexOf(row.rowId), qint64(i));
        // The image may give up a column with too many distinct texts, so a value is compared only
        // while its column is held.
        for (int column : {kAmount, kDate, kPerson, kNote})
            if (image.Holds(column))
                QCOMPARE(image.Value(qint64(i), column), row.values[column]);
        const double amount = AsNumber(row.values[kAmount]);
        sum += amount;
        maximum = std::max(maximum, amount);
        const QDate date = AsDate(row.values[kDate]);
        if (date.year() == 2010 && date.month() == 6)
            monthSum += amount;
        // Starts a third of the way in, as the Find call below does: with 10 rows the search
        // begins at index 3, and an earlier match must not be reported. Without a match it stays
        // -1.
        if (firstOfMum < 0 && i >= model.size() / 3 && AsText(row.values[kPerson]) == u"妈妈")
            firstOfMum = qint64(i);
    }
    QCOMPARE(image.Sum(kAmount, RecordCondition::All()), sum);
    QCOMPARE(image.Sum(kAmount, RecordCondition::DateInMonth(kLayout[kDate].name, 2010, 6)), monthSum);
    QCOMPARE(image.Maximum(kAmount), maximum);
    QCOMPARE(image.Find(RecordCondition::TextEquals(kLayout[kPerson].name, QStringLiteral("妈妈")),
                        qint64(model.size() / 3)),
             firstOfMum);
    // The runs cover every record once, in order.
    qint64 next = 0;
    for (int run = 0; run < image.RunCount(); ++run) {
        QCOMPARE(image.RunStart(run), next);
        const std::span<const double> numbers = image.Numbers(run, kAmount);
        QCOMPARE(qsizetype(image.Dates(run, kDate).size()), qsizetype(numbers.size()));
        // A date column has no numbers to give, so its span is empty.
        QVERIFY(image.Numbers(run, kDate).empty());
        for (const double number : numbers) {
            const FieldValue expected = model[size_t(next)].values[kAmount];
            // A missing number stands in the span as NaN. NaN is not equal even to itself, so it
            // is turned back into an empty FieldValue before the comparison.
            QCOMPARE(std::isnan(number) ? FieldValue() : FieldValue(number), expected);
            ++next;
        }
    }
    QCOMPARE(next, qint64(model.size()));
}

} // namespace

class RecordImageTest final : public QObject {
    Q_OBJECT
private slots:
    void copiesKeepTheirRecordsThroughChangesInEveryChunk();
    void rowIdsAreFoundInEveryChunk();
};

void RecordImageTest::copiesKeepTheirRecordsThroughChangesInEveryChunk()
{
    // A fixed seed repeats the same sequence of changes in every run, so a failure can be
    // reproduced.
    QRandomGenerator random(20261220);
    RecordImage image(kLayout);
    Model model;
    // As a file is read: records at the end, row ids with gaps, notes from a small set first.
    for (int i = 0; i < 5 * int(RecordImage::kChunkRows) + 123; ++i) {
        // Row ids 2^20 apart leave room for later inserts, which halve a gap each time. The
        // remainder keeps the distinct notes at 3000 or fewer, few enough for the image to hold
        // that column.
        model.push_back({qint64(i + 1) << 20, Values(random, QStringLiteral("备注%1").arg(i % 3000))});
        image.Insert(qint64(i), model.back().rowId, model.back().values);
    }
    QVERIFY(image.Holds(kNote));
    std::vector<std::pair<RecordImage, Model>> copies;
    copies.emplace_back(image, model);
    // More records into the first chunk than it may hold, so that it splits.
    const int runs = image.RunCount();
    // All these inserts fall at indexes below kChunkRows, so they crowd the front of the image;
    // the check after the loop expects exactly one run more.
    for (int i = 0; i < 2 * int(RecordImage::kChunkRows); ++i) {
        const auto index = qint64(random.bounded(int(RecordImage::kChunkRows)));
        // Row ids must rise with the index. Before the first record 0 serves as the lower
        // neighbour, so an insert in front of id 1048576 gets 524288.
        const qint64 before = index == 0 ? 0 : model[size_t(index - 1)].rowId;
        const Row row{before + (model[size_t(index)].rowId - before) / 2, Values(random, QStringLiteral("备注1"))};
        model.insert(model.begin() + index, row);
        image.Insert(index, row.rowId, row.values);
    }
    QCOMPARE(image.RunCount(), runs + 1);
    int distinctNote = 0;
    for (int step = 0; step < 3000; ++step) {
        if (step % 300 == 0)
            copies.emplace_back(image, model);
        if (step == 1500)
            copies.erase(copies.begin()); // its chunks are no longer shared
        // Four steps in ten insert, three replace and three erase. An empty model also goes to the
        // insert, because the other branches draw an index below its size.
        const int action = int(random.bounded(10));
        if (action < 4 || model.empty()) {
            // Between two neighbours' row ids, or at the end; notes that soon become too many to hold.
            const auto index = qint64(random.bounded(int(model.size()) + 1));
            const qint64 before = index == 0 ? 0 : model[size_t(index - 1)].rowId;
            const qint64 after = size_t(index) == model.size() ? before + (1 << 20) : model[size_t(index)].rowId;
            // Neighbours 10 and 11 leave no id between them: the midpoint would be 10 again, a
            // duplicate. The step is then skipped for model and image alike.
            if (after - before < 2)
                continue;
            const Row row{before + (after - before) / 2, Values(random, QStringLiteral("新%1").arg(distinctNote++))};
            model.insert(model.begin() + index, row);
            image.Insert(index, row.rowId, row.values);
        } else if (action < 7) {
            const auto index = size_t(random.bounded(int(model.size())));
            model[index].values = Values(random, QStringLiteral("改%1").arg(distinctNote++));
            image.Replace(qint64(index), model[index].values);
        } else {
            // A few scattered records, or a run that crosses chunk boundaries.
            std::vector<qint64> indexes;
            if (action == 9 || step % 750 == 0) {
                const auto from = qint64(random.bounded(int(model.size())));
                const qint64 length = step % 750 == 0 ? 5000 : random.bounded(1, 64);
                const qint64 to = std::min<qint64>(qint64(model.size()), from + length);
                for (qint64 i = from; i < to; ++i)
                    indexes.push_back(i);
            } else {
                for (int i = 0; i < 5; ++i)
                    indexes.push_back(qint64(random.bounded(int(model.size()))));
                // The five draws may repeat and come in any order. The image is given rising
                // indexes without duplicates, all counted before anything is removed.
                std::sort(indexes.begin(), indexes.end());
                indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
            }
            // From the back, so that removing one row does not shift the indexes still to come.
            for (auto i = indexes.rbegin(); i != indexes.rend(); ++i)
                model.erase(model.begin() + *i);
            image.Erase(indexes);
        }
    }
    QVERIFY(!image.Holds(kNote)); // released on the way, while copies shared its chunks
    QVERIFY(image.RunCount() > 1);
    CheckAgainst(image, model);
    for (const auto& [copy, itsModel] : copies)
        CheckAgainst(copy, itsModel);
    // Chunks no longer shared change as well after the release.
    copies.clear();
    for (int step = 0; step < 200; ++step) {
        const auto index = qint64(random.bounded(int(model.size())));
        const qint64 before = index == 0 ? 0 : model[size_t(index - 1)].rowId;
        if (model[size_t(index)].rowId - before >= 2) {
            const Row row{before + (model[size_t(index)].rowId - before) / 2, Values(random, QString())};
            model.insert(model.begin() + index, row);
            image.Insert(index, row.rowId, row.values);
        }
        // The index is taken before pop_back, while both sides still have the record.
        const std::vector<qint64> last{qint64(model.size()) - 1};
        model.pop_back();
        image.Erase(last);
    }
    CheckAgainst(image, model);
}

void RecordImageTest::rowIdsAreFoundInEveryChunk()
{
    RecordImage image(kLayout);
    const qint64 count = 3 * qint64(RecordImage::kChunkRows);
    // Ids 10, 20, 30 and so on: an id less 5 always falls into a gap, where IndexOf finds nothing
    // and LowerBound gives the next record's index.
    for (qint64 i = 0; i < count; ++i)
        image.Insert(i, 10 * (i + 1), {double(i), QDate(2008, 3, 5), QStringLiteral("爸爸"), QString()});
    for (const qint64 index :
         {qint64(0), qint64(RecordImage::kChunkRows) - 1, qint64(RecordImage::kChunkRows), count - 1}) {
        const qint64 rowId = 10 * (index + 1);
        QCOMPARE(image.IndexOf(rowId), index);
        QCOMPARE(image.LowerBound(rowId), index);
        QCOMPARE(image.IndexOf(rowId - 5), qint64(-1));
        QCOMPARE(image.LowerBound(rowId - 5), index);
    }
    QCOMPARE(image.LowerBound(0), qint64(0));
    // Beyond the largest id the answer is the record count, one past the last index. An image
    // without records therefore answers 0.
    QCOMPARE(image.LowerBound(10 * count + 1), count);
    QCOMPARE(RecordImage(kLayout).LowerBound(7), qint64(0));
    QCOMPARE(RecordImage(kLayout).IndexOf(7), qint64(-1));
}

QTEST_GUILESS_MAIN(RecordImageTest)
#include "test_record_image.moc"
