// Phone entry on loopback against the real service, in-process, over the family's TLS.
//   bench_web [--records N] [--entries K]     median of K entries from request to answer (the
//                                             answer comes after the durable commit) with N
//                                             generated records per ledger
//   bench_web --load [--phones P] [--rate R] [--seconds S]
//                                             P phones sending R entries a second each for S s,
//                                             one in ten sent twice: errors and entries booked
//                                             more or less than once
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

#include "bench_data.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "web/family_authority.h"
#include "web/phone_book.h"
#include "web/web_service.h"

namespace {

std::string Body(const QString& id, const QString& note)
{
    const QJsonObject entry{{QStringLiteral("id"), id},
                            {QStringLiteral("kind"), QStringLiteral("支出")},
                            {QStringLiteral("amount"), QStringLiteral("12.5")},
                            {QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)},
                            {QStringLiteral("person"), QStringLiteral("妈妈")},
                            {QStringLiteral("category"), QStringLiteral("餐饮")},
                            {QStringLiteral("note"), note}};
    return QJsonDocument(entry).toJson(QJsonDocument::Compact).toStdString();
}

struct Running {
    ServiceCertificate certificate;
    std::unique_ptr<WebService> service;
    std::thread serving;
    int port = 0;
    ~Running()
    {
        if (service) {
            service->Stop();
            serving.join();
        }
    }
};

bool Start(Running& running, const QString& base)
{
    const Outcome<ServiceCertificate> certificate =
        PrepareCertificates(base, {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
    if (!certificate)
        return false;
    running.certificate = *certificate;
    running.service = std::make_unique<WebService>(running.certificate, SystemClock());
    const Outcome<int> port = running.service->Bind(QStringLiteral("127.0.0.1"), 0);
    if (!port)
        return false;
    running.port = *port;
    running.serving = std::thread([&running] { running.service->Run(); });
    return true;
}

// A phone paired through the service: its cookie.
std::string Pair(const Running& running, const QString& name)
{
    RecordStore store;
    const Outcome<QString> code = AddPairingCode(store, name, QStringLiteral("妈妈"), QDateTime::currentDateTimeUtc());
    if (!code)
        return {};
    httplib::SSLClient client("127.0.0.1", running.port);
    client.enable_server_certificate_verification(false);
    const std::string body = QJsonDocument(QJsonObject{{QStringLiteral("code"), *code}}).toJson().toStdString();
    const httplib::Result answer = client.Post(
        "/api/pair", {{"Origin", "https://127.0.0.1:" + std::to_string(running.port)}}, body, "application/json");
    return answer && answer->status == 200
               ? answer->get_header_value("Set-Cookie").substr(0, answer->get_header_value("Set-Cookie").find(';'))
               : std::string();
}

httplib::Headers HeadersOf(const Running& running, const std::string& cookie)
{
    return {{"Origin", "https://127.0.0.1:" + std::to_string(running.port)}, {"Cookie", cookie}};
}

// The median and p99 of K entries, one after another, on one kept connection (a phone entering
// several in a row) or each on a connection of its own with its TLS handshake (a phone that
// comes back after the keep-alive ended).
bool TimeEntries(const Running& running, const httplib::Headers& headers, int entries, bool keep, double* median,
                 double* p99)
{
    httplib::SSLClient client("127.0.0.1", running.port);
    client.enable_server_certificate_verification(false);
    client.set_keep_alive(keep);
    // As a phone's browser does.
    client.set_tcp_nodelay(true);
    std::vector<double> times;
    for (int i = 0; i < entries; ++i) {
        const std::string body = Body(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("测速"));
        QElapsedTimer timer;
        timer.start();
        const httplib::Result answer = client.Post("/api/entries", headers, body, "application/json");
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!answer || answer->status != 200)
            return false;
    }
    std::sort(times.begin(), times.end());
    *median = times[times.size() / 2];
    *p99 = times[times.size() * 99 / 100];
    return true;
}

int Latency(int records, int entries)
{
    QTemporaryDir copy;
    const QString prepared = PreparedBase(records);
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), prepared + QStringLiteral("/."), copy.path()}) !=
        0)
        return 1;
    QDir::setCurrent(copy.path());
    Running running;
    if (!Start(running, copy.path()))
        return 1;
    const std::string cookie = Pair(running, QStringLiteral("测速手机"));
    const httplib::Headers headers = HeadersOf(running, cookie);
    // The first entry makes the ids' file and brings the ledger's image in; it is not timed.
    double median = 0;
    double p99 = 0;
    if (!TimeEntries(running, headers, 1, false, &median, &p99))
        return 1;
    for (const bool keep : {true, false}) {
        if (!TimeEntries(running, headers, entries, keep, &median, &p99))
            return 1;
        std::printf("phone entry to durable commit, %d records per ledger, %d entries, %s: median %.2f ms, "
                    "p99 %.2f ms\n",
                    records, entries, keep ? "one kept connection" : "a new connection each", median, p99);
    }
    return 0;
}

