#pragma once
// The project file (.ver): every element with its vertices and label, the whole picture, the
// drawing colour, line width, arrow length, six options, the zoom and the label font. Binary,
// little-endian, in sequence, without header or version: files are exchanged with other
// installations, so the layout never changes.

#include "drawing/canvas.h"
#include "drawing/dib.h"
#include "model/elemente.h"
#include "model/history.h"
#include "model/safefile.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace pm {

constexpr int kElementRecordSize = 179;

// The drawing settings and the zoom.
struct ProjectSettings : DrawingSettings {
    double zoom = 100;
};

// What a project file holds, read completely before anything in the document is replaced.
struct ProjectData {
    ProjectData() = default;
    ~ProjectData();
    ProjectData(const ProjectData&) = delete;
    ProjectData& operator=(const ProjectData&) = delete;
    ElementList elements; // moved into the document's list by takeElements
    dib picture;          // owned until taken
    ProjectSettings settings;
    std::string extension; // the bytes after the label font (the extension chunks)
};

// The packed 179-byte record and back (the two pointer places are written as zero).
void packElement(const Telemente& e, unsigned char* out);
void unpackElement(const unsigned char* in, Telemente& e);

// Font size in points and back, as the font dialog converts (rounded multiply-divide).
int fontPoints(int height, int pixelsPerInch);
int fontHeight(int points, int pixelsPerInch);

// The file in three pieces, so that the rows can go from the picture's memory to the file as
// they lie: everything before the pixel rows, the rows, everything after them.
std::string projectHead(const ElementList& list, const dib& picture);
std::string_view projectRows(const dib& picture);
std::string projectTail(const ProjectSettings& s, std::string_view extension = {});

// The whole file as bytes; `extension` (the extension chunks) follows the label font.
std::string projectBytes(const ElementList& list, const dib& picture, const ProjectSettings& s,
                         std::string_view extension = {});

// Writes through the safe writer, so a failed or cancelled save leaves any earlier project
// untouched; the result says why it failed. `progress` may cancel a long save. `extension` (the
// extension chunks) follows the label font.
SaveResult saveprojekt(const std::string& fileName, const ElementList& list, const dib& picture,
                       const ProjectSettings& s, const SaveProgress& progress = {},
                       std::string_view extension = {});

enum class ReadResult { Ok, CannotOpen, Damaged, NoMemory, Cancelled };
// Told the bytes read so far and the file's size; returning false cancels the reading.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
// Parses bytes; every count is checked against what is left, so no forged count allocates.
ReadResult parseProject(const unsigned char* data, std::size_t size, ProjectData& out);
// Reads the file in sequence (a file changed or shortened meanwhile is damaged, never a crash);
// opening takes time linear in the elements and vertices.
ReadResult readProject(const std::string& fileName, ProjectData& out,
                       const ReadProgress& progress = {});

// The zoom a project opens at: its stored zoom within 10 to 30000, or 100 when the stored value
// is no finite number.
int projectZoom(double stored);

// Replaces the elements of the list by those read, moving them as they lie.
bool takeElements(ProjectData& data, ElementList& list);

} // namespace pm
