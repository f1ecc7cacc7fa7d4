// Several qinghe-import runs of one bill started together, over a base directory whose first
// import it is: the bill goes in once, and the import log they create together is whole.

#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

#include "bills/import_files.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

constexpr int kRounds = 30;
constexpr int kRunsAtOnce = 6;

QString Bill() { return QStringLiteral(QINGHE_BILL_FIXTURES "/wechat_2022.csv"); }

qint64 LogEntries()
{
    RecordStore store;
    return store.Open(ImportLogPath(), ImportLogLayout()) ? store.RecordCount() : -1;
}

} // namespace

class ImportAtOnceTest final : public QObject {
    Q_OBJECT
private slots:
    void oneBillImportedByManyAtOnceGoesInOnce();
};

void ImportAtOnceTest::oneBillImportedByManyAtOnceGoesInOnce()
{
    for (int round = 0; round < kRounds; ++round) {
        TempBaseDirectory base;
        QVERIFY(base.valid());
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < kRunsAtOnce; ++i) {
            auto& run = runs.emplace_back(std::make_unique<QProcess>());
            run->setWorkingDirectory(base.Path());
            run->start(QStringLiteral(QINGHE_IMPORT_TOOL),
                       {QStringLiteral("--person"), QStringLiteral("妈妈"), Bill()});
        }
        for (auto& run : runs) {
            QVERIFY(run->waitForFinished(60000));
            QCOMPARE(run->exitStatus(), QProcess::NormalExit);
            QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
        }
        // The bill holds one income and five expense rows to import (one a withdrawal's fee).
        const std::vector<LedgerRecord> income = ReadLedger(LedgerKind::Income);
        const std::vector<LedgerRecord> expense = ReadLedger(LedgerKind::Expense);
        QVERIFY2(income.size() == 1 && expense.size() == 5,
                 qPrintable(QStringLiteral("round %1: %2 income and %3 expense records")
                                .arg(round)
                                .arg(income.size())
                                .arg(expense.size())));
        QCOMPARE(expense[0].amount, 28.16);
        QCOMPARE(LogEntries(), 6);
        QCOMPARE(IntegrityCheck(ImportLogPath()), QStringLiteral("ok"));
        // The log they made together serves the next import, which finds every row imported.
        QProcess again;
        again.setWorkingDirectory(base.Path());
        again.start(QStringLiteral(QINGHE_IMPORT_TOOL), {Bill()});
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(again.exitCode(), 0);
        QVERIFY(QString::fromUtf8(again.readAllStandardOutput()).contains(QStringLiteral("已导入过 6 笔")));
        QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(5));
    }
}

QTEST_GUILESS_MAIN(ImportAtOnceTest)
#include "test_import_at_once.moc"
