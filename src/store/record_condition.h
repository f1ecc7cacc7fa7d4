#pragma once

#include <QString>

// A per-record condition in a form the record store can evaluate over its columns without
// visiting records one by one through a callback.
class RecordCondition final {
public:
    enum class Kind { All, Nothing, DateInMonth, DateInYear, DateMissing, TextEquals };

    static RecordCondition All() { return RecordCondition(Kind::All); }
    static RecordCondition Nothing() { return RecordCondition(Kind::Nothing); }
    static RecordCondition DateInMonth(const QString& field, int year, int month)
    {
        RecordCondition c(Kind::DateInMonth);
        c.field_ = field;
        c.year_ = year;
        c.month_ = month;
        return c;
    }
    static RecordCondition DateInYear(const QString& field, int year)
    {
        RecordCondition c(Kind::DateInYear);
        c.field_ = field;
        c.year_ = year;
        return c;
    }
    // Records whose date field holds no date.
    static RecordCondition DateMissing(const QString& field)
    {
        RecordCondition c(Kind::DateMissing);
        c.field_ = field;
        return c;
    }
    // Whole-text, case-sensitive equality, without trimming.
    static RecordCondition TextEquals(const QString& field, const QString& text)
    {
        RecordCondition c(Kind::TextEquals);
        c.field_ = field;
        c.text_ = text;
        return c;
    }

    Kind kind() const { return kind_; }
    const QString& field() const { return field_; }
    int year() const { return year_; }
    int month() const { return month_; }
    const QString& text() const { return text_; }

private:
    explicit RecordCondition(Kind kind) : kind_(kind) {}
    Kind kind_;
    QString field_;
    int year_ = 0;
    int month_ = 0;
    QString text_;
};
