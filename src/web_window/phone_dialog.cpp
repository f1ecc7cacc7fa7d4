/*
 * Shows the dialog for setting up phones: it runs the service as a child process, draws the QR
 * codes for the certificate and for pairing, and lists and revokes phones. Open brings up a
 * window's dialog with a fresh list; after that the buttons drive the actions, and the process's
 * own state changes drive ShowState. Pairing codes and phones reach the service through the phone
 * book, not through memory, so each action on them opens a RecordStore of its own.
 */
#include "web_window/phone_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/base_paths.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "web/family_authority.h"
#include "web/pairing_link.h"
#include "web/phone_book.h"
#include "web/qr_code.h"

namespace {

// The service is started on this port and both QR codes name it, so they must keep using the same
// value.
constexpr int kPort = 8443;

// Text that cannot be encoded gives a null pixmap, which leaves the label without a picture.
QPixmap QrPicture(const QString& text)
{
    const Outcome<QrCode> code = EncodeQr(text);
    if (!code)
        return {};
    constexpr int kQuiet = 4;
    constexpr int kScale = 5;
    // The quiet zone is added on both sides: a code of 25 modules gives (25 + 8) * 5 = 165 pixels,
    // and its first module starts at pixel 20.
    QImage image((code->size + 2 * kQuiet) * kScale, (code->size + 2 * kQuiet) * kScale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->size; ++y)
        for (int x = 0; x < code->size; ++x)
            if (code->Dark(x, y))
                painter.fillRect((x + kQuiet) * kScale, (y + kQuiet) * kScale, kScale, kScale, Qt::black);
    return QPixmap::fromImage(image);
}

// An invalid time, as for a phone that has paired but not been used, shows as a dash.
QString Moment(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("—");
}

} // namespace

PhoneDialog& PhoneDialog::Open(QWidget* window)
{
    // Reusing the window's dialog also keeps to one service process, since the dialog owns it. The
    // window must not be null.
    auto* dialog = window->findChild<PhoneDialog*>();
    if (!dialog)
        dialog = new PhoneDialog(window);
    // Read at every opening, because phones pair through the service without telling this dialog.
    dialog->ShowPhones();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return *dialog;
}

QString PhoneDialog::ServiceProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/qinghe-web"); }

// The widgets are made without a parent; the layout installed on the dialog takes them over, so Qt
// deletes them with it.
PhoneDialog::PhoneDialog(QWidget* parent)
    : QDialog(parent), service_(new QProcess(this)), address_(HomeAddress()), state_(new QLabel),
      startStop_(new QPushButton), fingerprint_(new QLabel), authorityCode_(new QLabel), phoneName_(new QLineEdit),
      member_(new QComboBox), pairingCode_(new QLabel), pairingDigits_(new QLabel), phones_(new QTableWidget(0, 5))
{
    setObjectName(QStringLiteral("手机记账"));
    setWindowTitle(QStringLiteral("手机记账"));
    state_->setObjectName(QStringLiteral("服务状态"));
    startStop_->setObjectName(QStringLiteral("启动停止"));
    fingerprint_->setObjectName(QStringLiteral("证书指纹"));
    fingerprint_->setWordWrap(true);
    fingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    authorityCode_->setObjectName(QStringLiteral("证书二维码"));
    authorityCode_->setAccessibleName(QStringLiteral("家庭证书二维码"));
    phoneName_->setObjectName(QStringLiteral("手机名称"));
    // The service cuts a name sent at pairing to the same 40 characters.
    phoneName_->setMaxLength(40);
    member_->setObjectName(QStringLiteral("成员"));
    member_->addItems(Persons());
    pairingCode_->setObjectName(QStringLiteral("配对二维码"));
    pairingCode_->setAccessibleName(QStringLiteral("配对二维码"));
    pairingDigits_->setObjectName(QStringLiteral("配对码"));
    pairingDigits_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    phones_->setObjectName(QStringLiteral("手机列表"));
    phones_->setAccessibleName(QStringLiteral("已配对的手机"));
    // Tab then moves on to the next control instead of walking through the cells.
    phones_->setTabKeyNavigation(false);
    phones_->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("成员"), QStringLiteral("配对时间"),
                                        QStringLiteral("最后使用"), QStringLiteral("状态")});
    phones_->setSelectionBehavior(QAbstractItemView::SelectRows);
    phones_->setSelectionMode(QAbstractItemView::SingleSelection);
    phones_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    phones_->horizontalHeader()->setStretchLastSection(true);

    // A failure shows its reason in place of the fingerprint and leaves out the QR code; the rest
    // of the dialog is still built.
    const Outcome<ServiceCertificate> certificate = PrepareCertificates(BaseDirectory(), ServiceNames());
    if (certificate) {
        fingerprint_->setText(QStringLiteral("家庭证书指纹（SHA-256）：%1").arg(certificate->authorityFingerprint));
        // The link leads to the service's own route for the certificate, so it answers only while
        // the service runs.
        authorityCode_->setPixmap(QrPicture(PageAddress(address_, kPort) + QStringLiteral("family.crt")));
    } else {
        fingerprint_->setText(certificate.Reason());
    }

    auto* add = new QPushButton(QStringLiteral("添加手机"));
    add->setObjectName(QStringLiteral("添加手机"));
    auto* revoke = new QPushButton(QStringLiteral("取消这部手机"));
    revoke->setObjectName(QStringLiteral("取消手机"));

    auto* serviceLine = new QHBoxLayout;
    serviceLine->addWidget(state_, 1);
    serviceLine->addWidget(startStop_);
    auto* pairForm = new QFormLayout;
    pairForm->addRow(QStringLiteral("手机名称"), phoneName_);
    pairForm->addRow(QStringLiteral("家庭成员"), member_);
    auto* codes = new QHBoxLayout;
    auto* authority = new QVBoxLayout;
    authority->addWidget(new QLabel(QStringLiteral("第一步：用手机扫描，下载并安装家庭证书")));
    authority->addWidget(authorityCode_);
    authority->addWidget(fingerprint_);
    auto* pairing = new QVBoxLayout;
    pairing->addWidget(new QLabel(QStringLiteral("第二步：添加手机，用手机扫描配对二维码")));
    pairing->addLayout(pairForm);
    pairing->addWidget(add);
    pairing->addWidget(pairingCode_);
    pairing->addWidget(pairingDigits_);
    codes->addLayout(authority);
    codes->addLayout(pairing);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(serviceLine);
    layout->addLayout(codes);
    layout->addWidget(phones_);
    layout->addWidget(revoke, 0, Qt::AlignRight);

    connect(startStop_, &QPushButton::clicked, this, &PhoneDialog::StartOrStop);
    connect(add, &QPushButton::clicked, this, &PhoneDialog::AddPhone);
    connect(revoke, &QPushButton::clicked, this, &PhoneDialog::RevokeSelected);
    // The text and button follow the process and not the click, so they also change when the
    // service ends by itself.
    connect(service_, &QProcess::stateChanged, this, &PhoneDialog::ShowState);
    // No state change has been signalled yet, so the first text is set by hand.
    ShowState();
}

