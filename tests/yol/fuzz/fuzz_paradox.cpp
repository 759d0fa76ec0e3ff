// libFuzzer target over the Paradox reader: an input is two bytes (little-endian) giving the
// length of the table file, the table file, then the .mb file, if any.

#include "yol/paradox.h"

#include "platform/db/error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t tableSize = std::min<size_t>(size - 2, size_t(data[0] | (data[1] << 8)));
    const QByteArray table(reinterpret_cast<const char *>(data + 2), qsizetype(tableSize));
    const QByteArray memo(reinterpret_cast<const char *>(data + 2 + tableSize),
                          qsizetype(size - 2 - tableSize));
    try {
        const paradox::Table t(QStringLiteral("fuzz.db"), table, memo, !memo.isEmpty());
        QList<paradox::Emptied> emptied;
        for (qint64 i = 0; i < t.size(); ++i)
            t.record(i, &emptied);
        t.codePageWarning(QStringLiteral("--codepage 1254"));
    } catch (const db::Error &) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return 0;
}
