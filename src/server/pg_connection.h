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

// One statement's result; rows and fields from 0. Values are text (no binary results here).
class PgResult final {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    bool Ok() const { return ok_; }
    QString Error() const { return error_; }
    // The five-character SQLSTATE of a failure ("23505" for a unique violation), else "".
    QString State() const { return state_; }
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
    bool ok_ = false;
    QString error_;
    QString state_;
};

// One libpq connection. Every statement is a constant SQL text with $n parameters bound
// separately (PQexecParams); outside values never become part of the SQL text.
class PgConnection final {
public:
    // Connects with any libpq connection string or postgresql:// URI; check Ok() afterwards.
    // A password given here goes to libpq beside the connection string, never inside it.
    explicit PgConnection(const QString& uri, const QString& password = QString());
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool Ok() const;
    // libpq's last message, one line.
    QString Error() const;
    PgResult Exec(const QString& sql, const PgValues& params = {});
    // COPY … FROM STDIN with the whole of data, in chunks; false with the failure in Error().
    bool CopyIn(const QString& sql, const QByteArray& data);
    // COPY … TO STDOUT: everything the server sent, or nullopt with the failure in Error().
    std::optional<QByteArray> CopyOut(const QString& sql);
    // Runs statements without results; false (with the failure in Error()) at the first refusal.
    bool Run(const QStringList& statements);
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
    struct Finish {
        void operator()(pg_conn* conn) const;
    };
    std::unique_ptr<pg_conn, Finish> conn_;
    QString lastError_;
};

// A transaction that rolls back unless committed.
class PgTransaction final {
public:
    explicit PgTransaction(PgConnection& connection, const QString& begin = QStringLiteral("BEGIN"));
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    bool Started() const { return started_; }
    bool Commit();

private:
    PgConnection& connection_;
    bool started_ = false;
    bool done_ = false;
};
