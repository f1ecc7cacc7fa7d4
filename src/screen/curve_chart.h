#pragma once

#include <QChartView>
#include <QColor>
#include <QStringList>

#include <vector>

#include "base/money_sum.h"

class QBarCategoryAxis;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

// The curve chart control: named, coloured series from the layout; the program sets the title,
// the number of series, the value-axis maximum and, for the selected series and point, the
// point's label and value. A point above the maximum raises the drawn axis to the first whole
// step above the largest point, so that nothing is drawn outside the plot; AxisMaximum keeps
// reporting the maximum that was set. Each point's figure is written above or below it, inside
// the plot; a figure that would overprint another is left out, and every point tells its figure
// in a tooltip when the pointer rests on it. A value that is not finite is left out of its line,
// and the legend names the points that overflowed.
class CurveChart final : public QChartView {
    Q_OBJECT
public:
    struct SeriesStyle {
        QString name;
        QColor colour;
    };
    CurveChart(const QString& title, const QList<SeriesStyle>& series, const QString& categoryTitle,
               const QString& unit, const QString& firstPointLabel, QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    void SetSeriesCount(int count);
    void SetAxisMaximum(qint64 maximum);
    void SelectSeries(int index);
    void SetPointCount(int count);
    void SelectPoint(int index);
    void SetPointLabel(const QString& label);
    void SetPointValue(const MoneySum& value);

    QString Title() const { return title_; }
    int SeriesCount() const { return seriesCount_; }
    qint64 AxisMaximum() const { return axisMaximum_; }
    qreal DrawnAxisMaximum() const;
    QString SeriesName(int series) const { return styles_.value(series).name; }
    QColor SeriesColour(int series) const { return styles_.value(series).colour; }
    int PointCount(int series) const { return int(points_.at(size_t(series)).size()); }
    QString PointLabel(int series, int point) const { return points_.at(size_t(series)).at(size_t(point)).label; }
    double PointValue(int series, int point) const { return points_.at(size_t(series)).at(size_t(point)).value.Sum(); }
    // What the pointer resting on the point shows: the point's label, its series and its figure.
    QString PointToolTip(int series, int point) const;

private:
    struct Point {
        QString label;
        MoneySum value;
    };
    void Redraw();
    // Draws the series' finite points and names its overflowed ones in the legend.
    void RedrawSeries(size_t series);
    void UpdateCategories();
    void UpdateValueRange();
    // Writes each drawn point's figure above or below it where it overprints nothing.
    void PlacePointLabels();
    void ShowPointToolTip(size_t series, const QPointF& point, bool entered);
    // What a screen reader reads of the chart: each point's label with every series' figure.
    void UpdateDescription();

    QString title_;
    QList<SeriesStyle> styles_;
    QString unit_;
    int seriesCount_ = 0;
    qint64 axisMaximum_ = 0;
    int selectedSeries_ = 0;
    int selectedPoint_ = 0;
    std::vector<std::vector<Point>> points_;
    std::vector<QLineSeries*> lines_;
    std::vector<std::vector<QGraphicsSimpleTextItem*>> pointLabels_;
    QFont pointLabelFont_;
    QBarCategoryAxis* categories_ = nullptr;
    QValueAxis* values_ = nullptr;
};
