// qinghe-web [--home DIR] [--server URI] [--listen ADDR] [--port 8443]
//            [--pair NAME --member MEMBER | --phones | --revoke NAME]
// Serves phone entry over HTTPS on the home network, or pairs, lists and revokes phones.
// Exit status: 0 when done, 1 when the work failed, 2 on wrong usage.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <thread>

#include "base/version.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "sync/server_ledger.h"
#include "sync/server_session.h"
#include "tools/command_line.h"
#include "tools/server_option.h"
#include "web/family_authority.h"
#include "web/pairing_link.h"
#include "web/phone_book.h"
#include "web/qr_code.h"
#include "web/web_service.h"

namespace {

constexpr char kName[] = "qinghe-web";

int Usage(const QString& problem) { return UsageError(kName, problem); }

int Failure(const QString& problem) { return WorkFailed(kName, problem); }

// A time that is not valid prints as a dash, so that its column in the list is not left blank.
QString Moment(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("—");
}

// Gets a one-time code from the store and prints it both as a link and as a QR code of that link.
// The link carries the port from this command line, so it has to be the one the running service
// listens on.
int Pair(RecordStore& store, const QString& name, const QString& member, int port)
{
    const Outcome<QString> code = AddPairingCode(store, name, member, QDateTime::currentDateTimeUtc());
    if (!code)
        return Failure(code.Reason());
    const QString link = PairingLink(HomeAddress(), port, *code, name, member);
    const Outcome<QrCode> qr = EncodeQr(link);
    if (!qr)
        return Failure(qr.Reason());
    PrintLine(stdout, QStringLiteral("用手机扫描二维码，或在手机浏览器中打开：%1").arg(link));
    PrintLine(stdout, QStringLiteral("配对码：%1（10 分钟内有效，只能用一次）").arg(*code));
    std::fputs(QrTerminalText(*qr).toUtf8().constData(), stdout);
    return kExitDone;
}

// Revoked phones stay in the list and are told apart by the last column.
int ListPhones(RecordStore& store)
{
    const Outcome<QList<Phone>> phones = PairedPhones(store);
    if (!phones)
        return Failure(phones.Reason());
    PrintLine(stdout, QStringLiteral("名称 成员 配对时间 最后使用 状态"));
    for (const Phone& phone : *phones)
        PrintLine(stdout, QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(phone.name, phone.member, Moment(phone.paired), Moment(phone.lastSeen),
                                   phone.revoked ? QStringLiteral("已取消") : QStringLiteral("可用")));
    return kExitDone;
}

} // namespace

