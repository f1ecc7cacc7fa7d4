#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "support/pg_cluster.h"
#include "support/server_tool.h"
#include "sync/family_computer.h"

namespace {

const QString kFamily = QStringLiteral("lost_update");
const QString kIncomeFile = QStringLiteral("收入数据库.edb");
const QString kAmount = QStringLiteral("本次进帐");
const QString kNote = QStringLiteral("进帐备注");
constexpr int kClients = 4;
constexpr int kOperations = 400;
constexpr int kServerKilledAt = 120;
constexpr int kServerBackAt = 160;
constexpr int kClientKilledAt = 250;

// What the clients were told: each tagged record's amount while it is there, as its add and
// the raises told saved since make it.
using Told = std::map<QString, double>;

// A record as a client's cache shows it.
struct Shown {
    qint64 rowId = 0;
    FieldValues values;
};

std::vector<Shown> ShownRecords(RecordStore& store, const QString& path)
{
    std::vector<Shown> shown;
    const Outcome<RecordTable> table = store.Snapshot(path);
    if (!table)
        return shown;
    for (qint64 index = 0; index < table->Count(); ++index) {
        Shown record{table->Image()->RowId(index), {}};
        for (int column = 0; column < table->FileLayout().size(); ++column)
            record.values << table->Value(index, column);
        shown.push_back(std::move(record));
    }
    return shown;
}

} // namespace

// Several computers change one family's ledger at random (adds, modifies, deletes and undos of
// each other's records, each record tagged in its note) while the server is killed and started
// again and a computer is dropped and replaced: afterwards the server holds
// exactly what the computers were told was saved, each record once.
class LostUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void theServerHoldsExactlyWhatTheClientsWereTold();

private:
    QString Uri() const { return cluster_->Uri(kFamily); }
    std::unique_ptr<PgCluster> cluster_;
};

void LostUpdateTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY2(cluster_->CreateDatabase(kFamily), qPrintable(cluster_->Error()));
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), Uri()});
    QVERIFY2(init.status == 0, qPrintable(init.err));
}