// Asks the service to end and waits up to three seconds. If it still runs after that, the
// QProcess, a child of the dialog, kills it when it is destroyed.
PhoneDialog::~PhoneDialog()
{
    if (service_->state() != QProcess::NotRunning) {
        service_->terminate();
        service_->waitForFinished(3000);
    }
}

void PhoneDialog::StartOrStop()
{
    // A process still starting counts as running, so a second click asks it to end rather than
    // starting another. terminate returns at once; ShowState follows when the process has ended.
    if (service_->state() != QProcess::NotRunning) {
        service_->terminate();
        return;
    }
    // The service gets this program's base directory, so that it finds the pairing codes made
    // here.
    service_->start(ServiceProgram(),
                    {QStringLiteral("--home"), BaseDirectory(), QStringLiteral("--port"), QString::number(kPort)});
}

// Before the first start the exit status is normal and the code 0, which gives the plain "not
// running" text. After a crash or a non-zero code the service's error output is shown; reading it
// empties the buffer, so a second call would show no reason.
void PhoneDialog::ShowState()
{
    const bool running = service_->state() != QProcess::NotRunning;
    if (running)
        state_->setText(QStringLiteral("手机记账服务正在运行：%1").arg(PageAddress(address_, kPort)));
    else if (service_->exitStatus() == QProcess::CrashExit || service_->exitCode() != 0)
        state_->setText(QStringLiteral("手机记账服务已停止：%1")
                            .arg(QString::fromUtf8(service_->readAllStandardError()).trimmed()));
    else
        state_->setText(QStringLiteral("手机记账服务没有运行"));
    startStop_->setText(running ? QStringLiteral("停止服务") : QStringLiteral("启动服务"));
}

void PhoneDialog::AddPhone()
{
    const QString name = phoneName_->text().trimmed();
    if (name.isEmpty()) {
        pairingDigits_->setText(QStringLiteral("请先写上手机的名称"));
        return;
    }
    RecordStore store;
    const Outcome<QString> code = AddPairingCode(store, name, member_->currentText(), QDateTime::currentDateTimeUtc());
    if (!code) {
        // Removes the picture of an earlier code, which would otherwise stand beside the new
        // error.
        pairingCode_->clear();
        pairingDigits_->setText(code.Reason());
        return;
    }
    pairingCode_->setPixmap(QrPicture(PairingLink(address_, kPort, *code, name, member_->currentText())));
    // The ten minutes in this text are kPairingCodeSeconds and must change with it.
    pairingDigits_->setText(QStringLiteral("配对码：%1（10 分钟内有效，只能用一次）").arg(*code));
}

void PhoneDialog::ShowPhones()
{
    RecordStore store;
    const Outcome<QList<Phone>> phones = PairedPhones(store);
    // Cleared before the result is tested, so a failed read leaves an empty list and not old rows.
    phones_->setRowCount(0);
    if (!phones)
        return;
    for (const Phone& phone : *phones) {
        const int row = phones_->rowCount();
        phones_->insertRow(row);
        // The order must match the header labels set in the constructor, and the name must stay
        // first because RevokeSelected reads it from column 0.
        const QStringList cells{phone.name, phone.member, Moment(phone.paired), Moment(phone.lastSeen),
                                phone.revoked ? QStringLiteral("已取消") : QStringLiteral("可用")};
        for (int column = 0; column < cells.size(); ++column)
            phones_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

void PhoneDialog::RevokeSelected()
{
    // Selecting a row yields an item for each of its cells; only one row can be selected, so the
    // first item is enough to find it.
    const QList<QTableWidgetItem*> selected = phones_->selectedItems();
    if (selected.isEmpty())
        return;
    // Copies the name out before ShowPhones deletes the table's items. The name can stand for the
    // phone because a new code is refused for a name that a paired, unrevoked phone has.
    const QString name = phones_->item(selected.front()->row(), 0)->text();
    RecordStore store;
    if (const Outcome<> revoked = RevokePhone(store, name); !revoked)
        pairingDigits_->setText(revoked.Reason());
    // Reloads after a failure too, so the list shows what the phone book holds.
    ShowPhones();
}
