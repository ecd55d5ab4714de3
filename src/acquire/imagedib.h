#pragma once
// A decoded Qt image as a picture record, keeping palette and grey pictures at their depth.

#include "drawing/dib.h"

#include <QImage>

namespace pm {

// False (and nothing held) when the picture cannot be made.
bool imageToDib(QImage image, dib& out);

} // namespace pm
