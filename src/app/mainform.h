#pragma once
// The main window. It owns the document and the dialogs; its handlers keep the names of the
// controls and events and hand the work to the subsystem that owns it.

#include "acquire/sanescan.h"
#include "app/autosave.h"
#include "app/dialogs.h"
#include "app/qtservices.h"
#include "app/recentfiles.h"
#include "app/scanoptions.h"
#include "app/wheel.h"
#include "drawing/qtcanvas.h"
#include "drawing/reduce.h"
#include "drawing/render.h"
#include "interaction/interaction.h"
#include "model/document.h"
#include "print/printpage.h"
#include "results/projectext.h"
#include "results/projectfile.h"
#include "results/results.h"
#include "translate/translations.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QToolBar;
class QToolButton;
class QTreeView;
class QButtonGroup;
class QSettings;
class QPrinter;
class QWheelEvent;
class QTimer;
class QTranslator;
class QProgressDialog;

namespace pm {

class ColorSwatch;
class Magnifier;
class MeasureStatusBar;
class PaintBox;
class ResultsModel;
class ResultsPanel;
class TCsvOptionsForm;
class TTranslateForm;
class TPrintForm;
class TPageForm;
class TZeichnungsmassstabForm;
class TScanSettingsForm;

// "A scan is ready": the token tells GetScanedDib which picture.
struct ScanReadyEvent : QEvent {
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 1);
    explicit ScanReadyEvent(int t) : QEvent(kType), token(t) {}
    int token;
};

struct AppConfig {
    QString progpath;                    // empty: the folder of the program file
    QStringList arguments;               // the command line after the program name
    MessageService* messages = nullptr;  // null: real message boxes
    DialogService* dialogs = nullptr;    // null: the real dialogs
    FileDialogService* files = nullptr;  // null: the real file dialogs
    int screenBits = 0;                  // 0: the screen's own depth
    QString dataHome;                    // empty: the XDG data home (options.dat below it)
    QString settingsFile;                // empty: the user's Tervalo/Picmetra settings
    KeyboardState* keyboard = nullptr;   // null: tracked from the key events
    int autosaveSeconds = 120;           // how often unsaved work is kept for a crash
    ProgressService* progress = nullptr; // null: the progress window
    // Reads a scanner's options on the scanning thread; null: from SANE (scanChoices).
    std::function<bool(const std::string& device, ScanChoices& choices, ScanSettings& current,
                       std::string& error)>
        readScanOptions;
};

class TMainForm : public QMainWindow, private InteractionHost {
    Q_OBJECT
public:
    explicit TMainForm(const AppConfig& config = {});
    ~TMainForm() override;

    Document& document() { return *doc_; }
    Translator& translator() { return translator_; }
    const QString& progpath() const { return progpath_; }
    QAction* action(const QString& name) const { return actions_.value(name); }
    MessageService& messages() { return *messages_; }
    FileDialogService& files() { return *files_; }
    const KeyboardState& keyboard() const { return *keyboard_; }

    // Controls, named as designed.
    QWidget* Panel1;
    QToolBar* ToolBar1;
    QToolButton* OpenBtn;
    QWidget* Panel2;
    QSpinBox* zoomed;
    ColorSwatch* Shape1;
    QPushButton* ChooseColorBtn;
    QPushButton* FontBtn;
    QDoubleSpinBox* WidthEd;
    QDoubleSpinBox* PfeillangEd;
    QCheckBox* ShowPicCheck;
    QToolBar* ToolBar2;
    QButtonGroup* tools;
    QWidget* ScrollBox1;
    PaintBox* PaintBox1;
    QScrollBar* ScrollBar1;
    QScrollBar* ScrollBar2;
    QTreeView* ListView1;
    TmassstabForm* massstabForm;
    TNeigungForm* NeigungForm;
    TBezeichnungForm* BezeichnungForm;
    TTranslateForm* TranslateForm;
    TDXFExportForm* DXFExportForm;
    TPrintForm* PrintForm;
    TPageForm* PageForm;
    TZeichnungsmassstabForm* ZeichnungsmassstabForm;
    TScanSettingsForm* ScanSettingsForm;
    TAboutBox* AboutBox;
    TCsvOptionsForm* CsvOptionsForm;
    ResultsModel* results;
    ResultsPanel* resultsPanel; // the list with the totals under it
    MeasureStatusBar* StatusBar1;
    Magnifier* magnifier;

    // Pass flags.
    bool paintforexport = false;
    bool noendpunkte = false;
    bool donotpaintnow = false;
    bool donotreallypaint = false;
    // Full passes rendered so far (tests count them).
    int renderPasses() const { return renderPasses_; }

