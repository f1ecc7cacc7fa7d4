#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

// A real qinghe-web process serving a base directory on a free port of the loopback, killed
// (SIGKILL) when the object ends or Kill is called.
class WebProcess final {
public:
    explicit WebProcess(const QString& base);
    ~WebProcess();
    WebProcess(const WebProcess&) = delete;
    WebProcess& operator=(const WebProcess&) = delete;
    // 0 when the service did not say which port it listens on.
    int Port() const { return port_; }
    void Kill();

private:
    QProcess process_;
    int port_ = 0;
};

// Pairs a phone of 乖乖 as `qinghe-web --pair` and the page do: the device cookie
// ("qinghe_phone=…"), empty when pairing failed.
QString PairPhone(const QString& base, int port);

struct PhoneAnswer {
    int status = 0; // 0 without an answer
    QJsonObject body;
};

// Sends an entry to /api/entries as the page does, on a connection of its own.
PhoneAnswer SendEntry(int port, const QString& cookie, const QJsonObject& entry);
