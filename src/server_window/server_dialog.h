#pragma once

#include <QDialog>
#include <QString>

class Dialogs;
class QCheckBox;
class QLineEdit;
class QPushButton;

// 文件 → 家庭服务器…: the family server this base directory connects to. 测试连接 tries it,
// 连接 remembers it (without the password; 记住密码 puts that into ~/.pgpass) for the next
// start, 断开 forgets it, and 上传本机记录 puts this computer's records into an empty family
// database (not while the window shows the server's records).
class ServerDialog final : public QDialog {
    Q_OBJECT
public:
    ServerDialog(Dialogs& dialogs, QString base, bool showingServer, QWidget* parent = nullptr);

private:
    // The address typed, without any password written into it; empty after saying why.
    QString Address();
    void Test();
    void Connect();
    void Disconnect();
    void Upload();

    Dialogs& dialogs_;
    QString base_;
    QLineEdit* address_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* rememberPassword_ = nullptr;
};
