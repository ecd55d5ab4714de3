/*
 * Checks ElementList, the list of measurement elements, each with its own vertex array and an
 * optional label. The list owns the element records, their vertex arrays and their labels. aele
 * and avert are the cursors the list's arrays set. kopie holds one deep copy of a selected element
 * for pasting, and takeAll hands a whole list over along with where its vertex arrays report.
 * Labels are null-terminated char16_t buffers made by storename and replacename.
 */
#include "model/elemente.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace pm {
namespace {

// Makes a distance whose x1 tells the elements apart in later checks.
Telemente* addWith(ElementList& list, double x1, bool selected = false) {
    Telemente* e = list.append();
    e->typ = typAbstand;
    e->x1 = x1;
    e->selected = selected;
    return e;
}

std::vector<double> firstXs(ElementList& list) {
    std::vector<double> xs;
    for (int i = 0; i < list.count(); ++i)
        xs.push_back(list.GetObject(i)->x1);
    return xs;
}

TEST(ElementList, FreshElementIsZeroWithEmptyVerticesAndNoLabel) {
    ElementList list;
    Telemente* e = list.append();
    ASSERT_NE(e, nullptr);
    // A new element becomes the target of the aele cursor. It starts with every number and flag
    // zero, an empty vertex array already made, and no label buffer.
    EXPECT_EQ(list.aele.get(), e);
    EXPECT_EQ(e->typ, 0);
    EXPECT_EQ(e->nr, 0);
    for (double v : {e->x1, e->y1, e->x2, e->y2, e->x3, e->y3, e->x4, e->y4, e->lang})
        EXPECT_EQ(v, 0.0);
    for (bool f : {e->closed, e->dragvert, e->selected, e->dragit1, e->dragit4})
        EXPECT_FALSE(f);
    ASSERT_NE(e->vert, nullptr);
    EXPECT_EQ(e->vert->count(), 0u);
    EXPECT_EQ(e->name, nullptr);
    EXPECT_TRUE(labelOf(*e).empty());
}

TEST(ElementList, RemovingSelectedKeepsTheOthersInOrder) {
    ElementList list;
    for (int i = 0; i < 5; ++i) {
        // Elements 1 and 3 are selected, and each element owns a label and a vertex, so removal
        // runs over elements that own both. The rest must stay as 0, 2, 4 in order.
        Telemente* e = addWith(list, i, i == 1 || i == 3);
        storename(e->name, u"label");
        list.appendVertex(*e, i, i);
    }
    list.removeSelected();
    EXPECT_EQ(firstXs(list), (std::vector<double>{0, 2, 4}));
}

TEST(ElementList, VerticesShareTheAvertCursor) {
    ElementList list;
    Telemente* a = list.append();
    Telemente* b = list.append();
    // The vertex arrays of different elements all write into the list's one avert cursor.
    Tvert* va = list.appendVertex(*a, 1, 2);
    EXPECT_EQ(list.avert.get(), va);
    Tvert* vb = list.appendVertex(*b, 3, 4);
    EXPECT_EQ(list.avert.get(), vb);
    EXPECT_EQ(va->x, 1);
    EXPECT_EQ(vb->y, 4);
}

TEST(Labels, StorenameCopiesWithTerminatorAndReplaceReleasesOld) {
    char16_t* name = nullptr;
    const std::u16string long255(255, u'x');
    // A string of 255 units is stored with its terminator. Replacing it with an empty string still
    // leaves a buffer, holding only the terminator.
    storename(name, long255);
    EXPECT_EQ(std::u16string_view(name), long255);
    EXPECT_EQ(name[255], 0); // 256 code units: 512 bytes
    replacename(name, u"");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name[0], 0);
    replacename(name, u"Dach");
    EXPECT_EQ(std::u16string_view(name), u"Dach");
    delete[] name; // the sanitizer build reports a double release or a leak
}

TEST(Kopie, FirstSelectedInListOrderIsCopiedDeeply) {
    ElementList list;
    addWith(list, 0);
    Telemente* first = addWith(list, 1, true);
    storename(first->name, u"first");
    list.appendVertex(*first, 10, 20);
    Telemente* second = addWith(list, 2, true);
    storename(second->name, u"second");

    // Two elements are selected, and the copy takes the one earlier in the list, with x1 = 1, its
    // label and its vertex.
    EXPECT_TRUE(list.copySelectedToKopie());
    EXPECT_TRUE(list.kopiert);
    EXPECT_EQ(list.kopie.x1, 1);
    EXPECT_EQ(labelOf(list.kopie), u"first");
    ASSERT_EQ(list.kopie.vert->count(), 1u);

    // Changing or removing the original leaves the copy alone.
    replacename(list.GetObject(1)->name, u"changed");
    list.remove(1);
    EXPECT_EQ(labelOf(list.kopie), u"first");
    // Reads the copied vertex straight from kopie's own array: y = 20.
    EXPECT_EQ(reinterpret_cast<const Tvert*>(list.kopie.vert->data())->y, 20);

    list.unselectall();
    // With nothing selected the copy fails, and kopie keeps the earlier copy.
    EXPECT_FALSE(list.copySelectedToKopie());
    EXPECT_EQ(list.kopie.x1, 1); // nothing selected keeps what kopie held

    // Pasting appends a selected element with its own label buffer and vertex array, so kopie can
    // be pasted again.
    Telemente* pasted = list.appendCopy(list.kopie);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(pasted->selected);
    EXPECT_NE(pasted->name, list.kopie.name);
    EXPECT_NE(pasted->vert, list.kopie.vert);
    EXPECT_EQ(labelOf(*pasted), u"first");
}