void LostUpdateTest::theServerHoldsExactlyWhatTheClientsWereTold()
{
    std::vector<std::unique_ptr<FamilyComputer>> clients;
    int reconnects = 0;
    const auto start = [&] {
        auto client = std::make_unique<FamilyComputer>(Uri(), true);
        QObject::connect(&client->session, &ServerSession::connectedChanged, [&reconnects](bool connected) {
            if (connected)
                ++reconnects;
        });
        return client;
    };
    for (int i = 0; i < kClients; ++i)
        clients.push_back(start());
    reconnects = 0;

    QRandomGenerator random(20270101);
    Told told;
    std::set<QString> uncertain; // the reply to its commit was lost with the server
    std::vector<std::optional<ChangeSet>> lastApplied(kClients);
    int saved = 0;
    int refused = 0;
    int undone = 0;
    int tagged = 0;
    for (int operation = 0; operation < kOperations; ++operation) {
        if (operation == kServerKilledAt)
            QVERIFY2(cluster_->Kill(), qPrintable(cluster_->Error()));
        if (operation == kServerBackAt) {
            QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
            for (const auto& client : clients)
                QTRY_VERIFY_WITH_TIMEOUT(client->session.Connected(), 40000);
        }
        if (operation == kClientKilledAt) {
            // Dropped in the middle of the run; a new computer takes its place.
            const int victim = int(random.bounded(kClients));
            clients[size_t(victim)].reset();
            clients[size_t(victim)] = start();
            lastApplied[size_t(victim)].reset();
        }
        // Other computers' changes reach a cache only now and then, so that sets are often
        // decided from a cache behind the server.
        if (random.bounded(4) == 0)
            QCoreApplication::processEvents();

        const int c = int(random.bounded(kClients));
        FamilyComputer& client = *clients[size_t(c)];
        const QString path = client.Path(kIncomeFile);
        const std::vector<Shown> shown = ShownRecords(client.store, path);
        const Outcome<RecordTable> layout = client.store.Snapshot(path);
        QVERIFY(layout);
        const int amountColumn = layout->ColumnOf(kAmount);
        const int noteColumn = layout->ColumnOf(kNote);
        ChangeSet set;
        const int kind = int(random.bounded(10));
        const double amount = double(random.bounded(1, 100000)) / 100.0;
        if (kind < 4 || shown.empty()) {
            FieldValues values{amount, QDate(2026, 12, 1 + int(random.bounded(28))), QStringLiteral("妈妈"),
                               QStringLiteral("工资"), QStringLiteral("c%1-%2").arg(c).arg(++tagged)};
            set.File(path).inserts.push_back({0, values});
        } else if (kind < 7) {
            const Shown& record = shown[size_t(random.bounded(int(shown.size())))];
            // Raised by an amount from what this computer shows: over a value it no longer has,
            // another computer's raise would be lost.
            FieldValues values = record.values;
            values[amountColumn] = AsNumber(record.values[amountColumn]) + amount;
            set.File(path).overwrites.push_back({record.rowId, record.values, values});
        } else if (kind < 9) {
            const Shown& record = shown[size_t(random.bounded(int(shown.size())))];
            set.File(path).removals.push_back({record.rowId, record.values});
        } else if (lastApplied[size_t(c)]) {
            set = lastApplied[size_t(c)]->Inverse();
        } else {
            continue;
        }
        const bool undo = kind == 9;
        const Outcome<ChangeSet> applied = client.store.Apply(set);
        if (!applied) {
            ++refused;
            if (applied.Reason().contains(QStringLiteral("可能已经保存")))
                for (const FileChanges& changes : set.Files()) {
                    for (const RecordInsert& insert : changes.inserts)
                        uncertain.insert(AsText(insert.values[noteColumn]));
                    for (const RecordOverwrite& overwrite : changes.overwrites)
                        uncertain.insert(AsText(overwrite.values[noteColumn]));
                    for (const RecordRemoval& removal : changes.removals)
                        uncertain.insert(AsText(removal.seen[noteColumn]));
                }
            continue;
        }
        ++saved;
        undone += undo ? 1 : 0;
        lastApplied[size_t(c)] = undo ? std::nullopt : std::optional<ChangeSet>(*applied);
        for (const FileChanges& changes : applied->Files()) {
            for (const RecordRemoval& removal : changes.removals)
                told.erase(AsText(removal.seen[noteColumn]));
            for (const RecordOverwrite& overwrite : changes.overwrites)
                told[AsText(overwrite.values[noteColumn])] +=
                    AsNumber(overwrite.values[amountColumn]) - AsNumber(overwrite.seen[amountColumn]);
            for (const RecordInsert& insert : changes.inserts)
                told[AsText(insert.values[noteColumn])] = AsNumber(insert.values[amountColumn]);
        }
    }

    // Every tag on the server once, with the amount told; none that was not told.
    const QStringList rows = ServerColumn(
        Uri(),
        QStringLiteral("SELECT \"进帐备注\" || '=' || \"本次进帐\"::float8 FROM qinghe.\"收入数据库\" ORDER BY id"));
    std::map<QString, double> held;
    for (const QString& row : rows) {
        const QString tag = row.section(u'=', 0, 0);
        QVERIFY2(!held.count(tag), qPrintable(QStringLiteral("%1 is on the server twice").arg(tag)));
        held[tag] = row.section(u'=', 1).toDouble();
    }
    double toldSum = 0;
    double heldSum = 0;
    for (const auto& [tag, value] : told) {
        if (uncertain.count(tag))
            continue;
        QVERIFY2(held.count(tag), qPrintable(QStringLiteral("%1 was told saved and is not on the server").arg(tag)));
        QCOMPARE(qRound64(held[tag] * 100), qRound64(value * 100));
        toldSum += value;
    }
    for (const auto& [tag, value] : held) {
        if (uncertain.count(tag))
            continue;
        QVERIFY2(told.count(tag), qPrintable(QStringLiteral("%1 is on the server and was never told").arg(tag)));
        heldSum += value;
    }
    QCOMPARE(qRound64(heldSum * 100), qRound64(toldSum * 100));
    qInfo("lost-update run: %d operations by %d clients, %d told saved (%d undos), %d refused and told, "
          "%d with the commit's reply lost, %d reconnects, server killed once, one client dropped",
          saved + refused, kClients, saved, undone, refused, int(uncertain.size()), reconnects);
}

QTEST_GUILESS_MAIN(LostUpdateTest)
#include "test_lost_update.moc"
