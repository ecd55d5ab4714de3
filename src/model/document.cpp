/*
 * Creates the document with a white 320 x 320 picture and swaps in replacement pictures, handing
 * the old one to the history and counting each swap in pictureGeneration.
 */
#include "model/document.h"

#include "acquire/rasterio.h"

#include <cstring>

namespace pm {

void makeWhitePicture(dib& out, int width, int height) {
    newdib(out, width, height, 24, nullptr, 0);
    if (out.poi)
        std::memset(out.poi, 255, std::size_t(out.bytew) * std::size_t(height));
}

Document::Document(MessageService* messages) : elemente(messages) {
    makeWhitePicture(di, 320, 320);
}

Document::~Document() {
    freedib(di);
}

void Document::replacePicture(dib& picture) {
    history.keepReplacedPicture(di);
    di = picture;
    picture = dib{};
    ++pictureGeneration;
}

} // namespace pm