    // Handlers.
    void FormShow();
    void Beenen1Click();
    void Numerisch1Click();
    // "Aus Zeichnungsmaßstab...": one picture pixel from the picture's resolution and the
    // plan's scale.
    void AusZeichnungsmastab1Click();
    void Anzeigen1Click();
    // "Glatte Darstellung": the picture below 100 % from averaged reductions; off gives their
    // memory back.
    void GlatteDarstellung1Click();
    void Ergebnisslisteanzeigen1Click();
    void MessergebnissealsCSVDateiexportieren1Click();
    void Neu1Click();
    void ChooseColorBtnClick();
    void Shape1MouseDown() { ChooseColorBtnClick(); }
    void Schriftart1Click();
    void berdasProgramm1Click();
    void Grafisch1Click() { massstabBtnClick(); }
    void Scannerwhlen1Click();
    void Scannen1Click();
    // A scanned picture has arrived (the posted event of type QEvent::User + 1).
    void WMUser2(int token);
    // The picture a scan left under `token`, or none (poi null); it can be taken once.
    dib GetScanedDib(int token);
    bool scanRunning() const { return scanning_; }
    void Druckereinrichten1Click();
    void Drucken1Click() { printCommand(true); }
    void DruckenohneBild1Click() { printCommand(false); }
    // "Als PDF exportieren...": the print with the picture into a PDF file.
    void AlsPDFexportieren1Click();
    QPrinter& printer() { return *printer_; }
    void AlsBildspeichern1Click() { savePictureCommand(true); }
    void AlsBildspeichernnurLinien1Click() { savePictureCommand(false); }
    void LinienalsSVGspeichern1Click();
    void LinienalsDXFexportieren1Click();
    void LinienDXFfrCNCexportierenKreisbgenkeineSplines1Click();
    void saveasemf(const std::string& fileName);
    void savedxfArc(const std::string& fileName);
    void Deutsch1Click();
    void English1Click();
    void bersetzen1Click();
    // Deutsch, English and every further language column with texts, named by its header.
    void fillLanguageMenu();
    // The menu mark of a language; English keeps it for a column the menu does not list.
    void checkLanguage(int index);
    void LoadOptions();
    void SaveOptions();
    std::string GetProgramDir(bool create) const;
    // Where the translation table is read and written.
    TableFiles tableFiles() const;
    void Bildffnen1Click();
    void Projektspeichern1Click();
    void Projektffnen1Click();
    bool saveprojekt(const QString& fileName);
    // The extension every save writes: the calibration, and the chunks the project came with.
    std::string extensionToSave();
    bool openprojekt(const QString& fileName);
    void LadeBild(const QString& fileName);

    // The document's file, its history and its safety (mainform_document.cpp).
    void Rckgngig1Click();
    void Wiederholen1Click();
    // Saves to the project's file, or asks for one like "Projekt speichern..."; false when
    // nothing was saved.
    bool Speichern1Click();
    // "Projekt speichern...": always asks for the name.
    bool saveAs();
    const QString& projectFile() const { return projectFile_; }
    bool isModified() const;
    // Asks "Speichern / Verwerfen / Abbrechen" when there are unsaved changes: true when the
    // command may go on.
    bool askToSaveChanges();
    // A project by its extension ".ver", any other file as a picture; asks first.
    void openFile(const QString& fileName);
    void openRecent(const QString& fileName);
    RecentFiles& recentFiles() { return *recent_; }
    Autosave& autosave() { return *autosave_; }
    // Keeps the document for a crash now (the timer does it every two minutes).
    void autosaveNow();
    // The window has been shown and painted, recovery offered and the command line's file
    // opened.
    bool startupDone() const { return startupDone_; }
    // A page of a PDF or of a picture of several pages, chosen in the page dialog; false when
    // cancelled or refused (the reason shown).
    bool ladeSeite(const std::string& fileName, dib& picture);
    void PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1Click();
    void Lschen1Click() { interaction_->Lschen1Click(); }
    void Kopieren1Click() { interaction_->Kopieren1Click(); }
    void Einfgen1Click() { interaction_->Einfgen1Click(); }
    void Beschreibungbearbeiten1Click() { interaction_->Beschreibungbearbeiten1Click(); }
    void PaintBox1MouseDown(MouseButton button, int X, int Y);
    void PaintBox1MouseMove(int X, int Y, bool buttonHeld = true);
    void PaintBox1MouseUp(MouseButton button, int X, int Y);
    // The ten tool buttons: each puts its button down and repaints.
    void ZeigerBtnClick() { toolBtnClick(Tool::Zeiger); }
    void HandBtnClick() { toolBtnClick(Tool::Hand); }
    void DimensionBtnClick() { toolBtnClick(Tool::Dimension); }
    void StreckeBtnClick() { toolBtnClick(Tool::Strecke); }
    void PolygonBtnClick() { toolBtnClick(Tool::Polygon); }
    void RectBtnClick() { toolBtnClick(Tool::Rect); }
    void CircleBtnClick() { toolBtnClick(Tool::Circle); }
    void SchraegBtnClick() { toolBtnClick(Tool::Schraeg); }
    void massstabBtnClick() { toolBtnClick(Tool::Massstab); }
    void TextBtnClick() { toolBtnClick(Tool::Text); }
    void WinkelBtnClick() { toolBtnClick(Tool::Winkel); }
    void AnzahlBtnClick() { toolBtnClick(Tool::Anzahl); }
    Interaction& interaction() { return *interaction_; }
    Tool tool() const override;
    void zoomedChange();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void FormMouseWheelDown();
    void FormMouseWheelUp();
    // A wheel turn anywhere over the window: whole notches, sub-notch turns added up.
    void FormMouseWheel(QWheelEvent& event);
    // The full repaint: renders into `bit`, presents it unless `donotreallypaint`, refills the
    // results list.
    void PaintBox1Paint();
    void ListObjekte();
    // Shows what `bit` holds now (previews draw on it first).
    void present();

