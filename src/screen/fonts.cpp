/*
 * Gives the Chinese family names used by the layouts ordered lists of substitute faces, then makes
 * one of them, at a pixel height, the application's default font.
 */
#include "screen/fonts.h"

#include <QApplication>
#include <QStringList>

void InstallFontSubstitutions()
{
    const QStringList song{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                           QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList kai{QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"),
                          QStringLiteral("AR PL UMing CN")};
    const QStringList hei{QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Zen Hei Sharp"),
                          QStringLiteral("AR PL UMing CN")};
    // Qt consults a list in order when the named family is missing. insertSubstitutions skips
    // names already listed, so a repeated call adds nothing.
    QFont::insertSubstitutions(kSong, song);
    QFont::insertSubstitutions(QStringLiteral("宋体_GB2312"), song);
    QFont::insertSubstitutions(kKai, kai);
    QFont::insertSubstitutions(QStringLiteral("楷体"), kai);
    QFont::insertSubstitutions(kHei, hei);
}

QFont PixelFont(const QString& family, int pixelSize, bool bold, bool underline)
{
    QFont font(family);
    // A height in pixels does not vary with screen DPI, so text keeps its proportion to controls
    // placed in pixels.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

void SetUpProgramFonts()
{
    InstallFontSubstitutions();
    QApplication::setFont(PixelFont(kSong, 12));
}
