// Feeds arbitrary bytes to the settings line reader: it must neither crash nor read past its
// input, and must always answer exactly the number of values asked for.
#include "settings/settingsfiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const int count : {2, 4}) {
        if (SettingsFiles::readValues(content, count).size() != static_cast<std::size_t>(count))
            std::abort();
    }
    return 0;
}
