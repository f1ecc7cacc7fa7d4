/*
 * Checks the rules of pairing without a window or a service: AddPairingCode gives a code,
 * PairPhone trades it for a token, and PhoneOfToken finds the phone by that token until
 * RevokePhone. State passes between these calls through the phones' file, so some tests use a
 * second RecordStore as another program and expect both to agree. Times are handed in, counted
 * from kNoon, so expiry and the pause after wrong codes are tested without waiting.
 */
#include <QTest>

#include "store/record_store.h"
#include "support/temp_base.h"
#include "web/device_secret.h"
#include "web/login_limit.h"
#include "web/phone_book.h"

namespace {

const QDateTime kNoon(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC);

// Every text the phones' file holds, read back as another program would.
QStringList TextsOfPhoneFile()
{
    RecordStore store;
    const Outcome<RecordTable> table = store.Snapshot(PhoneBookPath());
    QStringList texts;
    if (!table)
        return texts;
    for (qint64 i = 0; i < table->Count(); ++i)
        for (int c = 0; c < table->FileLayout().size(); ++c)
            texts << AsText(table->Value(i, c));
    return texts;
}

} // namespace

class PhonePairingTest final : public QObject {
    Q_OBJECT
private slots:
    // Each test and each data row starts on its own base directory, so a count such as one paired
    // phone includes nothing from an earlier test.
    void init() { base_ = std::make_unique<TempBaseDirectory>(); }
    void cleanup() { base_.reset(); }

