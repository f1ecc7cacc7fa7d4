/*
 * Loads Qt's qtbase translation for a Chinese locale and installs it in the application, which
 * must already exist. The default locale is set first, so it stays Chinese even when no
 * translation loads.
 */
#include "base/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication& application)
{
    const QLocale system = QLocale::system();
    const QLocale chinese = system.language() == QLocale::Chinese ? system : QLocale(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    // Installing does not transfer ownership, so the application is the parent and keeps the
    // translator alive after this call.
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Traditional Chinese falls back to Simplified where Qt has no translation of its own.
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        !translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
