#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "base/outcome.h"
#include "store/field_value.h"
#include "store/sqlite_handle.h"
#include "sync/copy_rows.h"

// A record file of the cache being filled afresh from the server's rows as they come. It is made
// empty as every record file is; while it fills, its indexes are off (one sort at the end costs
// less than a million inserts into them) and its commits wait for no disk, since nothing uses
// it until it is whole: Finish builds the indexes again from their own SQL, commits and syncs
// the file, and only then may it be put in place.
class FreshRecordFile final {
public:
    // Makes the file at path, which must not exist yet, and opens it for filling.
    static Outcome<std::unique_ptr<FreshRecordFile>> Start(const QString& path, const Layout& layout);
    FreshRecordFile(const FreshRecordFile&) = delete;
    FreshRecordFile& operator=(const FreshRecordFile&) = delete;

    // The record under the server's id.
    Outcome<> Insert(const CopiedRecord& record);
    Outcome<> Finish();

private:
    FreshRecordFile(QString path, SqliteHandle db) : path_(std::move(path)), db_(std::move(db)) {}
    FailureReason Failed() const;

    QString path_;
    SqliteHandle db_;
    Statement insert_;
    int fields_ = 0;
    QStringList indexes_;
};
