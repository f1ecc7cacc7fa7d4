/*
 * Builds and runs a throwaway PostgreSQL server through its own command-line programs. The
 * constructor makes the data directory, writes its settings, starts the server and then forks a
 * watchdog; a failed step leaves its reason in error_ and ends the set-up. Run carries out initdb
 * and pg_ctl, as nobody when the test is root, while Execute sends SQL over a PgConnection opened
 * with the string from Uri. running_ decides whether Stop has anything to do, and guard_ is the
 * test's end of the socket on which the watchdog waits.
 */
#include "support/pg_cluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server/pg_connection.h"

namespace {

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
constexpr uid_t kNobody = 65534;

// The arguments as exec wants them, made before fork so that the child only calls exec.
struct Argv {
    // All texts are stored before any pointer is taken, because a growing vector may move its
    // strings and leave earlier pointers dangling. The null at the end marks where execv stops
    // reading.
    explicit Argv(const QStringList& arguments)
    {
        for (const QString& argument : arguments)
            texts.push_back(QFile::encodeName(argument).toStdString());
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> texts;
    // These point into texts of the same object, so a copy would still refer to the original's
    // strings.
    std::vector<char*> pointers;
};

} // namespace

PgCluster::PgCluster(const Settings& settings) : dir_(QDir::tempPath() + QStringLiteral("/qinghe-pg-XXXXXX"))
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return;
    }
    data_ = dir_.filePath(QStringLiteral("data"));
    asNobody_ = geteuid() == 0;
    // Done before initdb, which runs as nobody and has to create the data directory inside this
    // one.
    if (asNobody_ && chown(QFile::encodeName(dir_.path()).constData(), kNobody, kNobody) != 0) {
        error_ = QStringLiteral("cannot give %1 to nobody").arg(dir_.path());
        return;
    }
    if (!Run({kBin + QStringLiteral("initdb"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"), QStringLiteral("-U"),
              QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-D"), data_}))
        return;
    // Both files exist already, written by initdb, so opening them as root leaves nobody as their
    // owner. The first is replaced whole; lines appended to the second win, as PostgreSQL takes
    // the last setting of a name.
    QFile hba(data_ + QStringLiteral("/pg_hba.conf"));
    QFile conf(data_ + QStringLiteral("/postgresql.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || !conf.open(QIODevice::Append)) {
        error_ = QStringLiteral("cannot write the cluster's settings");
        return;
    }
    // The first matching line decides, so the one for postgres has to stay above the one for all.
    hba.write("local all postgres trust\nlocal all all scram-sha-256\n");
    conf.write(QStringLiteral("listen_addresses = ''\nunix_socket_directories = '%1'\nfsync = %2\n"
                              "log_statement = 'ddl'\nmax_connections = %3\n")
                   .arg(dir_.path(), settings.durable ? QStringLiteral("on") : QStringLiteral("off"))
                   .arg(settings.maxConnections)
                   .toUtf8());
    // Closing flushes the buffered text, which the server reads as it starts.
    hba.close();
    conf.close();
    if (!Start())
        return;

    // Should the test end before its destructor runs (a crash, an abort, a kill of it and every
    // process it started), the watchdog stops the cluster: it reads a socket whose other end only
    // the test holds open, in a session of its own outside the test's processes.
    QStringList stop{kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"),  data_, QStringLiteral("-m"),
                     QStringLiteral("immediate"),     QStringLiteral("stop")};
    if (asNobody_)
        stop = QStringList{QStringLiteral("/sbin/runuser"), QStringLiteral("-u"), QStringLiteral("nobody"),
                           QStringLiteral("--")} +
               stop;
    Argv stopArgv(stop);
    Argv removeArgv({QStringLiteral("/bin/rm"), QStringLiteral("-rf"), dir_.path()});
    int guard[2];
    // SOCK_CLOEXEC keeps both ends out of programs the test starts later; an inherited copy of the
    // test's end would hold the stream open after the test is gone.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, guard) != 0) {
        error_ = QStringLiteral("no socket for the cluster's watchdog");
        return;
    }
    // The starter exits at once and is reaped below; the watchdog it forks is then no child of the
    // test, which never has to wait for it.
    const pid_t starter = fork();
    if (starter == 0) {
        setsid();
        if (fork() != 0)
            _exit(0);
        const int null = open("/dev/null", O_RDWR);
        dup2(guard[0], 0);
        dup2(null, 1);
        dup2(null, 2);
        // This closes the inherited copy of guard[1] too: while the watchdog itself held that end,
        // its read could never reach the end of the stream.
        close_range(3, ~0U, 0);
        char said = 0;
        ssize_t got = 0;
        do
            got = read(0, &said, 1);
        while (got < 0 && errno == EINTR);
        // A byte: the destructor stopped the cluster. The end of the stream: the test is gone.
        if (got == 1)
            _exit(0);
        // A second child runs pg_ctl because exec replaces its caller, and the watchdog still has
        // to remove the directory after the stop.
        const pid_t stopper = fork();
        if (stopper == 0) {
            execv(stopArgv.pointers[0], stopArgv.pointers.data());
            _exit(127);
        }
        waitpid(stopper, nullptr, 0);
        execv(removeArgv.pointers[0], removeArgv.pointers.data());
        _exit(127);
    }
    close(guard[0]);
    guard_ = guard[1];
    if (starter < 0 || waitpid(starter, nullptr, 0) != starter) {
        error_ = QStringLiteral("no watchdog for the cluster");
        Stop();
    }
}

// The server is stopped before the byte is sent: the byte makes the watchdog leave without
// stopping anything, so in the other order a test dying in between would leave the server running.
// dir_ is destroyed after this body and removes the files.
PgCluster::~PgCluster()
{
    Stop();
    if (guard_ >= 0) {
        // A watchdog gone already costs no SIGPIPE.
        static_cast<void>(send(guard_, "s", 1, MSG_NOSIGNAL));
        close(guard_);
    }
}

// Fast mode disconnects clients rather than waiting for them to leave. A second call does nothing,
// because running_ is already false.
void PgCluster::Stop()
{
    if (running_)
        Run({kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), data_, QStringLiteral("-m"), QStringLiteral("fast"),
             QStringLiteral("-w"), QStringLiteral("stop")});
    running_ = false;
}

bool PgCluster::Start()
{
    running_ = Run({kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), data_, QStringLiteral("-l"),
                    dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("start")});
    return running_;
}

bool PgCluster::Kill()
{
    QFile pidFile(data_ + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("no postmaster.pid in %1").arg(data_);
        return false;
    }
    // The first line of the file is the server's process id. Unreadable text converts to 0, and
    // kill with 0 or a negative number would signal a whole group of processes, hence the check
    // below.
    const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0) {
        error_ = QStringLiteral("cannot kill the postmaster %1").arg(pid);
        return false;
    }
    running_ = false;
    // Gone once the pid names no process of ours any more (it is not our child to wait for).
    QDeadlineTimer deadline(30000);
    while (::kill(pid, 0) == 0 && !deadline.hasExpired())
        QThread::msleep(20);
    return ::kill(pid, 0) != 0;
}

