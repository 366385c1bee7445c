/*
 * Serves the Qt build's texts, keyed by the resource numbers of notice_resources.h. languageFor
 * walks the interface languages in order and stops at the first one that is Japanese or English,
 * falling back to English. loadString and closeCommandText then choose the text for that language.
 */
#include "noticestrings.h"

#include "notice_resources.h"

#include <QLocale>

namespace qorb {

Language languageFor(const QStringList &uiLanguages)
{
    for (const QString &tag : uiLanguages) {
        // A tag such as "C" maps to no language with texts and is skipped.
        switch (QLocale(tag).language()) {
        case QLocale::Japanese:
            return Language::Japanese;
        case QLocale::English:
            return Language::English;
        default:
            break;
        }
    }
    return Language::English;
}

Language systemLanguage()
{
    return languageFor(QLocale::system().uiLanguages());
}

QString loadString(int id, Language language)
{
    const bool japanese = language == Language::Japanese;
    switch (id) {
    case IDS_QORB_TITLE:
        return QStringLiteral(QORB_TEXT_TITLE);
    case IDS_QORB_MESSAGE:
        return QString::fromUtf8(japanese ? QORB_TEXT_MESSAGE_JA : QORB_TEXT_MESSAGE_EN);
    case IDS_QORB_CLASS:
        return QStringLiteral(QORB_TEXT_CLASS);
    default:
        // Any other number, including command number 105, yields an empty string.
        return {};
    }
}

QString closeCommandText(Language language)
{
    return QString::fromUtf8(language == Language::Japanese ? QORB_TEXT_CLOSE_JA : QORB_TEXT_CLOSE_EN);
}

}  // namespace qorb
