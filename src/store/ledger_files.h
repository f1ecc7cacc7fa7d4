#pragma once

#include "store/field_value.h"
#include "store/record_store.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

enum class LedgerKind { Income, Expense };
constexpr std::array<LedgerKind, 2> kLedgerKinds{LedgerKind::Income, LedgerKind::Expense};

// Everything that differs between the income and the expense side: files, fields, control
// names and texts. Pages look names up here and never spell a per-kind name themselves.
struct KindNames {
    // files and fields
    QString ledgerFile;
    QString categoryFile;
    QString categoryField;
    QString amountField;
    QString dateField;
    QString personField;
    QString categoryOfRecordField;
    QString noteField;
    // ledger page
    int page = 0;
    QString pageButton;
    QString amountBox;
    QString dateBox;
    QString personBox;
    QString categoryBox;
    QString noteBox;
    QString detailList;
    QStringList columnTitles;
    QString subtotalLabel;
    // caption labels top to bottom: amount, date, person, category, note, subtotal, list
    std::array<QString, 7> captionLabels;
    std::array<QString, 7> captionTexts;
    int subtotalCaptionWidth = 0;
    QString coverLabel;
    QSize coverSize;
    QString frame;
    std::array<QString, 4> navigationButtons; // first, previous, next, last
    QString addButton;
    QString modifyButton;
    QString deleteButton;
    QString cancelButton;
    quint32 captionColour = 0; // 0xRRGGBB
    bool personAndCategoryTakeTab = true;
    QString emptyAmountMessage;
    std::array<QString, 4> deleteQuestionLabels; // amount, date, person, category
    // settings page
    QString settingsGroup;
    QString settingsGroupTitle;
    QString settingsEdit;
    QString settingsList;
    QString settingsAddButton;
    QString settingsModifyButton;
    QString settingsDeleteButton;
    QString addQuestionEnding;
    // pie chart page
    QString pieButton;
    int piePage = 0;
    QString pieChart;
    QString pieTitle;
    std::array<quint32, 3> pieColours{}; // 0xRRGGBB, sector order
    std::array<QString, 3> pieLabels;
    QString pieReturnButton;
};

const KindNames& NamesOf(LedgerKind kind);

// The three family members, in the order of person boxes, pictures and pie sectors.
const QStringList& Persons();

// Base directory: the current working directory, without a trailing separator.
QString BaseDirectory();
QString DataPath(const QString& fileName);
QString LedgerPath(LedgerKind kind);
QString CategoryPath(LedgerKind kind);

Layout LedgerLayout(LedgerKind kind);
Layout CategoryLayout(LedgerKind kind);

// Closes every open record file, then opens the one at path; a ledger or category file by its
// name must have that file's fields.
bool OpenAlone(RecordStore& store, const QString& path);

struct LedgerRecord {
    double amount = 0.0;
    QDate date;
    QString person;
    QString category;
    QString note;

    FieldValues Values() const;
    // The current record of the open ledger of the kind (empty values when there is none).
    static LedgerRecord Current(const RecordStore& store, LedgerKind kind);
    friend bool operator==(const LedgerRecord&, const LedgerRecord&) = default;
};

struct CategoryRecord {
    QString text;
    FieldValues Values() const { return {text}; }
};