bool PgCluster::Run(const QStringList& command)
{
    QStringList arguments = command;
    QString program = arguments.takeFirst();
    if (asNobody_) {
        // The -- ends runuser's own options, so that those of the program, such as -D, reach that
        // program.
        arguments =
            QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + arguments;
        program = QStringLiteral("/sbin/runuser");
    }
    QProcess process;
    // nobody can enter this directory, which need not be true of the test's current one.
    process.setWorkingDirectory(dir_.path());
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QStringLiteral("%1 failed: %2 %3")
                     .arg(command.first(), QString::fromLocal8Bit(process.readAllStandardError()),
                          QString::fromLocal8Bit(process.readAllStandardOutput()));
        return false;
    }
    return true;
}

QString PgCluster::Uri(const QString& database, const QString& role, const QString& password) const
{
    // Each value quoted as libpq's connection strings want it.
    const auto quoted = [](QString value) {
        // Backslashes are doubled first; the other way round, the backslash added before a quote
        // would be doubled as well. For example, a'b becomes 'a\'b'.
        value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        return u'\'' + value + u'\'';
    };
    QString uri = QStringLiteral("host=%1 dbname=%2 user=%3").arg(quoted(dir_.path()), quoted(database), quoted(role));
    if (!password.isEmpty())
        uri += QStringLiteral(" password=%1").arg(quoted(password));
    return uri;
}

bool PgCluster::Execute(const QString& database, const QStringList& statements)
{
    PgConnection connection(Uri(database));
    if (const Outcome<> ran = connection.Run(statements); !ran) {
        error_ = ran.Reason();
        return false;
    }
    return true;
}

QString PgCluster::Log() const
{
    QFile log(dir_.filePath(QStringLiteral("server.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool PgCluster::CreateDatabase(const QString& name)
{
    // Connects to postgres, which initdb creates, since the new database does not exist yet. The
    // quotes keep upper-case letters in the name.
    return Execute(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE \"%1\"").arg(name)});
}
