#pragma once
// The Qt build's string table, keyed by the Win32 resource numbers of notice_resources.h so that
// both builds show the same texts.
#include <QString>
#include <QStringList>

namespace qorb {

enum class Language { Japanese, English };

// The first interface language that has texts wins, as the Win32 resource loader walks the
// preferred languages; English when none has.
Language languageFor(const QStringList &uiLanguages);
Language systemLanguage();

// Like LoadStringW: the string with that resource number, empty for one the table does not hold.
QString loadString(int id, Language language);

// The one command of menu 109.
QString closeCommandText(Language language);

}  // namespace qorb
