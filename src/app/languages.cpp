/*
 * Derives the list of interface languages from the translation table. For a table column it also
 * finds the Qt locale that the column's name names, and that locale's language code; languageCode
 * builds on localeOf.
 */
#include "app/languages.h"

#include "app/qtext.h"
#include "translate/translations.h"

namespace pm {

QVector<LanguageChoice> availableLanguages(const Translator& table) {
    QVector<LanguageChoice> out{{0, QStringLiteral("Deutsch")}, {1, QStringLiteral("English")}};
    // Columns 0 and 1 are put in above unconditionally, so the loop starts at 2.
    for (int c = 2; c < Translator::kColumns; ++c)
        if (table.columnHasTexts(c))
            out.push_back({c, qs(table.columnName(c))});
    return out;
}

std::optional<QLocale> localeOf(const Translator& table, int column) {
    if (column == 0)
        return QLocale(QLocale::German);
    if (column == 1)
        return QLocale(QLocale::English);
    if (!table.columnNamed(column))
        return std::nullopt;
    const QString name = qs(table.columnName(column)).trimmed();
    // Each Qt language is tried in enum order; the first whose English or native name equals the
    // trimmed column name, ignoring case, is returned.
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = QLocale::Language(l);
        const QLocale locale(language);
        if (locale.language() != language)
            continue; // no data for it
        // A column named "french" matches through languageToString, and one named "Français"
        // matches through nativeLanguageName.
        if (name.compare(QLocale::languageToString(language), Qt::CaseInsensitive) == 0 ||
            name.compare(locale.nativeLanguageName(), Qt::CaseInsensitive) == 0)
            return locale;
    }
    return std::nullopt;
}

QString languageCode(const Translator& table, int column) {
    const std::optional<QLocale> locale = localeOf(table, column);
    // The part before the first underscore: a locale named fr_FR gives fr.
    return locale ? locale->name().section(QLatin1Char('_'), 0, 0) : QString();
}

} // namespace pm
