#pragma once
// Scripted services for tests: they record what the logic asked and answer as told.

#include "acquire/sanescan.h"
#include "model/services.h"
#include "model/text.h"
#include "results/results.h"

#include <optional>
#include <string>
#include <vector>

namespace pm::test {

struct ShownMessage {
    std::string text;
    std::string caption;
    MsgIcon icon;
    // show() leaves this at 1. The asking methods set 2 or 3.
    int buttons = 1; // OK; 2: Yes and No; 3: Yes, No and Cancel
};

// askYesNo and askYesNoCancel both record into asked, told apart by buttons 2 or 3. askSave
// records into savesAsked.
class FakeMessages : public MessageService {
public:
    void show(std::u16string_view text, std::u16string_view caption, MsgIcon icon) override {
        shown.push_back({toUtf8(text), toUtf8(caption), icon});
    }
    bool askYesNo(std::u16string_view text, std::u16string_view caption) override {
        asked.push_back({toUtf8(text), toUtf8(caption), MsgIcon::Question, 2});
        return answerYes;
    }
    SaveAnswer askSave(std::u16string_view text, std::u16string_view caption) override {
        savesAsked.push_back({toUtf8(text), toUtf8(caption), MsgIcon::Warning, 3});
        return saveAnswer;
    }
    Answer askYesNoCancel(std::u16string_view text, std::u16string_view caption) override {
        asked.push_back({toUtf8(text), toUtf8(caption), MsgIcon::Question, 3});
        return answer;
    }
    std::vector<ShownMessage> shown;
    std::vector<ShownMessage> asked;
    std::vector<ShownMessage> savesAsked;
    bool answerYes = true;
    SaveAnswer saveAnswer = SaveAnswer::Discard;
    Answer answer = Answer::Yes; // to Yes, No and Cancel
};

class FakeDialogs : public DialogService {
public:
    // Records the values coming in, then replaces them all with typed.
    void showScaleDialog(ScaleDialogValues& values) override {
        seen = values;
        values = typed;
        ++scaleShown;
    }
    bool askSlope(double& angle) override {
        slopeSeen = angle;
        angle = slopeTyped;
        return slopeOk;
    }
    bool askLabel(std::u16string& text) override {
        labelsSeen.push_back(toUtf8(text));
        if (!labelOk)
            return false;
        text = labelTyped;
        return true;
    }
    // Only pieces and realUnits are recorded, but all three typed fields, outlines included,
    // replace the choice.
    void askDxf(DxfChoice& choice) override {
        piecesSeen = choice.pieces;
        realUnitsSeen = choice.realUnits;
        choice = {piecesTyped, realUnitsTyped, outlinesTyped};
    }
    // The second argument is ignored, and scannerPick is returned whatever the number of choices.
    int chooseScanner(const std::vector<std::string>& choices, int) override {
        scannersSeen = choices;
        return scannerPick;
    }
    bool chooseColor(std::uint32_t& color) override {
        colorSeen = color;
        if (!colorOk)
            return false;
        color = colorTyped;
        return true;
    }
    bool chooseFont(std::u16string& face, int& height, int& style, std::uint32_t& color) override {
        ++fontShown;
        if (!fontOk)
            return false;
        face = fontFace;
        height = fontHeight;
        style = fontStyle;
        color = fontColor;
        return true;
    }
    bool askCsvOptions(CsvOptions& options) override {
        csvSeen = options;
        ++csvAsked;
        if (!csvOk)
            return false;
        options = csvTyped;
        return true;
    }
    CsvOptions csvSeen, csvTyped;
    int csvAsked = 0;
    bool csvOk = true;
    bool choosePage(PagedDocument&, PageChoice& choice) override {
        pageSeen = choice;
        ++pageShown;
        if (!pageOk)
            return false;
        choice = pageTyped;
        return true;
    }
    bool askDrawingScale(DrawingScaleValues& values) override {
        drawingSeen = values;
        ++drawingShown;
        if (!drawingOk)
            return false;
        values = drawingTyped;
        // The incoming dpi is kept even if drawingTyped holds another value.
        values.dpi = drawingSeen.dpi;
        return true;
    }
    DrawingScaleValues drawingSeen, drawingTyped;
    // The scan settings: the device's own unless a test types some.
    bool askScanSettings(ScanOptionsPending& pending, ScanSettings& settings) override {
        ++scanSettingsShown;
        // Blocks until the pending options are ready.
        pending.wait();
        if (!pending.read(scanChoicesSeen, scanSettingsSeen))
            return true; // as the dialog does: the scan tells
        // The device's values are written before the OK check, so even a cancelled dialog leaves
        // them in settings.
        settings = scanSettingsSeen;
        if (!scanSettingsOk)
            return false;
        if (scanSettingsTyped)
            settings = *scanSettingsTyped;
        return true;
    }
    int scanSettingsShown = 0;
    bool scanSettingsOk = true;
    ScanChoices scanChoicesSeen;
    ScanSettings scanSettingsSeen;
    std::optional<ScanSettings> scanSettingsTyped;
    int drawingShown = 0;
    bool drawingOk = true;
    PageChoice pageSeen, pageTyped;
    int pageShown = 0;
    bool pageOk = true;
    std::uint32_t colorSeen = 0, colorTyped = 0x00FF00;
    bool colorOk = true;
    int fontShown = 0;
    bool fontOk = true;
    std::u16string fontFace = u"DejaVu Serif";
    int fontHeight = -20, fontStyle = 1;
    std::uint32_t fontColor = 0x0000FF;
    std::vector<std::string> scannersSeen;
    int scannerPick = 0;
    int piecesSeen = 0;
    bool realUnitsSeen = false;
    int piecesTyped = 4;
    bool realUnitsTyped = false;
    bool outlinesTyped = false;
    ScaleDialogValues seen;
    ScaleDialogValues typed;
    std::vector<std::string> labelsSeen;
    std::u16string labelTyped;
    bool labelOk = true;
    int scaleShown = 0;
    double slopeSeen = -1;
    double slopeTyped = 0;
    bool slopeOk = true;
};

class FakeFiles : public FileDialogService {
public:
    // An empty next means the user cancelled. saveFileName goes through here, so lastCaption and
    // lastFilter are set for both.
    std::string openFileName(std::u16string_view caption, const std::string& filter) override {
        lastCaption = toUtf8(caption);
        lastFilter = filter;
        return next;
    }
    std::string saveFileName(std::u16string_view caption, const std::string& filter,
                             const std::string& suffix) override {
        lastSuffix = suffix;
        return openFileName(caption, filter);
    }
    std::string next; // what the "user" picks; empty: cancelled
    std::string lastCaption, lastFilter, lastSuffix;
};

// Records the long works and their steps; cancels at the step `cancelAt` (counted from 1).
class FakeProgress : public ProgressService {
public:
    void begin(std::u16string_view label, bool cancellable) override {
        labels.push_back(toUtf8(label));
        this->cancellable.push_back(cancellable);
        // Reset on each begin, so cancelAt counts within one long work.
        steps = 0;
        ++running;
    }
    bool step(double done) override {
        ++steps;
        told.push_back(done);
        // With cancelAt at 0 or less there is never a cancel. With cancelAt 3, steps 1 and 2
        // return true and step 3 returns false.
        return cancelAt <= 0 || steps < cancelAt;
    }
    void end() override { --running; }
    std::vector<std::string> labels;
    std::vector<bool> cancellable;
    std::vector<double> told;
    // running goes up on begin and down on end, so it is 0 once every begin has had its end.
    int steps = 0, cancelAt = 0, running = 0;
};

class FakeKeyboard : public KeyboardState {
public:
    bool leftCtrlDown() const override { return leftCtrl; }
    // True for either Ctrl key, while leftCtrlDown answers only for the left one.
    bool ctrlDown() const override { return leftCtrl || rightCtrl; }
    bool altDown() const override { return alt; }
    bool leftCtrl = false, rightCtrl = false, alt = false;
};

} // namespace pm::test
