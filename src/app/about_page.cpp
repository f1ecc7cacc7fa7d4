/*
 * Lays out a page with an animated logo, the product name, contact links and the version, each at
 * a fixed place. Everything happens in the constructor; afterwards the movie runs by itself and
 * the labels open their own links, so no other method is needed. Link makes the clickable labels
 * and widens them where their text needs it.
 */
#include "app/about_page.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMovie>
#include <QRect>
#include <QString>

#include "base/version.h"
#include "screen/fonts.h"
#include "screen/layout.h"
#include "screen/page.h"

namespace {

// The maker's contacts: the project's own placeholders on reserved example domains.
const QString kSiteUrl = QStringLiteral("https://www.example.com/qinghe/");
const QString kMakerName = QStringLiteral("青禾工作室");
const QString kSupportMail = QStringLiteral("support@example.com");
const QString kChatNumber = QStringLiteral("10000");
const QString kChatSite = QStringLiteral("example.com");

// The width in `place` is a minimum. When the text needs more in the font in use, the label grows
// to the right and keeps its position and height: a place 112 wide whose text needs 130 becomes
// 130 wide, so the link is not cut.
QLabel* Link(QWidget* parent, const QString& name, QRect place, const QString& html)
{
    auto* label = Place<QLabel>(parent, name, place, html);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Without this the label would only emit linkActivated, and nothing here is connected to that
    // signal.
    label->setOpenExternalLinks(true);
    if (label->sizeHint().width() > place.width())
        label->resize(label->sizeHint().width(), place.height());
    return label;
}

} // namespace

AboutPage::AboutPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(PageObjectName(Page::About));
    auto* logo = Place<QLabel>(this, QStringLiteral("图片框5"), {112, 24, 300, 56});
    logo->setAlignment(Qt::AlignCenter);
    // Parented to the label, because setMovie does not take ownership; the movie then goes when
    // the label does.
    auto* movie = new QMovie(QStringLiteral(":/pictures/logo.gif"), QByteArray(), logo);
    // Keeps the decoded frames, so that the repeated loops of the animation need not decode them
    // again.
    movie->setCacheMode(QMovie::CacheAll);
    logo->setMovie(movie);
    movie->start();

    const QFont nameFont = PixelFont(kKai, 56, true);
    PlaceLabel(this, QStringLiteral("透明标签29"), {59, 105, 400, 92}, QStringLiteral("青禾账本"), QColor(128, 224, 0),
               &nameFont);
    PlaceLabel(this, QStringLiteral("透明标签28"), {37, 205, 64, 24}, QStringLiteral("网站网址："));
    Link(this, QStringLiteral("简单超文本框1"), {93, 210, 120, 18},
         QStringLiteral("<a href=\"%1\">%2</a>").arg(kSiteUrl, kMakerName));
    PlaceLabel(this, QStringLiteral("透明标签32"), {37, 237, 56, 24}, QStringLiteral("客服邮箱："));
    Link(this, QStringLiteral("简单超文本框2"), {93, 240, 160, 20},
         QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(kSupportMail));
    PlaceLabel(this, QStringLiteral("透明标签33"), {37, 269, 56, 16}, QStringLiteral("客服ＱＱ："));
    // The address sits inside HTML, so its & signs are written as &amp;. The first argument
    // appears twice, in the address and in the visible text.
    Link(this, QStringLiteral("简单超文本框3"), {93, 269, 112, 16},
         QStringLiteral("<a href=\"tencent://message/?uin=%1&amp;Site=%2&amp;Menu=yes\">"
                        "<img src=\":/pictures/online.png\" width=\"16\" height=\"16\"> 即时交谈 %1</a>")
             .arg(kChatNumber, kChatSite));
    const QFont versionFont = PixelFont(kKai, 16, true);
    PlaceLabel(this, QStringLiteral("透明标签19"), {365, 245, 144, 16},
               QStringLiteral("版本：") + QString::fromLatin1(kQingheVersion), Qt::black, &versionFont);
}
