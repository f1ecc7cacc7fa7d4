#pragma once

#include <QByteArray>
#include <QString>

#include "base/outcome.h"

#include <cstddef>

// The file an export writes. The rows go to a temporary file beside the target, made durable,
// then renamed over the target: a failure leaves an earlier file whole, and a target that is a
// symbolic link has the link itself replaced, never the file it points at. A target that is, or
// resolves to, one of the base directory's record files or anything in its data/ or backup/
// folders is refused.
class ExportTarget final {
public:
    explicit ExportTarget(const QString& path);
    ~ExportTarget(); // removes the temporary file unless it was committed
    ExportTarget(const ExportTarget&) = delete;
    ExportTarget& operator=(const ExportTarget&) = delete;

    // Checks the target and creates the temporary file. Every failure here is said for the
    // user: 无法导出到 <path>：<reason>.
    Outcome<> Begin();
    // Appends to the temporary file.
    Outcome<> Write(const char* data, size_t size);
    Outcome<> Write(const QByteArray& bytes) { return Write(bytes.constData(), size_t(bytes.size())); }
    int Descriptor() const { return fd_; }
    // Makes the temporary file durable and puts it in the target's place.
    Outcome<> Commit();

    // A failure to write the target, in those words.
    FailureReason Failure(const QString& reason) const;
    FailureReason FailureOfErrno(int error) const; // an errno's reason, the disk being full said plainly

private:
    QString path_;
    QByteArray target_;    // the target's path in bytes, absolute
    QByteArray temporary_; // beside it, empty until created
    int fd_ = -1;
    bool committed_ = false;
};
