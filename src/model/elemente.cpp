/*
 * Manages the element records: each Telemente lies in the elemente array and points to a vertex
 * array and a label that the list frees when the record leaves. Records built in place may get
 * vertex arrays placement-constructed in slabs and labels packed into pooled blocks. release tells
 * these apart by address and deletes only parts allocated on their own; freeBlocks frees the
 * blocks after the records are released. Every vertex array answers to an ArrayHome, so takeAll
 * moves records between lists by rewriting homes, not arrays.
 */
#include "model/elemente.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace pm {

// Uses new[], matching the delete[] in replacename and release; an empty text gives a buffer
// holding only the terminator.
void storename(char16_t*& dest, std::u16string_view text) {
    auto* buf = new char16_t[text.size() + 1];
    std::memset(buf, 0, (text.size() + 1) * sizeof(char16_t));
    if (!text.empty())
        std::memcpy(buf, text.data(), text.size() * sizeof(char16_t));
    dest = buf;
}

// A pooled label is only dropped: its block stays with the list until freeBlocks.
void replacename(char16_t*& dest, std::u16string_view text) {
    if (!isPooledLabel(dest))
        delete[] dest;
    dest = nullptr;
    storename(dest, text);
}

std::u16string_view labelOf(const Telemente& e) {
    return e.name ? std::u16string_view(e.name) : std::u16string_view();
}

ElementList::ElementList(MessageService* messages)
    : elemente(sizeof(Telemente), &aele, messages), messages_(messages),
      home_(std::make_unique<ArrayHome>(ArrayHome{&avert.raw, messages})) {}

// kopie's vertex array comes from new in deepCopy, so releasing it after removeAll has freed the
// slabs still deletes it normally.
ElementList::~ElementList() {
    removeAll();
    release(kopie);
}

bool ElementList::inSlab(const TDynaArray* v) const {
    const auto at = reinterpret_cast<std::uintptr_t>(v);
    for (const Slab& s : slabs_) {
        const auto first = reinterpret_cast<std::uintptr_t>(s.first);
        if (at >= first && at < first + s.capacity * sizeof(TDynaArray))
            return true;
    }
    return false;
}

void ElementList::release(Telemente& e) {
    if (!isPooledLabel(e.name))
        delete[] e.name;
    e.name = nullptr;
    if (e.vert && inSlab(e.vert))
        e.vert->~TDynaArray(); // its place goes with the slab
    else
        delete e.vert;
    e.vert = nullptr;
}

void ElementList::freeBlocks() {
    for (const Slab& s : slabs_)
        std::free(s.first);
    slabs_.clear();
    for (const LabelBlock& b : labelBlocks_)
        std::free(b.first);
    labelBlocks_.clear();
    slabAhead_ = WriteAhead{};
    labelAhead_ = WriteAhead{};
}

char16_t* ElementList::newLabel(std::size_t length) {
    const std::size_t need = length + 1;
    LabelBlock* b = labelBlocks_.empty() ? nullptr : &labelBlocks_.back();
    // Every label starts at an odd code unit of a block, whose start is aligned as any
    // allocation is: its address is then 2 modulo 4.
    std::size_t at = b ? b->used | 1 : 0;
    if (!b || at > b->capacity || b->capacity - at < need) {
        // Blocks double from 64 Ki code units up to 4 Mi; a longer label gets one of its own.
        const std::size_t step =
            labelBlocks_.empty() ? std::size_t(1) << 16
                                 : std::min(labelBlocks_.back().capacity * 2, std::size_t(1) << 22);
        if (need > std::numeric_limits<std::size_t>::max() / 2 - 2)
            return nullptr;
        const std::size_t units = std::max(step, need + 1);
        auto* block = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
        if (!block)
            return nullptr;
        labelBlocks_.push_back({block, units, 0});
        labelAhead_.start(block, units * sizeof(char16_t));
        b = &labelBlocks_.back();
        at = 1;
    }
    char16_t* label = b->first + at;
    labelAhead_.reach(label + need);
    label[length] = 0;
    b->used = at + need;
    return label;
}

// If the block cannot be had, nothing is recorded and newVertexArray falls back to new. Only the
// last slab is filled.
void ElementList::reserveVertexArrays(std::uint32_t n) {
    if (n == 0)
        return;
    const std::size_t bytes = std::size_t(n) * sizeof(TDynaArray);
    void* block = std::malloc(bytes);
    if (!block)
        return;
    slabs_.push_back({static_cast<TDynaArray*>(block), n, 0});
    slabAhead_.start(block, bytes);
}

TDynaArray* ElementList::newVertexArray() {
    if (!slabs_.empty() && slabs_.back().used < slabs_.back().capacity) {
        Slab& s = slabs_.back();
        slabAhead_.reach(s.first + s.used + 1);
        return new (s.first + s.used++) TDynaArray(sizeof(Tvert), home_.get());
    }
    return new TDynaArray(sizeof(Tvert), home_.get());
}

