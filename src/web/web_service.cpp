/*
 * Serves the phone page over HTTPS and turns phone requests into pairings, phone details and
 * booked entries. Route ties the paths to the handlers, which run on the server's pool threads and
 * share one store under storeMutex. Book holds that lock for the token check and again for the
 * budget line, and waits for the booking queue between the two without it. Changes pass through
 * Decide, which hands them to the family server when there is one. Bind comes before Run, and Run
 * blocks until Stop.
 */
#include "web/web_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "store/ledger_files.h"
#include "store/record_store.h"
#include "web/booking_queue.h"
#include "web/budget_line.h"
#include "web/device_secret.h"
#include "web/entry_booking.h"
#include "web/login_limit.h"
#include "web/phone_book.h"

namespace {

// Pair sets the cookie under this name and TokenOf looks for it, so a new name would leave the
// phones already paired unrecognised.
constexpr char kCookie[] = "qinghe_phone";
constexpr char kJson[] = "application/json; charset=utf-8";
// The last-seen time of a phone is kept at most once a minute, not at every entry.
constexpr qint64 kSeenEverySeconds = 60;
constexpr size_t kServiceThreads = 64;

std::string Utf8(const QString& text) { return text.toStdString(); }

std::string JsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The body set here also tells the error handler in Route that the answer is complete and must be
// left as it is.
void Refuse(httplib::Response& response, int status, const QString& why)
{
    response.status = status;
    response.set_content(JsonText({{QStringLiteral("error"), why}}), kJson);
}

// The value of the device cookie in the request, if any.
QString TokenOf(const httplib::Request& request)
{
    const std::string cookies = request.get_header_value("Cookie");
    // The equals sign is part of the prefix, so a cookie whose longer name merely begins the same
    // way is not taken. From "a=1; qinghe_phone=abc" the result is "abc".
    const QString prefix = QLatin1String(kCookie) + u'=';
    for (const QString& part : QString::fromStdString(cookies).split(u';')) {
        const QString cookie = part.trimmed();
        if (cookie.startsWith(prefix))
            return cookie.mid(prefix.size());
    }
    // Empty means no cookie; PhoneOf refuses that before it asks the phone book.
    return {};
}

// Reads from the resources built into the program, not from the disk. A name that cannot be opened
// gives an empty body.
QByteArray Resource(const QString& name)
{
    QFile file(QStringLiteral(":/web/page/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A table that cannot be read gives an empty list, so Describe can still answer with the rest.
QJsonArray CategoriesOf(RecordStore& store, LedgerKind kind)
{
    QJsonArray texts;
    const Outcome<RecordTable> table = SnapshotOf(store, CategoryPath(kind));
    if (!table)
        return texts;
    const int column = table->ColumnOf(FilesOf(kind).categoryField);
    for (qint64 i = 0; i < table->Count(); ++i)
        if (const QString text = AsText(table->Value(i, column)).trimmed(); !text.isEmpty())
            texts.append(text);
    return texts;
}

} // namespace

struct WebService::State {
    State(const ServiceCertificate& certificate, Clock clock)
        : server(QFile::encodeName(certificate.certificatePath).constData(),
                 QFile::encodeName(certificate.keyPath).constData()),
          authority(certificate.authorityPem), now(std::move(clock))
    {
    }

    // A certificate or key that cannot be loaded does not stop construction; it leaves the server
    // invalid, which Bind reports.
    httplib::SSLServer server;
    QByteArray authority;
    Clock now;
    // The family server, when the service works on its cache.
    std::optional<ServiceServer> family;
    // The files are read and written through one store, one request at a time.
    std::mutex storeMutex;
    RecordStore store;
    LoginLimit limit;
    // Booking has a store of its own, used by the queue's one thread, so that checking tokens
    // does not wait for a commit.
    RecordStore bookingStore;
    // Declared after the stores, the clock and the family server its callback uses, so it is built
    // after them and destroyed before them. The callback fills a local by reference, which works
    // because Decide returns only once the change has run.
    BookingQueue queue{[this](const std::vector<PhoneBooking>& bookings) {
        std::vector<Outcome<Booking>> outcomes;
        Decide([&] { outcomes = BookEntries(bookingStore, bookings, now()); });
        return outcomes;
    }};
    // The moment last handed to NoteSeen, by token hash. It starts empty with each start of the
    // service, and storeMutex guards it.
    std::map<QString, QDateTime> seen;
    // These three flags let Stop tell a Run that has not begun from one that is starting and one
    // that has ended.
    std::atomic_bool stopAsked = false;
    std::atomic_bool runCalled = false;
    std::atomic_bool runEnded = false;

    void Route();
    // Runs one change: with the family server, where its session lives, the cache caught up first.
    void Decide(const std::function<void()>& change);
    // True means the refusal is already in the response and the handler must return at once.
    bool Hostile(const httplib::Request& request, httplib::Response& response);
    // Empty means the refusal is already in the response. The caller must hold storeMutex, since
    // this uses both store and seen.
    std::optional<Phone> PhoneOf(const httplib::Request& request, httplib::Response& response);
    void Pair(const httplib::Request& request, httplib::Response& response);
    void Book(const httplib::Request& request, httplib::Response& response);
    void Describe(const httplib::Request& request, httplib::Response& response);
};

void WebService::State::Decide(const std::function<void()>& change)
{
    if (family)
        family->decide(change);
    else
        change();
}

// A change from another page or another site, or one that is not JSON, is refused before it is read.
bool WebService::State::Hostile(const httplib::Request& request, httplib::Response& response)
{
    const std::string origin = request.get_header_value("Origin");
    // A request without an Origin compares as empty text and is refused too. The whole origin is
    // compared, so a page on another port of the same host does not pass.
    if (origin != "https://" + request.get_header_value("Host")) {
        Refuse(response, 403, QStringLiteral("请求来自别的网页，已拒绝"));
        return true;
    }
    // Only the beginning is compared, so "application/json; charset=utf-8" passes.
    if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        Refuse(response, 415, QStringLiteral("只接受 JSON"));
        return true;
    }
    return false;
}

std::optional<Phone> WebService::State::PhoneOf(const httplib::Request& request, httplib::Response& response)
{
    const QString token = TokenOf(request);
    if (token.isEmpty()) {
        Refuse(response, 401, QStringLiteral("这部手机还没有配对"));
        return std::nullopt;
    }
    Outcome<Phone> phone = PhoneOfToken(store, token);
    if (!phone) {
        Refuse(response, 401, phone.Reason());
        return std::nullopt;
    }
    const QDateTime moment = now();
    // Reached only with an accepted token, so unknown tokens add nothing to the map. A new key
    // starts with an invalid time, which counts as due.
    QDateTime& last = seen[SecretHash(token)];
    // After a note at 10:00:00, a request at 10:00:59 writes nothing and one at 10:01:00 writes
    // again.
    if (!last.isValid() || last.secsTo(moment) >= kSeenEverySeconds) {
        // When a phone was last seen is only shown in the list; a failure to note it refuses nothing.
        Decide([&] {
            if (const Outcome<> noted = NoteSeen(store, token, moment); !noted)
                qWarning("qinghe-web: %s", qPrintable(noted.Reason()));
        });
        // Set even when the note failed, so a failing store is not tried again at every request.
        last = moment;
    }
    return phone.Take();
}

void WebService::State::Pair(const httplib::Request& request, httplib::Response& response)
{
    if (Hostile(request, response))
        return;
    const QString address = QString::fromStdString(request.remote_addr);
    qint64 wait = 0;
    // The limit is asked before the body is read, so an address that must wait cannot try a code
    // meanwhile.
    if (!limit.MayTry(address, now(), &wait)) {
        Refuse(response, 429, QStringLiteral("配对码错误次数太多，请 %1 秒后再试").arg(wait));
        return;
    }
    // A body that is not a JSON object becomes an empty object, and the three fields then read as
    // empty text.
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    const QString code = body.value(QLatin1String("code")).toString().trimmed();
    const QString name = body.value(QLatin1String("name")).toString().trimmed().left(40);
    const QString member = body.value(QLatin1String("member")).toString();
    // Checked before PairPhone, so a wrong member neither uses up the code nor counts as a failed
    // try. An empty one keeps the member the code was made with.
    if (!member.isEmpty() && !Persons().contains(member)) {
        Refuse(response, 400, QStringLiteral("没有这位家庭成员"));
        return;
    }
    const std::lock_guard lock(storeMutex);
    // A placeholder, since an Outcome needs a value or a reason; the change run by Decide replaces
    // it.
    Outcome<Pairing> pairing = FailureReason{QString()};
    Decide([&] { pairing = PairPhone(store, code, name, member, now()); });
    if (!pairing) {
        limit.NoteWrong(address, now());
        Refuse(response, 403, pairing.Reason());
        return;
    }
    // The token leaves only in this cookie, not in the JSON below, and HttpOnly hides it from the
    // page's scripts. Max-Age is 3650 days of 86400 seconds.
    response.set_header("Set-Cookie", Utf8(QStringLiteral("%1=%2; Secure; HttpOnly; SameSite=Strict; Path=/; "
                                                          "Max-Age=315360000")
                                               .arg(QLatin1String(kCookie), pairing->token)));
    response.set_content(
        JsonText({{QStringLiteral("name"), pairing->phone.name}, {QStringLiteral("member"), pairing->phone.member}}),
        kJson);
}

// Browsers may send no Origin with a GET from their own page, so Hostile is not asked here; the
// device token alone decides.
void WebService::State::Describe(const httplib::Request& request, httplib::Response& response)
{
    const std::lock_guard lock(storeMutex);
    const std::optional<Phone> phone = PhoneOf(request, response);
    if (!phone)
        return;
    response.set_header("Cache-Control", "no-store");
    response.set_content(JsonText({{QStringLiteral("name"), phone->name},
                                   {QStringLiteral("member"), phone->member},
                                   {QStringLiteral("members"), QJsonArray::fromStringList(Persons())},
                                   {KindName(LedgerKind::Expense), CategoriesOf(store, LedgerKind::Expense)},
                                   {KindName(LedgerKind::Income), CategoriesOf(store, LedgerKind::Income)}}),
                         kJson);
}

void WebService::State::Book(const httplib::Request& request, httplib::Response& response)
{
    if (Hostile(request, response))
        return;
    std::optional<Phone> phone;
    {
        // The lock ends with this block, so other phones can be checked while this request waits
        // for its booking.
        const std::lock_guard lock(storeMutex);
        phone = PhoneOf(request, response);
    }
    if (!phone)
        return;
    // Taken once, so the date check and the budget line use the same day even when the booking
    // runs past midnight.
    const QDate today = now().date();
    const Outcome<PhoneEntry> entry = ReadPhoneEntry(QByteArray::fromStdString(request.body), today);
    if (!entry) {
        Refuse(response, 422, entry.Reason());
        return;
    }
    // Blocks this pool thread until the queue has an outcome. A failure here is a 503, apart from
    // the 422 for an entry that breaks the rules, so the page can tell the two cases apart.
    const Outcome<Booking> booked = queue.BookAndWait({*entry, phone->name});
    if (!booked) {
        Refuse(response, 503, booked.Reason());
        return;
    }
    QString budget;
    {
        // Read after the booking succeeded, under the lock again because store is shared.
        const std::lock_guard lock(storeMutex);
        budget = BudgetLineAfter(store, *entry, today);
    }
    // An entry already booked is answered as a success too, with "before" set to true, so a phone
    // that missed the first answer can send the same id again.
    response.set_content(JsonText({{QStringLiteral("id"), entry->id},
                                   {QStringLiteral("state"), QStringLiteral("已记账")},
                                   {QStringLiteral("before"), *booked == Booking::BookedBefore},
                                   {QStringLiteral("budget"), budget}}),
                         kJson);
}

void WebService::State::Route()
{
    server.set_payload_max_length(kLargestBody);
    // A phone keeps its connection open between entries and holds a thread meanwhile: enough
    // threads for a family's phones and tabs, and still a bound.
    server.new_task_queue = [] { return new httplib::ThreadPool(kServiceThreads); };
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_timeout(5);
    // An answer goes out in more than one write: without this, on a kept connection it waits
    // for the phone's delayed acknowledgement, 40 ms each time.
    server.set_tcp_nodelay(true);
    // Also called for the refusals the handlers write themselves; those have a body and are kept.
    // Only the library's own errors, such as a body over the limit, get their text here.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty())
            return;
        if (response.status == 413)
            Refuse(response, 413, QStringLiteral("请求太大（最多 16 KB）"));
        else if (response.status == 404)
            Refuse(response, 404, QStringLiteral("没有这个页面"));
        else
            Refuse(response, response.status, QStringLiteral("请求无效"));
    });
    // The returned handler keeps the bare pointers, so name and type must outlive the server, as
    // string literals do.
    const auto page = [](const char* name, const char* type) {
        return [name, type](const httplib::Request&, httplib::Response& response) {
            // With this policy the browser runs no inline script or style and loads nothing from
            // other hosts, so whatever the page needs must be served by a route here.
            response.set_header("Content-Security-Policy", "default-src 'self'; object-src 'none'; base-uri 'none'");
            response.set_header("X-Content-Type-Options", "nosniff");
            // The browser may keep a copy but must ask again before using it, so a changed page is
            // picked up.
            response.set_header("Cache-Control", "no-cache");
            const QByteArray bytes = Resource(QLatin1String(name));
            response.set_content(bytes.constData(), size_t(bytes.size()), type);
        };
    };
    server.Get("/", page("index.html", "text/html; charset=utf-8"));
    server.Get("/app.js", page("app.js", "text/javascript; charset=utf-8"));
    server.Get("/sw.js", page("sw.js", "text/javascript; charset=utf-8"));
    server.Get("/style.css", page("style.css", "text/css; charset=utf-8"));
    server.Get("/manifest.webmanifest", page("manifest.webmanifest", "application/manifest+json"));
    server.Get("/icon.svg", page("icon.svg", "image/svg+xml"));
    // Asks for no token, because a phone fetches the certificate before it is paired.
    server.Get("/family.crt", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(authority.constData(), size_t(authority.size()), "application/x-x509-ca-cert");
    });
    server.Get("/api/phone", [this](const httplib::Request& q, httplib::Response& r) { Describe(q, r); });
    server.Post("/api/pair", [this](const httplib::Request& q, httplib::Response& r) { Pair(q, r); });
    server.Post("/api/entries", [this](const httplib::Request& q, httplib::Response& r) { Book(q, r); });
}

