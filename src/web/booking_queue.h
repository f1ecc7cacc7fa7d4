#pragma once

#include <QDateTime>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "web/entry_booking.h"

// Entries from many phones at once are booked together: while one durable commit runs, the
// entries that arrive wait and go in the next one, so the disk's syncs are shared and each
// phone is still answered only after its own entry is on the disk. Under such load the next
// commit waits kReadersGap after the last, for the readers of the files.
inline constexpr std::chrono::milliseconds kReadersGap{25};

class BookingQueue final {
public:
    using Book = std::function<std::vector<Outcome<Booking>>(const std::vector<PhoneBooking>&)>;
    explicit BookingQueue(Book book);
    ~BookingQueue();
    BookingQueue(const BookingQueue&) = delete;
    BookingQueue& operator=(const BookingQueue&) = delete;

    // Waits until the entry is booked (or refused) and says which.
    Outcome<Booking> BookAndWait(PhoneBooking booking);

private:
    void Run();

    struct Waiting {
        PhoneBooking booking;
        std::promise<Outcome<Booking>> answer;
    };
    Book book_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Waiting> waiting_;
    bool ending_ = false;
    std::thread worker_;
};
