#include <QFile>
#include <QImage>
#include <QTest>

#include "base/file_reading.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "support/temp_base.h"
#include "tools/base_directory.h"

class BaseDirectoryTest final : public QObject {
    Q_OBJECT
private slots:
    void laysOutTheFourFilesWithTheirLayouts();
    void startingCategories();
    void helpTextIsGbk();
    void familyPicturesAreJpeg();
    void neverOverwritesAFile();
};

void BaseDirectoryTest::laysOutTheFourFilesWithTheirLayouts()
{
    TempBaseDirectory base;
    QVERIFY(base.valid());
    RecordStore store;
    for (const LedgerKind kind : kLedgerKinds) {
        QVERIFY(store.Open(LedgerPath(kind)));
        QCOMPARE(store.FileLayout(), LedgerLayout(kind));
        QCOMPARE(store.RecordCount(), 0);
        QVERIFY(store.Open(CategoryPath(kind)));
        QCOMPARE(store.FileLayout(), CategoryLayout(kind));
    }
    QCOMPARE(LedgerPath(LedgerKind::Income), base.Path() + QStringLiteral("/data/收入数据库.edb"));
    QCOMPARE(CategoryPath(LedgerKind::Expense), base.Path() + QStringLiteral("/data/支出项.edb"));
}

void BaseDirectoryTest::startingCategories()
{
    TempBaseDirectory base;
    const QStringList income = ReadCategories(LedgerKind::Income);
    const QStringList expense = ReadCategories(LedgerKind::Expense);
    QCOMPARE(income.value(0), QStringLiteral("工资"));
    QVERIFY(expense.size() >= 10);
    for (const QString& text : income + expense)
        QVERIFY(!text.isEmpty() && text == text.trimmed());
}

void BaseDirectoryTest::helpTextIsGbk()
{
    TempBaseDirectory base;
    const QByteArray bytes = ReadWholeFile(base.File(QStringLiteral("sysdata/help.txt")));
    QVERIFY(!bytes.isEmpty());
    QVERIFY(QString::fromUtf8(bytes).contains(QChar(0xFFFD))); // not UTF-8
    const QString text = DecodeGbk(bytes);
    QVERIFY(!text.contains(QChar(0xFFFD)));
    for (const char* page : {"首页", "收入", "支出", "统计", "关于", "帮助", "设置", "退出"})
        QVERIFY2(text.contains(QString::fromUtf8(page)), page);
}

void BaseDirectoryTest::familyPicturesAreJpeg()
{
    TempBaseDirectory base;
    for (const QString& person : Persons()) {
        const QByteArray bytes = ReadWholeFile(base.File(QStringLiteral("sysdata/") + person + QStringLiteral(".jpg")));
        QVERIFY(bytes.startsWith("\xFF\xD8"));
        QImage picture;
        QVERIFY(picture.loadFromData(bytes, "JPG"));
        QVERIFY(picture.width() >= 96 && picture.width() == picture.height());
    }
}

void BaseDirectoryTest::neverOverwritesAFile()
{
    TempBaseDirectory base;
    WriteCategories(LedgerKind::Income, {QStringLiteral("只有这一项")});
    QFile help(base.File(QStringLiteral("sysdata/help.txt")));
    QVERIFY(help.open(QIODevice::WriteOnly | QIODevice::Truncate));
    help.write("mine");
    help.close();
    QVERIFY(LayOutBaseDirectory(base.Path()));
    QCOMPARE(ReadCategories(LedgerKind::Income), QStringList{QStringLiteral("只有这一项")});
    QCOMPARE(ReadWholeFile(help.fileName()), QByteArray("mine"));
}

QTEST_MAIN(BaseDirectoryTest)
#include "test_base_directory.moc"