TEST(ElementList, AppendThatRunsOutOfMemoryLeavesListUnchanged) {
    test::FakeMessages msgs;
    ElementList list(&msgs);
    addWith(list, 0);
    // The first element already took the array's first step of 100 records, so 99 more appends
    // need no allocation. The 101st needs the null-returning allocator: it returns null, the count
    // stays 100 and one message is shown.
    list.elemente.setAllocator([](std::size_t) -> void* { return nullptr; });
    for (int i = 0; i < 99; ++i)
        list.append(); // fills the first step without allocating
    EXPECT_EQ(list.count(), 100);
    EXPECT_EQ(list.append(), nullptr);
    EXPECT_EQ(list.count(), 100);
    EXPECT_EQ(msgs.shown.size(), 1u);
}

TEST(ElementList, RemoveAllReleasesEveryElement) {
    ElementList list;
    // 250 elements take three steps of the element array; removeAll must leave no element and free
    // the block.
    for (int i = 0; i < 250; ++i) {
        Telemente* e = addWith(list, i);
        storename(e->name, u"x");
        list.appendVertex(*e, 1, 1);
    }
    list.removeAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.elemente.amemsize(), 0u);
}

} // namespace
} // namespace pm

namespace pm {
namespace {

TEST(ElementList, TakeAllMovesElementsWithTheirVerticesAndCursor) {
    ElementList from, to;
    // The element already in `to` is replaced by the one from `from`.
    to.append(); // released when replaced
    Telemente* p = from.append();
    p->typ = typStrecke;
    from.appendVertex(*p, 1, 2);
    from.appendVertex(*p, 3, 4);
    storename(p->name, u"Weg");
    // Keeps the address to show that takeAll passes on the very same vertex array.
    const TDynaArray* vertices = p->vert;
    to.takeAll(from);
    EXPECT_EQ(from.count(), 0);
    ASSERT_EQ(to.count(), 1);
    Telemente& e = to.at(0);
    EXPECT_EQ(e.vert, vertices); // moved, not copied
    EXPECT_EQ(labelOf(e), u"Weg");
    // Walking the vertices now moves this list's cursor, not the old list's.
    from.avert.raw = nullptr;
    // With from.avert cleared, walking the moved array sets to.avert and leaves from.avert null.
    e.vert->First();
    ASSERT_TRUE(e.vert->WhileNext());
    EXPECT_EQ(to.avert->x, 1);
    EXPECT_EQ(from.avert.get(), nullptr);
}

// The taken vertex arrays answer to the list that took them, the other list's `kopie` and new
// elements still to it; and either list can take again.
TEST(ElementList, TakeAllSendsCursorAndFailuresOfEachArrayToItsList) {
    test::FakeMessages fromMsgs, toMsgs;
    ElementList from(&fromMsgs), to(&toMsgs);
    // Two rounds show the arrays stay routed to the right list when `to` takes over a second time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Telemente* p = from.append();
        p->selected = true;
        from.appendVertex(*p, 1, 2);
        // kopie is made before takeAll, so its vertex array belongs to `from` and must keep
        // setting from.avert.
        ASSERT_TRUE(from.copySelectedToKopie());
        to.takeAll(from);
        ASSERT_EQ(to.count(), 1);

        to.avert.raw = from.avert.raw = nullptr;
        from.kopie.vert->First();
        ASSERT_TRUE(from.kopie.vert->WhileNext());
        EXPECT_EQ(from.avert->x, 1);
        EXPECT_EQ(to.avert.get(), nullptr);
        // An element appended to `from` after the hand-over reports to `from`. A vertex added to
        // the taken element reports to `to`.
        Telemente* q = from.append();
        from.appendVertex(*q, 5, 6);
        EXPECT_EQ(from.avert->x, 5);
        EXPECT_EQ(to.avert.get(), nullptr);
        to.appendVertex(to.at(0), 7, 8);
        EXPECT_EQ(to.avert->x, 7);
        // Removing it leaves `from` empty, so the next round's takeAll gives `to` exactly one
        // element.
        from.remove(0);

        TDynaArray& taken = *to.at(0).vert;
        taken.setAllocator([](std::size_t) -> void* { return nullptr; });
        // Fills the taken array to the end of its current step without a new block. The next
        // vertex needs the null-returning allocator, so that append fails, and only the message
        // sink of `to` gets the report, one per round.
        while (taken.count() < taken.buffersize())
            ASSERT_NE(to.appendVertex(to.at(0), 0, 0), nullptr);
        EXPECT_EQ(to.appendVertex(to.at(0), 0, 0), nullptr);
        EXPECT_EQ(toMsgs.shown.size(), std::size_t(round + 1));
        EXPECT_TRUE(fromMsgs.shown.empty());
    }
}

} // namespace
} // namespace pm
