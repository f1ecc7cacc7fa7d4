// TextToNumber takes any text; NumberToText of any finite double reads back to that double.

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/text_functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextToNumber(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        if (std::isfinite(value) && TextToNumber(NumberToText(value)) != value + 0.0)
            std::abort();
    }
    return 0;
}
