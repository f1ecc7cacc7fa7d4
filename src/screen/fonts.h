#pragma once

#include <QFont>
#include <QString>

// Font names the window layouts use; Linux knows none of them, so they are mapped once at
// start-up to the CJK faces the program installs.
inline const QString kSong = QStringLiteral("宋体");
inline const QString kKai = QStringLiteral("楷体_GB2312");
inline const QString kHei = QStringLiteral("黑体");

void InstallFontSubstitutions();

// The substitutions, and 宋体 at 12 pixels as the default font of every control.
void SetUpProgramFonts();

// A font of the family at a character height in pixels.
QFont PixelFont(const QString& family, int pixelSize, bool bold = false, bool underline = false);
