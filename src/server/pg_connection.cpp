/*
 * Wraps libpq: PgConnection owns a connection and PgResult one result, each freed by its deleter.
 * Exec sends one statement with text parameters and turns a refused result into a reason through
 * Refusal. The COPY methods stream data instead and must fetch libpq's remaining results before
 * the connection takes another command. PgTransaction spans a scope of such calls and rolls back
 * in its destructor unless Commit was called. A failed connect is kept in the object and reported
 * by Connected.
 */
#include "server/pg_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace {

// libpq ends its messages with a newline and may use several lines. A null pointer gives an empty
// string, which Refusal relies on for its fallbacks.
QString OneLine(const char* message) { return QString::fromUtf8(message).trimmed().replace(u'\n', u' '); }

// A null result, libpq's sign that it ran out of memory, counts as a fatal error. The COPY states
// are not accepted here; the COPY methods test for them first.
bool Accepted(const pg_result* result)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// A statement's outcome without its rows.
Outcome<> Ran(const Outcome<PgResult>& result)
{
    if (!result)
        return FailureReason{result.Reason()};
    return {};
}

} // namespace

void PgResult::Clear::operator()(pg_result* result) const { PQclear(result); }

PgResult::PgResult(pg_result* result) : result_(result) {}

int PgResult::Rows() const { return result_ ? PQntuples(result_.get()) : 0; }

int PgResult::Fields() const { return result_ ? PQnfields(result_.get()) : 0; }

bool PgResult::IsNull(int row, int field) const
{
    // A row or field past the end reads as NULL, so Text on row 0 of an empty result gives an
    // empty string.
    return !result_ || row >= Rows() || field >= Fields() || PQgetisnull(result_.get(), row, field);
}

QString PgResult::Text(int row, int field) const
{
    if (IsNull(row, field))
        return QString();
    return QString::fromUtf8(PQgetvalue(result_.get(), row, field), PQgetlength(result_.get(), row, field));
}

// Keeps NULL (nullopt) apart from an empty text; in Text's result the two compare equal.
PgValue PgResult::Value(int row, int field) const
{
    if (IsNull(row, field))
        return std::nullopt;
    return Text(row, field);
}

void PgConnection::Finish::operator()(pg_conn* conn) const { PQfinish(conn); }

PgConnection::PgConnection(const QString& uri, const QString& password)
{
    // The client's encoding is fixed here, whatever the environment says.
    const QByteArray conninfo = uri.toUtf8();
    // Named so that the bytes outlive the connect call, which gets only pointers to them.
    const QByteArray secret = password.toUtf8();
    // Without a password the list ends at the null keyword and the fourth value is ignored, which
    // leaves a password from the URI or the environment in force.
    const char* keywords[] = {"dbname", "client_encoding", "fallback_application_name",
                              password.isEmpty() ? nullptr : "password", nullptr};
    const char* values[] = {conninfo.constData(), "UTF8", "qinghe", secret.constData(), nullptr};
    // The 1 lets libpq expand `dbname` as a URI. Later keywords win over what the URI says, so
    // client_encoding stays UTF8. A refused connection still gives an object, whose status
    // Connected reads; only lack of memory gives null.
    conn_.reset(PQconnectdbParams(keywords, values, 1));
    if (!conn_)
        connectError_ = QStringLiteral("out of memory");
}

std::unique_ptr<PgConnection> PgConnection::Again() const
{
    std::unique_ptr<PgConnection> again(new PgConnection());
    // Asks libpq for the options in use, the password among them, so this class need not keep
    // them.
    PQconninfoOption* const options = conn_ ? PQconninfo(conn_.get()) : nullptr;
    if (!options) {
        again->connectError_ = QStringLiteral("no connection to repeat");
        return again;
    }
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (option->val) {
            keywords.push_back(option->keyword);
            values.push_back(option->val);
        }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The 0 keeps `dbname` a plain database name, not to be expanded again. The values point into
    // `options`, which may be freed only after this call.
    again->conn_.reset(PQconnectdbParams(keywords.data(), values.data(), 0));
    PQconninfoFree(options);
    if (!again->conn_)
        again->connectError_ = QStringLiteral("out of memory");
    return again;
}

Outcome<> PgConnection::Connected() const
{
    if (!conn_)
        return FailureReason{connectError_};
    if (PQstatus(conn_.get()) != CONNECTION_OK)
        return FailureReason{OneLine(PQerrorMessage(conn_.get()))};
    return {};
}

