#include "acquire/jpegstore.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include <jerror.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pm {

// A piece of memory from the system that packed rows are written into, one after the other.
struct JpegPiece {
    std::size_t size; // bytes mapped, this header included
    std::size_t used; // bytes handed out from the start, this header included
    std::size_t live; // bytes of rows still in use
    JpegPiece* prev;  // in the store's list (or the spare list)
    JpegPiece* next;
};

// Where a row is packed; nothing for a row never written.
struct JpegRowRef {
    std::uint8_t* data = nullptr;
    JpegPiece* piece = nullptr;
    std::size_t bytes = 0;
};

namespace {

constexpr std::size_t kPieceBytes = std::size_t(256) << 10;
constexpr std::size_t kHead = (sizeof(JpegPiece) + 15) & ~std::size_t(15);
constexpr int kMaxSpare = 8;
// A packed block at most: kind, DC, the mask of AC coefficients, 63 of them at 16 bits.
constexpr std::size_t kMaxBlockBytes = 1 + 2 + 8 + 63 * 2;
constexpr JDIMENSION kNoRow = ~JDIMENSION(0);

[[noreturn]] void fail(j_common_ptr c, int code) {
    c->err->msg_code = code;
    (*c->err->error_exit)(c);
    std::abort(); // an error handler must not return
}

// The AC coefficients that are not zero (bit k for coefficient k), and whether all of them
// fit in a signed byte.
inline void acMask(const JCOEF* b, std::uint64_t& mask, bool& narrow) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i wide = zero;
    std::uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * i + 8));
        if (i == 0)
            lo = _mm_insert_epi16(lo, 0, 0); // not the DC
        const __m128i eq = _mm_packs_epi16(_mm_cmpeq_epi16(lo, zero), _mm_cmpeq_epi16(hi, zero));
        zeros |= std::uint64_t(unsigned(_mm_movemask_epi8(eq))) << (16 * i);
        // v ^ (v >> 15) is v for v >= 0 and -v - 1 below: under 128 for every signed byte.
        wide = _mm_or_si128(wide, _mm_xor_si128(lo, _mm_srai_epi16(lo, 15)));
        wide = _mm_or_si128(wide, _mm_xor_si128(hi, _mm_srai_epi16(hi, 15)));
    }
    mask = ~zeros;
    narrow = _mm_movemask_epi8(_mm_cmpgt_epi16(wide, _mm_set1_epi16(127))) == 0;
#else
    mask = 0;
    int wide = 0;
    for (int k = 1; k < DCTSIZE2; ++k) {
        const int v = b[k];
        mask |= std::uint64_t(v != 0) << k;
        wide |= v < 0 ? -v - 1 : v;
    }
    narrow = wide < 128;
#endif
}

// Bits set, without the instruction the baseline processor may lack.
inline std::size_t bitCount(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return std::size_t((v * 0x0101010101010101ULL) >> 56);
}

// Per block: a kind (0: every AC coefficient zero, 1: as signed bytes, 2: as 16 bits), the DC,
// then for kinds 1 and 2 the mask of AC coefficients that are not zero and their values.
std::size_t packRow(const JBLOCK* blocks, JDIMENSION n, std::uint8_t* out) {
    std::uint8_t* o = out;
    for (JDIMENSION i = 0; i < n; ++i) {
        const JCOEF* b = blocks[i];
        std::uint64_t mask;
        bool narrow;
        acMask(b, mask, narrow);
        const std::int16_t dc = b[0];
        std::memcpy(o + 1, &dc, 2);
        if (!mask) {
            o[0] = 0;
            o += 3;
            continue;
        }
        o[0] = narrow ? 1 : 2;
        std::memcpy(o + 3, &mask, 8);
        o += 11;
        if (narrow) {
            for (; mask; mask &= mask - 1)
                *o++ = std::uint8_t(b[__builtin_ctzll(mask)]);
        } else {
            for (; mask; mask &= mask - 1) {
                const std::int16_t v = b[__builtin_ctzll(mask)];
                std::memcpy(o, &v, 2);
                o += 2;
            }
        }
    }
    return std::size_t(o - out);
}

