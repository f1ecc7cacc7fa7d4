/*
 * Runs the qinghe-web tool as a separate process and checks its exit status and printed text. The
 * pairing test then redeems the printed code inside the test process and uses the resulting token
 * to see whether a later revocation took effect. Commands and in-process calls must therefore work
 * on the same base directory, which base_ holds for the length of one test. The table-driven test
 * covers refused command lines, which must leave no phone book behind.
 */
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include "store/record_store.h"
#include "support/temp_base.h"
#include "support/tool_run.h"
#include "tools/command_line.h"
#include "web/phone_book.h"

// qinghe-web --pair, --phones and --revoke, as on a home server without the window.
namespace {

ToolRun Tool(const QStringList& arguments) { return RunTool(QStringLiteral(QINGHE_WEB_TOOL), arguments); }

} // namespace

class WebToolTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so a phone book made by one
    // row cannot affect the next.
    void init() { base_ = std::make_unique<TempBaseDirectory>(); }
    void cleanup() { base_.reset(); }

    void pairPrintsLinkCodeAndQr()
    {
        const ToolRun run = Tool({QStringLiteral("--home"), base_->Path(), QStringLiteral("--port"),
                                  QStringLiteral("9443"), QStringLiteral("--pair"), QStringLiteral("妈妈的手机"),
                                  QStringLiteral("--member"), QStringLiteral("妈妈")});
        QCOMPARE(run.status, int(kExitDone));
        const QRegularExpressionMatch code =
            QRegularExpression(QStringLiteral("配对码：(\\d{8})（10 分钟内有效，只能用一次）")).match(run.out);
        QVERIFY2(code.hasMatch(), qPrintable(run.out));
        // The link has to carry the very code matched above: for 12345678 the pattern requires
        // #pair=12345678. The host is left open, but the port must be the one given with --port.
        QVERIFY2(
            QRegularExpression(QStringLiteral("https://\\S+:9443/#pair=%1&name=\\S+&member=\\S+").arg(code.captured(1)))
                .match(run.out)
                .hasMatch(),
            qPrintable(run.out));
        QVERIFY(run.out.contains(u'█'));

        RecordStore store;
        // Succeeds only if the code issued by the other process is found through this store. The
        // token it yields is needed for the revocation check below.
        const Outcome<Pairing> pairing =
            PairPhone(store, code.captured(1), QString(), QString(), QDateTime::currentDateTimeUtc());
        QVERIFY2(pairing, qPrintable(pairing.Reason()));
        QCOMPARE(pairing->phone.member, QStringLiteral("妈妈"));

        const ToolRun phones = Tool({QStringLiteral("--home"), base_->Path(), QStringLiteral("--phones")});
        QCOMPARE(phones.status, int(kExitDone));
        // The listing may hold other lines, so MultilineOption lets ^ and $ match at line ends.
        QVERIFY2(QRegularExpression(QStringLiteral("^妈妈的手机 妈妈 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d — 可用$"),
                                    QRegularExpression::MultilineOption)
                     .match(phones.out)
                     .hasMatch(),
                 qPrintable(phones.out));

        const ToolRun revoke =
            Tool({QStringLiteral("--home"), base_->Path(), QStringLiteral("--revoke"), QStringLiteral("妈妈的手机")});
        QCOMPARE(revoke.status, int(kExitDone));
        // The store was opened before the revocation ran in another process, so the lookup must
        // see that change.
        QVERIFY(!PhoneOfToken(store, pairing->token));
        QVERIFY(Tool({QStringLiteral("--home"), base_->Path(), QStringLiteral("--phones")})
                    .out.contains(QStringLiteral("已取消")));
        // An unknown phone name is a failed operation, not a usage error, hence the different exit
        // status.
        QCOMPARE(Tool({QStringLiteral("--home"), base_->Path(), QStringLiteral("--revoke"), QStringLiteral("没有这部")})
                     .status,
                 int(kExitFailed));
    }

    void wrongUsageChangesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("pair without member") << QStringList{QStringLiteral("--pair"), QStringLiteral("手机")};
        QTest::newRow("member not of the family") << QStringList{QStringLiteral("--pair"), QStringLiteral("手机"),
                                                                 QStringLiteral("--member"), QStringLiteral("邻居")};
        QTest::newRow("two at once") << QStringList{QStringLiteral("--phones"), QStringLiteral("--revoke"),
                                                    QStringLiteral("手机")};
        // Ports end at 65535, so 70000 is a number but not a valid port.
        QTest::newRow("port out of range") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
        QTest::newRow("extra argument") << QStringList{QStringLiteral("serve")};
    }
    void wrongUsageChangesNothing()
    {
        QFETCH(QStringList, arguments);
        const ToolRun run = Tool(QStringList{QStringLiteral("--home"), base_->Path()} + arguments);
        QCOMPARE(run.status, int(kExitUsage));
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!QFileInfo::exists(PhoneBookPath()));
    }

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

QTEST_GUILESS_MAIN(WebToolTest)
#include "test_web_tool.moc"
