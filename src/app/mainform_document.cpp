// The main window's document commands: undo and redo, Save with the project's name, the caption
// with its mark for unsaved changes, the question before unsaved work goes, the autosave with
// its recovery, and the recently opened files.
#include "app/mainform.h"

#include "app/qtext.h"
#include "app/widgets.h"
#include "results/projectext.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

namespace pm {

namespace {

// The option marks a project keeps, with the names of their steps.
const struct {
    const char* action;
    const char16_t* step;
} kOptionSteps[] = {
    {"Anzeigen1", u"Anzeigen"},
    {"Ergebnisslisteanzeigen1", u"Ergebnissliste anzeigen"},
    {"SchriftumrandenumdieLesbarkeitzuverbessern1",
     u"Schrift umranden, um die Lesbarkeit zu verbessern"},
    {"NachMessungwiederdenZeigerauswhlen1", u"Nach Messung wieder den Zeiger auswählen"},
    {"BezeichnungfrElementeeingebenlassen1", u"Bezeichnung für Elemente gleich mit abfragen"},
};

// Merge keys of the two spin fields: the field in the low bits, the "hold" above them.
constexpr int kWidthKey = 1, kArrowKey = 2;

// Counts the holds of a spin field: everything between pressing an arrow (or a key) and
// letting it go, or typing until the field is left, is one hold and so one step.
class SpinHolds : public QObject {
public:
    SpinHolds(QObject* parent, int& session) : QObject(parent), session_(session) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::FocusOut:
            ++session_;
            break;
        case QEvent::KeyRelease: {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (!k->isAutoRepeat() && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down ||
                                       k->key() == Qt::Key_PageUp || k->key() == Qt::Key_PageDown))
                ++session_;
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    int& session_;
};

} // namespace

void TMainForm::buildDocumentMenu() {
    // "Speichern" before "Projekt speichern...", the recent files after "Projekt öffnen...".
    QAction* saveAs = action(QStringLiteral("Projektspeichern1"));
    QMenu* file = qobject_cast<QMenu*>(saveAs->parent());
    auto* save = new QAction(QStringLiteral("Speichern"), file);
    save->setObjectName(QStringLiteral("Speichern1"));
    file->insertAction(saveAs, save);
    actions_.insert(save->objectName(), save);

    auto* recent = new QMenu(QStringLiteral("Zuletzt geöffnet"), file);
    recent->setObjectName(QStringLiteral("Zuletztgeffnet1"));
    file->insertMenu(save, recent);
    recent->menuAction()->setObjectName(QStringLiteral("Zuletztgeffnet1Action"));
    actions_.insert(recent->objectName(), recent->menuAction());

    // "Rückgängig" and "Wiederholen" at the top of "Bearbeiten".
    QAction* copy = action(QStringLiteral("Kopieren1"));
    QMenu* edit = qobject_cast<QMenu*>(copy->parent());
    auto* undo = new QAction(QStringLiteral("Rückgängig"), edit);
    undo->setObjectName(QStringLiteral("Rckgngig1"));
    auto* redo = new QAction(QStringLiteral("Wiederholen"), edit);
    redo->setObjectName(QStringLiteral("Wiederholen1"));
    for (QAction* a : {undo, redo}) {
        a->setProperty("untranslated", true); // their texts follow the history, translated
        edit->insertAction(copy, a);
        actions_.insert(a->objectName(), a);
    }
    edit->insertSeparator(copy);

    const struct {
        const char* name;
        QList<QKeySequence> keys;
    } shortcuts[] = {
        {"Bildffnen1", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {"Projektffnen1", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)}},
        {"Speichern1", {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {"Projektspeichern1", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
        {"Drucken1", {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {"Kopieren1", {QKeySequence(Qt::CTRL | Qt::Key_C)}},
        {"Einfgen1", {QKeySequence(Qt::CTRL | Qt::Key_V)}},
        {"Rckgngig1", {QKeySequence(Qt::CTRL | Qt::Key_Z)}},
        {"Wiederholen1",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}},
        {"Lschen1", {QKeySequence(Qt::Key_Delete)}},
        {"Beenen1", {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
    };
    for (const auto& s : shortcuts)
        action(QLatin1String(s.name))->setShortcuts(s.keys);

    connect(save, &QAction::triggered, this, [this] { Speichern1Click(); });
    connect(undo, &QAction::triggered, this, &TMainForm::Rckgngig1Click);
    connect(redo, &QAction::triggered, this, &TMainForm::Wiederholen1Click);
}

void TMainForm::connectDocument() {
    recent_ = std::make_unique<RecentFiles>([this] { return storage(); });
    autosave_ = std::make_unique<Autosave>(QString::fromStdString(GetProgramDir(false)) +
                                           QStringLiteral("autosave/"));
    autosave_->onWritten = [this](const SaveResult& r) {
        if (r.failed())
            statusBar()->showMessage(qs(trText(u"Automatische Sicherung fehlgeschlagen:")) +
                                     QLatin1Char(' ') + QString::fromStdString(r.reason));
    };
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setInterval(autosaveSeconds_ * 1000);
    connect(autosaveTimer_, &QTimer::timeout, this, [this] {
        if (isModified() && autosaved_ != changes_)
            autosaveNow();
    });
    qtMessages_->translate = [this](std::u16string_view t) { return trText(t); };

    // The history compares the document as the controls show it.
    History& h = doc_->history;
    h.beforeRecording = [this] { doc_->settings = settingsFromControls(); };
    h.onChange = [this] { historyChanged(); };

    auto* holds = new SpinHolds(this, spinSession_);
    spinHolds_ = holds;
    const struct {
        QDoubleSpinBox* field;
        int key;
        const char16_t* step;
    } spins[] = {{WidthEd, kWidthKey, u"Linienbreite"}, {PfeillangEd, kArrowKey, u"Pfeillänge"}};
    for (const auto& s : spins) {
        s.field->installEventFilter(holds);
        connect(s.field, &QAbstractSpinBox::editingFinished, this, [this] { ++spinSession_; });
        connect(s.field, &QDoubleSpinBox::valueChanged, this, [this, key = s.key, step = s.step] {
            record(step, key + 4 * (spinSession_ % 0x1000000));
        });
    }
    for (const auto& o : kOptionSteps)
        connect(action(QLatin1String(o.action)), &QAction::triggered, this,
                [this, step = o.step] { record(step); });
    historyChanged();
}

void TMainForm::disconnectDocument() {
    for (QDoubleSpinBox* field : {WidthEd, PfeillangEd}) {
        field->removeEventFilter(spinHolds_);
        field->disconnect(this);
    }
    doc_->history.onChange = nullptr;
    doc_->history.beforeRecording = nullptr;
    autosave_->finish(true);
}

void TMainForm::documentShown() {
    baseTitle_ = windowTitle(); // as translated
    refreshRecentMenu();
    historyChanged();
}

void TMainForm::afterFirstPaint() {
    // The question about work left by a crash stands over the window, not before it; a project
    // (the desktop opens .ver files so) opens as one, anything else as a picture.
    offerRecovery();
    if (!firstPicture_.isEmpty())
        openFile(std::exchange(firstPicture_, {}));
    startupDone_ = true;
}

void TMainForm::record(std::u16string_view text, int mergeKey) {
    doc_->history.commit(text, mergeKey);
}

bool TMainForm::isModified() const {
    return !doc_->history.isClean();
}

void TMainForm::historyChanged() {
    ++changes_;
    showUndoRedo();
    updateCaption();
    if (!autosaveTimer_)
        return;
    if (isModified() && !autosaveTimer_->isActive())
        autosaveTimer_->start();
    else if (!isModified())
        autosaveTimer_->stop();
}

void TMainForm::showUndoRedo() {
    const History& h = doc_->history;
    // German texts are shown as they are (and not collected into the table, as ever).
    auto shown = [this](std::u16string_view t) {
        return translator_.language() == 0 ? std::u16string(t) : trText(t);
    };
    auto label = [&](std::u16string_view verb, const std::u16string& step) {
        std::u16string text = shown(verb);
        if (!step.empty())
            text += u": " + shown(step);
        return qs(text);
    };
    QAction* undo = action(QStringLiteral("Rckgngig1"));
    QAction* redo = action(QStringLiteral("Wiederholen1"));
    undo->setText(label(u"Rückgängig", h.undoText()));
    undo->setEnabled(h.canUndo());
    redo->setText(label(u"Wiederholen", h.redoText()));
    redo->setEnabled(h.canRedo());
}

void TMainForm::updateCaption() {
    if (baseTitle_.isEmpty())
        return; // before the first show: the caption as designed
    // "plan.ver[*] – Tervalo Picmetra 1.0"; Qt shows the mark while the window is modified.
    if (projectFile_.isEmpty())
        setWindowTitle(baseTitle_);
    else
        setWindowTitle(QFileInfo(projectFile_)
                           .fileName()
                           .replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) +
                       QStringLiteral("[*] \u2013 ") + baseTitle_);
    // Without a file the caption has no place for the mark.
    setWindowModified(!projectFile_.isEmpty() && isModified());
}

void TMainForm::Rckgngig1Click() {
    // What is being drawn is what goes first.
    if (interaction_->inlinie) {
        interaction_->cancelCreation();
        return;
    }
    interaction_->cancelAction();
    beforePictureChange();
    if (doc_->history.undo())
        afterUndoRedo();
}

void TMainForm::Wiederholen1Click() {
    interaction_->cancelAction();
    beforePictureChange();
    if (doc_->history.redo())
        afterUndoRedo();
}

void TMainForm::afterUndoRedo() {
    showSettings(doc_->settings);
    PaintBox1Paint();
}

bool TMainForm::Speichern1Click() {
    return projectFile_.isEmpty() ? saveAs() : saveprojekt(projectFile_);
}

bool TMainForm::askToSaveChanges() {
    if (!isModified())
        return true;
    switch (messages_->askSave(
        trText(u"Es gibt ungespeicherte Änderungen. Sollen sie gespeichert werden?"), u"")) {
    case SaveAnswer::Save:
        return Speichern1Click();
    case SaveAnswer::Discard:
        return true;
    case SaveAnswer::Cancel:
        break;
    }
    return false;
}

void TMainForm::openFile(const QString& fileName) {
    if (!askToSaveChanges())
        return;
    if (QFileInfo(fileName).suffix().compare(QLatin1String("ver"), Qt::CaseInsensitive) == 0)
        openprojekt(fileName);
    else
        LadeBild(fileName);
}

void TMainForm::openRecent(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) {
        const bool project =
            QFileInfo(fileName).suffix().compare(QLatin1String("ver"), Qt::CaseInsensitive) == 0;
        messages_->show(translator_.GetMessageText(project ? 15 : 5) + u"\n" + us(fileName), u"",
                        MsgIcon::None);
        recent_->removeFile(fileName);
        refreshRecentMenu();
        return;
    }
    openFile(fileName);
}

void TMainForm::addRecent(const QString& fileName) {
    recent_->add(fileName);
    refreshRecentMenu();
}

void TMainForm::refreshRecentMenu() {
    auto* menu = findChild<QMenu*>(QStringLiteral("Zuletztgeffnet1"));
    recent_->fillMenu(menu, [this](const QString& f) { openRecent(f); });
    for (QAction* a : menu->actions())
        a->setProperty("untranslated", true); // file names
}

void TMainForm::autosaveNow() {
    autosave_->write(projectHead(doc_->elemente, doc_->di), projectRows(doc_->di),
                     projectTail(projectSettings(), extensionToSave()), projectFile_);
    autosaved_ = changes_;
}

void TMainForm::beforePictureChange() {
    autosave_->finish(true); // the previous autosave stays; the next tick writes anew
}

void TMainForm::offerRecovery() {
    const std::vector<Autosave::Left> left = autosave_->leftOver();
    if (left.empty())
        return;
    const Autosave::Left& newest = left.front();
    if (messages_->askYesNo(trText(u"Picmetra wurde nicht ordnungsgemäß beendet. Soll die "
                                   u"automatisch gesicherte Arbeit wiederhergestellt werden?"),
                            trText(u"Wiederherstellen")) &&
        loadProject(newest.project)) {
        // The work is back as it was: unsaved, under the name of its project.
        projectFile_ = newest.origin;
        doc_->history.setDirty();
        autosaveNow(); // kept again before the old copy goes
    }
    Autosave::forget(newest);
}

} // namespace pm