// The blocks of a packed row; false when the bytes do not hold exactly `n` blocks.
bool unpackRow(const std::uint8_t* in, std::size_t bytes, JDIMENSION n, JBLOCK* blocks) {
    std::memset(blocks, 0, std::size_t(n) * sizeof(JBLOCK));
    if (bytes == 0)
        return true; // never written: zero
    const std::uint8_t* end = in + bytes;
    for (JDIMENSION i = 0; i < n; ++i) {
        if (end - in < 3)
            return false;
        JCOEF* b = blocks[i];
        const std::uint8_t kind = in[0];
        std::int16_t dc;
        std::memcpy(&dc, in + 1, 2);
        b[0] = dc;
        in += 3;
        if (kind == 0)
            continue;
        std::uint64_t mask;
        if (end - in < 8)
            return false;
        std::memcpy(&mask, in, 8);
        in += 8;
        const std::size_t count = bitCount(mask);
        if ((mask & 1) || kind > 2 || std::size_t(end - in) < count * kind)
            return false;
        if (kind == 1) {
            for (; mask; mask &= mask - 1)
                b[__builtin_ctzll(mask)] = JCOEF(std::int8_t(*in++));
        } else {
            for (; mask; mask &= mask - 1) {
                std::int16_t v;
                std::memcpy(&v, in, 2);
                b[__builtin_ctzll(mask)] = v;
                in += 2;
            }
        }
    }
    return in == end;
}

// Where each block's DC sits in a packed row, handed to `f(block, where)`; false when the bytes
// do not hold exactly `n` blocks.
template <class F> bool eachDc(std::uint8_t* in, std::size_t bytes, JDIMENSION n, F f) {
    std::uint8_t* end = in + bytes;
    for (JDIMENSION i = 0; i < n; ++i) {
        if (end - in < 3)
            return false;
        f(i, in + 1);
        const std::uint8_t kind = in[0];
        in += 3;
        if (kind == 0)
            continue;
        std::uint64_t mask;
        if (end - in < 8 || kind > 2)
            return false;
        std::memcpy(&mask, in, 8);
        const std::size_t skip = 8 + bitCount(mask) * kind;
        if (std::size_t(end - in) < skip)
            return false;
        in += skip;
    }
    return in == end;
}

JpegBlockStore* storeOf(j_common_ptr c) {
    return static_cast<JpegBlockStore*>(c->client_data);
}

} // namespace
} // namespace pm

// libjpeg leaves the virtual block array opaque to its users: this is the store's.
struct jvirt_barray_control {
    jvirt_barray_control* next; // the store's arrays
    JDIMENSION rows, width;     // width in blocks
    JDIMENSION window;          // rows unpacked at most, the most one access asks for
    bool realized;
    pm::JpegRowRef* refs;  // where each row is packed
    JBLOCK* slots;         // the unpacked rows: row r in slot r % window
    JDIMENSION* slotRow;   // the row each slot holds
    bool* dirty;           // written since it was unpacked
    bool* dcOnly;          // only the DC values unpacked, for a scan of DC values
    JBLOCKROW* pointers;   // what access hands out
    std::uint8_t* scratch; // one packed row
    pm::JpegPiece* piece;  // where packed rows go now
    JDIMENSION released;   // rows below are given back
};

