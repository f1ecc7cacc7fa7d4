/*
 * Shows today's date and the income, expense and surplus of the month chosen in the shared period
 * selectors. The constructor only places the labels, leaving the date and figures blank until
 * Start or UpdateHomeSummary fills them. Start and Enter both move the selectors to the current
 * period before the month is read from them, but Start sums from the files while Enter goes
 * through the store.
 */
#include "stats/home_page.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>

#include "base/text_functions.h"
#include "screen/fonts.h"
#include "screen/layout.h"

namespace {
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
} // namespace

// Labels sit at fixed positions, given as left, top, width and height. Those whose text changes
// later are kept as members; the captions are not.
HomePage::HomePage(RecordStore& store, Clock clock, PeriodSelectors selectors, PageSwitcher showPage, QWidget* parent)
    : QWidget(parent), store_(store), clock_(std::move(clock)), selectors_(selectors), showPage_(std::move(showPage))
{
    setObjectName(PageObjectName(Page::Home));
    const QFont font = PixelFont(kSong, 14);
    const QFont welcomeFont = PixelFont(kSong, 16);
    PlaceLabel(this, QStringLiteral("透明标签22"), {8, 29, 48, 24}, QStringLiteral("今天是"), Qt::black, &font);
    today_ = PlaceLabel(this, QStringLiteral("今日时间透明标签"), {49, 29, 124, 24}, QString(), Qt::black, &font);
    PlaceLabel(this, QStringLiteral("透明标签23"), {8, 66, 93, 24}, QStringLiteral("本月现共收入："), kNavy, &font);
    figures_.income = PlaceLabel(this, QStringLiteral("本月现收入"), {104, 66, 85, 24}, QString(), kRed, &font);
    PlaceLabel(this, QStringLiteral("透明标签24"), {8, 104, 93, 24}, QStringLiteral("本月现共支出："), kNavy, &font);
    figures_.expense = PlaceLabel(this, QStringLiteral("本月现支出"), {104, 104, 85, 24}, QString(), kRed, &font);
    PlaceLabel(this, QStringLiteral("透明标签27"), {8, 144, 93, 24}, QStringLiteral("本月现　盈余："), kNavy, &font);
    figures_.surplus = PlaceLabel(this, QStringLiteral("本月盈余"), {104, 144, 85, 24}, QString(), kRed, &font);

    auto* title = Place<QLabel>(this, QStringLiteral("图片框6"), {189, 21, 328, 216});
    // Keeping the aspect ratio can leave the picture smaller than the label in one direction;
    // centring it splits the spare room evenly.
    title->setPixmap(QPixmap(QStringLiteral(":/pictures/title.jpg"))
                         .scaled(title->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    title->setAlignment(Qt::AlignCenter);
    // The picture's own words, for a screen reader.
    title->setAccessibleName(QStringLiteral("青禾账本　家庭收支　一目了然"));

    // The figures can be selected and copied, for a calculator or a spreadsheet.
    for (QLabel* figure : {figures_.income, figures_.expense, figures_.surplus})
        figure->setTextInteractionFlags(Qt::TextSelectableByMouse);

    PlaceLabel(this, QStringLiteral("透明标签25"), {45, 285, 456, 32},
               QStringLiteral("欢迎您使用青禾账本，希望能给您的家庭理财带来帮助！"), Qt::black, &welcomeFont);
}

void HomePage::Start()
{
    // This must come first: the month summed below is read from the selectors' texts, not from the
    // clock.
    SelectCurrentPeriod(selectors_, clock_);
    today_->setText(DateText(clock_().date()));
    // At start-up the month is summed from the files, before any ledger is read whole.
    const Period month = Period::Month(selectors_.year->currentText(), selectors_.month->currentText());
    ShowTotals(MonthTotalsFromFiles(store_, month), figures_, QString());
}

void HomePage::Enter()
{
    // The selectors are reset before the summary reads them, so returning to this page drops a
    // month picked elsewhere.
    SelectCurrentPeriod(selectors_, clock_);
    showPage_(Page::Home);
    UpdateHomeSummary();
}

// Sums whatever month the selectors show and does not move them, so a caller that wants the
// current month must select it first, as Enter does.
void HomePage::UpdateHomeSummary()
{
    const Period month = Period::Month(selectors_.year->currentText(), selectors_.month->currentText());
    ShowTotals(PeriodTotals(store_, month), figures_, QString());
}