    // The view commands (menu "Ansicht") and the links between the list and the drawing.
    void GanzesBild1Click();
    void Breiteanpassen1Click();
    void Vergroessern1Click();
    void Verkleinern1Click();
    void Lupe1Click();
    // Zooms by whole notches about window position (X, Y) of the drawing area.
    void zoomAt(int notches, int X, int Y);
    // Ctrl and the wheel: zoom about the mouse, sub-notch turns added up.
    void zoomWheel(QWheelEvent& event);
    // A drag held near an edge of the drawing area scrolls a step at every tick of a timer.
    void edgeScroll(int X, int Y, bool buttonHeld);
    void edgeScrollTick();
    bool edgeScrolling() const;
    // The rows the user selected: their elements become the selection, the first is shown.
    void selectFromList(const std::vector<int>& elements);
    // A double-clicked row: its element's label.
    void editLabelFromList(int element);
    // Scrolls so that element i is in view, when it is not; no repaint of its own.
    void showElement(int i);

    View currentView() const;
    RenderContext renderContext() const;
    const QImage& bit() const { return bit_; }
    LabelFont labelFont;

    int languagesetto = 0;
    bool dontchlang = false;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the mouse handling asks of the window.
    View view() const override { return currentView(); }
    void setToolDown(Tool t) override;
    bool askLabelOption() const override;
    bool pointerOption() const override;
    void fullRepaint() override { PaintBox1Paint(); }
    void preview(const std::function<void(Canvas&, const RenderContext&)>& draw) override;
    void setScroll(int h, int v) override;
    TextSize labelExtent(std::u16string_view text) override;
    void numerisch() override { scaleDialog(); }
    std::u16string beschriftung() override { return translator_.GetMessageText(7); }
    void contextMenu(const std::vector<MenuChoice>& items, int X, int Y,
                     std::function<void(int)> chosen) override;
    void toolBtnClick(Tool t);
    void buildViewMenu();
    void setView(int z, int h, int v); // zoom and scroll positions, one repaint
    void updateStatus(int X, int Y);
    void overlayChanged();
    // A text of the interface in the current language; German needs no lookup.
    std::u16string trUi(std::u16string_view german);
    void savePictureCommand(bool withBackground);
    void printCommand(bool withPicture);
    SaneSession& sane();
    std::vector<ScannerInfo> findScanners();
    void finishScan();
    // The options of `scanner_` read on the scanning thread; the read goes on after a cancelled
    // settings dialog, and the next one waits for it.
    std::shared_ptr<PendingScanOptions> readScanOptions(std::optional<ScanSettings> remembered);
    // Until a read of options is over, with the window's events going: one thread talks to SANE.
    void waitForScanOptions();
    std::shared_ptr<SaneSession> sane_; // a read left running when the window goes keeps it
    // The window as the scanning thread reaches it; null once the window goes.
    struct ScanLink {
        std::mutex m;
        TMainForm* form = nullptr;
    };
    std::shared_ptr<ScanLink> scanLink_ = std::make_shared<ScanLink>();
    std::string scanner_;
    std::shared_ptr<PendingScanOptions> scanOptions_; // while a read runs
    std::function<bool(const std::string&, ScanChoices&, ScanSettings&, std::string&)>
        scanOptionsReader_;
    std::thread scanThread_;
    std::atomic<bool> scanCancel_{false};
    bool scanning_ = false;
    QProgressDialog* scanProgress_ = nullptr;
    struct ScanResult {
        dib picture;
        ScanStatus status;
        std::string error;
    };
    std::mutex scansMutex_;
    std::map<int, ScanResult> scans_;
    int nextToken_ = 1;
    bool printPage(const PrintOptions& options);
    // The print layout dialog with a preview of the drawing; true on OK.
    bool askPrintLayout(bool withPicture);
    RenderContext printContext();
    bool savePdf(const std::string& fileName, const PrintOptions& options);
    std::unique_ptr<QPrinter> printer_;
    void exportTo(const std::string& fileName, bool withBackground);
    DxfChoice dxfChoice_;
    // File dialog captions and the descriptions of their filters, in the current language.
    std::u16string trText(std::u16string_view text) { return translator_.TranslateText(text); }
    std::string trFilter(const std::string& filter);
    // The menu "Sprache" and switching every open window to a language at once
    // (mainform_language.cpp).
    void setLanguage(int index);
    void retranslate();
    void restoreStoredProps();
    void saveStoredProps();
    std::unique_ptr<QSettings> storage() const;
    // The settings for a scan with the current scanner, asked and remembered per device;
    // false when the user cancels.
    bool askScanSettings(ScanSettings& settings);
    void adaptToZoom();
    void scaleDialog();
    bool loadProject(const QString& fileName);
    void buildDocumentMenu();
    void connectDocument();
    // The fields still send their last signals while the window goes: nobody listens then.
    void disconnectDocument();
    void documentShown();
    void afterFirstPaint();
    ProjectSettings projectSettings() const;
    DrawingSettings settingsFromControls() const;
    void showSettings(const DrawingSettings& s);
    void record(std::u16string_view text, int mergeKey = 0);
    void historyChanged();
    // "Rückgängig" and "Wiederholen" with the steps they take, in the language shown.
    void showUndoRedo();
    void afterUndoRedo();
    void updateCaption();
    void offerRecovery();
    void refreshRecentMenu();
    void addRecent(const QString& fileName);
    // A write of the autosave in progress reads the picture: it stops before the picture goes.
    void beforePictureChange();

