#pragma once
// The services of the core, built on Qt's message boxes and our dialogs.

#include "model/services.h"

#include <QObject>

#include <functional>
#include <string>

class QWidget;

namespace pm {

class TBezeichnungForm;
class TCsvOptionsForm;
class TDXFExportForm;
class TmassstabForm;
class TNeigungForm;
class TPageForm;
class TScanSettingsForm;
class TZeichnungsmassstabForm;
class Translator;

class QtMessageService : public MessageService {
public:
    explicit QtMessageService(QWidget* parent) : parent_(parent) {}
    void show(std::u16string_view text, std::u16string_view caption, MsgIcon icon) override;
    bool askYesNo(std::u16string_view text, std::u16string_view caption) override;
    SaveAnswer askSave(std::u16string_view text, std::u16string_view caption) override;
    // Translates the texts of buttons of our own (the window's translation table).
    std::function<std::u16string(std::u16string_view)> translate;
    Answer askYesNoCancel(std::u16string_view text, std::u16string_view caption) override;

private:
    QWidget* parent_;
};

class QtDialogService : public DialogService {
public:
    QtDialogService(TmassstabForm* scale, TNeigungForm* slope, TBezeichnungForm* label,
                    TDXFExportForm* dxf = nullptr, Translator* translator = nullptr)
        : scale_(scale), slope_(slope), label_(label), dxf_(dxf), translator_(translator) {}
    void showScaleDialog(ScaleDialogValues& values) override;
    bool askSlope(double& angle) override;
    bool askLabel(std::u16string& text) override;
    void askDxf(DxfChoice& choice) override;
    int chooseScanner(const std::vector<std::string>& choices, int current) override;
    bool chooseColor(std::uint32_t& color) override;
    bool chooseFont(std::u16string& face, int& height, int& style, std::uint32_t& color) override;
    bool askCsvOptions(CsvOptions& options) override; // (csvoptionsform.cpp)
    void setCsvOptionsForm(TCsvOptionsForm* form) { csv_ = form; }
    bool choosePage(PagedDocument& doc, PageChoice& choice) override;
    void setPageForm(TPageForm* form) { page_ = form; }
    bool askDrawingScale(DrawingScaleValues& values) override;
    void setDrawingScaleForm(TZeichnungsmassstabForm* form) { drawing_ = form; }
    bool askScanSettings(ScanOptionsPending& pending, ScanSettings& settings) override;
    void setScanSettingsForm(TScanSettingsForm* form) { scanSettings_ = form; }

private:
    TCsvOptionsForm* csv_ = nullptr;
    TPageForm* page_ = nullptr;
    TZeichnungsmassstabForm* drawing_ = nullptr;
    TScanSettingsForm* scanSettings_ = nullptr;
    TmassstabForm* scale_;
    TNeigungForm* slope_;
    TBezeichnungForm* label_;
    TDXFExportForm* dxf_;
    Translator* translator_;
    // The texts of the dialogs made on the spot, in the interface language.
    QString translate(const QString& text) const;
};

class QtFileDialogService : public FileDialogService {
public:
    explicit QtFileDialogService(QWidget* parent) : parent_(parent) {}
    std::string openFileName(std::u16string_view caption, const std::string& filter) override;
    std::string saveFileName(std::u16string_view caption, const std::string& filter,
                             const std::string& defaultSuffix) override;

private:
    QWidget* parent_;
};

// Follows the modifier keys from the key events the application sees. X11 tells the two CTRL
// keys apart by their key symbols; elsewhere CTRL counts as the left one.
class KeyboardTracker : public QObject, public KeyboardState {
public:
    explicit KeyboardTracker(QObject* parent = nullptr);
    bool leftCtrlDown() const override { return leftCtrl_; }
    bool ctrlDown() const override { return leftCtrl_ || rightCtrl_; }
    bool altDown() const override { return alt_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool leftCtrl_ = false;
    bool rightCtrl_ = false;
    bool alt_ = false;
};

} // namespace pm
