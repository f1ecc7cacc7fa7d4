// Any bytes read as a bill (text in UTF-8 or GB18030, or a workbook): refused with a reason, or
// read into rows whose readable ones hold a valid time and an amount that prints and reads back.

#include <QString>

#include <cstdint>
#include <cstdlib>

#include "bills/bill_import.h"
#include "bills/bill_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const BillReading reading =
        ReadBillBytes(QStringLiteral("fuzz.csv"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!reading.bill) {
        if (reading.error.isEmpty())
            std::abort();
        return 0;
    }
    for (const BillRow& row : reading.bill->rows) {
        if (NoteOf(row).size() > kMaxNoteLength)
            std::abort();
        if (!row.readable)
            continue;
        if (!row.date.isValid() || !row.time.isValid() || row.cents < 0 || row.TimeText().size() != 19)
            std::abort();
        if (qint64(QString(row.AmountText()).remove(u'.').toLongLong()) != row.cents)
            std::abort();
    }
    return 0;
}
