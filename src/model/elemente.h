#pragma once
// Measurement elements and the element list. Elements are plain records chosen by their type
// code; each owns a vertex array and a label buffer, released only by the list operations here.

#include "model/dynaarray.h"
#include "model/writeahead.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pm {

enum ElementType : std::int32_t {
    typLine = 0,       // straight line p1-p2 (only from project files)
    typQuadCurve = 1,  // quadratic curve, control point p3
    typCubicCurve = 2, // cubic curve, control points p3, p4
    typRechteck = 55,
    typEllipse = 66,
    typAbstand = 77, // distance; slanted when x4 != 0
    typMassstab = 88,
    typPolygon = 99,
    typStrecke = 100, // open path
    typText = 101,
    typWinkel = 102, // angle: vertex p1, arms to p2 and p3
    typAnzahl = 103, // count: the vertices are the markers
};

struct Tvert {
    double x;
    double y;
};
static_assert(sizeof(Tvert) == 16);

// The same fields as the 179-byte record of the project file, in natural layout; the project
// file writes and reads it field by field.
struct Telemente {
    std::int32_t dragvertnr;
    std::int32_t nr;
    std::int32_t typ;
    double lang;
    double flaeche;
    double winkel;
    double x1, y1, x2, y2, x3, y3, x4, y4;
    double ox1, oy1, ox2, oy2, ox3, oy3, ox4, oy4;
    bool closed;
    bool dragvert;
    bool selected;
    bool dragit1, dragit2, dragit3, dragit4;
    TDynaArray* vert; // owned
    char16_t* name;   // owned, zero-terminated; null reads as the empty label
};
static_assert(std::is_trivially_copyable_v<Telemente>, "records are moved as raw bytes");

// Allocates (length + 1) * 2 zeroed bytes, copies the text and stores the buffer in dest.
// It does not release an earlier buffer.
void storename(char16_t*& dest, std::u16string_view text);
// Releases the old label, then stores the new one.
void replacename(char16_t*& dest, std::u16string_view text);
// Labels read from a project lie side by side in blocks of their list (ElementList::newLabel).
// Each starts at an address of 2 modulo 4, which no allocation of its own ever has: that is how
// a pooled label is told apart and left to its block when it is released or replaced.
inline bool isPooledLabel(const char16_t* name) {
    return (reinterpret_cast<std::uintptr_t>(name) & 3) == 2;
}
std::u16string_view labelOf(const Telemente& e);

class ElementList {
public:
    explicit ElementList(MessageService* messages = nullptr);
    ~ElementList();
    ElementList(const ElementList&) = delete;
    ElementList& operator=(const ElementList&) = delete;

    int count() const { return int(elemente.count()); }
    // Moves the cursor `aele` to element i.
    Telemente* GetObject(int i) { return static_cast<Telemente*>(elemente.GetObject(i)); }
    // Element i without moving the cursor.
    Telemente& at(int i) const {
        return *reinterpret_cast<Telemente*>(const_cast<unsigned char*>(elemente.data()) +
                                             std::size_t(i) * sizeof(Telemente));
    }
    // A zero-filled element with its own empty vertex array; null when memory ran out (the
    // list is then unchanged).
    Telemente* append();
    // The same at index i (0 to count); later elements move up by one.
    Telemente* insert(int i);
    // Room for the vertex arrays of n records made in place: they then lie side by side in one
    // block the list owns instead of each in an allocation of its own. Only an offer: without
    // the room, newVertexArray allocates as usual.
    void reserveVertexArrays(std::uint32_t n);
    // An empty vertex array publishing into `avert`, for a record made in place.
    TDynaArray* newVertexArray();
    // Room for a label of `length` code units and its terminator (set here), for a record made
    // in place; it lives as long as the list holds it. Null when memory ran out.
    char16_t* newLabel(std::size_t length);
    // A deep copy of `src` (own vertices, own label) appended at the end.
    Telemente* appendCopy(const Telemente& src);
    void remove(int i);
    void removeAll();
    // Replaces every element by those of `from` (which is left empty), moving the records as
    // they lie: no element, vertex or label is copied.
    void takeAll(ElementList& from);
    // Removes every selected element, from the last index to the first.
    void removeSelected();
    Tvert* appendVertex(Telemente& e, double x, double y);
    void unselectall();

    // "Kopieren": the first selected element in list order ends up in `kopie`; nothing
    // selected keeps what `kopie` held. Returns whether anything was copied.
    bool copySelectedToKopie();

    MessageService* messages() const { return messages_; }

    Cursor<Telemente> aele;
    Cursor<Tvert> avert;
    TDynaArray elemente;
    Telemente kopie{};
    bool kopiert = false;

private:
    // Vertex arrays made side by side (see reserveVertexArrays).
    struct Slab {
        TDynaArray* first;
        std::size_t capacity;
        std::size_t used;
    };

    // Pooled labels (see newLabel).
    struct LabelBlock {
        char16_t* first;
        std::size_t capacity; // code units
        std::size_t used;
    };

    bool deepCopy(const Telemente& src, Telemente& dst);
    void release(Telemente& e);
    bool inSlab(const TDynaArray* v) const;
    void freeBlocks();

    MessageService* messages_;
    // Every vertex array made here answers to `home_` (this list's `avert` and messages); those
    // taken from another list keep answering to its home, which came along (`takenHomes_`).
    std::unique_ptr<ArrayHome> home_;
    std::vector<std::unique_ptr<ArrayHome>> takenHomes_;
    std::vector<Slab> slabs_;
    std::vector<LabelBlock> labelBlocks_;
    // The last slab and label block are filled front to back.
    WriteAhead slabAhead_;
    WriteAhead labelAhead_;
};

} // namespace pm