namespace pm {

namespace {

void freeArray(jvirt_barray_ptr a) {
    std::free(a->refs);
    std::free(a->slots);
    std::free(a->slotRow);
    std::free(a->dirty);
    std::free(a->dcOnly);
    std::free(a->pointers);
    std::free(a->scratch);
    std::free(a);
}

} // namespace

JpegBlockStore::~JpegBlockStore() {
    clear();
}

void JpegBlockStore::install(j_decompress_ptr cinfo) {
    clear();
    cinfo_ = reinterpret_cast<j_common_ptr>(cinfo);
    cinfo->client_data = this;
    jpeg_memory_mgr* m = cinfo->mem;
    realize_ = m->realize_virt_arrays;
    freePool_ = m->free_pool;
    selfDestruct_ = m->self_destruct;
    m->request_virt_barray = request;
    m->realize_virt_arrays = realize;
    m->access_virt_barray = access;
    m->free_pool = freePool;
    m->self_destruct = selfDestruct;
}

void JpegBlockStore::clear() {
    while (arrays_) {
        jvirt_barray_ptr next = arrays_->next;
        freeArray(arrays_);
        arrays_ = next;
    }
    for (JpegPiece* list : {pieces_, spare_})
        while (list) {
            JpegPiece* next = list->next;
            mapped_ -= list->size;
            ::munmap(list, list->size);
            list = next;
        }
    pieces_ = spare_ = nullptr;
    spareCount_ = 0;
    reading_ = false;
}

JpegPiece* JpegBlockStore::newPiece(std::size_t bytes) {
    JpegPiece* p = nullptr;
    if (bytes <= kPieceBytes && spare_) {
        p = spare_;
        spare_ = p->next;
        --spareCount_;
    } else {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t size = (std::max(bytes, kPieceBytes) + page - 1) / page * page;
        void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            fail(cinfo_, JERR_OUT_OF_MEMORY);
        p = static_cast<JpegPiece*>(m);
        p->size = size;
        mapped_ += size;
        mostMapped_ = std::max(mostMapped_, mapped_);
    }
    p->used = kHead;
    p->live = 0;
    p->prev = nullptr;
    p->next = pieces_;
    if (pieces_)
        pieces_->prev = p;
    pieces_ = p;
    return p;
}

void JpegBlockStore::dropPiece(JpegPiece* p) {
    (p->prev ? p->prev->next : pieces_) = p->next;
    if (p->next)
        p->next->prev = p->prev;
    if (!reading_ && p->size == kPieceBytes && spareCount_ < kMaxSpare) {
        // Its pages are in memory already: the next rows go there.
        p->next = spare_;
        spare_ = p;
        ++spareCount_;
        return;
    }
    mapped_ -= p->size;
    ::munmap(p, p->size);
}

// The packed row is no longer needed; its piece goes once none of its rows is.
void JpegBlockStore::forget(jvirt_barray_ptr a, JDIMENSION row) {
    JpegRowRef& r = a->refs[row];
    if (JpegPiece* p = r.piece) {
        p->live -= r.bytes;
        if (p->live == 0 && (p != a->piece || reading_)) {
            if (p == a->piece)
                a->piece = nullptr;
            dropPiece(p);
        }
    }
    r = JpegRowRef{};
}

void JpegBlockStore::pack(jvirt_barray_ptr a, JDIMENSION row) {
    const std::size_t slot = row % a->window;
    const JBLOCK* blocks = a->slots + slot * a->width;
    std::size_t bytes;
    if (a->dcOnly[slot]) {
        JpegRowRef& r = a->refs[row];
        if (r.bytes) {
            // Only the DC values changed: in place.
            if (!eachDc(r.data, r.bytes, a->width, [blocks](JDIMENSION i, std::uint8_t* dc) {
                    const std::int16_t v = blocks[i][0];
                    std::memcpy(dc, &v, 2);
                }))
                fail(cinfo_, JERR_VIRTUAL_BUG);
            a->dirty[slot] = false;
            return;
        }
        // A row of DC values alone.
        std::uint8_t* o = a->scratch;
        for (JDIMENSION i = 0; i < a->width; ++i, o += 3) {
            const std::int16_t v = blocks[i][0];
            o[0] = 0;
            std::memcpy(o + 1, &v, 2);
        }
        bytes = std::size_t(a->width) * 3;
    } else {
        bytes = packRow(blocks, a->width, a->scratch);
    }
    forget(a, row);
    JpegPiece* p = a->piece;
    if (!p || p->used + bytes > p->size) {
        if (p && p->live == 0)
            dropPiece(p);
        a->piece = nullptr; // a failure below leaves nothing half made
        p = a->piece = newPiece(kHead + bytes);
    }
    std::uint8_t* at = reinterpret_cast<std::uint8_t*>(p) + p->used;
    std::memcpy(at, a->scratch, bytes);
    p->used += bytes;
    p->live += bytes;
    a->refs[row] = JpegRowRef{at, p, bytes};
    a->dirty[slot] = false;
}

void JpegBlockStore::release(jvirt_barray_ptr a, JDIMENSION below) {
    for (; a->released < below; ++a->released)
        forget(a, a->released);
}

void JpegBlockStore::readingRows() {
    for (jvirt_barray_ptr a = arrays_; a; a = a->next) {
        if (!a->realized)
            continue;
        // In the order of the rows, so that the pieces empty in the order they are read.
        JDIMENSION first = kNoRow;
        for (JDIMENSION s = 0; s < a->window; ++s)
            if (a->dirty[s])
                first = std::min(first, a->slotRow[s]);
        if (first != kNoRow)
            for (JDIMENSION row = first; row < a->rows && row - first < a->window; ++row)
                if (a->slotRow[row % a->window] == row && a->dirty[row % a->window])
                    pack(a, row);
    }
    reading_ = true;
    while (spare_) {
        JpegPiece* next = spare_->next;
        mapped_ -= spare_->size;
        ::munmap(spare_, spare_->size);
        spare_ = next;
    }
    spareCount_ = 0;
}

jvirt_barray_ptr JpegBlockStore::request(j_common_ptr c, int pool, boolean, JDIMENSION width,
                                         JDIMENSION rows, JDIMENSION window) {
    JpegBlockStore* s = storeOf(c);
    if (pool != JPOOL_IMAGE) {
        c->err->msg_parm.i[0] = pool;
        fail(c, JERR_BAD_POOL_ID);
    }
    if (width == 0 || rows == 0 || window == 0)
        fail(c, JERR_BAD_VIRTUAL_ACCESS);
    window = std::min(window, rows);
    auto* a = static_cast<jvirt_barray_ptr>(std::calloc(1, sizeof(jvirt_barray_control)));
    if (!a)
        fail(c, JERR_OUT_OF_MEMORY);
    a->rows = rows;
    a->width = width;
    a->window = window;
    a->next = s->arrays_;
    s->arrays_ = a; // freed with the store from here on
    a->refs = static_cast<JpegRowRef*>(std::calloc(rows, sizeof(JpegRowRef)));
    a->slots = static_cast<JBLOCK*>(std::calloc(std::size_t(window) * width, sizeof(JBLOCK)));
    a->slotRow = static_cast<JDIMENSION*>(std::malloc(window * sizeof(JDIMENSION)));
    a->dirty = static_cast<bool*>(std::calloc(window, sizeof(bool)));
    a->dcOnly = static_cast<bool*>(std::calloc(window, sizeof(bool)));
    a->pointers = static_cast<JBLOCKROW*>(std::calloc(window, sizeof(JBLOCKROW)));
    a->scratch = static_cast<std::uint8_t*>(std::malloc(std::size_t(width) * kMaxBlockBytes));
    if (!a->refs || !a->slots || !a->slotRow || !a->dirty || !a->dcOnly || !a->pointers ||
        !a->scratch)
        fail(c, JERR_OUT_OF_MEMORY);
    std::fill(a->slotRow, a->slotRow + window, kNoRow);
    return a;
}

void JpegBlockStore::realize(j_common_ptr c) {
    JpegBlockStore* s = storeOf(c);
    (*s->realize_)(c); // the manager's own arrays
    for (jvirt_barray_ptr a = s->arrays_; a; a = a->next)
        a->realized = true;
}

JBLOCKARRAY JpegBlockStore::access(j_common_ptr c, jvirt_barray_ptr a, JDIMENSION start,
                                   JDIMENSION count, boolean writable) {
    JpegBlockStore* s = storeOf(c);
    if (!a->realized || count == 0 || start > a->rows || count > a->rows - start ||
        count > a->window)
        fail(c, JERR_BAD_VIRTUAL_ACCESS);
    if (s->reading_) {
        if (writable || start < a->released)
            fail(c, JERR_BAD_VIRTUAL_ACCESS);
        s->release(a, start); // no later access reaches below this one
    }
    // Reading, the whole window from `start` is handed out: libjpeg-turbo 2.1's smoothing reads
    // a row past what it asks for in its second row of blocks, which its own arrays, all in
    // memory, have.
    const JDIMENSION handed = writable ? count : std::min(a->window, a->rows - start);
    // A progressive scan of DC values reads and writes nothing else of a block.
    const bool dcScan = writable && c->is_decompressor &&
                        reinterpret_cast<j_decompress_ptr>(c)->progressive_mode &&
                        reinterpret_cast<j_decompress_ptr>(c)->Ss == 0;
    for (JDIMENSION i = 0; i < handed; ++i) {
        const JDIMENSION row = start + i;
        const JDIMENSION slot = row % a->window;
        JBLOCK* blocks = a->slots + std::size_t(slot) * a->width;
        if (a->slotRow[slot] != row || (a->dcOnly[slot] && !dcScan)) {
            if (a->dirty[slot])
                s->pack(a, a->slotRow[slot]);
            const JpegRowRef& r = a->refs[row];
            a->slotRow[slot] = kNoRow;
            a->dcOnly[slot] = dcScan;
            if (dcScan) {
                if (r.bytes == 0)
                    for (JDIMENSION x = 0; x < a->width; ++x)
                        blocks[x][0] = 0;
                else if (!eachDc(r.data, r.bytes, a->width,
                                 [blocks](JDIMENSION k, std::uint8_t* dc) {
                                     std::int16_t v;
                                     std::memcpy(&v, dc, 2);
                                     blocks[k][0] = v;
                                 }))
                    fail(c, JERR_VIRTUAL_BUG);
            } else if (!unpackRow(r.data, r.bytes, a->width, blocks)) {
                fail(c, JERR_VIRTUAL_BUG);
            }
            a->slotRow[slot] = row;
        }
        if (writable)
            a->dirty[slot] = true;
        a->pointers[i] = blocks;
    }
    return a->pointers;
}

void JpegBlockStore::freePool(j_common_ptr c, int pool) {
    JpegBlockStore* s = storeOf(c);
    if (pool == JPOOL_IMAGE)
        s->clear();
    (*s->freePool_)(c, pool);
}

void JpegBlockStore::selfDestruct(j_common_ptr c) {
    JpegBlockStore* s = storeOf(c);
    s->clear();
    s->cinfo_ = nullptr;
    (*s->selfDestruct_)(c);
}

} // namespace pm
