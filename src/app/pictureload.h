#pragma once
// Opening a picture file for the window: a picture above 250 megapixels is only decoded when
// the user says so; decoding shows its progress and can be cancelled; a file that does not
// decode completely is refused with message 5. Nothing of the document is touched here.

#include "drawing/dib.h"

#include <string>

namespace pm {

class MessageService;
class ProgressService;
class Translator;

// True with the decoded picture in `out`; false when it was refused (message 5 shown), the
// user declined the question or cancelled.
bool loadPictureFile(const std::string& fileName, dib& out, MessageService& messages,
                     ProgressService& progress, Translator& translator);

} // namespace pm