WebService::WebService(const ServiceCertificate& certificate, Clock clock, std::optional<ServiceServer> server)
    : state_(std::make_unique<State>(certificate, std::move(clock)))
{
    // Both stores take the route, since pairings and last-seen notes go through one and bookings
    // through the other. This is done before any request can arrive.
    if (server) {
        state_->store.SetChangeRoute(server->route);
        state_->bookingStore.SetChangeRoute(server->route);
        state_->family = std::move(server);
    }
    state_->Route();
}

// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
WebService::~WebService() = default;

Outcome<int> WebService::Bind(const QString& address, int port)
{
    if (!state_->server.is_valid())
        return FailureReason{QStringLiteral("无法读取服务器证书")};
    const std::string host = Utf8(address);
    // Port 0 lets the system choose, and the caller learns the choice from the result.
    if (port == 0) {
        const int bound = state_->server.bind_to_any_port(host);
        if (bound <= 0)
            return FailureReason{QStringLiteral("无法在 %1 上监听").arg(address)};
        return bound;
    }
    if (!state_->server.bind_to_port(host, port))
        return FailureReason{QStringLiteral("无法在 %1:%2 上监听（端口已被占用？）").arg(address).arg(port)};
    return port;
}

void WebService::Run()
{
    // Run sets runCalled before it reads stopAsked, and Stop sets stopAsked before it reads
    // runCalled. Whatever the timing, either Run sees the stop and does not listen, or Stop sees
    // the Run and waits for its loop. Swapping either pair would let a stop be lost.
    state_->runCalled = true;
    if (!state_->stopAsked)
        state_->server.listen_after_bind();
    // Frees a Stop that is still waiting when listening failed or was skipped.
    state_->runEnded = true;
}

void WebService::Stop()
{
    // The server ignores a stop before its loop runs: a Run not begun yet does not begin it,
    // and one under way is waited for until its loop runs.
    state_->stopAsked = true;
    while (state_->runCalled && !state_->runEnded && !state_->server.is_running())
        std::this_thread::yield();
    // This may return before Run does, so a thread inside Run must be joined before the service is
    // destroyed.
    state_->server.stop();
}
