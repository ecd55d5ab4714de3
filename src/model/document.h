#pragma once
// The one document the main window owns: the picture, the element list, the scale, the drawing
// settings a project keeps, and the history of their changes.

#include "drawing/dib.h"
#include "model/elemente.h"
#include "model/history.h"
#include "model/measure.h"

namespace pm {

class Document {
public:
    // Starts with the white 320 x 320 picture, no elements and the scale 1 : 1.
    explicit Document(MessageService* messages = nullptr);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Replaces the picture; the document takes the blocks of `picture`. The old one goes to the
    // history, which keeps it for undo with the next step.
    void replacePicture(dib& picture);

    ElementList elemente;
    Scale scale;
    MeasureSums sums;
    dib di;
    // Counts the pictures `di` has held: a new picture may lie where an old one lay.
    std::uint64_t pictureGeneration = 0;
    DrawingSettings settings;
    History history{*this}; // last: it starts from the members above
};

// A white picture of 24 bits, every row byte 255.
void makeWhitePicture(dib& out, int width, int height);

} // namespace pm
