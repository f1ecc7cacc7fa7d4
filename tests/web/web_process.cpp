/*
 * Starts the web service for tests and talks to it over HTTPS on the loopback as a phone would.
 * The constructor learns the port from the service's output, PairPhone turns a printed pairing
 * code into a cookie, and SendEntry presents that cookie with an entry. Port and cookie are passed
 * by the caller, so pairing has to come before sending.
 */
#include "web_process.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <httplib.h>

WebProcess::WebProcess(const QString& base)
{
    // Errors go straight to the test's own error output, leaving standard output to be searched
    // for the port.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(QINGHE_WEB_TOOL),
                   {QStringLiteral("--home"), base, QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--port"), QStringLiteral("0")});
    QString out;
    const QRegularExpression portLine(QStringLiteral("端口 (\\d+)"));
    // The 30 seconds apply to each wait, not to the whole start. A timeout or an early exit ends
    // the loop with port_ still 0.
    while (port_ == 0 && process_.waitForReadyRead(30000)) {
        out += QString::fromUtf8(process_.readAllStandardOutput());
        if (const QRegularExpressionMatch m = portLine.match(out); m.hasMatch())
            port_ = m.captured(1).toInt();
    }
}

WebProcess::~WebProcess() { Kill(); }

// Waits for the process to end after killing it. The destructor calls this again after an explicit
// Kill, which then finds nothing running.
void WebProcess::Kill()
{
    process_.kill();
    process_.waitForFinished();
}

QString PairPhone(const QString& base, int port)
{
    QProcess pair;
    pair.start(QStringLiteral(QINGHE_WEB_TOOL),
               {QStringLiteral("--home"), base, QStringLiteral("--pair"), QStringLiteral("乖乖的手机"),
                QStringLiteral("--member"), QStringLiteral("乖乖")});
    pair.waitForFinished(30000);
    const QString out = QString::fromUtf8(pair.readAllStandardOutput());
    const QString code = QRegularExpression(QStringLiteral("配对码：(\\d{8})")).match(out).captured(1);
    httplib::SSLClient client("127.0.0.1", port);
    client.enable_server_certificate_verification(false);
    const std::string body = QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}).toJson().toStdString();
    const httplib::Result answer =
        client.Post("/api/pair", {{"Origin", "https://127.0.0.1:" + std::to_string(port)}}, body, "application/json");
    if (!answer || answer->status != 200)
        return {};
    // Keeps only the name and value: "qinghe_phone=abc; Path=/" becomes "qinghe_phone=abc", the
    // form a Cookie header takes.
    return QString::fromStdString(answer->get_header_value("Set-Cookie")).section(u';', 0, 0);
}

PhoneAnswer SendEntry(int port, const QString& cookie, const QJsonObject& entry)
{
    httplib::SSLClient client("127.0.0.1", port);
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(30, 0);
    const httplib::Result answer = client.Post(
        "/api/entries", {{"Origin", "https://127.0.0.1:" + std::to_string(port)}, {"Cookie", cookie.toStdString()}},
        QJsonDocument(entry).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    if (!answer)
        return {};
    // Error statuses are returned like successes; a reply that is not a JSON object gives an empty
    // body.
    return {answer->status, QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object()};
}
