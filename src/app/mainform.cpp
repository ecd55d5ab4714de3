/*
 * Builds the main window from tables. kMenus gives the menu and kTools the vertical tool buttons.
 * The form adds a top bar (zoom, colour, line width, arrow length), the drawing area with two
 * scroll bars and the results panel in a splitter. Services that AppConfig passes in replace the
 * Qt-backed ones the form owns. Painting has two stages: PaintBox1Paint renders the document into
 * bit_ and present() asks for a repaint. The paint event shows that image as it is unless it is
 * stale, and then draws the magnifier over it. Mouse input goes to Interaction; stored settings
 * and the language are applied on the first show, and the command-line picture is opened after the
 * first paint.
 */
#include "app/mainform.h"

#include "app/csvoptionsform.h"
#include "app/drawingscaleform.h"
#include "app/language.h"
#include "app/languages.h"
#include "app/magnifier.h"
#include "app/pageform.h"
#include "app/printform.h"
#include "app/progresswindow.h"
#include "app/qtext.h"
#include "app/resultsmodel.h"
#include "app/resultspanel.h"
#include "app/scansettingsform.h"
#include "app/statusbar.h"
#include "app/translateform.h"
#include "app/widgets.h"
#include "drawing/qtcanvas.h"
#include "drawing/scene.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <clocale>

