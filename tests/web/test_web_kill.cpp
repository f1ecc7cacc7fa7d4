#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <map>
#include <set>
#include <thread>

#include "support/temp_base.h"
#include "web_process.h"

// qinghe-web killed (SIGKILL) while a phone sends: every entry that was answered is in the
// ledger once, and every other one, sent again to the restarted service, is booked once.
namespace {

constexpr int kEntries = 120;

QString Note(int i) { return QStringLiteral("第%1笔").arg(i); }

std::string Body(const QString& id, int i)
{
    const QJsonObject entry{{QStringLiteral("id"), id},
                            {QStringLiteral("kind"), QStringLiteral("支出")},
                            {QStringLiteral("amount"), QStringLiteral("1")},
                            {QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)},
                            {QStringLiteral("person"), QStringLiteral("乖乖")},
                            {QStringLiteral("category"), QStringLiteral("零食")},
                            {QStringLiteral("note"), Note(i)}};
    return QJsonDocument(entry).toJson(QJsonDocument::Compact).toStdString();
}

// Sends the entries in turn until one gets no answer; the indexes answered 200.
std::set<int> SendUntilCut(int port, const QString& cookie, const std::vector<QString>& ids, const std::set<int>& skip)
{
    std::set<int> answered;
    httplib::SSLClient client("127.0.0.1", port);
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(30, 0);
    const httplib::Headers headers{{"Origin", "https://127.0.0.1:" + std::to_string(port)},
                                   {"Cookie", cookie.toStdString()}};
    for (int i = 0; i < int(ids.size()); ++i) {
        if (skip.count(i))
            continue;
        const httplib::Result r = client.Post("/api/entries", headers, Body(ids[size_t(i)], i), "application/json");
        if (!r)
            break;
        if (r->status == 200)
            answered.insert(i);
    }
    return answered;
}

} // namespace

class WebKillTest final : public QObject {
    Q_OBJECT
private slots:
    // The client writes to a service that was killed.
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void killedWhileSendingBooksEachEntryOnce()
    {
        TempBaseDirectory base;
        QVERIFY(base.valid());
        std::vector<QString> ids;
        for (int i = 0; i < kEntries; ++i)
            ids.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces));

        std::set<int> answered;
        QString cookie;
        {
            WebProcess service(base.Path());
            QVERIFY(service.Port() > 0);
            cookie = PairPhone(base.Path(), service.Port());
            QVERIFY(!cookie.isEmpty());
            std::thread sender([&] { answered = SendUntilCut(service.Port(), cookie, ids, {}); });
            // Killed once the ledger has taken some of the entries, while the phone still sends.
            QTRY_VERIFY_WITH_TIMEOUT(ReadLedger(LedgerKind::Expense).size() >= 20, 60000);
            service.Kill();
            sender.join();
        }
        QVERIFY2(answered.size() < size_t(kEntries), "the service was killed too late to cut anything");
        std::map<QString, int> booked;
        for (const LedgerRecord& record : ReadLedger(LedgerKind::Expense))
            ++booked[record.note];
        for (const int i : answered)
            QVERIFY2(booked[Note(i)] == 1, qPrintable(Note(i)));

        // The phone sends again whatever it was not told was booked, even if it was.
        WebProcess again(base.Path());
        QVERIFY(again.Port() > 0);
        const std::set<int> second = SendUntilCut(again.Port(), cookie, ids, answered);
        QCOMPARE(answered.size() + second.size(), size_t(kEntries));
        booked.clear();
        for (const LedgerRecord& record : ReadLedger(LedgerKind::Expense))
            ++booked[record.note];
        for (int i = 0; i < kEntries; ++i)
            QVERIFY2(booked[Note(i)] == 1,
                     qPrintable(QStringLiteral("%1 booked %2 times").arg(Note(i)).arg(booked[Note(i)])));
    }
};

QTEST_GUILESS_MAIN(WebKillTest)
#include "test_web_kill.moc"
