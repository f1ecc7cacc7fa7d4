#pragma once

#include <QString>

#include <optional>
#include <utility>

// Why something could not be done, in words the caller can show or print.
struct FailureReason {
    QString reason;
};

// The result of work that may fail: a value, or the reason it is missing. Outcome<> is work
// that gives nothing but may fail. Tested as a bool; the reason of a value is empty. Every
// function returning one must have its outcome looked at ([[nodiscard]]).
template <typename T = void> class [[nodiscard]] Outcome final {
public:
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(FailureReason failure) : reason_(std::move(failure.reason)) {}

    explicit operator bool() const { return value_.has_value(); }
    bool Done() const { return value_.has_value(); }
    const QString& Reason() const { return reason_; }

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // The value, taken out of the outcome.
    T Take() { return std::move(*value_); }

private:
    std::optional<T> value_;
    QString reason_;
};

// Work done or not. Tested as a bool only where a condition is written, so that a reason is
// never lost by turning the outcome into a plain bool on the way out.
template <> class [[nodiscard]] Outcome<void> final {
public:
    Outcome() = default;
    Outcome(FailureReason failure) : failed_(true), reason_(std::move(failure.reason)) {}

    explicit operator bool() const { return !failed_; }
    bool Done() const { return !failed_; }
    const QString& Reason() const { return reason_; }

private:
    bool failed_ = false;
    QString reason_;
};
