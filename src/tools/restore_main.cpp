// qinghe-restore [--home DIR] [--yes] PATH: checks the backup at PATH (a folder or a .zip),
// shows what it holds, asks, keeps the current files in backup/恢复前-… and restores.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

#include "backup/backup_manifest.h"
#include "backup/checked_restore.h"
#include "base/version.h"

namespace {

void Print(FILE* stream, const QString& text) { std::fprintf(stream, "%s\n", text.toUtf8().constData()); }

bool UserAgrees()
{
    std::fprintf(stdout, "用这个备份替换现有的数据吗？[y/N] ");
    std::fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qinghe-restore"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kQingheVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("从备份文件夹或 .zip 恢复青禾账本的数据文件；现有的文件先保存到 backup/恢复前-…。"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("数据所在的目录（默认为当前目录）"),
                                  QStringLiteral("DIR"));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("不询问，直接恢复"));
    parser.addOptions({home, yes});
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("备份文件夹或 .zip 文件"));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        Print(stderr, QStringLiteral("qinghe-restore: 需要一个备份的路径（见 --help）"));
        return 2;
    }
    const QString base = QFileInfo(parser.isSet(home) ? parser.value(home) : QDir::currentPath()).absoluteFilePath();
    if (!QFileInfo(base + QStringLiteral("/data")).isDir()) {
        Print(stderr, QStringLiteral("qinghe-restore: %1 里没有 data 文件夹").arg(base));
        return 2;
    }
    QString error;
    const auto restore = PreparedRestore::Prepare(base, parser.positionalArguments().front(), &error);
    if (!restore) {
        Print(stderr, QStringLiteral("qinghe-restore: %1；没有改动任何文件").arg(error));
        return 1;
    }
    Print(stdout, QStringLiteral("备份内容：%1").arg(ContentsText(restore->Contents())));
    if (!parser.isSet(yes) && !UserAgrees()) {
        Print(stdout, QStringLiteral("没有恢复，没有改动任何文件"));
        return 1;
    }
    QString kept;
    if (!restore->Commit(QDateTime::currentDateTime(), &kept, &error)) {
        Print(stderr, QStringLiteral("qinghe-restore: %1").arg(error));
        return 1;
    }
    Print(stdout, QStringLiteral("已恢复；原来的文件保存在 %1").arg(kept));
    return 0;
}
