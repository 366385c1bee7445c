#pragma once

#include <QString>
#include <QtGlobal>

// A time as the game's windows write a take: in seconds to the hundredth; a take before the
// deciding character is negative, with a true minus sign; one that rounds to nothing has no
// sign; a time that is no number shows as a dash.
QString secondsFigure(double seconds);
// The same of a whole number of milliseconds, rounded exactly: 1005 ms is 1.01, which the
// double 1.005 would not be.
QString secondsFigure(qint64 ms);
