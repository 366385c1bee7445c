/*
 * Builds the hundred verses and poets from compiled-in UTF-8 text. It pads lower verses with
 * U+3000 to the card length. It also gives trimmed copies for display.
 */
#include "versetable.h"

void VerseTable::fill()
{
    static const QChar fillChar(0x3000);
    for (int column = 0; column < ColumnCount; ++column) {
        for (int index = 0; index < PoemCount; ++index) {
            QString text = QString::fromUtf8(verseSourceText(column, index));
            if (column == ShimoKanji || column == ShimoKana)
                text = text.leftJustified(ShimoLength, fillChar);
            m_entries[column][index] = text;
        }
    }
    m_filled = true;
}

const QString &VerseTable::at(int column, int poemIndex) const
{
    Q_ASSERT(column >= 0 && column < ColumnCount);
    Q_ASSERT(poemIndex >= 0 && poemIndex < PoemCount);
    return m_entries[column][poemIndex];
}

QString VerseTable::verse(int column, int poemIndex) const
{
    QString text = at(column, poemIndex);
    // Removes every trailing U+3000, including padding added by fill().
    while (text.endsWith(PhraseSpace))
        text.chop(1);
    return text;
}

QString VerseTable::poetName(int poemIndex) const
{
    // mid(1) drops the leading mark character.
    QString name = at(Poet, poemIndex).mid(1);
    while (name.endsWith(QChar(0x25a0)))
        name.chop(1);
    return name.trimmed();
}