namespace pm {

namespace {

// The main menu as designed: menu caption, then items (control name, caption, flags).
enum ItemFlag { Plain = 0, Checkable = 1, Checked = 2, Hidden = 4, Radio = 8 };
// One menu entry; its name becomes the action's object name, by which action() finds it later and
// buildMenu connects its handler.
struct MenuItem {
    const char* name; // null: separator
    const char* caption;
    int flags;
};
struct MenuDef {
    const char* caption;
    std::initializer_list<MenuItem> items;
};

// Entries appear in the menu in this order; every Radio entry joins the one exclusive language
// action group made in buildMenu.
const MenuDef kMenus[] = {
    {"Datei",
     {{"Neu1", "Linien Neu", Plain},
      {nullptr, nullptr, Plain},
      {"Bildffnen1", "Bild öffnen...", Plain},
      {"AlsBildspeichern1", "Als Bild speichern mit Hintergrund...", Plain},
      {"AlsBildspeichernnurLinien1", "Als Bild speichern nur Linien...", Plain},
      {nullptr, nullptr, Plain},
      {"Projektffnen1", "Projekt öffnen...", Plain},
      {"Projektspeichern1", "Projekt speichern...", Plain},
      {nullptr, nullptr, Plain},
      {"MessergebnissealsCSVDateiexportieren1", "Messergebnisse als CSV Datei exportieren...",
       Plain},
      {nullptr, nullptr, Plain},
      {"LinienalsSVGspeichern1", "Linien als SVG exportieren....", Hidden},
      {"LinienalsDXFexportieren1", "Linien als EMF exportieren...", Hidden},
      {"LinienDXFfrCNCexportierenKreisbgenkeineSplines1",
       "Linien als DXF für CNC exportieren (Kreisbögen, keine Splines)...", Hidden},
      {nullptr, nullptr, Hidden},
      {"Druckereinrichten1", "Drucker einrichten...", Plain},
      {"Drucken1", "Drucken mit Bild...", Plain},
      {"DruckenohneBild1", "Drucken ohne Bild...", Plain},
      {"AlsPDFexportieren1", "Als PDF exportieren...", Plain},
      {nullptr, nullptr, Plain},
      {"Scannen1", "Scannen...", Plain},
      {"Scannerwhlen1", "Scanner wählen...", Plain},
      {nullptr, nullptr, Plain},
      {"Beenen1", "Beenden", Plain}}},
    {"Bearbeiten",
     {{"Kopieren1", "Kopieren", Plain},
      {"Einfgen1", "Einfügen", Plain},
      {"Lschen1", "Löschen", Plain},
      {nullptr, nullptr, Plain},
      {"Beschreibungbearbeiten1", "Bezeichnung bearbeiten", Plain}}},
    {"Einstellungen",
     {{"Schriftart1", "Schriftart...", Plain},
      {nullptr, nullptr, Plain},
      {"PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1",
       "Pfeillänge und Schriftgröße dem Bild anpassen", Checkable | Checked},
      {"BezeichnungfrElementeeingebenlassen1", "Bezeichnung für Elemente gleich mit abfragen",
       Checkable | Checked},
      {"NachMessungwiederdenZeigerauswhlen1", "Nach Messung wieder den Zeiger auswählen",
       Checkable},
      {"SchriftumrandenumdieLesbarkeitzuverbessern1",
       "Schrift umranden, um die Lesbarkeit zu verbessern", Checkable},
      {"GlatteDarstellung1", "Glatte Darstellung", Checkable},
      {nullptr, nullptr, Plain},
      {"Ergebnisslisteanzeigen1", "Ergebnissliste anzeigen", Checkable | Checked}}},
    {"Maßstab",
     {{"Grafisch1", "Grafisch", Plain},
      {"Numerisch1", "Numerisch", Plain},
      {"AusZeichnungsmastab1", "Aus Zeichnungsmaßstab...", Plain},
      {nullptr, nullptr, Plain},
      {"Anzeigen1", "Anzeigen", Checkable | Checked}}},
    {"Sprache",
     {{"Deutsch1", "Deutsch", Checkable | Radio},
      {"English1", "English", Checkable | Radio},
      {nullptr, nullptr, Plain},
      {"bersetzen1", "Übersetzen...", Plain}}},
    {"Hilfe", {{"berdasProgramm1", "Über das Programm", Plain}}},
};

// One tool button: object name, German hint (translated later with the form) and icon.
struct ToolDef {
    const char* name;
    const char* hint;
    ToolIcon icon;
};
// The order must match the handlers array in buildToolBar and the Tool values from Tool::Zeiger
// on, because tool() and setToolDown turn a button's index into a Tool by offset.
const ToolDef kTools[] = {
    {"ZeigerBtn", "Objekte auswählen", ToolIcon::Zeiger},
    {"HandBtn", "Ansicht verschieben", ToolIcon::Hand},
    {"DimensionBtn", "Abstand messen; STRG/ALT Taste für horizontale/vertikale Linie",
     ToolIcon::Dimension},
    {"StreckeBtn", "Gesamtstrecke vermessen; STRG/ALT Taste für horizontale/vertikale Linie",
     ToolIcon::Strecke},
    {"PolygonBtn", "Polygon-Fläche messen; STRG/ALT Taste für horizontale/vertikale Linie",
     ToolIcon::Polygon},
    {"RectBtn", "Rechteck Messung; STRG für Quadrat", ToolIcon::Rect},
    {"CircleBtn", "Ellipse (STRG gedrückt halten für Kreis)", ToolIcon::Circle},
    {"SchraegBtn", "Geneigte Strecke messen, z.B. Dachschräge messen; Winkel muss bekannt sein",
     ToolIcon::Schraeg},
    {"massstabBtn", "Maßstab grafisch ermitteln", ToolIcon::Massstab},
    {"TextBtn", "Beschriftung hinzufügen", ToolIcon::Text},
    {"WinkelBtn",
     "Winkel messen: Scheitelpunkt, dann die Enden der beiden Schenkel; STRG/ALT Taste für "
     "horizontale/vertikale Linie",
     ToolIcon::Winkel},
    {"AnzahlBtn", "Zählen: jeder Klick setzt eine nummerierte Marke; die rechte Maustaste beendet",
     ToolIcon::Anzahl},
};

// Captions are UTF-8 literals, so the umlauts come through.
QLabel* caption(const char* text, QWidget* parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

} // namespace

// Every service left null in the config falls back to the form's own Qt implementation.
// translator_ is built from messages_, and the Qt progress service from translator_, so each must
// be declared after what it uses.
TMainForm::TMainForm(const AppConfig& config)
    : arguments_(config.arguments), qtMessages_(std::make_unique<QtMessageService>(this)),
      qtFiles_(this), keyTracker_(new KeyboardTracker(this)),
      messages_(config.messages ? config.messages : qtMessages_.get()), dialogs_(config.dialogs),
      files_(config.files ? config.files : &qtFiles_),
      keyboard_(config.keyboard ? config.keyboard : keyTracker_), translator_(messages_),
      qtProgress_(std::make_unique<QtProgressService>(this, translator_)),
      progress_(config.progress ? config.progress : qtProgress_.get()),
      doc_(std::make_unique<Document>(messages_)), screenBits_(config.screenBits) {
    // Empty paths in the config fall back to the executable's folder and to the generic per-user
    // data location.
    progpath_ =
        config.progpath.isEmpty() ? QCoreApplication::applicationDirPath() : config.progpath;
    dataHome_ = config.dataHome.isEmpty()
                    ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                    : config.dataHome;
    settingsFile_ = config.settingsFile;
    autosaveSeconds_ = config.autosaveSeconds;
    scanOptionsReader_ = config.readScanOptions ? config.readScanOptions : scanChoices;
    // scanLink_ is how the scan thread reaches the form; the destructor clears form under the
    // link's mutex.
    scanLink_->form = this;
    FormCreate();
}

TMainForm::~TMainForm() {
    // FormDestroy: the document releases the picture, the elements with their vertex arrays
    // and labels, and the copied element.
    qApp->removeEventFilter(keyTracker_);
    // The form's two application-wide filters come off first, so that no event is routed into a
    // form being destroyed.
    qApp->removeEventFilter(this);
    disconnectDocument();
    if (qtTranslations_)
        QCoreApplication::removeTranslator(qtTranslations_.get());
    scanCancel_ = true; // a scan still running stops, and its picture is dropped
    {
        // Clearing the form pointer under the lock keeps it from changing while another holder of
        // the mutex is using it.
        std::lock_guard<std::mutex> lock(scanLink_->m);
        scanLink_->form = nullptr;
    }
    // A device that has not answered its options yet may never do so: the program does not
    // wait for it. The thread keeps SANE up until the device answers, and tells nobody.
    if (scanOptions_ && scanThread_.joinable())
        scanThread_.detach();
    // Unless it was detached just above, the scan thread is waited for here, after scanCancel_ has
    // asked it to stop.
    if (scanThread_.joinable())
        scanThread_.join();
    // Pictures of scans that have arrived but have not been taken in are freed; the map is keyed
    // by the token a ScanReadyEvent carries.
    for (auto& [token, r] : scans_)
        freedib(r.picture);
    saveStoredProps();
    // The widgets outlive the document (children go last): detach what reads it.
    resultsPanel->detach();
    // Deleting the magnifier now removes its application-wide filter before the window's children
    // go.
    delete magnifier;
    // With the callbacks cleared, a late paint or mouse event of the drawing area no longer calls
    // into the form.
    PaintBox1->onPaint = nullptr;
    PaintBox1->onMouseDown = nullptr;
    PaintBox1->onMouseMove = nullptr;
    PaintBox1->onMouseUp = nullptr;
}

void TMainForm::FormCreate() {
    if (!progpath_.endsWith(QLatin1Char('/')))
        progpath_ += QLatin1Char('/');
    // Every number shown or written uses a point, whatever the user's locale says.
    QLocale::setDefault(QLocale::c());
    setLocale(QLocale::c());
    // The C library's number formatting and parsing follow too, not only Qt's.
    std::setlocale(LC_NUMERIC, "C");

    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tervalo Picmetra 1.0"));
    qApp->installEventFilter(keyTracker_);
    qApp->installEventFilter(this); // the wheel, wherever it turns over this window

    // Order matters: buildCentre lays out Panel1 from buildTopBar and ToolBar2 from buildToolBar,
    // and buildMenu must come first so that action() finds the entries.
    buildMenu();
    buildDocumentMenu();
    buildTopBar();
    buildToolBar();
    buildCentre();
    StatusBar1 = new MeasureStatusBar(this);
    setStatusBar(StatusBar1);

    massstabForm = new TmassstabForm(this);
    BezeichnungForm = new TBezeichnungForm(this);
    NeigungForm = new TNeigungForm(this);
    TranslateForm = new TTranslateForm(translator_, *messages_, this, files_);
    DXFExportForm = new TDXFExportForm(this);
    AboutBox = new TAboutBox(this);
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // A screen depth of 0 in the config gives the print form 32 bits.
    PrintForm = new TPrintForm(*printer_, screenBits_ ? screenBits_ : 32, this);
    PageForm = new TPageForm(this);
    ZeichnungsmassstabForm = new TZeichnungsmassstabForm(this);
    qtDialogs_ = std::make_unique<QtDialogService>(massstabForm, NeigungForm, BezeichnungForm,
                                                   DXFExportForm, &translator_);
    CsvOptionsForm = new TCsvOptionsForm(this);
    qtDialogs_->setCsvOptionsForm(CsvOptionsForm);
    qtDialogs_->setPageForm(PageForm);
    qtDialogs_->setDrawingScaleForm(ZeichnungsmassstabForm);
    ScanSettingsForm = new TScanSettingsForm(this);
    qtDialogs_->setScanSettingsForm(ScanSettingsForm);
    // An injected dialog service takes precedence; otherwise the Qt one built just above, with all
    // its forms set, is used.
    if (!dialogs_)
        dialogs_ = qtDialogs_.get();
    InteractionHost& host = *this;
    // Interaction takes the dialog service, so it can only be made after the forms exist.
    interaction_ = std::make_unique<Interaction>(*doc_, host, *dialogs_, *keyboard_);
    magnifier = new Magnifier(
        PaintBox1,
        [this] {
            const Tool t = tool();
            // The magnifier is wanted for the drawing tools, the text tool and the pointer; any
            // other tool, such as the hand, hides it.
            return isDrawingTool(t) || t == Tool::Text || t == Tool::Zeiger;
        },
        [this] { overlayChanged(); }, this);
    connectDocument();

    // 904 x 555 client pixels below the menu, centred on the screen.
    resize(904, 555 + menuBar()->sizeHint().height());
    // Without a primary screen the window keeps the position the window system gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // Translation tables are read last, once the whole widget tree exists; the forms are
    // translated on the first show.
    translator_.InitTranslations(tableFiles());
}

TableFiles TMainForm::tableFiles() const {
    // Beside the program, else where an installed program keeps its data (/usr/bin and
    // /usr/share/picmetra); the user's copy in the program data folder comes first.
    const QString name = QStringLiteral("translate.dat");
    // cleanPath folds the ".." away, so a program in a bin folder finds its data in the share
    // folder beside it.
    return TableFiles{QDir::toNativeSeparators(progpath_ + name).toStdString(),
                      QDir::toNativeSeparators(
                          QDir::cleanPath(progpath_ + QStringLiteral("../share/picmetra/") + name))
                          .toStdString(),
                      GetProgramDir(false) + "translate.dat"};
}

void TMainForm::buildMenu() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    auto* languages = new QActionGroup(this);
    languages->setObjectName(QStringLiteral("Languages"));
    // Separators are given the flags too, so the separator marked Hidden disappears along with the
    // hidden export entries around it.
    for (const MenuDef& m : kMenus) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.caption));
        for (const MenuItem& item : m.items) {
            QAction* a =
                item.name ? menu->addAction(QString::fromUtf8(item.caption)) : menu->addSeparator();
            if (item.name) {
                a->setObjectName(QLatin1String(item.name));
                // actions_ maps object names to actions; action() and checked() look entries up
                // there.
                actions_.insert(a->objectName(), a);
            }
            // Checked without Checkable does nothing, so only the Checkable entries start ticked.
            a->setCheckable(item.flags & Checkable);
            a->setChecked(item.flags & Checked);
            a->setVisible(!(item.flags & Hidden));
            if (item.flags & Radio)
                languages->addAction(a);
        }
    }
    // Delete is bound here, after the loop created the entry.
    action(QStringLiteral("Lschen1"))->setShortcut(QKeySequence(Qt::Key_Delete));
    // Escape drops the element in progress, wherever the keyboard is in the window.
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("EscapeKey"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(escape);
    // The action belongs to the window itself, so its shortcut works whatever widget has the
    // focus.
    connect(escape, &QAction::triggered, this, [this] { interaction_->cancelCreation(); });
    buildViewMenu();
    connect(action(QStringLiteral("Beenen1")), &QAction::triggered, this, &TMainForm::Beenen1Click);
    connect(action(QStringLiteral("Numerisch1")), &QAction::triggered, this,
            &TMainForm::Numerisch1Click);
    connect(action(QStringLiteral("AusZeichnungsmastab1")), &QAction::triggered, this,
            &TMainForm::AusZeichnungsmastab1Click);
    connect(action(QStringLiteral("Anzeigen1")), &QAction::triggered, this,
            &TMainForm::Anzeigen1Click);
    connect(action(QStringLiteral("Ergebnisslisteanzeigen1")), &QAction::triggered, this,
            &TMainForm::Ergebnisslisteanzeigen1Click);
    connect(action(QStringLiteral("MessergebnissealsCSVDateiexportieren1")), &QAction::triggered,
            this, &TMainForm::MessergebnissealsCSVDateiexportieren1Click);
    // Toggling the outline option needs only a fresh render, so it goes straight to
    // PaintBox1Paint.
    connect(action(QStringLiteral("SchriftumrandenumdieLesbarkeitzuverbessern1")),
            &QAction::triggered, this, &TMainForm::PaintBox1Paint);
    connect(action(QStringLiteral("GlatteDarstellung1")), &QAction::triggered, this,
            &TMainForm::GlatteDarstellung1Click);
    connect(action(QStringLiteral("Lschen1")), &QAction::triggered, this, &TMainForm::Lschen1Click);
    connect(action(QStringLiteral("Bildffnen1")), &QAction::triggered, this,
            &TMainForm::Bildffnen1Click);
    connect(action(QStringLiteral("Neu1")), &QAction::triggered, this, &TMainForm::Neu1Click);
    connect(action(QStringLiteral("Schriftart1")), &QAction::triggered, this,
            &TMainForm::Schriftart1Click);
    connect(action(QStringLiteral("berdasProgramm1")), &QAction::triggered, this,
            &TMainForm::berdasProgramm1Click);
    connect(action(QStringLiteral("Grafisch1")), &QAction::triggered, this,
            &TMainForm::Grafisch1Click);
    connect(action(QStringLiteral("Scannerwhlen1")), &QAction::triggered, this,
            &TMainForm::Scannerwhlen1Click);
    connect(action(QStringLiteral("Scannen1")), &QAction::triggered, this,
            &TMainForm::Scannen1Click);
    connect(action(QStringLiteral("Druckereinrichten1")), &QAction::triggered, this,
            &TMainForm::Druckereinrichten1Click);
    connect(action(QStringLiteral("Drucken1")), &QAction::triggered, this,
            &TMainForm::Drucken1Click);
    connect(action(QStringLiteral("DruckenohneBild1")), &QAction::triggered, this,
            &TMainForm::DruckenohneBild1Click);
    connect(action(QStringLiteral("AlsBildspeichern1")), &QAction::triggered, this,
            &TMainForm::AlsBildspeichern1Click);
    connect(action(QStringLiteral("AlsBildspeichernnurLinien1")), &QAction::triggered, this,
            &TMainForm::AlsBildspeichernnurLinien1Click);
    connect(action(QStringLiteral("AlsPDFexportieren1")), &QAction::triggered, this,
            &TMainForm::AlsPDFexportieren1Click);
    connect(action(QStringLiteral("LinienalsSVGspeichern1")), &QAction::triggered, this,
            &TMainForm::LinienalsSVGspeichern1Click);
    connect(action(QStringLiteral("LinienalsDXFexportieren1")), &QAction::triggered, this,
            &TMainForm::LinienalsDXFexportieren1Click);
    connect(action(QStringLiteral("LinienDXFfrCNCexportierenKreisbgenkeineSplines1")),
            &QAction::triggered, this,
            &TMainForm::LinienDXFfrCNCexportierenKreisbgenkeineSplines1Click);
    connect(action(QStringLiteral("Deutsch1")), &QAction::triggered, this,
            &TMainForm::Deutsch1Click);
    connect(action(QStringLiteral("English1")), &QAction::triggered, this,
            &TMainForm::English1Click);
    connect(action(QStringLiteral("bersetzen1")), &QAction::triggered, this,
            &TMainForm::bersetzen1Click);
    connect(action(QStringLiteral("Projektspeichern1")), &QAction::triggered, this,
            &TMainForm::Projektspeichern1Click);
    connect(action(QStringLiteral("Projektffnen1")), &QAction::triggered, this,
            &TMainForm::Projektffnen1Click);
    connect(action(QStringLiteral(
                "PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1")),
            &QAction::triggered, this,
            &TMainForm::PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1Click);
    connect(action(QStringLiteral("Kopieren1")), &QAction::triggered, this,
            &TMainForm::Kopieren1Click);
    connect(action(QStringLiteral("Einfgen1")), &QAction::triggered, this,
            &TMainForm::Einfgen1Click);
    connect(action(QStringLiteral("Beschreibungbearbeiten1")), &QAction::triggered, this,
            &TMainForm::Beschreibungbearbeiten1Click);
}

