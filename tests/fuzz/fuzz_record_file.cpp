// Any bytes, opened as a record file: the store refuses them or reads them, never crashes.

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "store/record_store.h"

// Drives the read paths of RecordStore over one input written to disk: sums, maximum, date and
// text conditions, the scan, the table and the backward cursor. The field names come from the
// layout the file itself declares, so damaged input still reaches these calls. The results are
// dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.edb"));
    // The static directory gives each run the same path, so a journal from an earlier input would
    // lie beside the new file.
    QFile::remove(path + QStringLiteral("-journal"));
    {
        // The block closes the file, which writes out its buffer, before the store opens it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    RecordStore store;
    if (!store.Open(path))
        return 0;
    const Layout layout = store.FileLayout();
    for (const Field& field : layout) {
        store.Sum(field.name);
        store.Maximum(field.name);
        store.Sum(field.name, RecordCondition::DateInMonth(field.name, 2008, 3));
        store.Sum(field.name, RecordCondition::TextEquals(field.name, QStringLiteral("爸爸")));
        store.First();
        store.Find(RecordCondition::DateInYear(field.name, 2008));
    }
    store.Scan([&](const RecordView& record) {
        for (const Field& field : layout)
            record.Read(field.name);
    });
    const RecordTable table = store.Table();
    for (qint64 i = 0; i < std::min<qint64>(table.Count(), 50); ++i)
        for (int column = 0; column < layout.size(); ++column)
            table.Value(i, column);
    for (store.Last(); !store.BeforeFirst() && store.HasCurrent(); store.Skip(-1))
        store.Read(layout.first().name);
    return 0;
}
