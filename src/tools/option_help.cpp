/*
 * Builds the help text of a program from its option list in two passes: the first finds the widest
 * name column, the second writes each option padded to that width. Widths are counted in terminal
 * columns and not in characters, so descriptions line up behind Chinese value names too.
 */
#include "tools/option_help.h"

#include <QStringList>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <string>

#include <locale.h>

namespace {

// Columns the text takes on a terminal, as the C library's UTF-8 locale counts them.
int DisplayWidth(const QString& text)
{
    // Made once and kept for the life of the program. If the locale cannot be had, the width falls
    // back to the number of UTF-16 units.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8)
        return int(text.size());
    // wcwidth() follows the current locale. uselocale() changes it for this thread only, and the
    // previous one must be put back before returning.
    const locale_t previous = uselocale(utf8);
    const std::wstring wide = text.toStdWString();
    int width = 0;
    // wcwidth() gives -1 for a character that cannot be printed, which max() counts as 0. "--home
    // <目录>" has 11 characters and takes 13 columns.
    for (const wchar_t c : wide)
        width += std::max(0, ::wcwidth(c));
    uselocale(previous);
    return width;
}

QString NamesOf(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QStringLiteral(" <%1>").arg(option.valueName());
    return text;
}

} // namespace

QString OptionHelpText(const char* program, const QString& description, const QList<QCommandLineOption>& options)
{
    int widest = 0;
    for (const QCommandLineOption& option : options)
        widest = std::max(widest, DisplayWidth(NamesOf(option)));
    QString text = QStringLiteral("用法：%1 [选项]\n%2\n\n选项：\n").arg(QString::fromLatin1(program), description);
    for (const QCommandLineOption& option : options) {
        const QString names = NamesOf(option);
        // With a widest name of 17 columns, a name of 13 gets 17 - 13 + 2 = 6 spaces, and the
        // widest itself gets 2.
        text += QStringLiteral("  ") + names + QString(widest - DisplayWidth(names) + 2, u' ') + option.description() +
                u'\n';
    }
    return text;
}
