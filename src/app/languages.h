#pragma once
// The interface languages: German, English and every further column of the translation table
// that has texts, each with its name and, where Qt knows the language, its locale.

#include <QLocale>
#include <QString>
#include <QVector>

#include <optional>

namespace pm {

class Translator;

struct LanguageChoice {
    int column;   // 0 German, 1 English, 2..29 a further column
    QString name; // "Deutsch", "English", else the column's name
};

// Deutsch and English always, then each further column with texts, in column order.
QVector<LanguageChoice> availableLanguages(const Translator& table);

// The locale of a column: German and English, else the language Qt knows by the column's
// name, in English or in its own words ("French", "Français"); none when the name says nothing.
std::optional<QLocale> localeOf(const Translator& table, int column);
// Its language code for a gettext header ("fr"), empty when unknown.
QString languageCode(const Translator& table, int column);

} // namespace pm