void TMainForm::buildTopBar() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(33);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 1, 2, 1);

    ToolBar1 = new QToolBar(Panel1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(24, 24));
    OpenBtn = new QToolButton(ToolBar1);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->setIcon(toolIcon(ToolIcon::Open));
    OpenBtn->setToolTip(QStringLiteral("Bild öffnen"));
    ToolBar1->addWidget(OpenBtn);
    connect(OpenBtn, &QToolButton::clicked, this, &TMainForm::Bildffnen1Click);
    row->addWidget(ToolBar1);

    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(caption("Zoom:", Panel2));
    zoomed = new QSpinBox(Panel2);
    zoomed->setObjectName(QStringLiteral("zoomed"));
    // Out-of-range input is handled by the correction mode below.
    zoomed->setRange(10, 30000);
    zoomed->setSingleStep(10);
    zoomed->setValue(100);
    zoomed->setAlignment(Qt::AlignRight);
    // Text that is no whole number in range reads as the nearest allowed value: an emptied
    // field gives the minimum, 10.
    zoomed->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    bar->addWidget(zoomed);
    Shape1 = new ColorSwatch(Panel2);
    bar->addWidget(Shape1);
    ChooseColorBtn = new QPushButton(QStringLiteral("Farbe wählen"), Panel2);
    ChooseColorBtn->setObjectName(QStringLiteral("ChooseColorBtn"));
    bar->addWidget(ChooseColorBtn);
    FontBtn = new QPushButton(QStringLiteral("Schrift..."), Panel2);
    FontBtn->setObjectName(QStringLiteral("FontBtn"));
    bar->addWidget(FontBtn);
    bar->addWidget(caption("Linienbreite:", Panel2));
    // One decimal place for the line width, two for the arrow length.
    WidthEd = makeDecimalField(Panel2, "WidthEd", 1);
    WidthEd->setRange(0.1, 10);
    WidthEd->setSingleStep(0.1);
    WidthEd->setValue(2.0);
    bar->addWidget(WidthEd);
    bar->addWidget(caption("Pfeillänge", Panel2));
    PfeillangEd = makeDecimalField(Panel2, "PfeillangEd", 2);
    PfeillangEd->setRange(0.1, 1000);
    PfeillangEd->setSingleStep(1);
    PfeillangEd->setValue(30.0);
    bar->addWidget(PfeillangEd);
    ShowPicCheck = new QCheckBox(QStringLiteral("Zeige Bild"), Panel2);
    ShowPicCheck->setObjectName(QStringLiteral("ShowPicCheck"));
    ShowPicCheck->setChecked(true);
    bar->addWidget(ShowPicCheck);
    bar->addStretch(1);
    row->addWidget(Panel2, 1);

    // Each change of these controls renders the drawing again with the new value.
    connect(zoomed, &QSpinBox::valueChanged, this, &TMainForm::zoomedChange);
    connect(Shape1, &ColorSwatch::pressed, this, &TMainForm::Shape1MouseDown);
    connect(ChooseColorBtn, &QPushButton::clicked, this, &TMainForm::ChooseColorBtnClick);
    connect(FontBtn, &QPushButton::clicked, this, &TMainForm::Schriftart1Click);
    connect(WidthEd, &QDoubleSpinBox::valueChanged, this, &TMainForm::PaintBox1Paint);
    connect(PfeillangEd, &QDoubleSpinBox::valueChanged, this, &TMainForm::PaintBox1Paint);
    connect(ShowPicCheck, &QCheckBox::toggled, this, &TMainForm::PaintBox1Paint);
}

