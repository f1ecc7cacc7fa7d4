/*
 * Builds the controls that surround the pages at fixed pixel positions on the client widget, and
 * hands back the page buttons and the page stack for the caller to connect. Pictures are filled in
 * by a second call, which finds each box again by its object name, so the controls must already be
 * placed on the same widget.
 */
#include "app/client_controls.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>

#include "base/base_paths.h"
#include "base/file_reading.h"
#include "screen/fonts.h"
#include "screen/layout.h"
#include "store/ledger_files.h"

namespace {

struct PageButton {
    const char16_t* name;
    const char16_t* caption;
    int left;
};
// Entries follow ButtonIndex, since a button's place here becomes its index in pageButtons;
// reorder both together. Buttons are 60 wide and start 68 apart, except the last, which stands off
// by 14 pixels instead of 8.
constexpr std::array<PageButton, 8> kPageButtons{{{u"按钮17", u"首页", 120},
                                                  {u"按钮1", u"收入", 188},
                                                  {u"按钮2", u"支出", 256},
                                                  {u"按钮3", u"统计", 324},
                                                  {u"按钮4", u"关于", 392},
                                                  {u"按钮9", u"帮助", 460},
                                                  {u"按钮15", u"设置", 528},
                                                  {u"按钮10", u"退出", 602}}};

// Shared by placing and loading so that both agree on the name; index 0 gives 图片框1.
QString PictureBoxName(int i) { return QStringLiteral("图片框%1").arg(i + 1); }

} // namespace

ClientControls PlaceClientControls(QWidget* client)
{
    ClientControls controls;
    for (size_t i = 0; i < kPageButtons.size(); ++i) {
        const PageButton& b = kPageButtons[i];
        controls.pageButtons[i] =
            Place<QPushButton>(client, QString::fromUtf16(b.name), {b.left, 8, 60, 30}, QString::fromUtf16(b.caption));
    }
    const QFont nameFont = PixelFont(kSong, 16);
    const std::array<int, 3> labelTops{27, 159, 290};
    // Each picture starts 21 below its label's top (27 to 48), which clears the label's 19 pixels.
    const std::array<int, 3> pictureTops{48, 180, 311};
    for (int i = 0; i < 3; ++i) {
        PlaceLabel(client, QStringLiteral("透明标签%1").arg(i + 1), {37, labelTops[size_t(i)], 32, 19}, Persons()[i],
                   Qt::black, &nameFont);
        auto* picture = Place<QLabel>(client, PictureBoxName(i), {8, pictureTops[size_t(i)], 96, 96});
        picture->setAlignment(Qt::AlignCenter);
        // A screen reader reads the picture as the member it shows.
        picture->setAccessibleName(Persons()[i]);
    }
    auto* frame = Place<QFrame>(client, QStringLiteral("外形框1"), {120, 48, 544, 360});
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    // Inset from the frame by 3 pixels at the left and top and 5 at the right and bottom, so the
    // border stays visible.
    controls.pages = Place<QStackedWidget>(client, QStringLiteral("选择夹1"), {123, 51, 536, 352});
    return controls;
}

void LoadFamilyPictures(QWidget* client)
{
    for (int i = 0; i < 3; ++i) {
        auto* box = client->findChild<QLabel*>(PictureBoxName(i));
        QPixmap picture;
        const QByteArray bytes = ReadWholeFile(SysdataPath(Persons()[i] + QStringLiteral(".jpg")));
        if (!bytes.isEmpty() && picture.loadFromData(bytes)) {
            // Scaled in device pixels, then marked with the ratio: at ratio 2 a 96 box gets up to
            // 192 pixels, still drawn 96 wide. Without the mark it would be drawn twice too large.
            const qreal ratio = client->devicePixelRatioF();
            QPixmap fitted = picture.scaled(box->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            fitted.setDevicePixelRatio(ratio);
            box->setPixmap(fitted);
        }
    }
}
