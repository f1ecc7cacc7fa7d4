#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "base/outcome.h"
#include "store/field_value.h"

class RecordStore;

// data/手机.edb: one record per phone, made with its one-time pairing code (kept as a hash with
// its deadline) and given the hash of its device token when the phone pairs. The file is made
// with the first code. Every change is durable at once.
QString PhoneBookPath();
Layout PhoneBookLayout();

struct Phone {
    QString name;
    QString member;
    QDateTime paired;   // invalid while the code is unused
    QDateTime lastSeen; // invalid before the first entry
    bool revoked = false;
};

// How long a pairing code stays valid.
constexpr qint64 kPairingCodeSeconds = 10 * 60;

// A new one-time code for a phone of that name and member, valid for ten minutes from now.
// A name that a paired, unrevoked phone has is refused.
Outcome<QString> AddPairingCode(RecordStore& store, const QString& name, const QString& member, const QDateTime& now);

struct Pairing {
    Phone phone;
    QString token; // handed to the phone once, never kept
};
// Pairs the phone holding the code, if it is valid and unused: the name and member given here
// replace those the code was made with when not empty. The code is used up by the same durable
// change that keeps the token's hash, so that no code pairs twice, even from two programs.
Outcome<Pairing> PairPhone(RecordStore& store, const QString& code, const QString& name, const QString& member,
                           const QDateTime& now);

// The paired, unrevoked phone holding the token.
Outcome<Phone> PhoneOfToken(RecordStore& store, const QString& token);
// Notes that the phone holding the token was used now.
Outcome<> NoteSeen(RecordStore& store, const QString& token, const QDateTime& now);

// Every paired phone, in pairing order.
Outcome<QList<Phone>> PairedPhones(RecordStore& store);
// Revokes the paired phone of that name; its token is refused from then on.
Outcome<> RevokePhone(RecordStore& store, const QString& name);
