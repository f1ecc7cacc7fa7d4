#pragma once

#include <QObject>

class QDateTimeEdit;

// Right and Left in a date box move by a whole part (year, month, day) and select it, counted
// from the part the user last typed into: a part typed full has already moved the box on to
// the next one, and the Right after it must not skip a part.
class DateSectionKeys final : public QObject {
public:
    explicit DateSectionKeys(QDateTimeEdit* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDateTimeEdit* box_;
    int typedSection_ = -1; // the part the last key typed into; -1 after any other key
};
