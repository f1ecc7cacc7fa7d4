// Any bytes decode from GBK without a crash; decoded text encodes back to itself.

#include <cstdint>
#include <cstdlib>

#include "base/file_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = DecodeGbk(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!text.contains(QChar(0xFFFD)) && DecodeGbk(EncodeGbk(text)) != text)
        std::abort();
    return 0;
}
