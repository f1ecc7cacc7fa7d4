// Times the bill import over a generated Alipay bill of 10,000 and 100,000 rows: reading and
// the preview until its window is painted, and the import with its two durable transactions,
// beside the floor of reading and decoding the same bytes. Prints the peak resident memory.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "bills/bill_import.h"
#include "bills/bill_reader.h"
#include "bills/text_decoding.h"
#include "history/change_history.h"
#include "import_window/import_window.h"
#include "screen/dialogs.h"
#include "screen/fonts.h"
#include "store/record_store.h"
#include "tools/base_directory.h"

namespace {

// Answers every message at once without showing it, so no benchmark waits for a user.
class SilentDialogs final : public Dialogs {
public:
    MessageAnswer Show(const QString&, const QString&, MessageIcon, MessageButtons) override
    {
        return MessageAnswer::Ok;
    }
};

// Created on the first call and kept until the program ends, so a generated bill can be reused by
// later benchmarks; its directory is then removed with the bills in it.
QTemporaryDir& Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// An Alipay bill of the layout since 2023, GB18030 and CRLF as exported: mostly expenses, some
// income, neutral, closed and refunded rows, counterparts that hit the keyword rules and not.
QString GeneratedBill(int rows)
{
    static std::map<int, QString> made;
    // A reference into the map: assigning the path further down also fills the cache, so each size
    // is generated once however often the benchmarks ask for it.
    QString& path = made[rows];
    if (!path.isEmpty())
        return path;
    // This list and the next are parallel: one index, 0 to 11, picks from both, so entries must be
    // added or moved in pairs and the modulus below kept equal to their length.
    static const QStringList counterparts{"美团",   "滴滴出行",         "中国移动", "国家电网", "盒马",     "某某超市",
                                          "星巴克", "某某科技有限公司", "12306",    "某某书店", "某某药房", "余额宝"};
    static const QStringList classifications{"餐饮美食", "交通出行", "充值缴费", "住房物业", "日用百货", "日用百货",
                                             "餐饮美食", "收入",     "交通出行", "文化休闲", "医疗健康", "投资理财"};
    QString text =
        QStringLiteral("------------------------------------------------------------------------------------\r\n"
                       "导出信息：\r\n姓名：测试\r\n支付宝账户：bench@example.com\r\n");
    for (int i = 0; i < 16; ++i)
        text += QStringLiteral("特别提示：第%1条\r\n").arg(i + 1);
    text += QStringLiteral("----------------------------------------电子客户回单----------------------------------\r\n"
                           "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,"
                           "商家订单号,备注,\r\n");
    const QDateTime start(QDate(2023, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        // Of each 12 rows, number 7 is income, number 11 is neutral and the other ten are
        // expenses.
        const int kind = i % 12;
        const QString direction = kind == 7    ? QStringLiteral("收入")
                                  : kind == 11 ? QStringLiteral("不计收支")
                                               : QStringLiteral("支出");
        const QString status = i % 20 == 3 ? QStringLiteral("交易关闭") : QStringLiteral("交易成功");
        // The first arg() fills %1 to %3 together, and each later one fills the lowest number
        // left, so their order must follow the columns. Row 7 gets the amount 1 + 259 = 260 and 91
        // hundredths, 260.91. The order number holds the row index padded to 20 digits, so no two
        // rows share one.
        text += QStringLiteral("%1,%2,%3,/,商品 %4 号,%5,%6.%7,花呗,%8,%9\t,,,\r\n")
                    .arg(start.addSecs(qint64(i) * 97).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         classifications[kind], counterparts[kind])
                    .arg(i % 5000)
                    .arg(direction)
                    .arg(1 + (i * 37) % 500)
                    .arg((i * 13) % 100, 2, 10, QLatin1Char('0'))
                    .arg(status)
                    .arg(QStringLiteral("2023%1").arg(i, 20, 10, QLatin1Char('0')));
    }
    QStringEncoder gb18030("GB18030");
    const QByteArray bytes = gb18030.encode(text);
    path = Scratch().filePath(QStringLiteral("alipay_%1.csv").arg(rows));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "bench_import: could not write %s\n", qPrintable(path));
    return path;
}

// A freshly laid out base directory, made current.
std::unique_ptr<QTemporaryDir> FreshBase()
{
    // The directory is deleted with the returned pointer, so a caller must hold it for as long as
    // it works there.
    auto dir = std::make_unique<QTemporaryDir>();
    LayOutBaseDirectory(dir->path());
    QDir::setCurrent(dir->path());
    return dir;
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond); }

void FloorReadAndDecode(benchmark::State& state)
{
    const QString path = GeneratedBill(int(state.range(0)));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Using the size keeps the compiler from dropping the decoding as unused work.
        benchmark::DoNotOptimize(DecodeBillText(file.readAll()).size());
    }
}
BENCHMARK(FloorReadAndDecode)->Apply(Sizes);

// From the chosen file to the painted preview window, as 导入账单… does after the file dialog.
void ParseAndPreview(benchmark::State& state)
{
    const QString path = GeneratedBill(int(state.range(0)));
    // Declared before the store and the widgets, so that the directory is destroyed after them.
    const auto base = FreshBase();
    RecordStore store;
    SilentDialogs dialogs;
    ChangeHistory history;
    QWidget parent;
    for (auto _ : state) {
        ImportWindow* window = OpenBillImport(&parent, store, dialogs, history, SystemClock(), {path});
        // Paints at once instead of queueing a paint event; the events already posted are handled
        // next, still within the measured time.
        window->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete window;
        state.ResumeTiming();
    }
}
BENCHMARK(ParseAndPreview)->Apply(Sizes);

// 导入 over an empty pair of ledgers: both ledgers and the log, durably.
void Import(benchmark::State& state)
{
    const QString path = GeneratedBill(int(state.range(0)));
    // Lives across the iterations while each one gets its own base directory, hence the CloseAll()
    // at the end of each pass, before that directory goes.
    RecordStore store;
    for (auto _ : state) {
        state.PauseTiming();
        const auto base = FreshBase();
        BillReading reading = ReadBill(path);
        std::vector<Bill> bills;
        bills.push_back(std::move(*reading.bill));
        // The date is fixed, and the same for preview and import, so a run does not depend on the
        // day it is made; it lies after every generated row, which are all from 2023.
        const ImportPreview preview = BuildPreview(store, QDate(2026, 12, 20), std::move(bills));
        state.ResumeTiming();
        const Outcome<ImportMade> made = RunImport(store, preview, QDate(2026, 12, 20));
        // Two ways to fail: no result at all, or a result that reports it did not succeed.
        if (!made || !made->Succeeded())
            state.SkipWithError("the import failed");
        state.PauseTiming();
        store.CloseAll();
        if (made)
            state.counters["imported"] = double(made->ledgers[0].count + made->ledgers[1].count);
        state.ResumeTiming();
    }
}
BENCHMARK(Import)->Apply(Sizes);

double PeakResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The kernel gives the figure in kB: "VmHWM: 204800 kB" loses its 6-character label, is cut at
    // the space to 204800 and returned as 200 MB. Without a readable status file the result is 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpProgramFonts();
    // FreshBase() moves the current directory into temporary ones that are later deleted, so the
    // starting one is remembered here and restored after the runs.
    const QString start = QDir::currentPath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir::setCurrent(start);
    // The peak is that of the whole process, bill generation and all benchmarks run included, so
    // running a single benchmark by filter gives a figure closer to its own.
    std::printf("peak resident memory: %.1f MB\n", PeakResidentMegabytes());
    return 0;
}
