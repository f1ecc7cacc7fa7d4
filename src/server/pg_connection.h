#pragma once

#include "base/outcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// A parameter or a field: text in PostgreSQL's text form, or SQL NULL.
using PgValue = std::optional<QString>;
using PgValues = std::vector<PgValue>;

// One accepted statement's result; rows and fields from 0. Values are text (no binary results
// here).
class PgResult final {
public:
    explicit PgResult(pg_result* result);
    int Rows() const;
    int Fields() const;
    bool IsNull(int row, int field) const;
    QString Text(int row, int field) const;
    PgValue Value(int row, int field) const;
    qint64 Number(int row, int field) const { return Text(row, field).toLongLong(); }

private:
    struct Clear {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Clear> result_;
};

// One libpq connection. Every statement is a constant SQL text with $n parameters bound
// separately (PQexecParams); outside values never become part of the SQL text.
class PgConnection final {
public:
    // Connects with any libpq connection string or postgresql:// URI; see Connected() afterwards.
    // A password given here goes to libpq beside the connection string, never inside it.
    explicit PgConnection(const QString& uri, const QString& password = QString());
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    // A second connection to the same server and database as the same role, with the settings
    // libpq used for this one (its password too); see Connected() afterwards.
    std::unique_ptr<PgConnection> Again() const;

    // Whether the connection stands; libpq's message, one line, when it does not.
    Outcome<> Connected() const;
    // Failures carry the server's message, one line.
    Outcome<PgResult> Exec(const QString& sql, const PgValues& params = {});
    // The five-character SQLSTATE of the statement Exec just ran when it was refused ("23505"
    // for a unique violation), else "".
    QString RefusedState() const { return refusedState_; }
    // COPY … FROM STDIN with the data `next` makes, piece by piece until it gives an empty one,
    // each sent as it is made: the server takes the first rows while the next are made.
    Outcome<> CopyIn(const QString& sql, const std::function<QByteArray()>& next);
    // COPY … TO STDOUT: everything the server sent.
    Outcome<QByteArray> CopyOut(const QString& sql);
    // Runs statements without results, up to the first refusal.
    Outcome<> Run(const QStringList& statements);
    // A name quoted as an SQL identifier by libpq (for role and database names in DDL, which
    // cannot take parameters); empty when libpq refuses it.
    QString Identifier(const QString& name);
    // A text quoted as an SQL literal by libpq, for the same statements.
    QString Literal(const QString& text);
    // The password's SCRAM verifier for the role, made on this side, so that the password itself
    // never reaches the server or its logs.
    QString PasswordVerifier(const QString& role, const QString& password);
    // Waits until a notification of a channel this connection LISTENs to arrives, at most the
    // given time; its payload, or nullopt when none came or the connection failed.
    std::optional<QString> WaitForNotification(int timeoutMilliseconds);
    // The connection's socket, for watching it from an event loop; -1 without a connection.
    int Socket() const;
    // Reads what the server sent without waiting and takes the notifications among it: how many
    // came; a failure when the connection is lost.
    Outcome<int> TakeNotifications();
    // Runs a COPY … TO STDOUT and hands each data row, as the server sent it, to the sink.
    Outcome<> CopyOut(const QString& sql, const std::function<Outcome<>(const char* data, int size)>& sink);

private:
    PgConnection() = default;
    struct Finish {
        void operator()(pg_conn* conn) const;
    };
    // The failure of a result that is not a success, in libpq's words.
    FailureReason Refusal(pg_result* result);

    std::unique_ptr<pg_conn, Finish> conn_;
    QString connectError_;
    QString refusedState_;
};

// A transaction that rolls back unless committed.
class PgTransaction final {
public:
    explicit PgTransaction(PgConnection& connection, const QString& begin = QStringLiteral("BEGIN"));
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    // Whether the transaction began, with the server's reason when not.
    const Outcome<>& Started() const { return started_; }
    Outcome<> Commit();

private:
    PgConnection& connection_;
    Outcome<> started_;
    bool done_ = false;
};
