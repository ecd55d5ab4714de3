/*
 * Records undo steps by comparing the document with a shadow of its last recorded state: element
 * snapshots, scale, drawing settings, and a picture set aside by replacePicture. commit calls
 * diff, which trims equal heads and tails to find the changed stretch of elements and moves the
 * shadow to the current state. The step keeps both sides only when something the user made
 * changed. push stores the step, merges it into the top one for an equal nonzero key, and drops
 * the oldest steps to stay within the byte budget. undo and redo commit pending changes first,
 * then apply a step in either direction, updating the document and the shadow together. clean_ is
 * the index of the saved state, or -1 when there is none.
 */
#include "model/history.h"

#include "model/document.h"

#include <algorithm>
#include <cstring>

namespace pm {

namespace {

// Bit comparison: a NaN field equals itself, so it does not yield a step on every commit, while
// 0.0 and -0.0 count as different.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameScale(const Scale& a, const Scale& b) {
    return sameBits(a.mas1, b.mas1) && sameBits(a.mas2, b.mas2) && a.einh == b.einh;
}

int vertexCountOf(const Telemente& e) {
    return e.vert ? int(e.vert->count()) : 0;
}

const Tvert* verticesOf(const Telemente& e) {
    return e.vert ? reinterpret_cast<const Tvert*>(e.vert->data()) : nullptr;
}

bool sameVertices(const ElementSnapshot& s, const Telemente& e) {
    const int n = vertexCountOf(e);
    return std::size_t(n) == s.vertices.size() &&
           (n == 0 || std::memcmp(s.vertices.data(), verticesOf(e), std::size_t(n) * 16) == 0);
}

// The points the repaint and the outline test use as working storage: p1 and p2 of paths and
// polygons, p2 of text labels. They change without the user changing anything.
bool isWorkingPoint(int typ, int point) {
    if (typ == typPolygon || typ == typStrecke)
        return point <= 1;
    return typ == typText && point == 1;
}

// What the user made: kind, points, closed mark, vertices and label.
bool sameContent(const ElementSnapshot& s, const Telemente& e) {
    // Unlike sameState, this ignores selection, drag flags, the o-points and the working points,
    // so changing only those updates the shadow without recording a step.
    const Telemente& r = s.record;
    if (r.typ != e.typ || r.nr != e.nr || r.closed != e.closed)
        return false;
    const double a[4][2] = {{r.x1, r.y1}, {r.x2, r.y2}, {r.x3, r.y3}, {r.x4, r.y4}};
    const double b[4][2] = {{e.x1, e.y1}, {e.x2, e.y2}, {e.x3, e.y3}, {e.x4, e.y4}};
    for (int k = 0; k < 4; ++k)
        if (!isWorkingPoint(e.typ, k) &&
            (!sameBits(a[k][0], b[k][0]) || !sameBits(a[k][1], b[k][1])))
            return false;
    return sameVertices(s, e) && labelOf(e) == s.label;
}

// Everything the project file holds of the element except the results the repaint computes.
bool sameState(const ElementSnapshot& s, const Telemente& e) {
    const Telemente& r = s.record;
    const double a[] = {r.x1,  r.y1,  r.x2,  r.y2,  r.x3,  r.y3,  r.x4,  r.y4,
                        r.ox1, r.oy1, r.ox2, r.oy2, r.ox3, r.oy3, r.ox4, r.oy4};
    const double b[] = {e.x1,  e.y1,  e.x2,  e.y2,  e.x3,  e.y3,  e.x4,  e.y4,
                        e.ox1, e.oy1, e.ox2, e.oy2, e.ox3, e.oy3, e.ox4, e.oy4};
    for (std::size_t k = 0; k < std::size(a); ++k)
        if (!sameBits(a[k], b[k]))
            return false;
    return r.dragvertnr == e.dragvertnr && r.nr == e.nr && r.typ == e.typ && r.closed == e.closed &&
           r.dragvert == e.dragvert && r.selected == e.selected && r.dragit1 == e.dragit1 &&
           r.dragit2 == e.dragit2 && r.dragit3 == e.dragit3 && r.dragit4 == e.dragit4 &&
           sameVertices(s, e) && labelOf(e) == s.label;
}

// Capacities count too, since they are the memory the step holds.
std::size_t snapshotBytes(const ElementSnapshot& s) {
    return sizeof(ElementSnapshot) + s.vertices.capacity() * sizeof(Tvert) +
           s.label.capacity() * sizeof(char16_t);
}

std::size_t pictureBytes(const dib& d) {
    if (!d.pmi)
        return 0;
    return std::size_t(kInfoHeaderSize) + 4 * std::size_t(dibPaletteEntries(d)) +
           std::size_t(std::max(0, d.bytew)) * std::size_t(std::max(0, dibheight(d)));
}

// Overwrites element e (keeping its vertex array object) with the snapshot.
bool restore(ElementList& list, Telemente& e, const ElementSnapshot& s) {
    // The snapshot's record has null pointers, so the element's own vertex array and label are
    // saved and put back around the copy. A failed vertex append returns false with the element
    // partly restored.
    TDynaArray* vert = e.vert;
    char16_t* name = e.name;
    e = s.record;
    e.vert = vert;
    e.name = name;
    vert->Clear();
    for (const Tvert& v : s.vertices)
        if (!list.appendVertex(e, v.x, v.y))
            return false;
    replacename(e.name, s.label);
    return true;
}

} // namespace

