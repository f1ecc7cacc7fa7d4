/*
 * Lets the user test, remember, forget or fill a family server for one base directory. Test,
 * Connect and Upload first pass the typed address through Address(), which reports a problem
 * itself and returns an empty text to stop them. The password is read from its own field at the
 * moment of use. Outcomes are shown through the Dialogs object, which is held by reference and
 * must outlive this dialog.
 */
#include "server_window/server_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "screen/dialogs.h"
#include "server/push_pull.h"
#include "server/server_connect.h"
#include "sync/server_choice.h"

ServerDialog::ServerDialog(Dialogs& dialogs, QString base, bool showingServer, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), base_(std::move(base))
{
    setWindowTitle(QStringLiteral("家庭服务器"));
    // The fields are created without a parent; they become the dialog's children once the form
    // joins the layout installed on the dialog below.
    address_ = new QLineEdit(RememberedServer(base_));
    address_->setObjectName(QStringLiteral("服务器地址"));
    address_->setPlaceholderText(QStringLiteral("postgresql://mama@nas.local/wang_family"));
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("服务器密码"));
    password_->setEchoMode(QLineEdit::Password);
    rememberPassword_ = new QCheckBox(QStringLiteral("记住密码"));
    rememberPassword_->setObjectName(QStringLiteral("记住密码"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("地址(&A)："), address_);
    form->addRow(QStringLiteral("密码(&P)："), password_);
    form->addRow(QString(), rememberPassword_);

    auto* buttons = new QHBoxLayout;
    // The object name is the caption up to the bracket, so "测试连接(&T)" is found as "测试连接".
    // Auto-default is off so that Enter pressed in a field does not start one of these actions.
    const auto button = [this, buttons](const QString& text, void (ServerDialog::*action)()) {
        auto* made = new QPushButton(text);
        made->setObjectName(text.section(u'(', 0, 0));
        made->setAutoDefault(false);
        connect(made, &QPushButton::clicked, this, action);
        buttons->addWidget(made);
        return made;
    };
    button(QStringLiteral("测试连接(&T)"), &ServerDialog::Test);
    button(QStringLiteral("连接(&C)"), &ServerDialog::Connect);
    button(QStringLiteral("断开(&D)"), &ServerDialog::Disconnect);
    button(QStringLiteral("上传本机记录(&U)…"), &ServerDialog::Upload)->setEnabled(!showingServer);
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

QString ServerDialog::Address()
{
    const Outcome<QString> uri = WithoutPassword(address_->text().trimmed());
    // Two cases end here: an address WithoutPassword refuses shows its reason, and a blank one it
    // accepts gets the request to fill it in.
    if (!uri || address_->text().trimmed().isEmpty()) {
        dialogs_.Tell(uri ? QStringLiteral("请填写家庭服务器的地址。") : uri.Reason(), MessageIcon::Error);
        return QString();
    }
    return *uri;
}

void ServerDialog::Test()
{
    const QString uri = Address();
    if (uri.isEmpty())
        return;
    const Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri, password_->text());
    dialogs_.Tell(connected ? QStringLiteral("家庭服务器连接正常。") : connected.Reason(),
                  connected ? MessageIcon::Information : MessageIcon::Error);
}

void ServerDialog::Connect()
{
    const QString uri = Address();
    if (uri.isEmpty())
        return;
    // Connecting comes before saving, so an address that cannot be reached is not remembered. The
    // connection lives only within this if statement and is gone before anything is stored.
    if (const Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri, password_->text()); !connected) {
        dialogs_.Tell(connected.Reason(), MessageIcon::Error);
        return;
    }
    // The address is stored first. The password follows only when that worked, the box is ticked
    // and the field is not empty, so kept holds the result of the last step tried.
    Outcome<> kept = RememberServer(base_, uri);
    if (kept && rememberPassword_->isChecked() && !password_->text().isEmpty())
        kept = RememberPassword(uri, password_->text());
    if (!kept) {
        dialogs_.Tell(kept.Reason(), MessageIcon::Error);
        return;
    }
    dialogs_.Tell(QStringLiteral("已记住家庭服务器，下次启动青禾账本时显示家庭服务器的记录。"),
                  MessageIcon::Information);
}

void ServerDialog::Disconnect()
{
    if (const Outcome<> forgotten = ForgetServer(base_); !forgotten) {
        dialogs_.Tell(forgotten.Reason(), MessageIcon::Error);
        return;
    }
    dialogs_.Tell(QStringLiteral("已断开家庭服务器，下次启动青禾账本时显示本机的记录。"), MessageIcon::Information);
}

void ServerDialog::Upload()
{
    const QString uri = Address();
    // The question appears only after the address has passed, and answering no ends the upload
    // without a message.
    if (uri.isEmpty() || !dialogs_.Ask(QStringLiteral("把这台电脑的全部记录上传到空的家庭服务器数据库？")))
        return;
    // On success the pushed outcome carries the text to show; on failure its reason takes that
    // place.
    const Outcome<QString> pushed = PushBaseDirectory(uri, base_, password_->text());
    dialogs_.Tell(pushed ? *pushed : pushed.Reason(), pushed ? MessageIcon::Information : MessageIcon::Error);
}