int Load(int phones, int rate, int seconds)
{
    QTemporaryDir dir;
    const QString prepared = PreparedBase(10000);
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), prepared + QStringLiteral("/."), dir.path()}) !=
        0)
        return 1;
    QDir::setCurrent(dir.path());
    Running running;
    if (!Start(running, dir.path()))
        return 1;
    std::vector<std::string> cookies;
    for (int p = 0; p < phones; ++p)
        cookies.push_back(Pair(running, QStringLiteral("手机%1").arg(p)));
    std::atomic_int errors = 0;
    std::atomic_int sent = 0;
    std::atomic_int resent = 0;
    std::vector<std::thread> threads;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (int p = 0; p < phones; ++p)
        threads.emplace_back([&, p] {
            httplib::SSLClient client("127.0.0.1", running.port);
            client.enable_server_certificate_verification(false);
            client.set_read_timeout(30, 0);
            // A phone sending ten a second keeps its connection, as its browser does.
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const httplib::Headers headers = HeadersOf(running, cookies[size_t(p)]);
            std::vector<std::string> bodies;
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                const bool again = !bodies.empty() && QRandomGenerator::global()->bounded(10) == 0;
                if (!again)
                    bodies.push_back(Body(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                          QStringLiteral("%1-%2").arg(p).arg(bodies.size())));
                const std::string& body =
                    again ? bodies[QRandomGenerator::global()->bounded(int(bodies.size()))] : bodies.back();
                const httplib::Result answer = client.Post("/api/entries", headers, body, "application/json");
                if (!answer || answer->status != 200)
                    ++errors;
                ++(again ? resent : sent);
                next += std::chrono::milliseconds(1000 / rate);
                std::this_thread::sleep_until(next);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::map<QString, int> booked;
    RecordStore store;
    const Outcome<RecordTable> expenses = SnapshotOf(store, LedgerPath(LedgerKind::Expense));
    if (!expenses)
        return 1;
    const int noteColumn = expenses->ColumnOf(FilesOf(LedgerKind::Expense).noteField);
    for (qint64 i = 0; i < expenses->Count(); ++i)
        if (const QString note = AsText(expenses->Value(i, noteColumn)); note.contains(u'-'))
            ++booked[note];
    int wrong = 0;
    for (const auto& [note, count] : booked)
        wrong += count != 1;
    std::printf(
        "load: %d phones × %d/s × %d s: %d entries, %d resends, %d errors, %zu booked, %d not once, %d missing\n",
        phones, rate, seconds, sent.load(), resent.load(), errors.load(), booked.size(), wrong,
        sent.load() - int(booked.size()));
    return errors == 0 && wrong == 0 && int(booked.size()) == sent ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    QCommandLineParser parser;
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("records per ledger"),
                                     QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption entries(QStringLiteral("entries"), QStringLiteral("entries timed"), QStringLiteral("K"),
                                     QStringLiteral("200"));
    const QCommandLineOption load(QStringLiteral("load"), QStringLiteral("the load run"));
    const QCommandLineOption phones(QStringLiteral("phones"), QStringLiteral("phones"), QStringLiteral("P"),
                                    QStringLiteral("50"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("entries a second per phone"),
                                  QStringLiteral("R"), QStringLiteral("10"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("seconds"), QStringLiteral("S"),
                                     QStringLiteral("30"));
    parser.addOptions({records, entries, load, phones, rate, seconds});
    parser.process(app);
    if (parser.isSet(load))
        return Load(parser.value(phones).toInt(), parser.value(rate).toInt(), parser.value(seconds).toInt());
    return Latency(parser.value(records).toInt(), parser.value(entries).toInt());
}
