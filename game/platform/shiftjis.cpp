#include "shiftjis.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr const char *CodePage = "CP932";

bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes of the character that starts at `at`: 1 or 2, or 0 for a byte that starts none.
qsizetype unitLength(QByteArrayView bytes, qsizetype at)
{
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b <= 0x7F || (b >= 0xA1 && b <= 0xDF))
        return 1;
    if (isLeadByte(b) && at + 1 < bytes.size() && isTrailByte(static_cast<unsigned char>(bytes[at + 1])))
        return 2;
    return 0;
}

// The slow path for text known to hold a fault: one character at a time, so that each
// bad one becomes a replacement character and every good one survives.
QString decodeByUnits(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    QStringDecoder decoder(CodePage, QStringConverter::Flag::Stateless);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = unitLength(bytes, at);
        if (length == 0) {
            text += QChar::ReplacementCharacter;
            ++at;
            continue;
        }
        const QString unit = decoder.decode(bytes.sliced(at, length));
        const bool bad = decoder.hasError() || unit.size() != 1;
        text += bad ? QString(QChar::ReplacementCharacter) : unit;
        // resetState() keeps the error flag, which would then mark every later character.
        if (decoder.hasError())
            decoder = QStringDecoder(CodePage, QStringConverter::Flag::Stateless);
        at += length;
    }
    return text;
}
} // namespace

namespace ShiftJis {

bool isAvailable()
{
    return QStringDecoder(CodePage).isValid() && QStringEncoder(CodePage).isValid();
}

QString decode(QByteArrayView bytes, bool *ok)
{
    if (!isAvailable()) {
        if (ok)
            *ok = false;
        return QString(bytes.size(), QChar::ReplacementCharacter);
    }
    // Stateless: a stateful decoder keeps a cut-off last byte for a next call that never
    // comes, and the text silently loses a character.
    QStringDecoder decoder(CodePage, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    const bool clean = !decoder.hasError();
    if (!clean)
        text = decodeByUnits(bytes);
    if (ok)
        *ok = clean;
    return text;
}

QByteArray encode(QStringView text, bool *ok)
{
    // The code page has only the full-width forms of these; typed text often holds the others.
    QString mapped = text.toString();
    mapped.replace(QChar(0x301C), QChar(0xFF5E)); // 〜 → ～
    mapped.replace(QChar(0x2212), QChar(0xFF0D)); // − → －
    mapped.replace(QChar(0x2016), QChar(0x2225)); // ‖ → ∥

    QStringEncoder encoder(CodePage, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(mapped);
    bool clean = encoder.isValid() && !encoder.hasError();
    if (!clean) {
        // The converter substitutes a double-byte code that other programs may not know;
        // a plain '?' per missing character is what a reader expects.
        bytes.clear();
        for (qsizetype at = 0; at < mapped.size();) {
            const qsizetype length = mapped[at].isHighSurrogate() && at + 1 < mapped.size() ? 2 : 1;
            QStringEncoder unitEncoder(CodePage, QStringConverter::Flag::Stateless);
            const QByteArray unit = unitEncoder.encode(QStringView(mapped).sliced(at, length));
            bytes += (!unitEncoder.isValid() || unitEncoder.hasError()) ? QByteArray("?") : unit;
            at += length;
        }
    }
    if (ok)
        *ok = clean;
    return bytes;
}

} // namespace ShiftJis
