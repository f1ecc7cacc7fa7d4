// qinghe-backup [--home DIR] [--to PATH] [--list]: the day's automatic backup, a backup to a
// chosen folder or .zip, or the list of automatic backups.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "backup/backup_folder.h"
#include "backup/backup_zip.h"
#include "backup/daily_backup.h"
#include "base/text_functions.h"
#include "base/version.h"

namespace {

void Print(FILE* stream, const QString& text) { std::fprintf(stream, "%s\n", text.toUtf8().constData()); }

int List(const QString& base)
{
    const std::vector<ListedBackup> backups = ListAutomaticBackups(base);
    if (backups.empty())
        Print(stdout, QStringLiteral("还没有自动备份"));
    for (const ListedBackup& backup : backups) {
        const QDate last = LastRecordDate(backup.manifest.contents);
        Print(stdout,
              QStringLiteral("%1\t%2\t%3\t最后一条记录 %4")
                  .arg(backup.name, backup.manifest.made.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                       ContentsText(backup.manifest.contents), last.isValid() ? DateText(last) : QStringLiteral("无")));
    }
    return 0;
}

int BackupTo(const QString& base, const QString& to, const QDateTime& now)
{
    QString error;
    QString target = to;
    bool made = false;
    if (to.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
        made = bool(WriteBackupZip(base, target, now, &error));
    } else {
        if (QFileInfo(to).isDir())
            target = QDir(to).filePath(DefaultBackupName(now));
        made = bool(WriteBackupFolder(base, target, now, &error));
    }
    if (!made) {
        Print(stderr, QStringLiteral("qinghe-backup: 备份失败：%1").arg(error));
        return 1;
    }
    Print(stdout, QStringLiteral("已备份到 %1").arg(QFileInfo(target).absoluteFilePath()));
    return 0;
}

int Daily(const QString& base, const QDateTime& now)
{
    const DailyResult result = RunDailyBackup(base, now);
    switch (result.outcome) {
    case DailyOutcome::Made:
        Print(stdout, QStringLiteral("已备份到 %1").arg(result.folder));
        return 0;
    case DailyOutcome::AlreadyToday:
        Print(stdout, QStringLiteral("今天已经备份过：%1").arg(result.folder));
        return 0;
    case DailyOutcome::Unchanged:
        Print(stdout, QStringLiteral("数据自上次备份以来没有变化，未备份"));
        return 0;
    case DailyOutcome::Failed:
        break;
    }
    Print(stderr, QStringLiteral("qinghe-backup: 备份失败：%1").arg(result.message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qinghe-backup"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kQingheVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("备份青禾账本的数据文件。不带 --to 时做当天的自动备份（backup/YYYY-MM-DD）。"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("数据所在的目录（默认为当前目录）"),
                                  QStringLiteral("DIR"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("备份到这个文件夹或 .zip 文件"),
                                QStringLiteral("PATH"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("列出自动备份"));
    parser.addOptions({home, to, list});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        Print(stderr, QStringLiteral("qinghe-backup: 多余的参数：%1").arg(parser.positionalArguments().join(u' ')));
        return 2;
    }
    QString base = QFileInfo(parser.isSet(home) ? parser.value(home) : QDir::currentPath()).absoluteFilePath();
    if (!QFileInfo(base + QStringLiteral("/data")).isDir()) {
        Print(stderr, QStringLiteral("qinghe-backup: %1 里没有 data 文件夹").arg(base));
        return 2;
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (parser.isSet(list))
        return List(base);
    if (parser.isSet(to))
        return BackupTo(base, parser.value(to), now);
    return Daily(base, now);
}