void TMainForm::buildToolBar() {
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setOrientation(Qt::Vertical);
    ToolBar2->setIconSize(QSize(24, 24));
    tools = new QButtonGroup(this);
    tools->setExclusive(true);
    for (const ToolDef& t : kTools) {
        auto* b = new QToolButton(ToolBar2);
        b->setObjectName(QLatin1String(t.name));
        b->setToolTip(QString::fromUtf8(t.hint));
        b->setIcon(toolIcon(t.icon));
        b->setCheckable(true);
        b->setFixedSize(31, 31);
        b->setAutoRaise(true);
        tools->addButton(b);
        ToolBar2->addWidget(b);
    }
    // One handler per kTools entry, in the same order; the loop below connects the button at index
    // i to handlers[i].
    void (TMainForm::*handlers[])() = {
        &TMainForm::ZeigerBtnClick,  &TMainForm::HandBtnClick,    &TMainForm::DimensionBtnClick,
        &TMainForm::StreckeBtnClick, &TMainForm::PolygonBtnClick, &TMainForm::RectBtnClick,
        &TMainForm::CircleBtnClick,  &TMainForm::SchraegBtnClick, &TMainForm::massstabBtnClick,
        &TMainForm::TextBtnClick,    &TMainForm::WinkelBtnClick,  &TMainForm::AnzahlBtnClick};
    const QList<QAbstractButton*> buttons = tools->buttons();
    // buttons() returns the buttons in the order they were added, which is the kTools order.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        connect(buttons[i], &QAbstractButton::clicked, this, handlers[i]);
}