bool operator==(const LabelFont& a, const LabelFont& b) {
    return a.face == b.face && a.height == b.height && a.color == b.color && a.bold == b.bold &&
           a.italic == b.italic && a.underline == b.underline && a.strikeout == b.strikeout &&
           a.charset == b.charset && a.pitch == b.pitch && a.pixelsPerInch == b.pixelsPerInch;
}

bool operator==(const DrawingSettings& a, const DrawingSettings& b) {
    return a.color == b.color && sameBits(a.lineWidth, b.lineWidth) &&
           sameBits(a.arrowLength, b.arrowLength) && a.options == b.options && a.font == b.font;
}

// Pointers are cleared so a snapshot refers to nothing the list owns.
ElementSnapshot snapshotOf(const Telemente& e) {
    ElementSnapshot s;
    s.record = e;
    s.record.vert = nullptr;
    s.record.name = nullptr;
    const int n = vertexCountOf(e);
    s.vertices.assign(verticesOf(e), verticesOf(e) + n);
    s.label = labelOf(e);
    return s;
}

struct History::Step {
    std::u16string text;
    int mergeKey = 0;
    bool hasElements = false;
    int at = 0; // first index of the changed stretch
    std::vector<ElementSnapshot> before, after;
    bool hasScale = false;
    Scale scaleBefore, scaleAfter;
    bool hasSettings = false;
    DrawingSettings settingsBefore, settingsAfter;
    bool hasPicture = false;
    dib picture{}; // whichever of the two pictures the document does not hold now
    std::size_t bytes = 0;

    ~Step() { freedib(picture); }
    // Called again after apply swaps the picture, whose size may differ.
    void measure() {
        bytes = sizeof(Step) + pictureBytes(picture);
        for (const auto* v : {&before, &after})
            for (const ElementSnapshot& s : *v)
                bytes += snapshotBytes(s);
    }
    bool empty() const { return !hasElements && !hasScale && !hasSettings && !hasPicture; }
};

History::History(Document& doc, std::size_t budget) : doc_(doc), budget_(budget) {
    reset();
}

History::~History() {
    clearSteps();
    freedib(replaced_);
}