// Wrong usage is settled first, then the base directory is entered, the session opened and the
// store routed. Pairing, listing and revoking return before any certificate is prepared; only
// serving goes on to the end.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kQingheVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("青禾账本的手机记账服务：在家里的网络上用 HTTPS 提供记账网页，\n"
                                                    "或者配对、列出、取消手机。"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("显示本帮助。"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("显示版本。"));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("账本的基本目录（默认为当前目录）。"),
                                  QStringLiteral("目录"));
    const QCommandLineOption server(QStringLiteral("server"), QString::fromUtf8(kServerOptionHelp),
                                    QStringLiteral("连接串"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("监听的地址（默认为 0.0.0.0）。"),
                                    QStringLiteral("地址"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("端口（默认为 8443；0 为任一空闲端口）。"),
                                  QStringLiteral("端口"), QStringLiteral("8443"));
    const QCommandLineOption pair(QStringLiteral("pair"),
                                  QStringLiteral("为一部手机生成一次性配对码，打印链接、配对码和二维码。"),
                                  QStringLiteral("名称"));
    const QCommandLineOption member(QStringLiteral("member"), QStringLiteral("配对手机所属的家庭成员。"),
                                    QStringLiteral("成员"));
    const QCommandLineOption phones(QStringLiteral("phones"), QStringLiteral("列出配对过的手机。"));
    const QCommandLineOption revoke(QStringLiteral("revoke"), QStringLiteral("取消这部手机，它从此不能再记账。"),
                                    QStringLiteral("名称"));
    parser.addOptions({help, version, home, server, listen, port, pair, member, phones, revoke});
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(ParserProblem(parser));
    // Help and version come after parsing but before the other checks: "--help --pair x" prints
    // the help although --member is missing, while an unknown option is still an error.
    if (parser.isSet(help)) {
        std::fputs((parser.helpText() + u'\n' + QString::fromUtf8(kExitRuleHelp)).toUtf8().constData(), stdout);
        return kExitDone;
    }
    if (parser.isSet(version)) {
        PrintLine(stdout, QStringLiteral("%1 %2").arg(QLatin1String(kName), QString::fromLatin1(kQingheVersion)));
        return kExitDone;
    }
    if (!parser.positionalArguments().isEmpty())
        return Usage(QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().join(u' ')));
    // Each option set counts as 1, so --pair with --revoke gives 2 and is refused. A sum of 0
    // means serving.
    if (int(parser.isSet(pair)) + int(parser.isSet(phones)) + int(parser.isSet(revoke)) > 1)
        return Usage(QStringLiteral("--pair、--phones 和 --revoke 一次只能用一个。"));
    // The two differ when just one of them is given; both or neither passes.
    if (parser.isSet(pair) != parser.isSet(member))
        return Usage(QStringLiteral("--pair 要和 --member 一起用。"));
    if (parser.isSet(member) && !Persons().contains(parser.value(member)))
        return Usage(QStringLiteral("成员只能是 %1。").arg(Persons().join(u'、')));
    // A name of spaces alone is refused, and Pair gets the name trimmed in the same way.
    if (parser.isSet(pair) && parser.value(pair).trimmed().isEmpty())
        return Usage(QStringLiteral("--pair 要写手机的名称。"));
    // toInt gives 0 for text that is no number, and 0 is an allowed port, so the flag is needed to
    // tell "abc" from "0".
    bool portRead = false;
    const int portNumber = parser.value(port).toInt(&portRead);
    if (!portRead || portNumber < 0 || portNumber > 65535)
        return Usage(QStringLiteral("端口要写 0 到 65535 的数。"));

    // Read from argv rather than from the parser, because a directory name is bytes that need not
    // be UTF-8 and may not survive as a QString.
    const Outcome<QString> base = EnterBaseDirectory(RawOptionValue(argc, argv, "home"));
    if (!base)
        return Failure(base.Reason());
    // Opened after the base directory is entered, and declared before the store, so that the
    // session is destroyed after the store that uses its route.
    const Outcome<std::unique_ptr<ServerSession>> family = OpenServerIfGiven(parser.value(server));
    if (!family)
        return Failure(family.Reason());
    RecordStore store;
    if (*family)
        store.SetChangeRoute(&(*family)->Changes());
    if (parser.isSet(pair))
        return Pair(store, parser.value(pair).trimmed(), parser.value(member), portNumber);
    if (parser.isSet(phones))
        return ListPhones(store);
    if (parser.isSet(revoke)) {
        if (const Outcome<> revoked = RevokePhone(store, parser.value(revoke)); !revoked)
            return Failure(revoked.Reason());
        PrintLine(stdout, QStringLiteral("已取消手机“%1”").arg(parser.value(revoke)));
        return kExitDone;
    }

    // The dot is the base directory entered above.
    const Outcome<ServiceCertificate> certificate = PrepareCertificates(QStringLiteral("."), ServiceNames());
    if (!certificate)
        return Failure(certificate.Reason());
    // A phone that goes away while it is answered must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    // Left empty without a family server. Otherwise it holds the session's route and a function
    // that hands each change to DecideOnSession. Both point into the session, which family keeps
    // alive until after the service is gone.
    std::optional<ServiceServer> onServer;
    if (ServerSession* session = family->get())
        onServer = ServiceServer{&session->Changes(),
                                 [session](const std::function<void()>& change) { DecideOnSession(*session, change); }};
    WebService service(*certificate, SystemClock(), onServer);
    // Port 0 asks the system for a free port, so the lines below print the bound number, not the
    // requested one.
    const Outcome<int> bound = service.Bind(parser.value(listen), portNumber);
    if (!bound)
        return Failure(bound.Reason());
    PrintLine(stdout, QStringLiteral("手机记账：%1").arg(PageAddress(HomeAddress(), *bound)));
    PrintLine(stdout, QStringLiteral("监听：%1 端口 %2").arg(parser.value(listen)).arg(*bound));
    PrintLine(stdout, QStringLiteral("家庭证书指纹（SHA-256）：%1").arg(certificate->authorityFingerprint));
    // Output to a pipe or file is buffered, and serving goes on for long, so without this the
    // address might not be seen.
    std::fflush(stdout);
    // Local files need no event loop, so the service runs on this thread.
    if (!*family) {
        service.Run();
        return kExitDone;
    }
    // The family server's session keeps its connection on this thread's event loop (its
    // notices, and reconnecting after the server went away); the phones are served beside it.
    std::thread serving([&service, &app] {
        // If the service ends by itself, the main loop has to end too. The quit is queued to the
        // application's thread, so it also takes effect when it is posted before exec has begun,
        // where a direct call would be lost.
        service.Run();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int status = app.exec();
    // When the loop ended first, Run is still going and has to be stopped, or the join would wait
    // forever. The join itself may not be left out: destroying a joinable std::thread terminates
    // the program.
    service.Stop();
    serving.join();
    return status == 0 ? kExitDone : kExitFailed;
}