void TMainForm::buildCentre() {
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("centre"));
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Panel1);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(ToolBar2);

    ScrollBox1 = new QWidget(centre);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    auto* grid = new QGridLayout(ScrollBox1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    PaintBox1 = new PaintBox(ScrollBox1);
    PaintBox1->onPaint = [this](QPainter& p) { paintBoxPaintEvent(p); };
    // The paint box reports 2 for the right button and 1 for the middle one; any other number
    // counts as the left button.
    auto button = [](int b) {
        return b == 2 ? MouseButton::Right : b == 1 ? MouseButton::Middle : MouseButton::Left;
    };
    PaintBox1->onMouseDown = [this, button](int b, int x, int y) {
        PaintBox1MouseDown(button(b), x, y);
    };
    PaintBox1->onMouseMove = [this](int x, int y, bool held) { PaintBox1MouseMove(x, y, held); };
    PaintBox1->onMouseUp = [this, button](int b, int x, int y) {
        PaintBox1MouseUp(button(b), x, y);
    };
    ScrollBar1 = new QScrollBar(Qt::Horizontal, ScrollBox1);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar2 = new QScrollBar(Qt::Vertical, ScrollBox1);
    ScrollBar2->setObjectName(QStringLiteral("ScrollBar2"));
    // Both bars range from -10000 to 10000 and start at 0, so the view can be moved either way
    // from its start.
    for (QScrollBar* s : {ScrollBar1, ScrollBar2}) {
        s->setRange(-10000, 10000);
        s->setSingleStep(10);
        s->setPageStep(50);
        s->setValue(0);
    }
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TMainForm::ScrollBar1Change);
    connect(ScrollBar2, &QScrollBar::valueChanged, this, &TMainForm::ScrollBar2Change);
    grid->addWidget(PaintBox1, 0, 0);
    grid->addWidget(ScrollBar2, 0, 1);
    grid->addWidget(ScrollBar1, 1, 0);

    // The results list starts 280 pixels wide; the user may widen it for long labels and sums.
    auto* split = new QSplitter(Qt::Horizontal, centre);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->setChildrenCollapsible(false);
    split->addWidget(ScrollBox1);
    // The panel reads the document's element list directly; the destructor detaches it because the
    // widgets outlive the document.
    resultsPanel = new ResultsPanel(doc_->elemente, translator_, split);
    ListView1 = resultsPanel->list;
    results = resultsPanel->model;
    split->addWidget(resultsPanel);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    row->addWidget(split, 1);
    connect(resultsPanel, &ResultsPanel::elementsPicked, this, &TMainForm::selectFromList);
    connect(resultsPanel, &ResultsPanel::elementActivated, this, &TMainForm::editLabelFromList);

    column->addLayout(row, 1);
    setCentralWidget(centre);
}

