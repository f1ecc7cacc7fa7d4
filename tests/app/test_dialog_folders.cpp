#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "import_window/import_window.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

// Waits for the next file dialog, notes the folder it opens in and answers it with a path, or
// cancels it without one.
class FileDialogAnswer final {
public:
    explicit FileDialogAnswer(QString answer) : answer_(std::move(answer))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QFileDialog* dialog = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible())
                    dialog = shown;
            if (!dialog)
                return;
            if (openedIn.isEmpty())
                openedIn = dialog->directory().absolutePath();
            if (answer_.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed whole into the file name box, as a user may; tried again until the dialog takes it.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(answer_);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer_.start();
    }
    QString openedIn;

private:
    QString answer_;
    QTimer timer_;
};

const char kBill[] =
    "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\n"
    "2023-02-12 21:32:14,餐饮美食,美团,/,外卖,支出,49.74,花呗,交易成功,1,,,\n";

} // namespace

// The file dialogs open where the user last chose for the same purpose; bills first in the
// download folder.
class DialogFoldersTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachPurposeRemembersItsFolder();

private:
    QTemporaryDir home_;
};

void DialogFoldersTest::initTestCase()
{
    QVERIFY(QDir(home_.path()).mkpath(QStringLiteral("Downloads")));
    qputenv("HOME", QFile::encodeName(home_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral(".config"))));
}

void DialogFoldersTest::eachPurposeRemembersItsFolder()
{
    WindowFixture f;
    MainWindow& window = f.Open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTemporaryDir bills;
    QTemporaryDir exports;
    const QString bill = bills.filePath(QStringLiteral("支付宝.csv"));
    QVERIFY(WriteFileBytes(bill, kBill));

    {
        FileDialogAnswer answer(bill);
        QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(answer.openedIn, home_.filePath(QStringLiteral("Downloads")));
    }
    auto* preview = window.findChild<ImportWindow*>();
    QVERIFY(preview);
    preview->reject();

    {
        FileDialogAnswer answer(exports.filePath(QStringLiteral("全部.csv")));
        window.ExportEverything();
        QCOMPARE(answer.openedIn, home_.path()); // an export starts at home until one is made
    }
    QVERIFY2(QFileInfo::exists(exports.filePath(QStringLiteral("全部.csv"))),
             qPrintable(f.Dialogs().Texts().join(u'|')));

    // Kept in the base directory's settings, each purpose apart.
    const QSettings settings(BaseDirectory() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("folders/import")).toString(), bills.path());
    QCOMPARE(settings.value(QStringLiteral("folders/export")).toString(), exports.path());

    // The next dialogs open where the last ones were used; cancelled, they change nothing.
    for (int round = 0; round < 2; ++round) {
        {
            FileDialogAnswer answer(QString{});
            window.findChild<QAction*>(QStringLiteral("导入账单"))->trigger();
            QCOMPARE(answer.openedIn, bills.path());
        }
        FileDialogAnswer answer(QString{});
        window.ExportEverything();
        QCOMPARE(answer.openedIn, exports.path());
    }
}

QTEST_MAIN(DialogFoldersTest)
#include "test_dialog_folders.moc"
