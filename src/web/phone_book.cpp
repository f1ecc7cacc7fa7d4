/*
 * Keeps the phones in one record file, where a waiting code, a paired phone and a revoked one are
 * stages of the same record. AddPairingCode appends it with the code's hash, PairPhone trades the
 * code for a token, and RevokePhone sets a flag that ends the token's use. Each of these calls
 * works through an OpenBook, which runs CloseAll on the store before and after, so a caller should
 * not count on files it had open there.
 */
#include "web/phone_book.h"

#include <QFileInfo>

#include "base/base_paths.h"
#include "store/data_file_list.h"
#include "store/record_store.h"
#include "web/device_secret.h"

namespace {

const DataFile& PhoneFile() { return DataFiles()[DataFileIndex(DataFileUse::Phones)]; }

// Must follow the order of the layout's fields: Open reads them in that order and the records are
// indexed by these numbers.
enum Column { kName, kMember, kCode, kDeadline, kToken, kPaired, kLastSeen, kRevoked };

// An invalid time is kept as empty text, which MomentOf turns back into an invalid time. Fractions
// of a second are dropped.
QString Moment(const QDateTime& time) { return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString(); }

QDateTime MomentOf(const QString& text) { return QDateTime::fromString(text, Qt::ISODate); }

Phone PhoneOf(const FieldValues& values)
{
    return {AsText(values[kName]), AsText(values[kMember]), MomentOf(AsText(values[kPaired])),
            MomentOf(AsText(values[kLastSeen])), AsNumber(values[kRevoked]) != 0};
}

FailureReason Unwritable() { return {QStringLiteral("无法写入手机列表 %1").arg(PhoneBookPath())}; }

// The phones' file open on the store's cursor, every record read; closed again at the end.
class OpenBook final {
public:
    explicit OpenBook(RecordStore& store) : store_(store) {}
    ~OpenBook() { store_.CloseAll(); }
    OpenBook(const OpenBook&) = delete;
    OpenBook& operator=(const OpenBook&) = delete;

    // Without create, a missing file is no failure: the list is empty.
    Outcome<> Open(bool create)
    {
        store_.CloseAll();
        if (!QFileInfo::exists(PhoneBookPath())) {
            if (!create)
                return {};
            // A failed creation is passed over when the file exists by now, as when another
            // program made it in between.
            if (const Outcome<> made = RecordStore::Create(PhoneBookPath(), PhoneBookLayout());
                !made && !QFileInfo::exists(PhoneBookPath()))
                return made;
        }
        if (Outcome<> opened = store_.Open(PhoneBookPath(), PhoneBookLayout()); !opened)
            return opened;
        const Layout& layout = PhoneBookLayout();
        store_.Scan([&](const RecordView& record) {
            FieldValues values;
            for (const Field& field : layout)
                values.push_back(record.Read(field.name));
            records_.push_back(values);
        });
        return {};
    }
    const std::vector<FieldValues>& Records() const { return records_; }
    // Overwrites the record at that index, if it still holds what was read.
    Outcome<> Write(size_t index, const FieldValues& values)
    {
        // The store counts from one: index 0 is record 1. This relies on Scan having given the
        // records in file order without gaps.
        store_.GoTo(qint64(index) + 1);
        if (!store_.Write(values))
            return Unwritable();
        // Changed only after the write succeeded, so that Records() agrees with the file.
        records_[index] = values;
        return {};
    }
    Outcome<> Append(const FieldValues& values)
    {
        if (!store_.Append(values))
            return Unwritable();
        records_.push_back(values);
        return {};
    }
    // The paired, unrevoked phone holding the token.
    std::optional<size_t> IndexOfToken(const QString& token) const
    {
        std::optional<size_t> found;
        // The loop does not stop at a match, so its length does not tell where the phone stands. A
        // record still waiting for its phone has an empty token hash, which no token matches.
        for (size_t i = 0; i < records_.size(); ++i)
            if (SecretMatches(token, AsText(records_[i][kToken])) && AsNumber(records_[i][kRevoked]) == 0)
                found = i;
        return found;
    }

private:
    RecordStore& store_;
    std::vector<FieldValues> records_;
};

bool PairedAndLive(const FieldValues& values)
{
    return !AsText(values[kToken]).isEmpty() && AsNumber(values[kRevoked]) == 0;
}

FailureReason UnknownPhone() { return {QStringLiteral("这部手机没有配对或已被取消，请重新配对")}; }

} // namespace

QString PhoneBookPath() { return DataPath(PhoneFile().name); }

Layout PhoneBookLayout() { return PhoneFile().layout; }

