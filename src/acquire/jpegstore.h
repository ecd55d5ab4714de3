#pragma once
// The coefficients of a multi-scan (progressive) JPEG, kept compact for libjpeg's decompressor.
//
// libjpeg holds every coefficient of such a file, 128 bytes a block, before it gives the first
// row: twice the bytes of a 4:4:4 picture. This store takes the place of the decompressor's
// block arrays (libjpeg reaches them only through its memory manager's virtual-array methods):
// each block row is kept packed (a block whose AC coefficients are all zero costs 3 bytes), a
// few rows are unpacked at a time where the library asks for them, and once the library reads
// the rows out in order the packed rows behind it go back to the system.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace pm {

struct JpegPiece;

class JpegBlockStore {
public:
    JpegBlockStore() = default;
    ~JpegBlockStore();
    JpegBlockStore(const JpegBlockStore&) = delete;
    JpegBlockStore& operator=(const JpegBlockStore&) = delete;

    // The decompressor's block arrays come from here from now on (call after
    // jpeg_create_decompress; the store keeps itself in client_data). The decompressor must be
    // destroyed before the store.
    void install(j_decompress_ptr cinfo);
    // The library has read the whole file and now reads the rows in order (after
    // jpeg_start_decompress without buffered-image mode): the packed rows that no later access
    // can reach are given back as it goes. An access behind them is refused.
    void readingRows();
    // Bytes of packed rows the store has from the system now, and the most it had.
    std::size_t mapped() const { return mapped_; }
    std::size_t mostMapped() const { return mostMapped_; }

private:
    // The memory manager's virtual block array methods, replaced.
    static jvirt_barray_ptr request(j_common_ptr c, int pool, boolean preZero, JDIMENSION width,
                                    JDIMENSION rows, JDIMENSION window);
    static void realize(j_common_ptr c);
    static JBLOCKARRAY access(j_common_ptr c, jvirt_barray_ptr a, JDIMENSION start,
                              JDIMENSION count, boolean writable);
    static void freePool(j_common_ptr c, int pool);
    static void selfDestruct(j_common_ptr c);

    void clear();
    void pack(jvirt_barray_ptr a, JDIMENSION row);
    void release(jvirt_barray_ptr a, JDIMENSION below);
    void forget(jvirt_barray_ptr a, JDIMENSION row);
    JpegPiece* newPiece(std::size_t bytes);
    void dropPiece(JpegPiece* p);
    jvirt_barray_ptr arrays_ = nullptr;
    j_common_ptr cinfo_ = nullptr;
    bool reading_ = false;
    // The manager's own methods, for what the store does not keep and to chain to.
    void (*realize_)(j_common_ptr) = nullptr;
    void (*freePool_)(j_common_ptr, int) = nullptr;
    void (*selfDestruct_)(j_common_ptr) = nullptr;
    // Empty pieces kept for the next scan's rows while the file is read.
    JpegPiece* pieces_ = nullptr; // every piece in use
    JpegPiece* spare_ = nullptr;
    int spareCount_ = 0;
    std::size_t mapped_ = 0, mostMapped_ = 0;
};

} // namespace pm
