#pragma once
// Everything modal or outside the process that the logic needs comes through these small
// interfaces. The Qt program implements them with real dialogs; tests script them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

struct CsvOptions;
class PagedDocument;
struct ScanChoices;
struct ScanSettings;

enum class MsgIcon { None, Information, Warning, Error, Question };
// What to do with unsaved work before it would go.
enum class SaveAnswer { Save, Discard, Cancel };
enum class Answer { Yes, No, Cancel };

class MessageService {
public:
    virtual ~MessageService() = default;
    // A box with an OK button. An empty caption means the box has no caption of its own.
    virtual void show(std::u16string_view text, std::u16string_view caption, MsgIcon icon) = 0;
    // A yes/no box with a question icon; true only for "yes".
    virtual bool askYesNo(std::u16string_view text, std::u16string_view caption) = 0;
    // A box with the buttons "Speichern", "Verwerfen" and "Abbrechen"; closing it cancels.
    virtual SaveAnswer askSave(std::u16string_view text, std::u16string_view caption) = 0;
    // A box with Yes, No and Cancel and a question icon; closing it counts as Cancel.
    virtual Answer askYesNoCancel(std::u16string_view text, std::u16string_view caption) = 0;
};

// The values the numeric scale dialog shows and gives back.
struct ScaleDialogValues {
    double pixel = 1.0;      // PixelEd
    double entspricht = 1.0; // entsprichted
    std::u16string einheit;  // EinheitEd
    bool anzeigen = true;    // CheckBox1
};

// The page of a document of pages (0 the first) and the resolution a PDF page is drawn at.
struct PageChoice {
    int page = 0;
    int dpi = 150;
};

// "Aus Zeichnungsmaßstab...": the picture's resolution (shown), the plan's scale as typed
// ("1 : 100") and the length unit the calibration is given in.
struct DrawingScaleValues {
    double dpi = 0;
    std::string scale = "1 : 100";
    std::u16string unit = u"mm";
};

// What the DXF export dialog asks: pieces per curve (1 to 20), coordinates in millimetres
// from the calibration, and the measured outlines as polylines.
struct DxfChoice {
    int pieces = 4;
    bool realUnits = false;
    bool outlines = false;
};

// What a device offers before a scan, read on a worker thread (a network scanner may take long
// to answer) while the window goes on.
class ScanOptionsPending {
public:
    virtual ~ScanOptionsPending() = default;
    // `done` runs on the window's thread once the options are read, at once when they are; a
    // later call replaces it, an empty one drops it.
    virtual void whenDone(std::function<void()> done) = 0;
    // Keeps the window's events going until the options are read.
    virtual void wait() = 0;
    // Once read: what the device offers and the settings to start from; false when they could
    // not be read.
    virtual bool read(ScanChoices& choices, ScanSettings& settings) const = 0;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // Shows the scale dialog modally; however it is closed, the values it holds then are
    // written back.
    virtual void showScaleDialog(ScaleDialogValues& values) = 0;
    // Shows the slope dialog with `angle` filled in; true and the typed angle on OK.
    virtual bool askSlope(double& angle) = 0;
    // Shows the label dialog with `text` in its field; true and the typed text on OK only.
    virtual bool askLabel(std::u16string& text) = 0;
    // The DXF export dialog, starting from `choice`; however it is closed, its values count.
    virtual void askDxf(DxfChoice& choice) = 0;
    // The colour dialog, fully open, starting from `color` (0xRRGGBB); true with the choice.
    virtual bool chooseColor(std::uint32_t& color) = 0;
    // The font dialog on the label font: face, pixel height, bold, italic, underline, strike
    // out and colour; true when confirmed.
    virtual bool chooseFont(std::u16string& face, int& height, int& style,
                            std::uint32_t& color) = 0;
    // Lets the user pick one of `choices` (the current one first selected); -1 when cancelled.
    virtual int chooseScanner(const std::vector<std::string>& choices, int current) = 0;
    // The CSV export's options, starting from `options`; true and the choice on OK.
    virtual bool askCsvOptions(CsvOptions& options) = 0;
    // The page dialog for a PDF or a picture of several pages, starting from `choice`; true
    // with the page (and the resolution) chosen.
    virtual bool choosePage(PagedDocument& doc, PageChoice& choice) = 0;
    // The settings of a scan from what the device offers. The dialog opens at once and shows
    // that it is busy until `pending` has been read; then it starts from the settings read.
    // True with the choice on OK; true with empty settings (the device's own) when the options
    // could not be read, so the scan says what is wrong with the device.
    virtual bool askScanSettings(ScanOptionsPending& pending, ScanSettings& settings) = 0;
    // The drawing scale dialog, starting from `values`; true with the user's values on OK.
    virtual bool askDrawingScale(DrawingScaleValues& values) = 0;
};

// The file dialogs. Filters are "description|patterns|..." with patterns separated by ';'.
// An empty result means the dialog was cancelled.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    virtual std::string openFileName(std::u16string_view caption, const std::string& filter) = 0;
    virtual std::string saveFileName(std::u16string_view caption, const std::string& filter,
                                     const std::string& defaultSuffix) = 0;
};

// Long work (loading, saving) tells its progress here. A progress window appears once the work
// has taken half a second, with a cancel button when the work can stop.
class ProgressService {
public:
    virtual ~ProgressService() = default;
    virtual void begin(std::u16string_view label, bool cancellable) = 0;
    // The share done, from 0 to 1. False once the user has cancelled: the work then stops.
    virtual bool step(double done) = 0;
    virtual void end() = 0;
};

// Which modifier keys are down. Left and right CTRL are told apart: the left one alone makes
// squares and circles.
class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    virtual bool leftCtrlDown() const = 0;
    virtual bool ctrlDown() const = 0; // either CTRL key
    virtual bool altDown() const = 0;
};

} // namespace pm
