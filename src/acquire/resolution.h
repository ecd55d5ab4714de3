#pragma once
// The resolution a picture file states about itself, read from its own header bytes: decoders
// fill in a screen resolution where a file states none, and that must not pass for a scan's.

#include "drawing/dib.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace pm {

// Where a picture file's bytes come from: memory, or the file read where asked (the tags of a
// TIFF page may sit at its very end).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Exactly n bytes from `offset`; false when they are not all there.
    virtual bool read(std::uint64_t offset, void* out, std::size_t n) const = 0;
};

class MemoryBytes : public ByteSource {
public:
    MemoryBytes(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* out, std::size_t n) const override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

class FileBytes : public ByteSource {
public:
    explicit FileBytes(const std::string& fileName);
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    bool ok() const { return file_ != nullptr; }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* out, std::size_t n) const override;

private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

// The resolution of page `page` (0 the first) as PNG's pHYs chunk, the BMP header, JPEG's JFIF
// or Exif marker or the TIFF tags state it; unknown (0) where the file states none or only an
// aspect ratio.
PixelsPerMetre statedResolution(const ByteSource& bytes, int page = 0);
PixelsPerMetre statedResolution(const std::string& fileName, int page = 0);

} // namespace pm
