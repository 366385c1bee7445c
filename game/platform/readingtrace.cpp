#include "platform/readingtrace.h"

#include "platform/clock.h"

#include <cstdio>

namespace ReadingTrace {

bool enabled()
{
    static const bool on = qEnvironmentVariableIsSet("VELMO_READING_TRACE");
    return on;
}

void line(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

qint64 nowMs()
{
    static const SystemClock clock;
    return clock.monotonicMs();
}

} // namespace ReadingTrace
