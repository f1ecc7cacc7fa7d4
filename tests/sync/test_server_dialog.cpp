#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "server_window/server_dialog.h"
#include "support/pg_cluster.h"
#include "support/scripted_dialogs.h"
#include "support/server_tool.h"
#include "sync/server_choice.h"

namespace {

const QString kFamily = QStringLiteral("zhao_family");

QString Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

template <typename T> T* Control(QDialog& dialog, const QString& name)
{
    T* control = dialog.findChild<T*>(name);
    if (!control)
        QTest::qFail(qPrintable(QStringLiteral("no control named %1").arg(name)), __FILE__, __LINE__);
    return control;
}

} // namespace

// 文件 → 家庭服务器… against a cluster of the test's own, with a member who logs in by password.
class ServerDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void connectRemembersTheServerAndThePasswordApart();
    void aWrongPasswordIsToldAndNothingRemembered();
    void noUploadWhileTheWindowShowsTheServer();

private:
    std::unique_ptr<ServerDialog> Dialog(bool showingServer = false);
    void Fill(ServerDialog& dialog, const QString& password, bool remember);

    std::unique_ptr<PgCluster> cluster_;
    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedDialogs dialogs_;
};

void ServerDialogTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY(cluster_->CreateDatabase(kFamily));
    QCOMPARE(RunServerTool({QStringLiteral("init"), cluster_->Uri(kFamily)}).status, 0);
    QTemporaryDir scratch;
    QFile password(scratch.filePath(QStringLiteral("password")));
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write("hua-2027\n");
    password.close();
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const ServerToolRun added =
        RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kFamily), QStringLiteral("mama"),
                       QStringLiteral("--password-file"), password.fileName()});
    QVERIFY2(added.status == 0, qPrintable(added.err));
}

void ServerDialogTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("PGPASSFILE", QFile::encodeName(dir_->filePath(QStringLiteral("pgpass"))));
    dialogs_.Clear();
}

std::unique_ptr<ServerDialog> ServerDialogTest::Dialog(bool showingServer)
{
    return std::make_unique<ServerDialog>(dialogs_, dir_->path(), showingServer);
}

void ServerDialogTest::Fill(ServerDialog& dialog, const QString& password, bool remember)
{
    Control<QLineEdit>(dialog, QStringLiteral("服务器地址"))->setText(cluster_->Uri(kFamily, QStringLiteral("mama")));
    Control<QLineEdit>(dialog, QStringLiteral("服务器密码"))->setText(password);
    Control<QCheckBox>(dialog, QStringLiteral("记住密码"))->setChecked(remember);
}

void ServerDialogTest::connectRemembersTheServerAndThePasswordApart()
{
    const std::unique_ptr<ServerDialog> dialog = Dialog();
    Fill(*dialog, QStringLiteral("hua-2027"), true);
    Control<QPushButton>(*dialog, QStringLiteral("测试连接"))->click();
    Control<QPushButton>(*dialog, QStringLiteral("连接"))->click();
    QCOMPARE(dialogs_.Texts(),
             QStringList({QStringLiteral("家庭服务器连接正常。"),
                          QStringLiteral("已记住家庭服务器，下次启动青禾账本时显示家庭服务器的记录。")}));
    QVERIFY(!Content(dir_->filePath(QStringLiteral("settings.ini"))).contains(QStringLiteral("hua-2027")));
    QVERIFY(!RememberedServer(dir_->path()).isEmpty());
    QVERIFY(Content(dir_->filePath(QStringLiteral("pgpass"))).endsWith(QStringLiteral(":mama:hua-2027\n")));
    // The remembered server with the remembered password is enough to log in.
    QVERIFY(PgConnection(RememberedServer(dir_->path())).Connected());

    Control<QPushButton>(*dialog, QStringLiteral("断开"))->click();
    QCOMPARE(RememberedServer(dir_->path()), QString());
}

void ServerDialogTest::aWrongPasswordIsToldAndNothingRemembered()
{
    const std::unique_ptr<ServerDialog> dialog = Dialog();
    Fill(*dialog, QStringLiteral("wrong"), true);
    Control<QPushButton>(*dialog, QStringLiteral("连接"))->click();
    QCOMPARE(dialogs_.Boxes().size(), 1);
    QCOMPARE(dialogs_.Boxes().first().icon, MessageIcon::Error);
    QCOMPARE(RememberedServer(dir_->path()), QString());
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("pgpass"))));
}

void ServerDialogTest::noUploadWhileTheWindowShowsTheServer()
{
    QVERIFY(Control<QPushButton>(*Dialog(false), QStringLiteral("上传本机记录"))->isEnabled());
    QVERIFY(!Control<QPushButton>(*Dialog(true), QStringLiteral("上传本机记录"))->isEnabled());
}

QTEST_MAIN(ServerDialogTest)
#include "test_server_dialog.moc"
