#pragma once

#include <QDialog>

#include <vector>

#include "recurring/recurring_file.h"

class QListWidget;

// 有 3 笔周期记账到期: the occurrences due, each with a tick (all ticked at first). 记账 appends
// the ticked ones and skips the others for good; 以后再说 leaves all of them for next time.
class DueDialog final : public QDialog {
    Q_OBJECT
public:
    DueDialog(std::vector<Occurrence> due, QWidget* parent = nullptr);

    std::vector<OccurrenceChoice> Choices() const;

private:
    std::vector<Occurrence> due_;
    QListWidget* list_ = nullptr;
};

// "2026-03-31 支出 3000 元 房租房贷 爸爸 房租": one occurrence on one line.
QString OccurrenceText(const Occurrence& occurrence);
