// Phone entry on loopback against the real service, in-process, over the family's TLS.
//   bench_web [--records N] [--entries K]     median of K entries from request to answer (the
//                                             answer comes after the durable commit) with N
//                                             generated records per ledger, beside the floor:
//                                             a bare SQLite commit of two files together
//   bench_web --load [--phones P] [--rate R] [--seconds S]
//                                             P phones sending R entries a second each for S s,
//                                             one in ten sent twice, with the window open on the
//                                             expense page: errors, entries booked more or less
//                                             than once, entries the window's list does not
//                                             show once, and the lag from each answer to the
//                                             painted frame whose list holds the entry
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <sqlite3.h>

#include "bench_data.h"
#include "bench_session.h"
#include "painted_frame.h"
#include "screen/list_box.h"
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

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

// The floor of a booking: a bare SQLite transaction over two files of the folder, one row into
// each, durable (synchronous=FULL) through a super-journal, the files' journals truncated as
// the store's are, or deleted, which spares their two syncs after the super-journal's removal;
// the median of K.
double BareTwoFileCommit(const QString& folder, int commits, const char* journal)
{
    sqlite3* db = nullptr;
    const QByteArray first = QFile::encodeName(folder + QStringLiteral("/floor-a.db"));
    const QByteArray second = QFile::encodeName(folder + QStringLiteral("/floor-b.db"));
    if (sqlite3_open(first.constData(), &db) != SQLITE_OK)
        return -1;
    const QByteArray setup = "CREATE TABLE t(x); ATTACH '" + second + "' AS b; CREATE TABLE b.t(x); " +
                             "PRAGMA synchronous=FULL; PRAGMA b.synchronous=FULL; PRAGMA journal_mode=" + journal +
                             "; PRAGMA b.journal_mode=" + journal + ";";
    std::vector<double> times;
    if (sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        for (int i = 0; i < commits; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (sqlite3_exec(db,
                             "BEGIN IMMEDIATE; INSERT INTO t VALUES(randomblob(120)); "
                             "INSERT INTO b.t VALUES(randomblob(100)); COMMIT;",
                             nullptr, nullptr, nullptr) != SQLITE_OK)
                break;
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    sqlite3_close(db);
    QFile::remove(QString::fromLocal8Bit(first));
    QFile::remove(QString::fromLocal8Bit(second));
    return int(times.size()) == commits ? Median(times) : -1;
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
    // The same disk in the same minute, without the service.
    for (const char* journal : {"TRUNCATE", "DELETE"})
        std::printf("floor: bare SQLite commit of two files, journals %s, %d commits: median %.2f ms\n", journal,
                    entries, BareTwoFileCommit(copy.path() + QStringLiteral("/data"), entries, journal));
    return 0;
}

// When each entry was first answered and when the window's list first showed it.
struct Seen {
    std::mutex mutex;
    std::map<QString, BenchClock::time_point> answered;
    std::map<QString, BenchClock::time_point> shown;
    std::map<QString, int> timesShown;
};

// Notes, at each paint of the window's expense list, the rows that frame holds for the first
// time.
class ListPaints final : public QObject {
public:
    ListPaints(ListBox* list, Seen& seen) : list_(list), seen_(seen), rows_(list->RowCount())
    {
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        constexpr int kNoteColumn = 4;
        const BenchClock::time_point painted = BenchClock::now();
        const std::lock_guard lock(seen_.mutex);
        for (; rows_ < list_->RowCount(); ++rows_) {
            const QString note = list_->CellText(rows_, kNoteColumn);
            seen_.shown.emplace(note, painted);
            ++seen_.timesShown[note];
        }
        return false;
    }

private:
    ListBox* list_;
    Seen& seen_;
    int rows_;
};

// Runs the window until the phones are done and its list has shown every answered entry, or
// ten seconds after the phones ended.
void FollowWindow(Session& window, const std::atomic_int& phonesSending, Seen& seen)
{
    const ListPaints paints(window.Window()->findChild<ListBox*>(QStringLiteral("支出明细超级列表框")), seen);
    // Wakes the loop to look again once the phones are done.
    QTimer wake;
    wake.start(50);
    BenchClock::time_point phonesDone{};
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (phonesSending > 0)
            continue;
        const BenchClock::time_point now = BenchClock::now();
        if (phonesDone == BenchClock::time_point{})
            phonesDone = now;
        const std::lock_guard lock(seen.mutex);
        const bool allShown = std::all_of(seen.answered.begin(), seen.answered.end(),
                                          [&](const auto& entry) { return seen.shown.count(entry.first) > 0; });
        if (allShown || now - phonesDone > std::chrono::seconds(10))
            return;
    }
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
    // The family's window, open on the expense page, follows what the phones book.
    const std::unique_ptr<Session> window = Session::Ledger(dir.path());
    window->Click("按钮2");
    if (!WaitUntilPainted(window->Window()))
        return 1;
    PaintPendingFrames();
    Seen seen;
    std::atomic_int errors = 0;
    std::atomic_int sent = 0;
    std::atomic_int resent = 0;
    std::atomic_int sending = phones;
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
            std::vector<std::pair<QString, std::string>> bodies;
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                const bool again = !bodies.empty() && QRandomGenerator::global()->bounded(10) == 0;
                if (!again) {
                    const QString note = QStringLiteral("%1-%2").arg(p).arg(bodies.size());
                    bodies.emplace_back(note, Body(QUuid::createUuid().toString(QUuid::WithoutBraces), note));
                }
                const auto& [note, body] =
                    again ? bodies[QRandomGenerator::global()->bounded(int(bodies.size()))] : bodies.back();
                const httplib::Result answer = client.Post("/api/entries", headers, body, "application/json");
                if (!answer || answer->status != 200) {
                    ++errors;
                } else {
                    const std::lock_guard lock(seen.mutex);
                    seen.answered.emplace(note, BenchClock::now());
                }
                ++(again ? resent : sent);
                next += std::chrono::milliseconds(1000 / rate);
                std::this_thread::sleep_until(next);
            }
            --sending;
        });
    FollowWindow(*window, sending, seen);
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
    // The lag of an entry the window showed before its phone had read the answer is none.
    std::vector<double> lags;
    int notShownOnce = 0;
    for (const auto& [note, answered] : seen.answered) {
        const auto shown = seen.shown.find(note);
        if (shown == seen.shown.end() || seen.timesShown[note] != 1) {
            ++notShownOnce;
            continue;
        }
        lags.push_back(std::max(0.0, MillisecondsBetween(answered, shown->second)));
    }
    const double maxLag = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
    std::printf("load: %d phones × %d/s × %d s: %d entries and %d resends answered (%.0f a second of the %d "
                "offered), %d errors, %zu booked, %d not once, %d missing; the window: %d not shown once, "
                "answer to painted median %.0f ms, max %.0f ms\n",
                phones, rate, seconds, sent.load(), resent.load(), double(sent + resent - errors) / seconds,
                phones * rate, errors.load(), booked.size(), wrong, sent.load() - int(booked.size()), notShownOnce,
                Median(lags), maxLag);
    return errors == 0 && wrong == 0 && int(booked.size()) == sent && notShownOnce == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no display: frames are painted into memory
    QApplication app(argc, argv);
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
