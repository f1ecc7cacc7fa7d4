// Entries from many phones booked together: each phone hears what its own entry's commit
// decided, once that commit returned.

#include <QTest>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "support/temp_base.h"
#include "web/booking_queue.h"

namespace {

// The note serves as the id too, so a phone's three texts are three separate entries.
PhoneBooking Sent(const QString& note)
{
    PhoneEntry entry;
    entry.id = note;
    entry.record = Record(1, QDate(2026, 12, 31), "乖乖", "零食", note);
    return {entry, QStringLiteral("手机")};
}

} // namespace

class BookingQueueTest final : public QObject {
    Q_OBJECT
private slots:
    void eachHearsItsOwnCommitsOutcome()
    {
        // Every phone sends one of each, all at once, so that they share commits.
        constexpr int kPhones = 12;
        std::mutex mutex;
        std::set<QString> committed;
        // This function plays the commit: it answers the bookings in the order received, one
        // outcome for each, and the start of the note chooses the answer, so 重发3 gives
        // BookedBefore.
        BookingQueue queue([&](const std::vector<PhoneBooking>& bookings) {
            std::vector<Outcome<Booking>> outcomes;
            for (const PhoneBooking& booking : bookings) {
                const QString& text = booking.entry.record.note;
                if (text.startsWith(QStringLiteral("磁盘满")))
                    outcomes.emplace_back(FailureReason{QStringLiteral("磁盘已满")});
                else
                    outcomes.emplace_back(text.startsWith(QStringLiteral("重发")) ? Booking::BookedBefore
                                                                                  : Booking::Booked);
            }
            // The notes are recorded as the last step before returning, so a phone that got its
            // answer too early could find its own note missing. Entries with a full disk are
            // recorded as well: the set tells which entries a commit handled, not which succeeded.
            const std::lock_guard lock(mutex);
            for (const PhoneBooking& booking : bookings)
                committed.insert(booking.entry.record.note);
            return outcomes;
        });
        std::atomic_int wrong = 0;
        std::vector<std::thread> phones;
        for (int p = 0; p < kPhones; ++p)
            phones.emplace_back([&, p] {
                for (const QString& kind : {QStringLiteral("新的"), QStringLiteral("重发"), QStringLiteral("磁盘满")}) {
                    const QString text = kind + QString::number(p);
                    // The phone waits here for its outcome, so it has one entry under way at a
                    // time and commits are shared between phones, not within one.
                    const Outcome<Booking> outcome = queue.BookAndWait(Sent(text));
                    const QString got = !outcome                            ? outcome.Reason()
                                        : *outcome == Booking::BookedBefore ? QStringLiteral("before")
                                                                            : QStringLiteral("booked");
                    // Another phone's commit may be inserting while this one looks up its text.
                    const std::lock_guard lock(mutex);
                    const QString expected = kind == QStringLiteral("新的")   ? QStringLiteral("booked")
                                             : kind == QStringLiteral("重发") ? QStringLiteral("before")
                                                                              : QStringLiteral("磁盘已满");
                    wrong += got != expected || !committed.count(text);
                }
            });
        // After the joins no thread touches the set or the counter, so both are read below without
        // the lock.
        for (std::thread& phone : phones)
            phone.join();
        QCOMPARE(wrong.load(), 0);
        // Twelve phones with three texts each leave 36 different notes.
        QCOMPARE(committed.size(), size_t(3 * kPhones));
    }
};

QTEST_GUILESS_MAIN(BookingQueueTest)
#include "test_booking_queue.moc"