Outcome<QString> AddPairingCode(RecordStore& store, const QString& name, const QString& member, const QDateTime& now)
{
    OpenBook book(store);
    if (Outcome<> opened = book.Open(true); !opened)
        return FailureReason{opened.Reason()};
    // A revoked phone or a code not yet used leaves its name free.
    for (const FieldValues& values : book.Records())
        if (PairedAndLive(values) && AsText(values[kName]) == name)
            return FailureReason{QStringLiteral("已经有一部叫“%1”的手机").arg(name)};
    Outcome<QString> code = NewPairingCode();
    if (!code)
        return code;
    // In the order of Column: the empty texts are the token, the pairing time and the last use,
    // and 0.0 means not revoked.
    const FieldValues values{name,      member,    SecretHash(*code), Moment(now.addSecs(kPairingCodeSeconds)),
                             QString(), QString(), QString(),         0.0};
    if (Outcome<> added = book.Append(values); !added)
        return FailureReason{added.Reason()};
    return code;
}

Outcome<Pairing> PairPhone(RecordStore& store, const QString& code, const QString& name, const QString& member,
                           const QDateTime& now)
{
    OpenBook book(store);
    if (Outcome<> opened = book.Open(false); !opened)
        return FailureReason{opened.Reason()};
    const FailureReason wrong{QStringLiteral("配对码不对或已过期")};
    for (size_t i = 0; i < book.Records().size(); ++i) {
        FieldValues values = book.Records()[i];
        if (!SecretMatches(code, AsText(values[kCode])))
            continue;
        // A code still counts at the very second of its deadline.
        if (MomentOf(AsText(values[kDeadline])) < now)
            return wrong;
        Outcome<QString> token = NewDeviceToken();
        if (!token)
            return FailureReason{token.Reason()};
        // An empty name or member keeps the one given with the code.
        if (!name.isEmpty())
            values[kName] = name;
        if (!member.isEmpty())
            values[kMember] = member;
        // Cleared in the same write that stores the token, so the code works once: an empty hash
        // matches no code.
        values[kCode] = QString();
        values[kDeadline] = QString();
        values[kToken] = SecretHash(*token);
        values[kPaired] = Moment(now);
        // A write is refused when the record changed since it was read, as when another pairing
        // used the code first; the phone then hears the same answer as for a wrong code.
        if (Outcome<> written = book.Write(i, values); !written)
            return wrong;
        // The plain token leaves here once; the file has only its hash.
        return Pairing{PhoneOf(values), token.Take()};
    }
    return wrong;
}

Outcome<Phone> PhoneOfToken(RecordStore& store, const QString& token)
{
    OpenBook book(store);
    if (Outcome<> opened = book.Open(false); !opened)
        return FailureReason{opened.Reason()};
    const std::optional<size_t> index = book.IndexOfToken(token);
    if (!index)
        return UnknownPhone();
    return PhoneOf(book.Records()[*index]);
}

Outcome<> NoteSeen(RecordStore& store, const QString& token, const QDateTime& now)
{
    OpenBook book(store);
    if (Outcome<> opened = book.Open(false); !opened)
        return opened;
    const std::optional<size_t> index = book.IndexOfToken(token);
    if (!index)
        return UnknownPhone();
    FieldValues values = book.Records()[*index];
    values[kLastSeen] = Moment(now);
    return book.Write(*index, values);
}

Outcome<QList<Phone>> PairedPhones(RecordStore& store)
{
    OpenBook book(store);
    if (Outcome<> opened = book.Open(false); !opened)
        return FailureReason{opened.Reason()};
    QList<Phone> phones;
    // Revoked phones stay in the list with their flag set, while codes not yet used are left out.
    for (const FieldValues& values : book.Records())
        if (!AsText(values[kToken]).isEmpty())
            phones.push_back(PhoneOf(values));
    return phones;
}

Outcome<> RevokePhone(RecordStore& store, const QString& name)
{
    OpenBook book(store);
    if (Outcome<> opened = book.Open(false); !opened)
        return opened;
    // The loop goes on after a match, so that all live phones of that name are revoked. A failed
    // write ends it, and those already written stay revoked.
    bool revoked = false;
    for (size_t i = 0; i < book.Records().size(); ++i) {
        FieldValues values = book.Records()[i];
        if (!PairedAndLive(values) || AsText(values[kName]) != name)
            continue;
        values[kRevoked] = 1.0;
        if (Outcome<> written = book.Write(i, values); !written)
            return written;
        revoked = true;
    }
    if (!revoked)
        return FailureReason{QStringLiteral("没有叫“%1”的已配对手机").arg(name)};
    return {};
}
