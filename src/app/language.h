#pragma once
// Translating the forms: every text of a widget tree through the translation lookup.

#include <QLocale>

#include <memory>
#include <optional>

class QObject;
class QTranslator;

namespace pm {

class Translator;

// Translates the texts of `root` and of everything it owns, breadth first, each object's
// children from the last to the first: captions, hints, menu entries, combo box items, grid
// and list headers, file dialog filters, text edits.
void TranslateComponents(QObject* root, Translator& tr);

// Qt's own texts (file dialogs, standard buttons, the font and colour dialogs) for the
// interface language, from the translations the system ships: German for language 0, none for
// English (Qt speaks it), for a language added in the editor the one its column's name tells
// (`named`), else the system's own language. Null when there is nothing to install.
std::unique_ptr<QTranslator> qtTranslationsFor(int language,
                                               const std::optional<QLocale>& named = std::nullopt);

} // namespace pm
