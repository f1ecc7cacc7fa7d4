#pragma once

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/main_window.h"
#include "base/clock.h"
#include "screen/list_box.h"
#include "store/record_store.h"
#include "support/scripted_dialogs.h"
#include "support/temp_base.h"

// The real main window over a fresh base directory, with scripted message boxes and a clock
// fixed at a chosen moment.
class WindowFixture final {
public:
    explicit WindowFixture(QDateTime now = QDateTime(QDate(2026, 12, 20), QTime(10, 30)));

    // Builds and shows the window; call after the files are prepared.
    MainWindow& Open();
    MainWindow& Window() { return *window_; }
    ScriptedDialogs& Dialogs() { return dialogs_; }
    RecordStore& Store() { return store_; }
    TempBaseDirectory& Base() { return base_; }
    void SetNow(const QDateTime& now) { now_ = now; }

    template <typename T> T* Find(const QString& name) const
    {
        T* widget = window_->findChild<T*>(name);
        if (!widget)
            qWarning("no control named %s", qPrintable(name));
        return widget;
    }
    QString Text(const QString& name) const;
    bool Enabled(const QString& name) const;
    // A real mouse click on the control; a disabled control ignores it.
    void Click(const QString& name);
    // The user selects a row of a list box by clicking it.
    void SelectRow(const QString& listName, int row);
    // Replaces the text of an edit box as the user would type it.
    void Type(const QString& editName, const QString& text);

private:
    TempBaseDirectory base_;
    QDateTime now_;
    RecordStore store_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};
