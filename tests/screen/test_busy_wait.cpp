/*
 * Checks that ShowWaiting(true) sets the wait cursor at once without letting queued work run, and
 * that ShowWaiting(false) takes it back, after which the event loop delivers the held paint and
 * call.
 */
#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include "screen/busy_wait.h"

class BusyWaitTest final : public QObject {
    Q_OBJECT
private slots:
    void waitingShowsTheBusyCursorAndPaintsNothing();
};

namespace {

// A page that counts its paints.
class CountingPage final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

void BusyWaitTest::waitingShowsTheBusyCursorAndPaintsNothing()
{
    CountingPage page;
    page.resize(200, 100);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(page.paints > 0);
    // Counting starts again here, so that the paints of the first showing do not blur the exact
    // count below.
    page.paints = 0;
    // The page was just entered (a paint is due) and a click waits in the queue.
    page.update();
    bool clickHandled = false;
    QMetaObject::invokeMethod(
        &page, [&clickHandled] { clickHandled = true; }, Qt::QueuedConnection);

    ShowWaiting(true);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QCOMPARE(page.paints, 0);
    QVERIFY(!clickHandled);

    ShowWaiting(false);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // QTRY_COMPARE turns the event loop, which delivers the paint and the queued call.
    QTRY_COMPARE(page.paints, 1);
    QVERIFY(clickHandled);
}

QTEST_MAIN(BusyWaitTest)
#include "test_busy_wait.moc"