// Renames in the shadow as well as the document, so diff sees no change, and in every step, so
// undo or redo does not bring back the old name.
void History::renameUnit(std::u16string_view from, std::u16string_view to) {
    auto rename = [&](Scale& s) {
        if (s.einh == from)
            s.einh = to;
    };
    rename(doc_.scale);
    rename(shadowScale_);
    for (const auto& step : steps_) {
        rename(step->scaleBefore);
        rename(step->scaleAfter);
    }
}

// Example: with pictures A, B and C in turn before one commit, A is kept, B is freed when C
// replaces it, and the step then swaps between A and C.
void History::keepReplacedPicture(dib& old) {
    // Between two recording points only the first picture replaced is the one to go back to.
    if (replaced_.pmi)
        freedib(old);
    else
        replaced_ = old;
    // Emptied so the caller no longer refers to blocks the history now owns or has freed.
    old = dib{};
}

std::unique_ptr<History::Step> History::diff(std::u16string_view text) {
    if (beforeRecording)
        beforeRecording();
    auto step = std::make_unique<Step>();
    step->text = text;

    const ElementList& list = doc_.elemente;
    std::size_t newCount = std::size_t(list.count());
    // While the last element's vertex array is the one still being drawn, that element is left out
    // of both the comparison and the shadow.
    if (const TDynaArray* drawing = elementInProgress ? elementInProgress() : nullptr;
        drawing && newCount > 0 && list.at(int(newCount - 1)).vert == drawing)
        --newCount;
    const std::size_t oldCount = shadow_.size();
    const std::size_t common = std::min(oldCount, newCount);
    std::size_t head = 0, tail = 0;
    // Example: with 5 old elements and 6 new, the first 2 and the last 3 equal, head is 2 and tail
    // is 3. The stretch is then old [2, 2) and new [2, 3), one inserted element.
    while (head < common && sameState(shadow_[head], list.at(int(head))))
        ++head;
    // Bounding tail by common - head keeps the two trimmed ends from overlapping.
    while (tail < common - head &&
           sameState(shadow_[oldCount - 1 - tail], list.at(int(newCount - 1 - tail))))
        ++tail;
    const std::size_t oldEnd = oldCount - tail, newEnd = newCount - tail;
    bool elementsChanged = oldCount != newCount;
    // With equal counts, only a difference in content records a step; selection or working points
    // alone just update the shadow.
    for (std::size_t i = head; i < oldEnd && !elementsChanged; ++i)
        elementsChanged = !sameContent(shadow_[i], list.at(int(i)));

    if (head < oldEnd || head < newEnd) {
        // The shadow takes the document's state of the stretch in either case; the step keeps
        // both sides only when the user changed something there.
        std::vector<ElementSnapshot> now;
        now.reserve(newEnd - head);
        for (std::size_t i = head; i < newEnd; ++i)
            now.push_back(snapshotOf(list.at(int(i))));
        if (elementsChanged) {
            step->hasElements = true;
            step->at = int(head);
            step->before.assign(std::make_move_iterator(shadow_.begin() + long(head)),
                                std::make_move_iterator(shadow_.begin() + long(oldEnd)));
            // Copied, not moved: now is moved into the shadow below.
            step->after = now;
        }
        shadow_.erase(shadow_.begin() + long(head), shadow_.begin() + long(oldEnd));
        shadow_.insert(shadow_.begin() + long(head), std::make_move_iterator(now.begin()),
                       std::make_move_iterator(now.end()));
    }
    if (!sameScale(shadowScale_, doc_.scale)) {
        step->hasScale = true;
        step->scaleBefore = shadowScale_;
        step->scaleAfter = doc_.scale;
        shadowScale_ = doc_.scale;
    }
    if (!(shadowSettings_ == doc_.settings)) {
        step->hasSettings = true;
        step->settingsBefore = shadowSettings_;
        step->settingsAfter = doc_.settings;
        shadowSettings_ = doc_.settings;
    }
    if (replaced_.pmi) {
        step->hasPicture = true;
        // The set-aside picture passes to the step; the next replacement then starts a new one.
        step->picture = replaced_;
        replaced_ = dib{};
    }
    return step;
}

