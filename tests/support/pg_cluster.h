#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL 15 cluster of the test's own: initdb into a temporary directory, listening only
// on a Unix socket in that directory (no TCP), stopped and removed when the object goes, and
// by a watchdog process whenever the test process ends first, however it ends. Run as root (as
// CI does) the cluster belongs to the unprivileged user nobody, as PostgreSQL requires.
//
// Logins: the superuser postgres without a password; every other role with its password.
class PgCluster final {
public:
    // Tests run without fsync (a killed server loses nothing the kernel holds); a load run
    // measures the real thing, with more connections.
    struct Settings {
        bool durable = false;
        int maxConnections = 100;
    };
    PgCluster() : PgCluster(Settings{}) {}
    explicit PgCluster(const Settings& settings);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    bool Ok() const { return running_; }
    QString Error() const { return error_; }
    QString SocketFolder() const { return dir_.path(); }

    // A libpq connection string for the database as the role.
    QString Uri(const QString& database, const QString& role = QStringLiteral("postgres"),
                const QString& password = QString()) const;
    // Runs statements as the superuser in the database; false with Error() at the first refusal.
    bool Execute(const QString& database, const QStringList& statements);
    bool CreateDatabase(const QString& name);
    // What the server wrote to its log (every DDL statement among it).
    QString Log() const;
    // Stops the server (its clients see the connection end) and starts it again on the same
    // data; false with Error() when pg_ctl fails.
    void Stop();
    bool Start();
    // Kills the postmaster with SIGKILL, as a power cut or the OOM killer would, and waits until
    // it is gone; Start brings it back through crash recovery.
    bool Kill();

private:
    bool Run(const QStringList& command);

    QTemporaryDir dir_;
    QString data_;
    bool asNobody_ = false;
    bool running_ = false;
    int guard_ = -1; // the socket whose closing tells the watchdog to stop the cluster
    QString error_;
};