FailureReason PgConnection::Refusal(pg_result* result)
{
    // Takes ownership of the result and frees it on return, so the message and SQLSTATE are copied
    // out before that. The message falls back from the primary text to the result's full one, then
    // to the connection's, the only source when the result is null.
    const PgResult cleared(result);
    QString message = result ? OneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    refusedState_ = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    if (message.isEmpty() && result)
        message = OneLine(PQresultErrorMessage(result));
    if (message.isEmpty())
        message = OneLine(PQerrorMessage(conn_.get()));
    return FailureReason{message};
}

Outcome<PgResult> PgConnection::Exec(const QString& sql, const PgValues& params)
{
    // Keeps the SQLSTATE of an earlier refusal from being taken for this statement's.
    refusedState_.clear();
    if (Outcome<> connected = Connected(); !connected)
        return FailureReason{connected.Reason()};
    // `texts` owns the bytes that `pointers` refers to and must live until the call returns. A
    // null pointer sends NULL, while an empty text still sends ''.
    std::vector<QByteArray> texts;
    texts.reserve(params.size());
    std::vector<const char*> pointers;
    pointers.reserve(params.size());
    for (const PgValue& param : params) {
        texts.push_back(param ? param->toUtf8() : QByteArray());
        pointers.push_back(param ? texts.back().constData() : nullptr);
    }
    pg_result* result = PQexecParams(conn_.get(), sql.toUtf8().constData(), int(pointers.size()), nullptr,
                                     pointers.data(), nullptr, nullptr, 0);
    if (!Accepted(result))
        return Refusal(result);
    return PgResult(result);
}

Outcome<> PgConnection::CopyIn(const QString& sql, const std::function<QByteArray()>& next)
{
    if (Outcome<> connected = Connected(); !connected)
        return connected;
    pg_result* started = PQexec(conn_.get(), sql.toUtf8().constData());
    if (PQresultStatus(started) != PGRES_COPY_IN)
        return Refusal(started);
    PQclear(started);
    bool sent = true;
    // An empty piece ends the data, so `next` must not return one in between.
    for (QByteArray piece = next(); sent && !piece.isEmpty(); piece = next())
        sent = PQputCopyData(conn_.get(), piece.constData(), int(piece.size())) == 1;
    // A message in place of null makes the server fail the COPY, so rows sent before a local
    // failure are not kept.
    sent = PQputCopyEnd(conn_.get(), sent ? nullptr : "not sent") == 1 && sent;
    Outcome<> done = sent ? Outcome<>() : FailureReason{OneLine(PQerrorMessage(conn_.get()))};
    // libpq takes no new command until PQgetResult has returned null. The server's verdict, such
    // as a violated constraint, arrives here and replaces a local send error.
    while (pg_result* finished = PQgetResult(conn_.get())) {
        if (Accepted(finished))
            PQclear(finished);
        else
            done = Refusal(finished);
    }
    return done;
}

Outcome<QByteArray> PgConnection::CopyOut(const QString& sql)
{
    if (Outcome<> connected = Connected(); !connected)
        return FailureReason{connected.Reason()};
    pg_result* started = PQexec(conn_.get(), sql.toUtf8().constData());
    if (PQresultStatus(started) != PGRES_COPY_OUT)
        return Refusal(started);
    PQclear(started);
    QByteArray data;
    char* row = nullptr;
    int length = 0;
    // A positive length is a row in a buffer we must free; -1 ends the data and -2 reports an
    // error.
    while ((length = PQgetCopyData(conn_.get(), &row, 0)) > 0) {
        data.append(row, length);
        PQfreemem(row);
    }
    Outcome<QByteArray> done = length == -1 ? Outcome<QByteArray>(data)
                                            : Outcome<QByteArray>(FailureReason{OneLine(PQerrorMessage(conn_.get()))});
    // The server can still fail a COPY after sending rows, so a refusal here replaces the
    // collected data.
    while (pg_result* finished = PQgetResult(conn_.get())) {
        if (Accepted(finished))
            PQclear(finished);
        else
            done = Refusal(finished);
    }
    return done;
}

Outcome<> PgConnection::Run(const QStringList& statements)
{
    // Sent one by one because PQexecParams accepts a single statement. Those before a refusal stay
    // in effect unless the caller holds a transaction.
    for (const QString& statement : statements)
        if (Outcome<> ran = Ran(Exec(statement)); !ran)
            return ran;
    return {};
}

