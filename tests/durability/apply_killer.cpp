// apply_killer FOLDER EVENT: applies one change set over the three record files a.edb, b.edb
// and c.edb of FOLDER, and dies just before the EVENT-th write, truncate or sync the change
// makes (0: never). Prints "applied" or "cut" and the number of events it saw, then ends at once
// without closing anything, as a killed process would.

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <unistd.h>

#include "store/record_store.h"
#include "support/power_cut_vfs.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    PowerCutVfs vfs;
    RecordStore store;
    ChangeSet set;
    set.File(folder.filePath(QStringLiteral("a.edb"))).inserts.push_back({0, {9.0, QStringLiteral("新")}});
    set.File(folder.filePath(QStringLiteral("a.edb")))
        .overwrites.push_back({1, {1.0, QStringLiteral("一")}, {11.0, QStringLiteral("改")}});
    set.File(folder.filePath(QStringLiteral("b.edb"))).inserts.push_back({0, {8.0, QStringLiteral("新")}});
    set.File(folder.filePath(QStringLiteral("c.edb"))).removals.push_back({1, {1.0, QStringLiteral("一")}});
    // Every file is read first: reading makes no events, so only the change's own are counted.
    for (const QString& path : set.Paths())
        if (!store.Snapshot(path))
            return 1;
    vfs.CutPowerAt(QByteArray(argv[2]).toLongLong());
    const bool applied = store.Apply(set).Done();
    std::printf("%s %lld\n", applied ? "applied" : "cut", static_cast<long long>(vfs.Events()));
    std::fflush(stdout);
    _exit(0);
}