    void renderPass();
    void paintBoxPaintEvent(QPainter& painter);
    void FormCreate();
    void buildMenu();
    void buildTopBar();
    void buildToolBar();
    void buildCentre();
    bool checked(const QString& actionName) const;

    QString progpath_;
    QStringList arguments_;
    bool openfirst_ = false;
    std::unique_ptr<QTranslator> qtTranslations_; // Qt's own texts in the interface language
    QString firstPicture_; // the command line's picture, opened once the layout has settled
    std::unique_ptr<QtMessageService> qtMessages_;
    std::unique_ptr<QtDialogService> qtDialogs_;
    QtFileDialogService qtFiles_;
    KeyboardTracker* keyTracker_;
    MessageService* messages_;
    DialogService* dialogs_;
    FileDialogService* files_;
    KeyboardState* keyboard_;
    Translator translator_;
    std::unique_ptr<ProgressService> qtProgress_;
    ProgressService* progress_;
    std::unique_ptr<Document> doc_;
    QMap<QString, QAction*> actions_;
    std::unique_ptr<Interaction> interaction_;
    GlyphCache glyphs_;
    PictureReductions reductions_; // for "Glatte Darstellung", made once per picture
    QImage bit_;
    bool frameFresh_ = false;
    // While above zero, PaintBox1Paint waits: a project's or picture's fields, each of which
    // asks for a pass when set, are then shown by one pass at the end.
    int holdPasses_ = 0;
    int renderPasses_ = 0;
    bool propsSaved_ = false;
    QString dataHome_;
    QString settingsFile_;
    int screenBits_;
    WheelNotches wheelNotches_;
    WheelNotches zoomNotches_;
    QTimer* edgeTimer_ = nullptr;
    QPoint edgeMouse_;
    QString projectFile_;
    // The extension chunks of the project last opened, those of later versions among them.
    std::vector<ExtensionChunk> projectChunks_;
    QString baseTitle_;
    std::unique_ptr<RecentFiles> recent_;
    std::unique_ptr<Autosave> autosave_; // after the document: it goes first
    QTimer* autosaveTimer_ = nullptr;
    int autosaveSeconds_ = 120;
    std::uint64_t changes_ = 0, autosaved_ = 0;
    int spinSession_ = 0;
    bool startupPending_ = false, startupDone_ = false;
    QObject* spinHolds_ = nullptr;
};

} // namespace pm
