#pragma once

#include <QByteArray>
#include <QString>

// Text that goes to or comes from files in the Japanese Windows code page (CP932).
namespace ShiftJis {

// False when this Qt was built without a converter for the code page.
bool isAvailable();

// Invalid or cut-off byte sequences come out as U+FFFD rather than vanishing;
// `ok` tells whether any did.
QString decode(QByteArrayView bytes, bool *ok = nullptr);

// Characters the code page lacks come out as '?'; `ok` tells whether any did.
QByteArray encode(QStringView text, bool *ok = nullptr);

} // namespace ShiftJis
