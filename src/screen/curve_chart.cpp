#include "screen/curve_chart.h"

#include <QBarCategoryAxis>
#include <QCursor>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The smallest 1, 2 or 5 times a power of ten that is at least the value.
double NiceCeiling(double value)
{
    if (value <= 0.0)
        return 0.0;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= value)
            return step * power;
    return 10.0 * power;
}

// Ticks at whole steps of 1, 2 or 5 times a power of ten, about five to the top.
double TickStep(double top) { return std::max(1.0, NiceCeiling(top / 5.0)); }

// Room between a point and its figure.
constexpr qreal kFigureGap = 3.0;

} // namespace

CurveChart::CurveChart(const QString& title, const QList<SeriesStyle>& series, const QString& categoryTitle,
                       const QString& unit, const QString& firstPointLabel, QWidget* parent)
    : QChartView(new QChart, parent), title_(title), styles_(series), unit_(unit), seriesCount_(int(series.size()))
{
    // Built with its chart: setChart would let go of a chart the view made itself, undeleted.
    QChart* chart = this->chart();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    categories_ = new QBarCategoryAxis(chart);
    categories_->setTitleText(categoryTitle);
    values_ = new QValueAxis(chart);
    values_->setTitleText(unit);
    values_->setLabelFormat(QStringLiteral("%.0f"));
    values_->setTickType(QValueAxis::TicksDynamic);
    values_->setTickAnchor(0.0);
    chart->addAxis(categories_, Qt::AlignBottom);
    chart->addAxis(values_, Qt::AlignLeft);
    const QList<Qt::PenStyle> dashes{Qt::SolidLine, Qt::DashLine};
    for (int i = 0; i < series.size(); ++i) {
        auto* line = new QLineSeries(chart);
        line->setName(series[i].name);
        QPen pen(series[i].colour, 2, dashes.value(i, Qt::SolidLine));
        line->setPen(pen);
        line->setPointsVisible(true);
        chart->addSeries(line);
        line->attachAxis(categories_);
        line->attachAxis(values_);
        connect(line, &QLineSeries::hovered, this,
                [this, i](const QPointF& point, bool entered) { ShowPointToolTip(size_t(i), point, entered); });
        lines_.push_back(line);
    }
    pointLabelFont_ = lines_.empty() ? QFont() : lines_.front()->pointLabelsFont();
    pointLabelFont_.setPixelSize(9);
    points_.resize(size_t(series.size()));
    pointLabels_.resize(size_t(series.size()));
    if (!points_.empty())
        points_[0].push_back(Point{firstPointLabel, MoneySum()});
    setRenderHint(QPainter::Antialiasing);
    connect(chart, &QChart::plotAreaChanged, this, &CurveChart::PlacePointLabels);
    Redraw();
}

void CurveChart::SetTitle(const QString& title)
{
    title_ = title;
    Redraw();
}

void CurveChart::SetSeriesCount(int count)
{
    seriesCount_ = std::clamp(count, 0, int(styles_.size()));
    Redraw();
}

void CurveChart::SetAxisMaximum(qint64 maximum)
{
    axisMaximum_ = maximum;
    Redraw();
}

void CurveChart::SelectSeries(int index) { selectedSeries_ = std::clamp(index, 0, int(styles_.size()) - 1); }

void CurveChart::SetPointCount(int count)
{
    points_[size_t(selectedSeries_)].resize(size_t(std::max(count, 0)));
    selectedPoint_ = 0;
    Redraw();
}

void CurveChart::SelectPoint(int index) { selectedPoint_ = index; }

void CurveChart::SetPointLabel(const QString& label)
{
    auto& points = points_[size_t(selectedSeries_)];
    if (selectedPoint_ < 0 || size_t(selectedPoint_) >= points.size())
        return;
    points[size_t(selectedPoint_)].label = label;
    UpdateCategories();
    UpdateDescription();
}

void CurveChart::SetPointValue(const MoneySum& value)
{
    auto& points = points_[size_t(selectedSeries_)];
    if (selectedPoint_ < 0 || size_t(selectedPoint_) >= points.size())
        return;
    points[size_t(selectedPoint_)].value = value;
    QLineSeries* line = lines_[size_t(selectedSeries_)];
    // With every point drawn, only the one that changed moves.
    if (line->count() == qsizetype(points.size()) && value.IsFinite())
        line->replace(selectedPoint_, QPointF(qreal(selectedPoint_), value.Sum()));
    else
        RedrawSeries(size_t(selectedSeries_));
    UpdateValueRange();
    UpdateDescription();
}

qreal CurveChart::DrawnAxisMaximum() const { return values_->max(); }

void CurveChart::Redraw()
{
    chart()->setTitle(title_);
    for (size_t s = 0; s < lines_.size(); ++s) {
        lines_[s]->setVisible(int(s) < seriesCount_);
        RedrawSeries(s);
    }
    UpdateCategories();
    UpdateValueRange();
    UpdateDescription();
}

void CurveChart::UpdateDescription()
{
    setAccessibleName(title_);
    QStringList lines;
    for (size_t p = 0; seriesCount_ > 0 && p < points_[0].size(); ++p) {
        QStringList figures;
        for (size_t s = 0; s < size_t(seriesCount_) && s < points_.size(); ++s) {
            if (p >= points_[s].size())
                continue;
            const MoneySum& value = points_[s][p].value;
            figures << styles_.value(qsizetype(s)).name + QStringLiteral(" ") +
                           (value.IsFinite() ? value.Text() + QStringLiteral(" ") + unit_ : QStringLiteral("溢出"));
        }
        lines << points_[0][p].label + QStringLiteral("：") + figures.join(QStringLiteral("，"));
    }
    setAccessibleDescription(lines.join(QStringLiteral("；")));
}

