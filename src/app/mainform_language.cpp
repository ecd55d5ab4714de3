// The main window's languages: the menu "Sprache" with every language of the translation
// table, and switching every open window to one at once.
#include "app/language.h"
#include "app/languages.h"
#include "app/mainform.h"
#include "app/qtext.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTranslator>

namespace pm {

void TMainForm::fillLanguageMenu() {
    QAction* english = action(QStringLiteral("English1"));
    auto* group = findChild<QActionGroup*>(QStringLiteral("Languages"));
    QMenu* menu = nullptr; // "Sprache", the menu that holds "English"
    for (QObject* o : english->associatedObjects())
        if (!menu)
            menu = qobject_cast<QMenu*>(o);
    if (!menu || !group)
        return;
    for (QAction* a : group->actions())
        if (a->property("languageColumn").isValid()) {
            actions_.remove(a->objectName());
            delete a;
        }
    // After English, before the separator that leads to "Übersetzen...".
    const QList<QAction*> items = menu->actions();
    const qsizetype at = items.indexOf(english) + 1;
    QAction* before = at < items.size() ? items[at] : nullptr;
    for (const LanguageChoice& l : availableLanguages(translator_)) {
        if (l.column < 2)
            continue;
        auto* a = new QAction(l.name, menu);
        a->setObjectName(QStringLiteral("Language%1").arg(l.column));
        a->setProperty("languageColumn", l.column);
        a->setProperty("untranslated", true); // a language's name is the same in every language
        a->setCheckable(true);
        group->addAction(a);
        menu->insertAction(before, a);
        actions_.insert(a->objectName(), a);
        connect(a, &QAction::triggered, this, [this, c = l.column] { setLanguage(c); });
    }
}

void TMainForm::checkLanguage(int index) {
    QAction* a = action(index == 0   ? QStringLiteral("Deutsch1")
                        : index == 1 ? QStringLiteral("English1")
                                     : QStringLiteral("Language%1").arg(index));
    if (!a)
        a = action(QStringLiteral("English1"));
    const bool was = dontchlang;
    dontchlang = true;
    a->setChecked(true);
    dontchlang = was;
}

void TMainForm::setLanguage(int index) {
    if (dontchlang)
        return;
    checkLanguage(index);
    // The unit before any calibration is the word for pixels in the language shown.
    const std::u16string pixels = translator_.GetMessageText(3);
    translator_.setLanguage(index);
    SaveOptions();
    retranslate();
    doc_->history.renameUnit(pixels, translator_.GetMessageText(3));
    PaintBox1Paint(); // labels and the results list speak the new language too
}

void TMainForm::retranslate() {
    const int index = translator_.language();
    if (qtTranslations_)
        QCoreApplication::removeTranslator(qtTranslations_.get());
    qtTranslations_ = qtTranslationsFor(index, localeOf(translator_, index));
    if (qtTranslations_)
        QCoreApplication::installTranslator(qtTranslations_.get());
    // This window with every dialog it owns, then any other window that is open.
    TranslateComponents(this, translator_);
    showUndoRedo(); // made from the names of the steps, not from the table
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && !isAncestorOf(w) && w->isVisible())
            TranslateComponents(w, translator_);
}

} // namespace pm
