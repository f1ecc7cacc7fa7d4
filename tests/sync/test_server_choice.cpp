#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

#include "server/pg_connection.h"
#include "support/pg_cluster.h"
#include "sync/server_choice.h"

namespace {

QString Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(none)");
}

void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class ServerChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void theBaseDirectoryKeepsNoPassword();
    void passwordLineIsEscaped_data();
    void passwordLineIsEscaped();
    void libpqLogsInWithTheRememberedPassword();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString passFile_;
};

void ServerChoiceTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    passFile_ = dir_->filePath(QStringLiteral("pgpass"));
    qputenv("PGPASSFILE", QFile::encodeName(passFile_));
}

void ServerChoiceTest::theBaseDirectoryKeepsNoPassword()
{
    QVERIFY(RememberServer(dir_->path(), QStringLiteral("postgresql://mama:秘密-1@nas.local:5433/wang_family")));
    QVERIFY(!Content(dir_->filePath(QStringLiteral("settings.ini"))).contains(QStringLiteral("秘密")));
    QCOMPARE(RememberedServer(dir_->path()),
             QStringLiteral("dbname='wang_family' host='nas.local' port='5433' user='mama'"));
    QVERIFY(ForgetServer(dir_->path()));
    QCOMPARE(RememberedServer(dir_->path()), QString());
    QVERIFY(!RememberServer(dir_->path(), QStringLiteral("host='unclosed")));
}

void ServerChoiceTest::passwordLineIsEscaped_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << QStringLiteral("abc123") << QStringLiteral("nas:5433:wang:mama:abc123");
    QTest::newRow("colon") << QStringLiteral("a:b") << QStringLiteral("nas:5433:wang:mama:a\\:b");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("nas:5433:wang:mama:a\\\\b");
}

void ServerChoiceTest::passwordLineIsEscaped()
{
    QFETCH(QString, password);
    QFETCH(QString, line);
    // Another server's line stays; the old line of this one is replaced.
    Write(passFile_, "other:5432:*:papa:x\nnas:5433:wang:mama:old\n");
    QVERIFY(RememberPassword(QStringLiteral("host=nas port=5433 dbname=wang user=mama"), password));
    QCOMPARE(Content(passFile_), QStringLiteral("other:5432:*:papa:x\n") + line + u'\n');
    struct stat status {};
    QCOMPARE(stat(QFile::encodeName(passFile_).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    QVERIFY(!RememberPassword(QStringLiteral("host=nas dbname=wang user=mama"), QStringLiteral("two\nlines")));
}

void ServerChoiceTest::libpqLogsInWithTheRememberedPassword()
{
    PgCluster cluster;
    QVERIFY2(cluster.Ok(), qPrintable(cluster.Error()));
    QVERIFY(cluster.Execute(QStringLiteral("postgres"), {QStringLiteral("CREATE ROLE mama LOGIN PASSWORD 'p:a\\ss'")}));
    const QString uri = cluster.Uri(QStringLiteral("postgres"), QStringLiteral("mama"));
    QVERIFY(!PgConnection(uri).Connected());
    QVERIFY(RememberPassword(uri, QStringLiteral("p:a\\ss")));
    PgConnection connection(uri);
    const Outcome<> connected = connection.Connected();
    QVERIFY2(connected, qPrintable(connected.Reason()));
}

QTEST_GUILESS_MAIN(ServerChoiceTest)
#include "test_server_choice.moc"
