// Any workbook: the raw bytes of an archive (starting "PK"), or four XML parts separated by NUL
// bytes (workbook, its relations, shared strings, the sheet) packed into an archive here, so
// that the XML itself is mutated rather than the compressed bytes. The sheet reader refuses it
// with a reason or reads rows; the bill reader does the same with its rows.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

#include "bills/bill_reader.h"
#include "bills/xlsx_reader.h"
#include "fuzz/stored_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("PK")) {
        const QList<QByteArray> parts = bytes.split('\0');
        static const QList<QByteArray> names{"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                                             "xl/worksheets/sheet1.xml"};
        QList<std::pair<QByteArray, QByteArray>> members;
        for (qsizetype i = 0; i < std::min(parts.size(), names.size()); ++i)
            members.append({names[i], parts[i]});
        bytes = StoredZip(members);
    }
    const SheetResult sheet = ReadFirstSheet(bytes);
    for (const SheetRow& row : sheet.rows)
        if (row.fields.size() > kMaxSheetColumns)
            std::abort();
    const BillReading reading = ReadBillBytes(QStringLiteral("fuzz.xlsx"), bytes);
    if (!reading.bill && reading.error.isEmpty())
        std::abort();
    return 0;
}
