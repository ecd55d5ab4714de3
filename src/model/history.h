#pragma once
// Undo and redo of the document. Every user action ends at a recording point (`commit`): the
// history compares the document with the state it recorded last and keeps what changed as one
// step — the changed stretch of the element list (records with their vertices and labels), the
// scale, the drawing settings and a replaced picture. So a new kind of element, or a new way of
// editing one, needs nothing new here: whatever it changes is found at the next recording point.
//
// Steps are held within a memory budget; the oldest go first, and a step larger than the whole
// budget (a big picture) clears the history, since it could never be taken back anyway.

#include "drawing/canvas.h"
#include "drawing/dib.h"
#include "model/elemente.h"
#include "model/measure.h"

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

class Document;

// The six options a project keeps, in the order of the project file.
enum ProjectOption {
    optAnzeigen,
    optErgebnisliste,
    optSchriftUmranden,
    optZeigerNachMessung,
    optBezeichnungAbfragen,
    optPfeillaengeAnpassen,
    kProjectOptions
};

// What the project keeps of the drawing besides elements, picture and zoom.
struct DrawingSettings {
    Rgb color = kRed;
    double lineWidth = 2.0;
    double arrowLength = 30.0;
    std::array<bool, kProjectOptions> options{true, true, false, false, true, true};
    LabelFont font;
};
bool operator==(const DrawingSettings& a, const DrawingSettings& b);
bool operator==(const LabelFont& a, const LabelFont& b);

// One element as it was: the record (its vert and name are null), the vertices and the label.
struct ElementSnapshot {
    Telemente record{};
    std::vector<Tvert> vertices;
    std::u16string label;
};
ElementSnapshot snapshotOf(const Telemente& e);

class History {
public:
    static constexpr std::size_t kDefaultBudget = std::size_t(512) << 20;

    // The document as it is now is the starting point.
    explicit History(Document& doc, std::size_t budget = kDefaultBudget);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // A recording point. What changed since the last one becomes one step named `text` (the
    // program's German text, translated where it is shown). A change of the selection, of the
    // drag marks or of results the repaint computes makes no step. A step with a non-zero
    // `mergeKey` that follows one with the same key joins it (a spin field's arrow held down).
    void commit(std::u16string_view text, int mergeKey = 0);
    // Commits inside a group wait for its end, which records everything as one step.
    void beginGroup();
    void endGroup(std::u16string_view text);

    bool canUndo() const { return index_ > 0; }
    bool canRedo() const { return index_ < steps_.size(); }
    // The German text of the step that undo or redo would take; empty when there is none.
    std::u16string undoText() const;
    std::u16string redoText() const;
    // Anything changed but not yet recorded is recorded first (without a name) and undone.
    bool undo();
    bool redo();

    // Forgets every step; the document as it is now is the new starting point, and it is clean.
    void reset();
    // The state reached now is the saved one.
    void setClean();
    // No state in the history is the saved one (a document restored from an autosave).
    void setDirty();
    bool isClean() const { return clean_ == long(index_); }

    // The word for pixels follows the language shown: the document and every recorded state
    // take the new word, so that the switch is no step and undo brings back no old word.
    void renameUnit(std::u16string_view from, std::u16string_view to);

    // The document hands over the picture it replaces; the next step keeps it.
    void keepReplacedPicture(dib& old);

    std::size_t count() const { return steps_.size(); }
    std::size_t index() const { return index_; }
    // Memory held by the steps.
    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const { return budget_; }
    // A smaller budget drops the oldest steps at once.
    void setBudget(std::size_t budget);

    // Called after every commit that made a step, every undo and redo, and clean changes.
    std::function<void()> onChange;
    // Called at every recording point before the document is compared: a window whose
    // controls hold some of the document brings it up to date here.
    std::function<void()> beforeRecording;
    // The vertex array of an element still being drawn, or null. While it is the last element,
    // recording points leave it out: it becomes part of the step that finishes it.
    std::function<const TDynaArray*()> elementInProgress;

private:
    struct Step;
    std::unique_ptr<Step> diff(std::u16string_view text);
    void apply(Step& step, bool forward);
    void push(std::unique_ptr<Step> step, int mergeKey);
    void dropOldest();
    void dropRedo();
    void clearSteps();
    void notify();

    Document& doc_;
    std::size_t budget_;
    std::deque<std::unique_ptr<Step>> steps_;
    std::size_t index_ = 0; // steps applied
    long clean_ = 0;        // index of the saved state; -1 when no step reaches it
    std::size_t bytes_ = 0;
    int groupDepth_ = 0;
    bool mergeable_ = false; // the last thing done was a commit that made a step
    // The document at the last recording point.
    std::vector<ElementSnapshot> shadow_;
    Scale shadowScale_;
    DrawingSettings shadowSettings_;
    dib replaced_{}; // the picture replaced since the last recording point
};

} // namespace pm
