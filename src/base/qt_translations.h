#pragma once

class QCoreApplication;

// Installs Qt's own translations (message-box buttons, file dialogs, the calendar, the
// command-line parser's help and errors) for the
// system's language when it is Chinese, otherwise for Simplified Chinese, the program's own
// language, and makes that the default locale. False when Qt's translation file is missing;
// Qt then speaks English.
bool InstallQtTranslations(QCoreApplication& application);