void History::commit(std::u16string_view text, int mergeKey) {
    // Inside a group nothing is recorded; the outermost endGroup commits once for all its changes.
    if (groupDepth_ > 0)
        return;
    std::unique_ptr<Step> step = diff(text);
    if (step->empty())
        return; // nothing the user made changed: the selection or the results at most
    step->mergeKey = mergeKey;
    step->measure();
    push(std::move(step), mergeKey);
    notify();
}

void History::push(std::unique_ptr<Step> step, int mergeKey) {
    dropRedo();
    Step* top = index_ > 0 ? steps_[index_ - 1].get() : nullptr;
    // Merging keeps the top step's before and takes the new step's after. It needs an equal
    // nonzero key and a top still open to merging: undo, redo, reset and setClean clear that mark.
    // The state after the top must not be the saved one, and neither step may hold elements or a
    // picture.
    if (mergeKey != 0 && mergeable_ && top && top->mergeKey == mergeKey && clean_ != long(index_) &&
        !top->hasElements && !top->hasPicture && !step->hasElements && !step->hasPicture) {
        if (step->hasScale) {
            if (!top->hasScale)
                top->scaleBefore = step->scaleBefore;
            top->scaleAfter = step->scaleAfter;
            top->hasScale = !sameScale(top->scaleBefore, top->scaleAfter);
        }
        if (step->hasSettings) {
            if (!top->hasSettings)
                top->settingsBefore = step->settingsBefore;
            top->settingsAfter = step->settingsAfter;
            top->hasSettings = !(top->settingsBefore == top->settingsAfter);
        }
        if (top->empty()) { // back where it started: no step at all
            bytes_ -= top->bytes;
            steps_.pop_back();
            --index_;
            mergeable_ = false;
        }
        return;
    }
    if (step->bytes > budget_) {
        // It could never be kept: nothing before it can be reached any more either.
        clearSteps();
        // The saved state can no longer be reached either.
        clean_ = -1;
        mergeable_ = false;
        return;
    }
    bytes_ += step->bytes;
    steps_.push_back(std::move(step));
    ++index_;
    mergeable_ = true;
    // The new step itself is never dropped here.
    while (bytes_ > budget_ && steps_.size() > 1)
        dropOldest();
}

// Only called while a step below the current state exists (index_ > 0).
void History::dropOldest() {
    bytes_ -= steps_.front()->bytes;
    steps_.pop_front();
    --index_;
    // Indices shift down by one; a saved state at 0 was the one dropped, so it becomes -1.
    clean_ = clean_ > 0 ? clean_ - 1 : -1;
}

void History::dropRedo() {
    while (steps_.size() > index_) {
        bytes_ -= steps_.back()->bytes;
        steps_.pop_back();
    }
    // A saved state beyond index_ lay among the discarded redo steps.
    if (clean_ > long(index_))
        clean_ = -1;
}

void History::clearSteps() {
    // clean_ is left to the caller.
    steps_.clear();
    index_ = 0;
    bytes_ = 0;
}

void History::setBudget(std::size_t budget) {
    // Drops undo steps oldest first, then redo steps from the far end; clean_ becomes -1 when it
    // pointed past what is left.
    budget_ = budget;
    while (bytes_ > budget_ && index_ > 0)
        dropOldest();
    while (bytes_ > budget_ && !steps_.empty()) { // only steps to redo are left
        bytes_ -= steps_.back()->bytes;
        steps_.pop_back();
        clean_ = clean_ > long(steps_.size()) ? -1 : clean_;
    }
}

void History::beginGroup() {
    ++groupDepth_;
}

void History::endGroup(std::u16string_view text) {
    // Only the outermost endGroup commits; an unmatched one is ignored.
    if (groupDepth_ > 0 && --groupDepth_ == 0)
        commit(text);
}

