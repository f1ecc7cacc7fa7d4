#pragma once

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <type_traits>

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

    // The control of that name. A missing one fails the test function right here; the function
    // goes on with a stand-in where one can be made, so that a renamed control fails its checks
    // instead of crashing the whole test program.
    template <typename T> T* Find(const QString& name) const
    {
        if (T* widget = window_->findChild<T*>(name))
            return widget;
        QTest::qFail(qPrintable(QStringLiteral("no control named %1").arg(name)), __FILE__, __LINE__);
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            auto* standIn = new T;
            standIn->setParent(&standIns_);
            return standIn;
        } else {
            return nullptr;
        }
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
    mutable QWidget standIns_; // never shown
};