void CurveChart::RedrawSeries(size_t series)
{
    QList<QPointF> drawn;
    QStringList overflowed;
    for (size_t p = 0; p < points_[series].size(); ++p) {
        const Point& point = points_[series][p];
        if (point.value.IsFinite())
            drawn.append(QPointF(qreal(p), point.value.Sum()));
        else
            overflowed << point.label;
    }
    lines_[series]->replace(drawn);
    QString name = styles_[qsizetype(series)].name;
    if (!overflowed.isEmpty())
        name += QStringLiteral("（") + overflowed.join(u'、') + QStringLiteral("溢出）");
    for (QLegendMarker* marker : chart()->legend()->markers(lines_[series]))
        marker->setLabel(name);
}

void CurveChart::UpdateCategories()
{
    // One label per point place; the first series that has a point there names it.
    QStringList labels;
    for (const auto& points : points_)
        for (size_t p = labels.size(); p < points.size(); ++p)
            labels.append(points[p].label);
    if (labels != categories_->categories())
        categories_->setCategories(labels);
}

void CurveChart::UpdateValueRange()
{
    double largest = 0.0;
    for (size_t s = 0; s < points_.size() && int(s) < seriesCount_; ++s)
        for (const Point& point : points_[s])
            if (point.value.IsFinite())
                largest = std::max(largest, point.value.Sum());
    // The maximum that was set is the top unless a point lies above it; then the top is the
    // first whole step at or above that point.
    double top = double(axisMaximum_);
    if (largest > top) {
        const double step = TickStep(largest);
        top = std::ceil(largest / step) * step;
    }
    if (top <= 0.0)
        top = 1000.0;
    // The axis lays out a label per tick at each change: a wider step goes in before a taller
    // range and a shorter range before a narrower step, so that no step ever meets a range it
    // would cut into hundreds of thousands of ticks.
    const double step = TickStep(top);
    const auto setRange = [&] {
        if (values_->max() != top || values_->min() != 0.0)
            values_->setRange(0.0, top);
    };
    const auto setStep = [&] {
        if (values_->tickInterval() != step)
            values_->setTickInterval(step);
    };
    if (step > values_->tickInterval()) {
        setStep();
        setRange();
    } else {
        setRange();
        setStep();
    }
    PlacePointLabels();
}

QString CurveChart::PointToolTip(int series, int point) const
{
    const Point& p = points_.at(size_t(series)).at(size_t(point));
    return p.label + QStringLiteral(" ") + styles_.value(series).name + QStringLiteral("：") + p.value.Text() +
           QStringLiteral(" ") + unit_;
}

void CurveChart::ShowPointToolTip(size_t series, const QPointF& point, bool entered)
{
    const auto index = qsizetype(std::lround(point.x()));
    if (!entered || index < 0 || index >= qsizetype(points_[series].size())) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(QCursor::pos(), PointToolTip(int(series), int(index)), this);
}

void CurveChart::PlacePointLabels()
{
    // Qt Charts writes a point's value with six digits at most; each label here is the figure.
    struct Candidate {
        size_t series;
        size_t point;
    };
    std::vector<Candidate> candidates;
    for (size_t s = 0; s < points_.size(); ++s) {
        auto& labels = pointLabels_[s];
        while (labels.size() > points_[s].size()) {
            delete labels.back();
            labels.pop_back();
        }
        while (labels.size() < points_[s].size()) {
            auto* label = new QGraphicsSimpleTextItem(chart());
            label->setFont(pointLabelFont_);
            label->setBrush(styles_[qsizetype(s)].colour);
            labels.push_back(label);
        }
        for (size_t p = 0; p < labels.size(); ++p) {
            labels[p]->setVisible(false);
            if (int(s) < seriesCount_ && points_[s][p].value.IsFinite())
                candidates.push_back({s, p});
        }
    }
    // Figures of something are placed before the zeros, which give way to them.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&](const Candidate& c) { return points_[c.series][c.point].value.Sum() != 0.0; });
    const QRectF plot = chart()->plotArea();
    QList<QRectF> taken;
    for (const auto& [s, p] : candidates) {
        const MoneySum& value = points_[s][p].value;
        QGraphicsSimpleTextItem* label = pointLabels_[s][p];
        label->setText(value.Text());
        const QPointF at = chart()->mapToPosition(QPointF(qreal(p), value.Sum()), lines_[s]);
        const QSizeF size = label->boundingRect().size();
        const qreal left = std::clamp(at.x() - size.width() / 2, plot.left(), plot.right() - size.width());
        // Above the point, else below it; a figure that fits neither is told by the tooltip.
        for (const qreal top : {at.y() - size.height() - kFigureGap, at.y() + kFigureGap}) {
            const QRectF place(QPointF(left, top), size);
            const bool free = std::none_of(taken.cbegin(), taken.cend(),
                                           [&](const QRectF& other) { return other.intersects(place); });
            if (plot.contains(place) && free) {
                label->setPos(place.topLeft());
                label->setVisible(true);
                taken << place;
                break;
            }
        }
    }
}
