// Peak memory of the program with a pair of 1,000,000-record ledgers after every page was
// visited and every chart fed, read from the kernel's high-water mark (VmHWM).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <cstdio>

#include "app/main_window.h"
#include "bench_data.h"
#include "screen/dialogs.h"
#include "screen/fonts.h"
#include "screen/list_box.h"
#include "store/record_store.h"

namespace {

class ConfirmingDialogs final : public Dialogs {
public:
    MessageAnswer Show(const QString&, const QString&, MessageIcon, MessageButtons buttons) override
    {
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

long PeakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QString base = PreparedBase(records);
    QApplication app(argc, argv);
    SetUpProgramFonts();
    QDir::setCurrent(base);
    RecordStore store;
    ConfirmingDialogs dialogs;
    MainWindow window(store, dialogs, SystemClock());
    window.show();
    const auto click = [&](const char* name) { window.findChild<QPushButton*>(QString::fromUtf8(name))->click(); };
    for (const char* name : {"按钮1", "按钮19", "按钮21", "按钮2", "按钮25", "按钮3", "按钮16", "按钮36", "按钮37",
                             "按钮26", "按钮27", "按钮38", "按钮4", "按钮9", "按钮15", "按钮17"})
        click(name);
    click("按钮1");
    window.findChild<ListBox*>(QStringLiteral("收入明细超级列表框"))->selectRow(3);
    window.grab(); // draw the visible rows, as the screen would
    std::printf("%ld\n", PeakKilobytes());
    return 0;
}
