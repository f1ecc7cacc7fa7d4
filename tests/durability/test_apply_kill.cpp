#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "store/record_store.h"

namespace {

const Layout kLayout{{QStringLiteral("金额"), FieldType::Number}, {QStringLiteral("说明"), FieldType::Text}};

// What a file holds, read as the next program to open it finds it.
QString Holds(const QString& path)
{
    RecordStore store;
    if (!store.Open(path, kLayout))
        return QStringLiteral("unreadable");
    QStringList records;
    for (store.First(); store.HasCurrent(); store.Skip())
        records << QString::number(AsNumber(store.Read(QStringLiteral("金额")))) + u'/' +
                       AsText(store.Read(QStringLiteral("说明")));
    return records.join(u',');
}

} // namespace

// One change set over three files, its process killed at each write and sync it makes (before
// the commit, once the super-journal is written, after the first file is committed, ...): on the
// next open all three files are as before, or all three as after.
class ApplyKillTest final : public QObject {
    Q_OBJECT
private slots:
    void everyFileBeforeOrEveryFileAfter();
};

void ApplyKillTest::everyFileBeforeOrEveryFileAfter()
{
    const QString before = QStringLiteral("1/一,2/二 | 1/一 | 1/一,2/二");
    const QString after = QStringLiteral("11/改,2/二,9/新 | 1/一,8/新 | 2/二");
    const QString killer = QCoreApplication::applicationDirPath() + QStringLiteral("/apply_killer");
    int cutsBefore = 0;
    int cutsAfter = 0;
    for (qint64 event = 1;; ++event) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList paths{dir.filePath("a.edb"), dir.filePath("b.edb"), dir.filePath("c.edb")};
        for (const QString& path : paths) {
            QVERIFY(RecordStore::Create(path, kLayout));
            RecordStore store;
            QVERIFY(store.Open(path));
            QVERIFY(store.Append({1.0, QStringLiteral("一")}));
            if (path != paths[1])
                QVERIFY(store.Append({2.0, QStringLiteral("二")}));
        }
        QProcess process;
        process.start(killer, {dir.path(), QString::number(event)});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QList<QByteArray> said = process.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(said.size(), 2);
        const QString files =
            Holds(paths[0]) + QStringLiteral(" | ") + Holds(paths[1]) + QStringLiteral(" | ") + Holds(paths[2]);
        // A change said applied is in every file, even when the power went later, at the
        // journals' clearing.
        if (said[0] == "applied")
            QCOMPARE(files, after);
        else
            QCOMPARE(said[0], QByteArray("cut"));
        if (files == before)
            ++cutsBefore;
        else if (files == after)
            ++cutsAfter;
        else
            QFAIL(qPrintable(QStringLiteral("killed at event %1: %2").arg(event).arg(files)));
        if (event > said[1].toLongLong())
            break; // the power never went: every event of the change was cut once
    }
    // Kills before the super-journal is gone find no file changed; after, every file changed.
    QVERIFY(cutsBefore > 3);
    QVERIFY(cutsAfter > 1);
}

QTEST_MAIN(ApplyKillTest)
#include "test_apply_kill.moc"