QString PgConnection::Identifier(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    // Quoting depends on the connection's encoding, so without a connection the result is a null
    // string.
    char* quoted = conn_ ? PQescapeIdentifier(conn_.get(), bytes.constData(), size_t(bytes.size())) : nullptr;
    if (!quoted)
        return QString();
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

QString PgConnection::Literal(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    char* quoted = conn_ ? PQescapeLiteral(conn_.get(), bytes.constData(), size_t(bytes.size())) : nullptr;
    if (!quoted)
        return QString();
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

QString PgConnection::PasswordVerifier(const QString& role, const QString& password)
{
    // The verifier is computed locally; naming the method spares libpq asking the server for its
    // password_encryption setting.
    char* verifier = conn_ ? PQencryptPasswordConn(conn_.get(), password.toUtf8().constData(),
                                                   role.toUtf8().constData(), "scram-sha-256")
                           : nullptr;
    if (!verifier)
        return QString();
    const QString result = QString::fromUtf8(verifier);
    PQfreemem(verifier);
    return result;
}

std::optional<QString> PgConnection::WaitForNotification(int timeoutMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    // A fixed end keeps other traffic from extending the wait: with 500 ms, a wake-up after 200 ms
    // without a notification leaves 300 ms for the next poll.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (Connected()) {
        // Input is read before polling, because a notification libpq has already buffered would
        // not wake poll.
        if (PQconsumeInput(conn_.get()) == 0)
            break;
        if (PGnotify* notification = PQnotifies(conn_.get())) {
            const QString payload = QString::fromUtf8(notification->extra);
            PQfreemem(notification);
            return payload;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd socket{PQsocket(conn_.get()), POLLIN, 0};
        if (poll(&socket, 1, int(left)) < 0)
            break;
    }
    // Stands for a timeout as well as a lost connection; Connected tells them apart.
    return std::nullopt;
}

int PgConnection::Socket() const { return conn_ ? PQsocket(conn_.get()) : -1; }

Outcome<int> PgConnection::TakeNotifications()
{
    if (Outcome<> connected = Connected(); !connected)
        return FailureReason{connected.Reason()};
    // Takes what has arrived without waiting. The status is tested again because a closed
    // connection may show only on reading.
    if (PQconsumeInput(conn_.get()) == 0 || PQstatus(conn_.get()) != CONNECTION_OK)
        return FailureReason{OneLine(PQerrorMessage(conn_.get()))};
    int count = 0;
    while (PGnotify* notification = PQnotifies(conn_.get())) {
        PQfreemem(notification);
        ++count;
    }
    return count;
}

Outcome<> PgConnection::CopyOut(const QString& sql, const std::function<Outcome<>(const char*, int)>& sink)
{
    if (Outcome<> connected = Connected(); !connected)
        return connected;
    pg_result* started = PQexec(conn_.get(), sql.toUtf8().constData());
    if (!started || PQresultStatus(started) != PGRES_COPY_OUT)
        return Refusal(started);
    PQclear(started);
    Outcome<> taken;
    char* row = nullptr;
    int size = 0;
    // Every row is read to the end even after the sink refused one, so that the connection
    // stays usable.
    while ((size = PQgetCopyData(conn_.get(), &row, 0)) >= 0) {
        if (taken)
            taken = sink(row, size);
        PQfreemem(row);
    }
    // The first result carries the COPY's verdict; the rest are fetched only to free the
    // connection for its next command.
    pg_result* finished = PQgetResult(conn_.get());
    while (pg_result* more = PQgetResult(conn_.get()))
        PQclear(more);
    // The server's failure takes precedence over the sink's, which is returned only when the COPY
    // itself succeeded.
    if (size == -2 || !Accepted(finished))
        return Refusal(finished);
    PQclear(finished);
    return taken;
}

PgTransaction::PgTransaction(PgConnection& connection, const QString& begin)
    : connection_(connection), started_(Ran(connection_.Exec(begin)))
{
}

PgTransaction::~PgTransaction()
{
    // A failed rollback leaves the transaction to end with the connection.
    if (started_ && !done_)
        static_cast<void>(connection_.Exec(QStringLiteral("ROLLBACK")));
}

Outcome<> PgTransaction::Commit()
{
    if (!started_)
        return started_;
    if (done_)
        return FailureReason{QStringLiteral("事务已经结束")};
    // Set before the COMMIT, so the destructor sends no ROLLBACK even when the commit fails.
    done_ = true;
    return Ran(connection_.Exec(QStringLiteral("COMMIT")));
}