bool TMainForm::checked(const QString& actionName) const {
    const QAction* a = action(actionName);
    // An unknown action name counts as unchecked rather than failing.
    return a && a->isChecked();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FormShow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Unsaved work is not closed away without a word; a clean close leaves no autosave.
    if (!askToSaveChanges()) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    // The autosave is removed only after the user has agreed to close.
    autosave_->remove();
    saveStoredProps();
    QMainWindow::closeEvent(event);
}

void TMainForm::FormShow() {
    // The set-up below runs once only; later show events, such as after minimising, skip it.
    if (openfirst_)
        return;
    restoreStoredProps();
    openfirst_ = true;
    fillLanguageMenu();
    LoadOptions();
    translator_.RegisterMessages();
    // The language is set before the forms are translated. German is their source language, so
    // language 0 needs no TranslateComponents.
    translator_.setLanguage(languagesetto);
    // Qt's own dialogs get a translator for the chosen language; when there is none, nothing is
    // installed.
    qtTranslations_ = qtTranslationsFor(languagesetto, localeOf(translator_, languagesetto));
    if (qtTranslations_)
        QCoreApplication::installTranslator(qtTranslations_.get());
    if (languagesetto != 0)
        TranslateComponents(this, translator_);
    // The unit's name is message 3 in the current language.
    doc_->scale.einh = translator_.GetMessageText(3);
    resultsPanel->setVisible(checked(QStringLiteral("Ergebnisslisteanzeigen1")));
    doc_->history.reset(); // the unit's name is set: the document starts here
    documentShown();
    // The picture fills the width of the drawing area as the window system lays it out: the
    // stored size or state may arrive after the show, so the file waits for the first paint.
    if (!arguments_.isEmpty())
        firstPicture_ = arguments_.first();
}

