/*
 * Drives the phone dialog inside the open window, then checks through the phone book's own
 * functions what its buttons stored. Before each test init() opens a new window and triggers the
 * menu action, so a test starts with the dialog already showing. The tests reach widgets by object
 * name through the fixture, while a separate RecordStore plays the phone, so that dialog and phone
 * share what is stored and no object.
 */
#include <QAction>
#include <QComboBox>
#include <QRegularExpression>
#include <QTableWidget>

#include "support/window_fixture.h"
#include "web/phone_book.h"
#include "web_window/phone_dialog.h"

namespace {

// A cell without an item reads as empty, so a comparison fails instead of crashing.
QString Cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

class PhoneDialogTest final : public QObject {
    Q_OBJECT
private slots:
    // A failed check here makes Qt Test skip the test itself. The dialog must not block in
    // trigger(), because its visibility is checked after that call returns.
    void init()
    {
        fixture_ = std::make_unique<WindowFixture>();
        fixture_->Open();
        QAction* open = fixture_->Window().findChild<QAction*>(QStringLiteral("手机记账"));
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("手机记账(&M)…"));
        open->trigger();
        QVERIFY(fixture_->Window().findChild<PhoneDialog*>()->isVisible());
    }
    void cleanup() { fixture_.reset(); }

    void showsTheAuthoritysFingerprintAndCode()
    {
        const QString text = fixture_->Text(QStringLiteral("证书指纹"));
        // 31 hex pairs with a colon and a last one without: 32 bytes, or 256 bits.
        QVERIFY2(QRegularExpression(QStringLiteral("^家庭证书指纹（SHA-256）：([0-9A-F]{2}:){31}[0-9A-F]{2}$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        QVERIFY(!fixture_->Find<QLabel>(QStringLiteral("证书二维码"))->pixmap().isNull());
        QCOMPARE(fixture_->Text(QStringLiteral("服务状态")), QStringLiteral("手机记账服务没有运行"));
        QCOMPARE(fixture_->Text(QStringLiteral("启动停止")), QStringLiteral("启动服务"));
    }

    void addedPhonePairsWithTheCodeShown()
    {
        fixture_->Type(QStringLiteral("手机名称"), QStringLiteral("妈妈的手机"));
        fixture_->Find<QComboBox>(QStringLiteral("成员"))->setCurrentText(QStringLiteral("妈妈"));
        fixture_->Click(QStringLiteral("添加手机"));
        const QRegularExpressionMatch shown =
            QRegularExpression(QStringLiteral("^配对码：(\\d{8})（10 分钟内有效，只能用一次）$"))
                .match(fixture_->Text(QStringLiteral("配对码")));
        QVERIFY2(shown.hasMatch(), qPrintable(fixture_->Text(QStringLiteral("配对码"))));
        QVERIFY(!fixture_->Find<QLabel>(QStringLiteral("配对二维码"))->pixmap().isNull());

        RecordStore phone;
        const Outcome<Pairing> pairing =
            PairPhone(phone, shown.captured(1), QString(), QString(), QDateTime::currentDateTimeUtc());
        QVERIFY2(pairing, qPrintable(pairing.Reason()));
        // The pairing went past the dialog, so it is opened again before its list is read.
        PhoneDialog::Open(&fixture_->Window());
        QTableWidget* list = fixture_->Find<QTableWidget>(QStringLiteral("手机列表"));
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(Cell(list, 0, 0), QStringLiteral("妈妈的手机"));
        QCOMPARE(Cell(list, 0, 1), QStringLiteral("妈妈"));
        QCOMPARE(Cell(list, 0, 4), QStringLiteral("可用"));

        list->selectRow(0);
        fixture_->Click(QStringLiteral("取消手机"));
        // The row stays and only its state changes; the phone's store, in use since before the
        // cancel, must see it too.
        QCOMPARE(Cell(list, 0, 4), QStringLiteral("已取消"));
        QVERIFY(!PhoneOfToken(phone, pairing->token));
    }

    void phoneWithoutNameIsNotAdded()
    {
        fixture_->Click(QStringLiteral("添加手机"));
        QCOMPARE(fixture_->Text(QStringLiteral("配对码")), QStringLiteral("请先写上手机的名称"));
        RecordStore store;
        QCOMPARE(PairedPhones(store)->size(), 0);
    }

private:
    std::unique_ptr<WindowFixture> fixture_;
};

QTEST_MAIN(PhoneDialogTest)
#include "test_phone_dialog.moc"
