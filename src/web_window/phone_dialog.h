#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;
class QTableWidget;

// 文件(F) → 手机记账…: starts and stops qinghe-web for this base directory and shows its state,
// the family authority's fingerprint with a QR code to download it, pairs a phone (添加手机:
// a QR code of the link and the 8-digit code) and lists the phones, revoking one at once.
class PhoneDialog final : public QDialog {
    Q_OBJECT
public:
    // The window's one dialog, made at the first call.
    static PhoneDialog& Open(QWidget* window);

    explicit PhoneDialog(QWidget* parent);
    ~PhoneDialog() override;

    // The service's program, beside the window's own.
    static QString ServiceProgram();

private:
    void StartOrStop();
    void ShowState();
    void AddPhone();
    void ShowPhones();
    void RevokeSelected();

    QProcess* service_;
    QString address_;
    QLabel* state_;
    QPushButton* startStop_;
    QLabel* fingerprint_;
    QLabel* authorityCode_;
    QLineEdit* phoneName_;
    QComboBox* member_;
    QLabel* pairingCode_;
    QLabel* pairingDigits_;
    QTableWidget* phones_;
};