bool TMainForm::event(QEvent* event) {
    // The scan thread hands its result over as a posted event, so WMUser2 runs on the GUI thread;
    // the token picks the entry in scans_.
    if (event->type() == ScanReadyEvent::kType) {
        WMUser2(static_cast<ScanReadyEvent*>(event)->token);
        return true;
    }
    if (event->type() == QEvent::WindowBlocked && interaction_)
        interaction_->endGestures(); // a dialog opens: the button's release will not reach us
    return QMainWindow::event(event);
}

void TMainForm::zoomedChange() {
    PaintBox1Paint();
}

void TMainForm::ScrollBar1Change() {
    // setScroll sets donotpaintnow while it moves both bars, so there is one pass instead of two.
    if (!donotpaintnow)
        PaintBox1Paint();
}

void TMainForm::ScrollBar2Change() {
    if (!donotpaintnow)
        PaintBox1Paint();
}

void TMainForm::FormMouseWheelDown() {
    // One wheel notch moves the view 20 scroll units.
    ScrollBar2->setValue(ScrollBar2->value() + 20);
}

void TMainForm::FormMouseWheelUp() {
    ScrollBar2->setValue(ScrollBar2->value() - 20);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Every wheel turn over this window goes to the window's wheel handlers, also over the zoom
    // field and the scroll bars, which would otherwise zoom or scroll by steps of their own.
    if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        // Returning true eats the event, so the widget under the mouse never sees it.
        FormMouseWheel(*static_cast<QWheelEvent*>(event));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormMouseWheel(QWheelEvent& event) {
    if (event.modifiers() & Qt::ControlModifier) {
        zoomWheel(event);
        return;
    }
    // Towards the user scrolls down; the turn across the wheel is not used.
    const int steps = wheelNotches_.add(event.angleDelta().y());
    // wheelNotches_ turns the raw delta into whole notches; a positive count (the wheel turned
    // away from the user) scrolls up, a negative one down.
    for (int i = 0; i < -steps; ++i)
        FormMouseWheelDown();
    for (int i = 0; i < steps; ++i)
        FormMouseWheelUp();
    event.accept();
}

View TMainForm::currentView() const {
    // The view is read from the widgets on each call: zoom from the field, offsets from the two
    // scroll bars.
    View v;
    v.z = zoomed->value();
    v.h = ScrollBar1->value();
    v.v = ScrollBar2->value();
    v.forExport = paintforexport;
    return v;
}

RenderContext TMainForm::renderContext() const {
    RenderContext ctx;
    ctx.view = currentView();
    RenderSettings& s = ctx.settings;
    const QColor c = Shape1->color();
    s.lineColor = {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
    s.lineWidth = WidthEd->value();
    s.arrowLength = PfeillangEd->value();
    s.font = labelFont;
    s.showPicture = ShowPicCheck->isChecked();
    s.showScale = checked(QStringLiteral("Anzeigen1"));
    s.outline = checked(QStringLiteral("SchriftumrandenumdieLesbarkeitzuverbessern1"));
    s.smoothPicture = checked(QStringLiteral("GlatteDarstellung1"));
    // The hand tool is recognised by its button's object name.
    s.handTool =
        tools->checkedButton() && tools->checkedButton()->objectName() == QLatin1String("HandBtn");
    s.noendpunkte = noendpunkte;
    ctx.unit = &doc_->scale.einh;
    return ctx;
}

void TMainForm::renderPass() {
    ++renderPasses_;
    RenderContext ctx = renderContext();
    ctx.texts = {translator_.GetMessageText(6), translator_.GetMessageText(12)};
    // An export renders at the picture's size for this view, the screen at the drawing area's
    // size.
    const QSize size = paintforexport ? pictureSizeAt(doc_->di, ctx.view) : PaintBox1->size();
    // The image is made again only when its size changes, so an ordinary pass reuses it.
    if (bit_.size() != size)
        bit_ = QImage(size, QImage::Format_RGB32);
    // A depth of 0 in the config means the primary screen's depth is used.
    int depth = screenBits_;
    if (depth == 0 && QGuiApplication::primaryScreen())
        depth = QGuiApplication::primaryScreen()->depth();
    renderScene(bit_, *doc_, ctx, depth, messages_, &glyphs_, &reductions_);
    // The results list is refilled on every pass.
    ListObjekte();
}

void TMainForm::PaintBox1Paint() {
    // While holdPasses_ is above zero, requests are dropped; the one pass when it ends shows the
    // result.
    if (holdPasses_ > 0)
        return; // the one pass at the end shows it all
    renderPass();
    if (!donotreallypaint)
        present();
}

void TMainForm::present() {
    // Marks bit_ as freshly rendered, so the coming paint event only shows it.
    frameFresh_ = true;
    PaintBox1->update();
}

void TMainForm::paintBoxPaintEvent(QPainter& painter) {
    // A frame a command has just rendered is shown as it is; anything else (an expose, a
    // resize) runs the full pass first.
    if (!frameFresh_ || bit_.size() != PaintBox1->size())
        renderPass();
    // The mark is used once: the next paint event renders again unless another command presents
    // first.
    frameFresh_ = false;
    painter.drawImage(0, 0, bit_);
    magnifier->paint(painter, bit_);
    // Work to recover and the command line's file come once the window shows.
    if (!startupDone_ && !startupPending_) {
        // The flag keeps further paints from queuing a second start-up.
        startupPending_ = true;
        // The zero-delay timer runs afterFirstPaint from the event loop, after this paint has
        // returned and the window is shown.
        QTimer::singleShot(0, this, [this] { afterFirstPaint(); });
    }
}

void TMainForm::PaintBox1MouseDown(MouseButton button, int X, int Y) {
    interaction_->PaintBox1MouseDown(button, X, Y);
    updateStatus(X, Y);
}

void TMainForm::PaintBox1MouseMove(int X, int Y, bool buttonHeld) {
    interaction_->PaintBox1MouseMove(X, Y, buttonHeld);
    updateStatus(X, Y);
    // Edge scrolling comes after Interaction has handled the move.
    edgeScroll(X, Y, buttonHeld);
}

void TMainForm::PaintBox1MouseUp(MouseButton button, int X, int Y) {
    interaction_->PaintBox1MouseUp(button, X, Y);
}

Tool TMainForm::tool() const {
    const QAbstractButton* b = tools->checkedButton();
    if (!b)
        return Tool::None;
    // The checked button's index in the group, counted from Tool::Zeiger, gives the tool.
    return Tool(int(Tool::Zeiger) + tools->buttons().indexOf(b));
}

void TMainForm::setToolDown(Tool t) {
    const QList<QAbstractButton*> buttons = tools->buttons();
    // Reverse of tool(); a Tool outside the buttons' range, such as Tool::None, changes nothing.
    const qsizetype i = qsizetype(t) - qsizetype(Tool::Zeiger);
    if (i >= 0 && i < buttons.size())
        buttons[i]->setChecked(true);
}

void TMainForm::toolBtnClick(Tool t) {
    setToolDown(t);
    PaintBox1Paint();
}

bool TMainForm::askLabelOption() const {
    return checked(QStringLiteral("BezeichnungfrElementeeingebenlassen1"));
}

bool TMainForm::pointerOption() const {
    return checked(QStringLiteral("NachMessungwiederdenZeigerauswhlen1"));
}

void TMainForm::preview(const std::function<void(Canvas&, const RenderContext&)>& draw) {
    // The scene is rendered without being presented. The temporary shapes are then drawn onto
    // bit_, and the frame is presented once, with no flicker between.
    donotreallypaint = true;
    PaintBox1Paint();
    donotreallypaint = false;
    if (!bit_.isNull()) {
        QPainter painter(&bit_);
        QPainterCanvas canvas(painter, &glyphs_);
        draw(canvas, renderContext());
    }
    present();
}

void TMainForm::setScroll(int h, int v) {
    // The flag stops each bar's change handler from rendering; one pass follows at the end.
    donotpaintnow = true;
    ScrollBar1->setValue(h);
    ScrollBar2->setValue(v);
    donotpaintnow = false;
    PaintBox1Paint();
}

TextSize TMainForm::labelExtent(std::u16string_view text) {
    // The metrics use the label font at the height scaled for the current zoom, so the extent
    // matches the drawn text.
    const QFontMetrics m(qtFont(labelFont, scaledFontHeight(labelFont.height, zoomed->value())));
    return {m.horizontalAdvance(qs(text)), m.height()};
}

void TMainForm::ListObjekte() {
    resultsPanel->refill(doc_->scale.einh);
}

} // namespace pm