std::u16string History::undoText() const {
    return canUndo() ? steps_[index_ - 1]->text : std::u16string();
}

std::u16string History::redoText() const {
    return canRedo() ? steps_[index_]->text : std::u16string();
}

bool History::undo() {
    // Pending changes first become a step of their own, so undo reverts them and apply starts from
    // a document that matches the shadow.
    commit(u"");
    if (!canUndo())
        return false;
    --index_;
    apply(*steps_[index_], false);
    mergeable_ = false;
    notify();
    return true;
}

bool History::redo() {
    commit(u"");
    if (!canRedo())
        return false;
    apply(*steps_[index_], true);
    ++index_;
    mergeable_ = false;
    notify();
    return true;
}

void History::apply(Step& step, bool forward) {
    // Overwrites the common part, inserts the extra elements and removes the surplus. Example with
    // at 4: going from 1 to 3 restores 4 and inserts 5 and 6; going from 3 to 1 restores 4 and
    // removes index 5 twice.
    if (step.hasElements) {
        const std::vector<ElementSnapshot>& from = forward ? step.before : step.after;
        const std::vector<ElementSnapshot>& to = forward ? step.after : step.before;
        ElementList& list = doc_.elemente;
        const int at = step.at;
        const int n = int(from.size()), m = int(to.size());
        // The stretch being replaced must lie within the list.
        bool ok = at >= 0 && at + n <= list.count();
        for (int k = 0; ok && k < std::min(n, m); ++k)
            ok = restore(list, list.at(at + k), to[std::size_t(k)]);
        for (int k = n; ok && k < m; ++k) {
            Telemente* e = list.insert(at + k);
            ok = e && restore(list, *e, to[std::size_t(k)]);
        }
        for (int k = m; ok && k < n; ++k)
            list.remove(at + m);
        // The shadow takes `to` either way; on failure reset rebuilds it from the document.
        shadow_.erase(shadow_.begin() + at,
                      shadow_.begin() + std::min(at + n, int(shadow_.size())));
        shadow_.insert(shadow_.begin() + at, to.begin(), to.end());
        if (!ok) {
            // Out of memory halfway: the document is what it is now; start again from it.
            reset();
            return;
        }
    }
    if (step.hasScale)
        shadowScale_ = doc_.scale = forward ? step.scaleAfter : step.scaleBefore;
    if (step.hasSettings)
        shadowSettings_ = doc_.settings = forward ? step.settingsAfter : step.settingsBefore;
    if (step.hasPicture) {
        // After the swap the step holds the picture that was shown, so the same step serves the
        // other direction.
        std::swap(doc_.di, step.picture);
        ++doc_.pictureGeneration;
        bytes_ -= step.bytes;
        step.measure();
        bytes_ += step.bytes;
        // Keep within the budget by the oldest steps that can still be undone; the step just
        // taken stays so that it can be taken again.
        while (bytes_ > budget_ && index_ > 0)
            dropOldest();
    }
}

void History::reset() {
    // Drops every step and any set-aside picture, rebuilds the shadow from the document, and makes
    // this the saved state.
    if (beforeRecording)
        beforeRecording();
    clearSteps();
    freedib(replaced_);
    replaced_ = dib{};
    shadow_.clear();
    const ElementList& list = doc_.elemente;
    shadow_.reserve(std::size_t(list.count()));
    for (int i = 0; i < list.count(); ++i)
        shadow_.push_back(snapshotOf(list.at(i)));
    shadowScale_ = doc_.scale;
    shadowSettings_ = doc_.settings;
    clean_ = 0;
    mergeable_ = false;
    groupDepth_ = 0;
    notify();
}

void History::setClean() {
    clean_ = long(index_);
    // So the next change does not merge into the saved state.
    mergeable_ = false;
    notify();
}

void History::setDirty() {
    // No index matches the saved state any more.
    clean_ = -1;
    notify();
}

void History::notify() {
    if (onChange)
        onChange();
}

} // namespace pm
