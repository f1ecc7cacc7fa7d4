/*
 * Runs the phones' web service on a thread of this process and talks to it over TLS as a phone's
 * browser would, then judges the status codes, the JSON replies and the ledger. For each test
 * init() makes certificates, binds a port and starts serving, and cleanup() takes this down in
 * reverse. Most requests go through Client() and Headers(); a test that books first gets a token
 * from PairPhone() and passes it to Send(). Codes, budgets and revocations are written through a
 * RecordStore of the test's own, so the service has to pick them up from the shared base
 * directory.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <httplib.h>

#include <csignal>
#include <thread>

#include "budget/budget_file.h"
#include "store/record_store.h"
#include "support/temp_base.h"
#include "web/family_authority.h"
#include "web/phone_book.h"
#include "web/web_service.h"

namespace {

// Taken once at the start, so the entry sent and the record expected carry the same date even if
// the run passes midnight.
const QDate kToday = QDate::currentDate();

// A complete, valid entry, so that a test changes just the field it is about. The amount travels
// as text, not as a JSON number.
QJsonObject Entry(const QString& id, const QString& amount = QStringLiteral("25"))
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("kind"), QStringLiteral("支出")},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("date"), kToday.toString(Qt::ISODate)},
            {QStringLiteral("person"), QStringLiteral("爸爸")},
            {QStringLiteral("category"), QStringLiteral("交通")},
            {QStringLiteral("note"), QString()}};
}

std::string Body(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Needs a result that holds an answer. A body that is not JSON, or has no "error", gives an empty
// string, so a check for a non-empty error also proves that the refusal came as JSON.
QString ErrorOf(const httplib::Result& result)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object().value(u"error").toString();
}

// Fixed, because the id is what marks two requests as the same entry.
const QString kFirstId = QStringLiteral("7d7b6f5e-3c1a-4e2b-9f80-1a2b3c4d5e6f");

} // namespace

class WebServiceTest final : public QObject {
    Q_OBJECT
private slots:
    // A client that goes away while it is answered must not end the service.
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void init();
    void cleanup();

    void pageIsServedOverTheFamilysTls();
    void authorityKeyIsTheOwnersOnly();
    void pairingGivesAStrictCookie();
    void entryIsOnDiskWhenAnswered();
    void resendAndTwoTabsBookOnce();
    void hostileRequestsAreRefused_data();
    void hostileRequestsAreRefused();
    void revokedPhoneIsRefused();
    void expenseAnswersWithItsBudgetLine();
    void sixWrongCodesPause();
    void plainHttpIsRefused();

private:
    std::unique_ptr<httplib::SSLClient> Client() const;
    httplib::Headers Headers(const QString& token = QString()) const;
    // A phone paired through the service; its token.
    QString PairPhone(const QString& name);
    httplib::Result Send(const QJsonObject& entry, const QString& token);

    std::unique_ptr<TempBaseDirectory> base_;
    // Kept beyond init(): clients trust its authority file, and tests compare its PEM text and
    // fingerprint with what the service hands out.
    ServiceCertificate certificate_;
    std::unique_ptr<WebService> service_;
    // Runs service_->Run() and so uses service_ until it is joined.
    std::thread serving_;
    int port_ = 0;
};

// port_ is set before the thread starts, so no client can ask for it too early.
void WebServiceTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    const Outcome<ServiceCertificate> certificate =
        PrepareCertificates(base_->Path(), {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
    QVERIFY2(certificate, qPrintable(certificate.Reason()));
    certificate_ = *certificate;
    service_ = std::make_unique<WebService>(certificate_, SystemClock());
    // Port 0 lets the system choose a free port, so tests running side by side do not collide; the
    // number chosen comes back in the outcome.
    const Outcome<int> port = service_->Bind(QStringLiteral("127.0.0.1"), 0);
    QVERIFY2(port, qPrintable(port.Reason()));
    port_ = *port;
    serving_ = std::thread([this] { service_->Run(); });
}

// The order matters: Stop() lets Run() return, join() waits for that, and only then may the
// service go, as the thread still uses it. The base directory goes last because the service works
// on it.
void WebServiceTest::cleanup()
{
    service_->Stop();
    serving_.join();
    service_.reset();
    base_.reset();
}

// Each call gives a new client with its own connection, so requests share no session and threads
// share no client. With verification on, every request made through it also checks that the
// service's certificate leads back to the family's authority.
std::unique_ptr<httplib::SSLClient> WebServiceTest::Client() const
{
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
    client->set_ca_cert_path(QFile::encodeName(certificate_.authorityPath).constData());
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(60, 0);
    return client;
}

// Gives the service's own origin, since a post without it is refused with 403. Without a token
// there is no Cookie header at all, as with a phone that was not paired.
httplib::Headers WebServiceTest::Headers(const QString& token) const
{
    httplib::Headers headers{{"Origin", "https://127.0.0.1:" + std::to_string(port_)}};
    if (!token.isEmpty())
        headers.emplace("Cookie", "qinghe_phone=" + token.toStdString());
    return headers;
}

// Hands back an empty string when any step fails, so callers check the token before they use it.
// The code is made directly in the store, as on the window's side; the trade for a token goes
// through the service.
QString WebServiceTest::PairPhone(const QString& name)
{
    RecordStore store;
    const Outcome<QString> code = AddPairingCode(store, name, QStringLiteral("爸爸"), QDateTime::currentDateTimeUtc());
    if (!code)
        return {};
    const QJsonObject pair{{QStringLiteral("code"), *code}};
    const httplib::Result answer = Client()->Post("/api/pair", Headers(), Body(pair), "application/json");
    if (!answer || answer->status != 200)
        return {};
    const QString cookie = QString::fromStdString(answer->get_header_value("Set-Cookie"));
    // From "qinghe_phone=ab=c; Secure" the first section gives "qinghe_phone=ab=c" and the second
    // "ab=c": everything after the first '=' is kept, so a token may itself hold one.
    return cookie.section(u';', 0, 0).section(u'=', 1);
}

httplib::Result WebServiceTest::Send(const QJsonObject& entry, const QString& token)
{
    return Client()->Post("/api/entries", Headers(token), Body(entry), "application/json");
}

void WebServiceTest::pageIsServedOverTheFamilysTls()
{
    const httplib::Result page = Client()->Get("/");
    QVERIFY2(page, httplib::to_string(page.error()).c_str());
    QCOMPARE(page->status, 200);
    QVERIFY(QString::fromStdString(page->body).contains(QStringLiteral("记一笔")));
    const httplib::Result authority = Client()->Get("/family.crt");
    QVERIFY(authority);
    // Byte for byte the authority that signed the connection, so a phone that installs it will
    // accept this service.
    QCOMPARE(QByteArray::fromStdString(authority->body), certificate_.authorityPem);
}

void WebServiceTest::authorityKeyIsTheOwnersOnly()
{
    const QFile::Permissions permissions = QFile::permissions(base_->File(QStringLiteral("web/家庭证书.key")));
    // Both the User and the Owner flags are removed, as Qt on Unix reports both for one's own
    // file. Mode 0600 leaves nothing, while 0644 would leave the read flags of group and others
    // and fail.
    QCOMPARE(permissions & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
             QFile::Permissions());
    // A second start keeps the authority the phones installed.
    const Outcome<ServiceCertificate> again =
        PrepareCertificates(base_->Path(), {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
    QVERIFY(again);
    QCOMPARE(again->authorityFingerprint, certificate_.authorityFingerprint);
}

void WebServiceTest::pairingGivesAStrictCookie()
{
    RecordStore store;
    const Outcome<QString> code =
        AddPairingCode(store, QStringLiteral("乖乖的手机"), QStringLiteral("乖乖"), QDateTime::currentDateTimeUtc());
    QVERIFY(code);
    const QJsonObject pair{{QStringLiteral("code"), *code}};
    const httplib::Result answer = Client()->Post("/api/pair", Headers(), Body(pair), "application/json");
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    const QString cookie = QString::fromStdString(answer->get_header_value("Set-Cookie"));
    // Secure keeps the cookie off plain HTTP, HttpOnly keeps it from scripts, and SameSite=Strict
    // keeps it out of requests that other sites start.
    for (const char* part : {"Secure", "HttpOnly", "SameSite=Strict"})
        QVERIFY2(cookie.contains(QLatin1String(part)), qPrintable(cookie));
    // The code was used up by the first request, so the same body now gets 403.
    const httplib::Result twice = Client()->Post("/api/pair", Headers(), Body(pair), "application/json");
    QCOMPARE(twice->status, 403);
}

void WebServiceTest::entryIsOnDiskWhenAnswered()
{
    const QString token = PairPhone(QStringLiteral("爸爸的手机"));
    QVERIFY(!token.isEmpty());
    for (int i = 0; i < 5; ++i) {
        // The last digit makes five different ids; with one id the later entries would count as
        // repeats and the ledger would not grow.
        const QString id = QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(i);
        const httplib::Result answer = Send(Entry(id, QString::number(i + 1)), token);
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        // Read at once by another program: the answer came after the commit.
        QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(i + 1));
    }
    const std::vector<LedgerRecord> expenses = ReadLedger(LedgerKind::Expense);
    // The last round, i = 4, sent the amount 5. The entry's empty note matches the record, which
    // is built without one.
    QCOMPARE(expenses.back(), Record(5, kToday, QStringLiteral("爸爸"), QStringLiteral("交通")));
}

void WebServiceTest::resendAndTwoTabsBookOnce()
{
    const QString token = PairPhone(QStringLiteral("爸爸的手机"));
    QVERIFY(!token.isEmpty());
    QCOMPARE(Send(Entry(kFirstId), token)->status, 200);
    // A repeat is answered 200 like the first time, so a phone that lost the answer can stop
    // sending.
    QCOMPARE(Send(Entry(kFirstId), token)->status, 200);
    std::vector<std::thread> tabs;
    // Counted from four threads at once. The threads only count, and the comparison is left to the
    // test's own thread, after the joins.
    std::atomic_int answered = 0;
    const QString second = QStringLiteral("3a3a3a3a-1111-4222-8333-444455556666");
    for (int tab = 0; tab < 4; ++tab)
        tabs.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                if (const httplib::Result r = Send(Entry(second, QStringLiteral("9.9")), token); r && r->status == 200)
                    ++answered;
        });
    for (std::thread& tab : tabs)
        tab.join();
    // 4 tabs with 5 sends each make 20 answers, all for one id, so the ledger gains one record:
    // two with the 25 booked before.
    QCOMPARE(answered.load(), 20);
    const std::vector<LedgerRecord> expenses = ReadLedger(LedgerKind::Expense);
    QCOMPARE(expenses.size(), size_t(2));
    QCOMPARE(expenses[0].amount, 25.0);
    QCOMPARE(expenses[1].amount, 9.9);
}

// Each row spoils one thing in an otherwise acceptable request, so the status tells which check
// refused it. "self" stands for the service's own origin, whose port is not known until init() has
// run for the row.
void WebServiceTest::hostileRequestsAreRefused_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status");
    const QByteArray entry = QByteArray::fromStdString(Body(Entry(kFirstId)));
    QTest::newRow("another site") << "https://evil.example"
                                  << "application/json" << entry << true << 403;
    QTest::newRow("no origin") << ""
                               << "application/json" << entry << true << 403;
    QTest::newRow("plain-http origin") << "http://127.0.0.1"
                                       << "application/json" << entry << true << 403;
    QTest::newRow("form, not JSON") << "self"
                                    << "application/x-www-form-urlencoded" << entry << true << 415;
    // 1 << 20 is 1,048,576 bytes of spaces, which is no entry either; 413 shows that the size is
    // what gets refused.
    QTest::newRow("1 MB body") << "self"
                               << "application/json" << QByteArray(1 << 20, ' ') << true << 413;
    QTest::newRow("no token") << "self"
                              << "application/json" << entry << false << 401;
    QTest::newRow("bad amount") << "self"
                                << "application/json"
                                << QByteArray::fromStdString(Body(Entry(kFirstId, QStringLiteral("1e9")))) << true
                                << 422;
}

void WebServiceTest::hostileRequestsAreRefused()
{
    QFETCH(QString, origin);
    QFETCH(QString, type);
    QFETCH(QByteArray, body);
    QFETCH(bool, withToken);
    QFETCH(int, status);
    // Paired even for the row without a token, so that its 401 comes from the missing cookie and
    // not from a phone book without phones.
    const QString token = PairPhone(QStringLiteral("手机"));
    QVERIFY(!token.isEmpty());
    httplib::Headers headers = Headers(withToken ? token : QString());
    // Headers() has already put in the right origin, and httplib's header map allows repeated
    // names, so adding another without erasing would send both. An empty origin leaves the header
    // out.
    headers.erase("Origin");
    if (origin == u"self")
        origin = QStringLiteral("https://127.0.0.1:%1").arg(port_);
    if (!origin.isEmpty())
        headers.emplace("Origin", origin.toStdString());
    const httplib::Result answer =
        Client()->Post("/api/entries", headers, body.toStdString(), type.toStdString().c_str());
    QVERIFY2(answer, httplib::to_string(answer.error()).c_str());
    QCOMPARE(answer->status, status);
    QVERIFY2(!ErrorOf(answer).isEmpty(), answer->body.c_str());
    // Several rows carry a valid entry, so the status alone does not prove that nothing was
    // booked.
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(0));
}

void WebServiceTest::revokedPhoneIsRefused()
{
    const QString token = PairPhone(QStringLiteral("旧手机"));
    QVERIFY(!token.isEmpty());
    QCOMPARE(Send(Entry(kFirstId), token)->status, 200);
    RecordStore window;
    QVERIFY(RevokePhone(window, QStringLiteral("旧手机")));
    // A new id, so that the refusal cannot be mixed up with the handling of a repeated entry. What
    // the phone booked before it was revoked stays in the ledger.
    const httplib::Result answer = Send(Entry(QStringLiteral("11111111-2222-4333-8444-555555555555")), token);
    QCOMPARE(answer->status, 401);
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(1));
}

void WebServiceTest::expenseAnswersWithItsBudgetLine()
{
    RecordStore store;
    // The budget's month comes from the same kToday as the entry's date, so the expense falls
    // within it.
    QVERIFY(SetBudget(store, QStringLiteral("餐饮"), BudgetMonth::Of(kToday), 2000));
    const QString token = PairPhone(QStringLiteral("妈妈的手机"));
    QVERIFY(!token.isEmpty());
    QJsonObject lunch = Entry(kFirstId, QStringLiteral("1700"));
    lunch.insert(QStringLiteral("category"), QStringLiteral("餐饮"));
    const httplib::Result answer = Send(lunch, token);
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object();
    // 1700 of 2000 is 85 %; the sum includes the entry just sent.
    QCOMPARE(reply.value(u"budget").toString(), QStringLiteral("餐饮本月已用 85%：1700 / 2000 元"));
    QCOMPARE(reply.value(u"state").toString(), QStringLiteral("已记账"));
    // A category without a budget has no line.
    const httplib::Result bus = Send(Entry(QStringLiteral("21d9c7a4-5b1e-4c3f-9a8d-7e6f5a4b3c2d")), token);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(bus->body)).object().value(u"budget").toString(),
             QString());
}

void WebServiceTest::sixWrongCodesPause()
{
    RecordStore store;
    const Outcome<QString> code =
        AddPairingCode(store, QStringLiteral("手机"), QStringLiteral("妈妈"), QDateTime::currentDateTimeUtc());
    QVERIFY(code);
    // Any fixed wrong code could by chance be the real one and would then pair, so 00000001 steps
    // in when the code is 00000000.
    const QString wrong = *code == u"00000000" ? QStringLiteral("00000001") : QStringLiteral("00000000");
    // These five use up the allowed tries and still get the ordinary refusal; the pause shows from
    // the sixth request on.
    for (int i = 0; i < 5; ++i) {
        const httplib::Result answer =
            Client()->Post("/api/pair", Headers(), Body({{QStringLiteral("code"), wrong}}), "application/json");
        QCOMPARE(answer->status, 403);
        QCOMPARE(ErrorOf(answer), QStringLiteral("配对码不对或已过期"));
    }
    // Paused now, even for the right code.
    const httplib::Result paused =
        Client()->Post("/api/pair", Headers(), Body({{QStringLiteral("code"), *code}}), "application/json");
    QCOMPARE(paused->status, 429);
    QVERIFY2(ErrorOf(paused).startsWith(QStringLiteral("配对码错误次数太多，请")), qPrintable(ErrorOf(paused)));
}

void WebServiceTest::plainHttpIsRefused()
{
    httplib::Client plain("127.0.0.1", port_);
    plain.set_read_timeout(10, 0);
    const httplib::Result answer = plain.Post("/api/entries", Headers(), Body(Entry(kFirstId)), "application/json");
    // A TLS port may drop a plain request without an answer or send back an error; both count as
    // refused, as long as nothing reaches the ledger.
    QVERIFY(!answer || answer->status >= 400);
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(0));
}

// Needs no display, as only the core application is created. Threads and sockets are the test's
// own and httplib's, so no Qt event loop has to run.
QTEST_GUILESS_MAIN(WebServiceTest)
#include "test_web_service.moc"