    void tokenHas256RandomBits()
    {
        const Outcome<QString> first = NewDeviceToken();
        const Outcome<QString> second = NewDeviceToken();
        QVERIFY(first && second);
        // The size is taken after decoding: 32 bytes of 8 bits make the 256.
        QCOMPARE(QByteArray::fromBase64(first->toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
        QVERIFY(*first != *second);
    }

    void codeIsEightDigits()
    {
        const Outcome<QString> code = NewPairingCode();
        QVERIFY(code);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{8}$")).match(*code).hasMatch(), qPrintable(*code));
    }

    void pairingKeepsOnlyTheTokensHash()
    {
        RecordStore store;
        const Outcome<QString> code =
            AddPairingCode(store, QStringLiteral("妈妈的手机"), QStringLiteral("妈妈"), kNoon);
        QVERIFY2(code, qPrintable(code.Reason()));
        const Outcome<Pairing> pairing = PairPhone(store, *code, QString(), QString(), kNoon.addSecs(60));
        QVERIFY2(pairing, qPrintable(pairing.Reason()));
        QCOMPARE(pairing->phone.name, QStringLiteral("妈妈的手机"));
        QCOMPARE(pairing->phone.member, QStringLiteral("妈妈"));

        const QStringList texts = TextsOfPhoneFile();
        // Shows that the file was really read: with an empty list, as a failed snapshot gives, the
        // loop below would check nothing.
        QVERIFY(texts.contains(QStringLiteral("妈妈的手机")));
        for (const QString& text : texts) {
            QVERIFY2(!text.contains(pairing->token), "the token itself is in the file");
            QVERIFY2(!text.contains(*code), "the code itself is in the file");
        }
        const Outcome<Phone> phone = PhoneOfToken(store, pairing->token);
        QVERIFY2(phone, qPrintable(phone.Reason()));
        QCOMPARE(phone->member, QStringLiteral("妈妈"));
    }

    void codePairsOnce()
    {
        RecordStore store;
        const Outcome<QString> code = AddPairingCode(store, QStringLiteral("手机"), QStringLiteral("爸爸"), kNoon);
        QVERIFY(code);
        QVERIFY(PairPhone(store, *code, QString(), QString(), kNoon));
        RecordStore otherProgram;
        // A used code must be refused to a store that did not see it used, as well as to the one
        // that did.
        QVERIFY(!PairPhone(otherProgram, *code, QStringLiteral("第二部"), QString(), kNoon));
        QVERIFY(!PairPhone(store, *code, QStringLiteral("第三部"), QString(), kNoon));
        QCOMPARE(PairedPhones(store)->size(), 1);
    }

    void codeEndsAfterTenMinutes_data()
    {
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("pairs");
        QTest::newRow("at once") << qint64(0) << true;
        // 599 s and 601 s stand one second either side of the 600 s limit.
        QTest::newRow("9 min 59 s") << qint64(599) << true;
        QTest::newRow("10 min 1 s") << qint64(601) << false;
        QTest::newRow("a day") << qint64(86400) << false;
    }
    void codeEndsAfterTenMinutes()
    {
        QFETCH(qint64, after);
        QFETCH(bool, pairs);
        RecordStore store;
        const Outcome<QString> code = AddPairingCode(store, QStringLiteral("手机"), QStringLiteral("乖乖"), kNoon);
        QVERIFY(code);
        QCOMPARE(bool(PairPhone(store, *code, QString(), QString(), kNoon.addSecs(after))), pairs);
    }

    void wrongTokensAreRefused_data()
    {
        QTest::addColumn<QString>("presented");
        QTest::newRow("empty") << QString();
        QTest::newRow("another token") << *NewDeviceToken();
        // A marker: the real hash exists only once the test has paired a phone, after these rows
        // are made.
        QTest::newRow("the kept hash itself") << QStringLiteral("HASH");
    }
    void wrongTokensAreRefused()
    {
        QFETCH(QString, presented);
        RecordStore store;
        const Outcome<QString> code = AddPairingCode(store, QStringLiteral("手机"), QStringLiteral("乖乖"), kNoon);
        const Outcome<Pairing> pairing = PairPhone(store, *code, QString(), QString(), kNoon);
        QVERIFY(pairing);
        // The file holds this hash; if it passed as a token, reading the file would be enough to
        // act as the phone.
        if (presented == u"HASH")
            presented = SecretHash(pairing->token);
        QVERIFY(!PhoneOfToken(store, presented));
    }

    void revokedPhoneIsRefusedAtOnce()
    {
        RecordStore store;
        const Outcome<QString> code = AddPairingCode(store, QStringLiteral("旧手机"), QStringLiteral("爸爸"), kNoon);
        const Outcome<Pairing> pairing = PairPhone(store, *code, QString(), QString(), kNoon);
        QVERIFY(pairing);
        RecordStore window;
        QVERIFY(RevokePhone(window, QStringLiteral("旧手机")));
        // This store was in use before the other one revoked the phone, and must not answer from
        // what it read earlier.
        QVERIFY(!PhoneOfToken(store, pairing->token));
        const Outcome<QList<Phone>> phones = PairedPhones(store);
        // Revoking marks the phone and keeps it in the list; an unknown name is reported as a
        // failure.
        QCOMPARE(phones->size(), 1);
        QVERIFY(phones->front().revoked);
        QVERIFY(!RevokePhone(window, QStringLiteral("没有这部")));
    }

    void fiveWrongCodesAMinutePause()
    {
        LoginLimit limit;
        const QString phone = QStringLiteral("192.168.1.20");
        const QString other = QStringLiteral("192.168.1.21");
        qint64 wait = 0;
        for (int i = 0; i < 4; ++i)
            limit.NoteWrong(phone, kNoon.addSecs(i));
        QVERIFY(limit.MayTry(phone, kNoon.addSecs(5), &wait));
        limit.NoteWrong(phone, kNoon.addSecs(5));
        QVERIFY(!limit.MayTry(phone, kNoon.addSecs(6), &wait));
        // The fifth wrong code came at 5 s and the pause runs 60 s from it, to 65 s: at 6 s that
        // leaves 59 s, and at 66 s the phone may try again. The other address has its own count.
        QCOMPARE(wait, qint64(59));
        QVERIFY(limit.MayTry(other, kNoon.addSecs(6), &wait));
        QVERIFY(limit.MayTry(phone, kNoon.addSecs(66), &wait));
    }

    void wrongCodesSpreadOverMinutesDoNotPause()
    {
        LoginLimit limit;
        const QString phone = QStringLiteral("192.168.1.20");
        qint64 wait = 0;
        // Wrong codes at 0, 20, 40 and so on to 220 s: twelve in all, yet at most four within any
        // 60 s, so old ones have to drop out of the count.
        for (int i = 0; i < 12; ++i)
            limit.NoteWrong(phone, kNoon.addSecs(i * 20));
        QVERIFY(limit.MayTry(phone, kNoon.addSecs(241), &wait));
    }

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

QTEST_GUILESS_MAIN(PhonePairingTest)
#include "test_phone_pairing.moc"
