#include "screen/pie_chart.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLegendMarker>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>

#include <algorithm>
#include <cmath>

#include "base/text_functions.h"
#include "screen/pie_label_arms.h"

PieChart::PieChart(const QString& title, const QString& unit, const QList<QColor>& colours, QWidget* parent)
    : QChartView(new QChart, parent), title_(title), unit_(unit), colours_(colours)
{
    // Built with its chart: setChart would let go of a chart the view made itself, undeleted.
    QChart* chart = this->chart();
    chart->setTitle(title.trimmed());
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    series_ = new QPieSeries(chart);
    series_->setPieSize(0.62);
    chart->addSeries(series_);
    setRenderHint(QPainter::Antialiasing);
    setAccessibleName(title.trimmed());
    emptyNote_ = new QLabel(QStringLiteral("暂无记录"), this);
    emptyNote_->setAlignment(Qt::AlignCenter);
    emptyNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetSectorCount(int(colours.size()));
}

QColor PieChart::SectorColour(int index) const
{
    return colours_.isEmpty() ? QColor(Qt::gray) : colours_.at(index % colours_.size());
}

void PieChart::SetSectorCount(int count)
{
    count = std::max(count, 0);
    values_.resize(size_t(count));
    while (labels_.size() < count)
        labels_.append(QString());
    labels_.resize(count);
    selected_ = std::clamp(selected_, 0, std::max(count - 1, 0));
    Redraw();
}

void PieChart::SelectSector(int index) { selected_ = std::clamp(index, 0, std::max(SectorCount() - 1, 0)); }

void PieChart::SetSectorValue(const MoneySum& value)
{
    if (values_.empty())
        return;
    values_[size_t(selected_)] = value;
    Redraw();
}

void PieChart::SetSectorLabel(const QString& label)
{
    if (values_.empty())
        return;
    labels_[selected_] = label;
    Redraw();
}

double PieChart::Drawn(int index) const
{
    const MoneySum& value = values_.at(size_t(index));
    return value.IsFinite() ? std::max(value.Sum(), 0.0) : 0.0;
}

MoneySum PieChart::DrawnTotal() const
{
    MoneySum total;
    for (const MoneySum& value : values_)
        if (value.IsFinite() && value.Sum() > 0.0)
            total.Add(value);
    return total;
}

QString PieChart::ValueText(int index) const
{
    return labels_.value(index) + values_.at(size_t(index)).Text() + QStringLiteral(" ") + unit_;
}

QString PieChart::ShareText(int index) const
{
    const double total = DrawnTotal().Sum();
    if (total <= 0.0 || !values_.at(size_t(index)).IsFinite())
        return {};
    return PercentText(Drawn(index) / total);
}

QString PieChart::SectorCaption(int index) const
{
    const QString share = ShareText(index);
    return share.isEmpty() ? ValueText(index) : ValueText(index) + QStringLiteral("（") + share + QStringLiteral("）");
}

void PieChart::Redraw()
{
    // Slices are kept and updated in place; only a new number of sectors rebuilds them.
    if (series_->count() != SectorCount()) {
        series_->clear();
        for (int i = 0; i < SectorCount(); ++i) {
            auto* slice = series_->append(QString(), 0.0);
            slice->setColor(SectorColour(i));
            slice->setLabelPosition(QPieSlice::LabelOutside);
        }
    }
    const QList<QPieSlice*> slices = series_->slices();
    int drawn = 0;
    for (int i = 0; i < SectorCount(); ++i)
        drawn += Drawn(i) > 0.0 ? 1 : 0;
    std::vector<double> shares;
    const double total = DrawnTotal().Sum();
    for (int i = 0; i < SectorCount(); ++i)
        if (Drawn(i) > 0.0)
            shares.push_back(Drawn(i) / total);
    const std::vector<double> arms = PieLabelArms(shares);
    size_t drawnIndex = 0;
    for (int i = 0; i < SectorCount(); ++i) {
        // A sector cannot be drawn smaller than nothing; its legend entry still gives its value.
        const double shown = Drawn(i);
        QPieSlice* slice = slices[i];
        slice->setValue(shown);
        slice->setLabel(ShareText(i));
        slice->setLabelVisible(shown > 0.0);
        if (shown > 0.0)
            slice->setLabelArmLengthFactor(arms[drawnIndex++]);
        // White seams between sectors; a sector alone, or of nothing, has no seam to draw.
        slice->setBorderColor(shown > 0.0 && drawn > 1 ? QColor(Qt::white) : QColor(Qt::transparent));
    }
    // The legend names each sector with its value; the pie itself shows the shares.
    const QList<QLegendMarker*> markers = chart()->legend()->markers(series_);
    const QFontMetricsF metrics(chart()->legend()->font());
    qreal widest = 0.0;
    for (int i = 0; i < markers.size() && i < SectorCount(); ++i) {
        markers[i]->setLabel(ValueText(i));
        widest = std::max(widest, metrics.horizontalAdvance(ValueText(i)));
    }
    // The legend does not lay itself out again for a changed label; it is given the room of
    // its widest entry (the text, its square and their margins), so every entry shows whole.
    chart()->legend()->setMinimumWidth(widest + 3.0 * metrics.height());
    emptyNote_->setVisible(drawn == 0);
    // A screen reader reads the chart as the legend and the pie show it: each sector's label,
    // value and share, or the note that there is nothing to draw.
    QStringList sectors;
    for (int i = 0; i < SectorCount(); ++i)
        sectors << SectorCaption(i);
    setAccessibleDescription(drawn == 0 ? emptyNote_->text() : sectors.join(QStringLiteral("；")));
}

void PieChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    emptyNote_->setGeometry(rect());
}
