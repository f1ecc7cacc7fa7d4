#pragma once

#include <QChartView>
#include <QColor>
#include <QStringList>

#include <vector>

#include "base/money_sum.h"

class QLabel;
class QPieSeries;

// The pie chart control: a fixed title, unit and sector colours from the layout; the program
// sets the number of sectors and, for the selected sector, its value and label. Each sector is
// drawn with its share; the legend names it with its label and its value in the unit. A value
// that is not finite is not drawn, and its legend entry reads 溢出.
class PieChart final : public QChartView {
    Q_OBJECT
public:
    PieChart(const QString& title, const QString& unit, const QList<QColor>& colours, QWidget* parent = nullptr);

    void SetSectorCount(int count);
    void SelectSector(int index);
    void SetSectorValue(const MoneySum& value);
    void SetSectorLabel(const QString& label);

    QString Title() const { return title_; }
    QString Unit() const { return unit_; }
    int SectorCount() const { return int(values_.size()); }
    double SectorValue(int index) const { return values_.at(size_t(index)).Sum(); }
    QString SectorLabel(int index) const { return labels_.value(index); }
    QColor SectorColour(int index) const;
    // What the chart tells of a sector: label, value with unit and share.
    QString SectorCaption(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Redraw();
    // What a sector is drawn as: nothing below 0 or when not finite.
    double Drawn(int index) const;
    MoneySum DrawnTotal() const;
    // "label value unit", as the legend names a sector.
    QString ValueText(int index) const;
    // The sector's share of the drawn total, "63.6%"; empty when nothing is drawn.
    QString ShareText(int index) const;

    QString title_;
    QString unit_;
    QList<QColor> colours_;
    std::vector<MoneySum> values_;
    QStringList labels_;
    int selected_ = 0;
    QPieSeries* series_ = nullptr;
    QLabel* emptyNote_ = nullptr;
};
