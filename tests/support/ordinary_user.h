#pragma once

#include <QFile>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

// While it lives, the process checks file permissions as an ordinary user would. Run as root
// (as CI does), the effective user and group drop to nobody's, so that a read-only file really
// cannot be written; the real ids stay, so the rights come back at the end.
class AsOrdinaryUser final {
public:
    static constexpr uid_t kNobody = 65534;

    // `folders` are opened to every user for the time of the test (they are private otherwise).
    explicit AsOrdinaryUser(const QStringList& folders)
    {
        if (geteuid() != 0)
            return;
        for (const QString& folder : folders)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther);
        dropped_ = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (dropped_) {
            [[maybe_unused]] const int user = seteuid(0);
            [[maybe_unused]] const int group = setegid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool dropped_ = false;
};
