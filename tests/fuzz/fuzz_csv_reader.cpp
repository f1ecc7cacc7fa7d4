// Any text read as CSV: every record starts on a later line than the one before, has a field,
// and every field that is a piece of the text lies inside it; the reading ends.

#include <QString>

#include <cstdint>
#include <cstdlib>

#include "bills/csv_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    int lastLine = 0;
    qsizetype records = 0;
    ReadCsv(text, [&](int line, const std::vector<QStringView>& fields) {
        if (line <= lastLine || fields.empty())
            std::abort();
        lastLine = line;
        ++records;
        for (const QStringView field : fields)
            if (field.size() > text.size())
                std::abort();
        return true;
    });
    if (records > text.size() + 1)
        std::abort();
    return 0;
}