Telemente* ElementList::append() {
    return insert(count());
}

// The vertex array is made before the slot, so a failed Insert can delete it and leave the list as
// it was.
Telemente* ElementList::insert(int i) {
    auto* vert = new TDynaArray(sizeof(Tvert), home_.get());
    auto* e = static_cast<Telemente*>(elemente.Insert(i));
    if (!e) {
        delete vert;
        return nullptr;
    }
    e->vert = vert;
    return e;
}

// Builds the vertex array first and writes dst only on success. The label is copied with storename
// and is never pooled, so copies are always freed with delete[].
bool ElementList::deepCopy(const Telemente& src, Telemente& dst) {
    auto* vert = new TDynaArray(sizeof(Tvert), home_.get());
    if (src.vert) {
        for (std::uint32_t i = 0; i < src.vert->count(); ++i) {
            auto* v = static_cast<Tvert*>(vert->Add());
            if (!v) {
                delete vert;
                return false;
            }
            *v = *static_cast<const Tvert*>(
                static_cast<const void*>(src.vert->data() + i * sizeof(Tvert)));
        }
    }
    dst = src;
    dst.vert = vert;
    dst.name = nullptr;
    if (src.name)
        storename(dst.name, labelOf(src));
    return true;
}

Telemente* ElementList::appendCopy(const Telemente& src) {
    Telemente copy{};
    if (!deepCopy(src, copy))
        return nullptr;
    // The copy exists before the slot, so a failed Add only releases the copy.
    auto* e = static_cast<Telemente*>(elemente.Add());
    if (!e) {
        release(copy);
        return nullptr;
    }
    *e = copy;
    return e;
}

void ElementList::remove(int i) {
    if (i < 0 || i >= count())
        return;
    // Copied out first because Delete moves or frees the record's bytes.
    Telemente gone = *GetObject(i);
    const std::uint32_t before = elemente.count();
    elemente.Delete(i);
    // Release only once the record has really left the list: a failed shrink keeps it whole.
    if (elemente.count() < before)
        release(gone);
}

void ElementList::removeAll() {
    for (std::uint32_t i = 0; i < elemente.count(); ++i)
        release(*static_cast<Telemente*>(elemente.GetObject(std::int32_t(i))));
    elemente.Clear();
    // No vertex array is left but that of `kopie`, which answers to `home_`; its label is
    // never pooled.
    freeBlocks();
    takenHomes_.clear();
}

void ElementList::takeAll(ElementList& from) {
    if (&from == this)
        return;
    // removeAll runs first: it releases this list's records and frees its own slabs and label
    // blocks, which the moved ones then replace.
    removeAll();
    elemente.adopt(from.elemente);
    slabs_ = std::move(from.slabs_);
    from.slabs_.clear();
    labelBlocks_ = std::move(from.labelBlocks_);
    from.labelBlocks_.clear();
    slabAhead_ = from.slabAhead_;
    labelAhead_ = from.labelAhead_;
    from.slabAhead_ = WriteAhead{};
    from.labelAhead_ = WriteAhead{};
    // The vertex arrays come with the homes they answer to, which from now on send their
    // cursor into this list's `avert` and their failures to its message service: no array is
    // touched. The other list starts a new home; only its `kopie` answered to the old one.
    takenHomes_ = std::move(from.takenHomes_);
    from.takenHomes_.clear();
    // from's records' vertex arrays point at its old home_, so that home comes along.
    takenHomes_.push_back(std::move(from.home_));
    for (auto& home : takenHomes_)
        *home = ArrayHome{&avert.raw, messages_};
    from.home_ = std::make_unique<ArrayHome>(ArrayHome{&from.avert.raw, from.messages_});
    if (from.kopie.vert)
        from.kopie.vert->setHome(from.home_.get());
}

void ElementList::removeSelected() {
    // Going backward keeps the indices of elements not yet visited unchanged by each remove.
    for (int i = count() - 1; i >= 0; --i) {
        if (GetObject(i)->selected)
            remove(i);
    }
}

Tvert* ElementList::appendVertex(Telemente& e, double x, double y) {
    auto* v = static_cast<Tvert*>(e.vert->Add());
    if (v) {
        v->x = x;
        v->y = y;
    }
    return v;
}

void ElementList::unselectall() {
    elemente.First();
    while (elemente.WhileNext())
        aele->selected = false;
}

bool ElementList::copySelectedToKopie() {
    bool any = false;
    // Running from the last index to the first, each selected element replaces kopie, so the first
    // in list order is left; a failed deep copy is skipped and keeps the previous kopie.
    for (int i = count() - 1; i >= 0; --i) {
        Telemente* e = GetObject(i);
        if (!e->selected)
            continue;
        Telemente copy{};
        if (!deepCopy(*e, copy))
            continue;
        release(kopie);
        kopie = copy;
        kopiert = true;
        any = true;
    }
    return any;
}

} // namespace pm
