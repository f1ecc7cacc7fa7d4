#include "web/booking_queue.h"

BookingQueue::BookingQueue(Book book) : book_(std::move(book)), worker_([this] { Run(); }) {}

BookingQueue::~BookingQueue()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    arrived_.notify_all();
    worker_.join();
}

Outcome<Booking> BookingQueue::BookAndWait(PhoneBooking booking)
{
    std::future<Outcome<Booking>> answer;
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back({std::move(booking), {}});
        answer = waiting_.back().answer.get_future();
    }
    arrived_.notify_one();
    return answer.get();
}

void BookingQueue::Run()
{
    for (;;) {
        std::deque<Waiting> taken;
        {
            std::unique_lock lock(mutex_);
            // Entries came during the last commit: many phones are sending. The files are left
            // unlocked a moment before the next commit, so that an open window, which reads a
            // ledger whole after each change, finds them free and keeps up.
            if (!waiting_.empty())
                arrived_.wait_for(lock, kReadersGap, [this] { return ending_; });
            arrived_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            if (waiting_.empty())
                return;
            taken.swap(waiting_);
        }
        std::vector<PhoneBooking> bookings;
        for (const Waiting& w : taken)
            bookings.push_back(w.booking);
        std::vector<Outcome<Booking>> outcomes = book_(bookings);
        for (size_t i = 0; i < taken.size(); ++i)
            taken[i].answer.set_value(std::move(outcomes[i]));
    }
}
