// picmetra-cli as a user runs it: a real process, no display.
#include "acquire/rasterio.h"
#include "model/document.h"
#include "results/projectext.h"
#include "results/projectfile.h"

#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace pm {
namespace {

namespace fs = std::filesystem;

// The outcome of one run: the exit status (-1 when the process did not exit normally), and
// everything written to standard output and to standard error.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the program as a separate process with no display, on a project written in SetUp. Each test
// gets a folder named after the process ID, which TearDown removes.
class Cli : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("picmetra-cli-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // A project like one the program saves: a 400 x 200 picture, a distance, a polygon,
        // a text label and an ellipse.
        Document doc;
        dib p;
        newdib(p, 400, 200, 24, nullptr, 0);
        doc.replacePicture(p);
        // Adds an element from two points; the third point lies 20 pixels below the second, where
        // a distance draws its dimension line.
        auto add = [&](int typ, double x1, double y1, double x2, double y2) -> Telemente& {
            Telemente* e = doc.elemente.append();
            e->typ = typ;
            e->x1 = x1;
            e->y1 = y1;
            e->x2 = x2;
            e->y2 = y2;
            e->x3 = x2;
            e->y3 = y2 + 20;
            return *e;
        };
        // A distance of 50 pixels at 53.13°, whose label contains a comma, so the CSV must quote
        // it.
        Telemente& d = add(typAbstand, 0, 0, 30, 40);
        storename(d.name, u"Giebel, Nord");
        // A closed 10 x 10 square: 40 pixels around, 100 px² inside.
        Telemente& poly = add(typPolygon, 0, 0, 10, 0);
        for (Pt q : {Pt{0, 0}, Pt{10, 0}, Pt{10, 10}, Pt{0, 10}, Pt{0, 0}})
            doc.elemente.appendVertex(poly, q.x, q.y);
        storename(add(typText, 50, 50, 50, 50).name, u"Notiz");
        // An ellipse in a 72 x 36 box: semi-axes of 36 and 18, so an area of π × 36 × 18 = 2035.75
        // px².
        add(typEllipse, 100, 100, 172, 136);
        ProjectSettings s;
        // Saved with a zoom of 50 %, which info reports and the picture export uses when no --zoom
        // is given.
        s.zoom = 50;
        project = path("p.ver");
        ASSERT_TRUE(saveprojekt(project, doc.elemente, doc.di, s));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) { return (dir / name).string(); }

    // `environment`: more of env's arguments ("-u NAME", "NAME=value").
    CliRun run(const std::string& args, const std::string& environment = {}) {
        const std::string err = path("stderr.txt");
        const std::string cmd = "env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY " +
                                environment + " " PICMETRA_CLI " " + args + " 2>'" + err + "'";
        CliRun r{};
        // pclose is the deleter, so the pipe is closed even if reading fails; release() hands it
        // over before the explicit pclose, so it is closed only once.
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p.get())) > 0)
            r.out.append(buf.data(), n);
        // pclose returns the wait status, which WEXITSTATUS decodes only when the process exited
        // normally.
        const int status = pclose(p.release());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(err);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }
    fs::path dir;
    std::string project;
};

TEST_F(Cli, InfoTellsKindsPictureZoomAndOptions) {
    const CliRun r = run("info '" + project + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each line must appear somewhere in the output, so the order of the report is not checked.
    for (const char* line :
         {"elements: 4\n", "  distances: 1\n", "  polygons: 1\n", "  text labels: 1\n",
          "  ellipses: 1\n", "picture: 400 x 200 pixels, 24 bits per pixel\n", "zoom: 50 %\n",
          "  show graphical scale: on\n", "  outline text: off\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

// The CSV has CRLF line ends and a unit column. With 200:50 (0.25 mm per pixel) the distance is 50
// × 0.25 = 12.5 mm and the square has 10 mm around and 100 × 0.0625 = 6.25 mm² inside.
TEST_F(Cli, ResultsAreTheCsvOfTheExportAtTheGivenScale) {
    const CliRun plain = run("results '" + project + "'");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "Typ,Bezeichnung,Länge/Umfang,Flächeninhalt,Winkel,Einheit\r\n"
                         "Abstand,\"Giebel, Nord\",50.0000,,53.1301,Pixel\r\n"
                         "Polygon,,40.0000,100.0000,,Pixel\r\n"
                         "Ellipse,,174.3921,2035.7520,,Pixel\r\n");
    const CliRun scaled =
        run("results '" + project + "' --scale 200:50 --unit mm -o '" + path("r.csv") + "'");
    EXPECT_EQ(scaled.status, 0) << scaled.err;
    std::ifstream in(path("r.csv"), std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(csv.find("Abstand,\"Giebel, Nord\",12.5000,,53.1301,mm\r\n"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find("Polygon,,10.0000,6.2500,,mm\r\n"), std::string::npos) << csv;
}

// A small takeoff: two rooms, the sockets counted in two groups, a wall, a roof angle, a note.
// Labels begin with what spreadsheets take for formulas.
std::string saveTakeoff(const std::string& file) {
    // Builds the elements with no picture: distances and angles get their three points directly,
    // every other kind gets its points as vertices.
    Document doc;
    ElementList& l = doc.elemente;
    auto add = [&](int typ, std::u16string_view name, std::initializer_list<Pt> pts) {
        Telemente* e = l.append();
        e->typ = typ;
        if (!name.empty())
            storename(e->name, name);
        const Pt* p = pts.begin();
        if (typ == typAbstand || typ == typWinkel) {
            e->x1 = p[0].x, e->y1 = p[0].y, e->x2 = p[1].x, e->y2 = p[1].y;
            e->x3 = p[2].x, e->y3 = p[2].y;
        } else {
            for (const Pt& q : pts)
                l.appendVertex(*e, q.x, q.y);
        }
    };
    // A label with a comma and a semicolon, which must be quoted when either is the separator.
    add(typPolygon, u"Küche, Flur; oben", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // Three marks, counted as 3.
    add(typAnzahl, u"Steckdosen", {{1, 1}, {2, 2}, {3, 3}});
    // Labels starting with =, - or @ are written with a leading apostrophe, so a spreadsheet shows
    // them as text rather than formulas.
    add(typPolygon, u"=Bad", {{0, 0}, {20, 0}, {20, 5}, {0, 5}, {0, 0}});
    add(typAbstand, u"-Wand", {{0, 0}, {30, 40}, {30, 60}});
    add(typWinkel, u"@Giebel", {{0, 0}, {10, 0}, {0, 10}});
    add(typAnzahl, u"", {{5, 5}, {6, 6}});
    // A text label, appended as an element and then given the text kind; results and totals leave
    // it out.
    storename(l.append()->name, u"Notiz");
    l.at(l.count() - 1).typ = typText;
    ProjectSettings s;
    // An empty string means the save failed, which the test asserts on.
    return saveprojekt(file, l, doc.di, s) ? file : std::string();
}

// At 2:1 a pixel is 0.5 m: the square has 40 × 0.5 = 20 m around and 100 × 0.25 = 25 m² inside,
// and the 20 x 5 rectangle has 50 × 0.5 = 25 m around and 100 × 0.25 = 25 m² inside.
TEST_F(Cli, TotalsSeparatorAndByteOrderMarkForSpreadsheets) {
    const std::string takeoff = saveTakeoff(path("takeoff.ver"));
    ASSERT_FALSE(takeoff.empty());
    const CliRun plain = run("results '" + takeoff + "' --scale 2:1 --unit m");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "Typ,Bezeichnung,Länge/Umfang,Flächeninhalt,Winkel,Einheit\r\n"
                         "Polygon,\"Küche, Flur; oben\",20.0000,25.0000,,m\r\n"
                         "Anzahl,Steckdosen,3,,,\r\n"
                         "Polygon,'=Bad,25.0000,25.0000,,m\r\n"
                         "Abstand,'-Wand,25.0000,,53.1301,m\r\n"
                         "Winkel,'@Giebel,,,90.0000,\r\n"
                         "Anzahl,,2,,,\r\n");
    // --bom puts the UTF-8 byte order mark in front, and --totals adds one row per kind with the
    // count of its elements: polygons 20 + 25 = 45 m and 25 + 25 = 50 m², marks 3 + 2 = 5, and
    // angles with no sum.
    const CliRun full =
        run("results '" + takeoff + "' --scale 2:1 --unit m --totals --separator ';' --bom");
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.out, "\xEF\xBB\xBFTyp;Bezeichnung;Länge/Umfang;Flächeninhalt;Winkel;Einheit\r\n"
                        "Polygon;\"Küche, Flur; oben\";20.0000;25.0000;;m\r\n"
                        "Anzahl;Steckdosen;3;;;\r\n"
                        "Polygon;'=Bad;25.0000;25.0000;;m\r\n"
                        "Abstand;'-Wand;25.0000;;53.1301;m\r\n"
                        "Winkel;'@Giebel;;;90.0000;\r\n"
                        "Anzahl;;2;;;\r\n"
                        "Polygon;Σ 2;45.0000;50.0000;;m\r\n"
                        "Anzahl;Σ 2;5;;;\r\n"
                        "Abstand;Σ 1;25.0000;;;m\r\n"
                        "Winkel;Σ 1;;;;\r\n");
    // The same into a file, with tabs; a comma in a label no longer needs quotes.
    const CliRun tabs =
        run("results '" + takeoff + "' --totals --separator tab -o '" + path("t.csv") + "'");
    EXPECT_EQ(tabs.status, 0) << tabs.err;
    std::ifstream in(path("t.csv"), std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(csv.rfind("Typ\tBezeichnung\t", 0), 0u) << csv;
    EXPECT_NE(csv.find("Polygon\tKüche, Flur; oben\t40.0000\t100.0000\t\tPixel\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("Polygon\tΣ 2\t90.0000\t200.0000\t\tPixel\r\n"), std::string::npos) << csv;
    // Kinds in the order they first appear, text labels never.
    const CliRun other = run("results '" + project + "' --totals");
    EXPECT_NE(other.out.find("Ellipse,,174.3921,2035.7520,,Pixel\r\n"
                             "Abstand,Σ 1,50.0000,,,Pixel\r\n"
                             "Polygon,Σ 1,40.0000,100.0000,,Pixel\r\n"
                             "Ellipse,Σ 1,174.3921,2035.7520,,Pixel\r\n"),
              std::string::npos)
        << other.out;
}

// Writes each export format to a file and checks a sign of its content: DXF vertices, an EMF of
// some size, an SVG the size of the picture with the text and the picture embedded, and PNGs sized
// by the zoom.
TEST_F(Cli, ExportsEveryFormat) {
    // --pieces 2 must still leave at least 64 V characters, among them VERTEX entries, in the DXF.
    EXPECT_EQ(run("export '" + project + "' --dxf '" + path("o.dxf") + "' --pieces 2").status, 0);
    std::ifstream dxf(path("o.dxf"), std::ios::binary);
    const std::string d{std::istreambuf_iterator<char>(dxf), {}};
    EXPECT_EQ(std::count(d.begin(), d.end(), 'V') >= 64, true);
    EXPECT_NE(d.find("VERTEX"), std::string::npos);
    EXPECT_EQ(run("export '" + project + "' --emf '" + path("o.emf") + "'").status, 0);
    EXPECT_GT(fs::file_size(path("o.emf")), 108u);
    EXPECT_EQ(run("export '" + project + "' --svg '" + path("o.svg") + "'").status, 0);
    std::ifstream svg(path("o.svg"));
    const std::string s{std::istreambuf_iterator<char>(svg), {}};
    EXPECT_NE(s.find("viewBox=\"0 0 400 200\""), std::string::npos);
    EXPECT_NE(s.find("Notiz"), std::string::npos);
    EXPECT_NE(s.find("<image"), std::string::npos); // with the picture
    EXPECT_EQ(
        run("export '" + project + "' --picture '" + path("o.png") + "' --zoom 25 --lines-only")
            .status,
        0);
    // 400 x 200 at zoom 25 gives 100 x 50; with no --zoom the project's 50 % gives 200 x 100.
    EXPECT_EQ(QImage(QString::fromStdString(path("o.png"))).size(), QSize(100, 50));
    EXPECT_EQ(run("export '" + project + "' --picture '" + path("z.png") + "'").status, 0);
    EXPECT_EQ(QImage(QString::fromStdString(path("z.png"))).size(), QSize(200, 100)); // its zoom
}

// A project saved with a NaN zoom must not fail the export or produce a picture of a wrong size;
// the empty document's picture is exported at 100 %.
TEST_F(Cli, AProjectZoomThatIsNoFiniteNumberExportsAtOneHundred) {
    Document doc;
    ProjectSettings s;
    s.zoom = std::nan("");
    ASSERT_TRUE(saveprojekt(path("nan.ver"), doc.elemente, doc.di, s));
    EXPECT_EQ(run("export '" + path("nan.ver") + "' --picture '" + path("n.png") + "'").status, 0);
    EXPECT_EQ(QImage(QString::fromStdString(path("n.png"))).size(), QSize(320, 320));
}

// For every command that writes a file, -o - or a dash as the file name gives exactly the same
// bytes on standard output, and no file named - is created in the working folder.
TEST_F(Cli, DashWritesEveryOutputToStandardOutput) {
    const auto bytesOf = [&](const char* name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ASSERT_TRUE(img.save(QString::fromStdString(path("pic.png"))));
    struct Case {
        std::string toFile, toDash; // the same command with a file and with -
        const char* file;
    } cases[] = {
        {"results '" + project + "' -o '" + path("r.csv") + "'", "results '" + project + "' -o -",
         "r.csv"},
        {"export '" + project + "' --dxf '" + path("o.dxf") + "'",
         "export '" + project + "' --dxf -", "o.dxf"},
        {"export '" + project + "' --emf '" + path("o.emf") + "'",
         "export '" + project + "' --emf -", "o.emf"},
        {"export '" + project + "' --svg '" + path("o.svg") + "'",
         "export '" + project + "' --svg -", "o.svg"},
        {"export '" + project + "' --picture '" + path("o.bmp") + "'",
         "export '" + project + "' --picture -", "o.bmp"},
        {"new '" + path("pic.png") + "' -o '" + path("n.ver") + "'",
         "new '" + path("pic.png") + "' -o -", "n.ver"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.toFile).status, 0) << c.toFile;
        const CliRun r = run(c.toDash);
        EXPECT_EQ(r.status, 0) << c.toDash << ": " << r.err;
        EXPECT_GT(r.out.size(), 0u) << c.toDash;
        EXPECT_TRUE(r.out == bytesOf(c.file)) << c.toDash;
    }
    // The picture export without an extension writes BMP, whose data starts with BM.
    EXPECT_EQ(run("export '" + project + "' --picture -").out.substr(0, 2), "BM");
    EXPECT_FALSE(fs::exists("-"));
}

TEST_F(Cli, FailedExportsSayWhy) {
    // Writes to /dev/full fail with no space left. The link must still be a link afterwards, so
    // the program writes through it rather than replacing it.
    fs::create_symlink("/dev/full", dir / "full.dxf"); // through a link: never the device itself
    struct Case {
        std::string args;
        std::string error;
    } cases[] = {
        {"export '" + project + "' --dxf '" + path("full.dxf") + "'",
         "cannot write " + path("full.dxf") + ": No space left on device"},
        {"export '" + project + "' --picture '" + path("no/dir/x.png") + "'",
         "cannot write " + path("no/dir/x.png") + ": No such file or directory"},
        {"export '" + project + "' --picture '" + path("x.gif") + "'",
         "cannot write " + path("x.gif") + ": pictures of this kind cannot be written"},
        {"export '" + project + "' --picture '" + path("x.txt") + "' --lines-only",
         "cannot write " + path("x.txt") + ": pictures of this kind cannot be written"},
        {"export '" + project + "' --picture '" + path("huge.png") + "' --zoom 30000",
         "cannot write " + path("huge.png") +
             ": the picture would be 120000 × 60000 pixels at zoom 30000"},
        {"export '" + project + "' --svg '" + path("folder") + "'",
         "cannot write " + path("folder") + ": Is a directory"},
    };
    fs::create_directory(dir / "folder");
    // Each failure exits with status 2 and one line starting with the program's name, the path and
    // the reason; no unwritable or refused output is left behind.
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err.rfind("picmetra-cli: " + c.error, 0), 0u) << c.args << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "full.dxf"));
    EXPECT_FALSE(fs::exists(dir / "x.gif"));
    EXPECT_FALSE(fs::exists(dir / "x.txt"));
    EXPECT_FALSE(fs::exists(dir / "huge.png"));
}

// A project made from a plain picture has no elements, the picture's size at 24 bits and the
// default zoom of 100 %.
TEST_F(Cli, NewMakesAnEmptyProjectOverAPicture) {
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ASSERT_TRUE(img.save(QString::fromStdString(path("pic.png"))));
    EXPECT_EQ(run("new '" + path("pic.png") + "' -o '" + path("n.ver") + "'").status, 0);
    const CliRun r = run("info '" + path("n.ver") + "'");
    EXPECT_NE(r.out.find("elements: 0\n"), std::string::npos);
    EXPECT_NE(r.out.find("picture: 64 x 32 pixels, 24 bits per pixel\n"), std::string::npos);
    EXPECT_NE(r.out.find("zoom: 100 %\n"), std::string::npos);
}

// What a file manager asks through the .thumbnailer entry: a PNG whatever the name, the
// longer side at most the size, never enlarged, and the drawing on it.
TEST_F(Cli, ThumbnailIsAShrunkPngOfTheDrawing) {
    // The longer side is scaled to the size with the aspect ratio kept: 400 x 200 gives 256 x 128
    // by default and 128 x 64 at 128, and stays 400 x 200 at 1024 rather than growing.
    const struct {
        const char* options;
        QSize size;
    } cases[] = {{"", {256, 128}}, {"--size 128", {128, 64}}, {"--size 1024", {400, 200}}};
    for (const auto& c : cases) {
        const std::string out = path("thumb"); // file managers pass names without .png
        // Removes the previous case's output, so the checks cannot read an old file.
        fs::remove(out);
        const CliRun r = run("thumbnail '" + project + "' '" + out + "' " + c.options);
        ASSERT_EQ(r.status, 0) << c.options << r.err;
        std::ifstream in(out, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes.substr(0, 4), "\x89PNG") << c.options;
        const QImage img = QImage::fromData(QByteArray::fromStdString(bytes), "PNG");
        EXPECT_EQ(img.size(), c.size) << c.options;
        // The picture is black; the elements are drawn in red.
        int red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                // Counts strongly red pixels; more than a quarter of the width shows the elements
                // were drawn.
                red += px.red() > 120 && px.green() < 80 && px.blue() < 80;
            }
        EXPECT_GT(red, img.width() / 4) << c.options;
    }
    // As a file manager runs it: in a sandbox without XDG_RUNTIME_DIR whose temporary folder is
    // the output's folder, where nothing else may be left.
    fs::create_directories(path("sandbox"));
    // With XDG_RUNTIME_DIR unset and TMPDIR set to the output folder, only the thumbnail may be
    // left there afterwards.
    const CliRun sandboxed = run("thumbnail '" + project + "' '" + path("sandbox/t.png") + "'",
                                 "-u XDG_RUNTIME_DIR TMPDIR='" + path("sandbox") + "'");
    EXPECT_EQ(sandboxed.status, 0) << sandboxed.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(path("sandbox")))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"t.png"});
    const CliRun piped = run("thumbnail '" + project + "' - --size 32");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 4), "\x89PNG"); // "-" is standard output
    // A project without elements has nothing red on it.
    QImage plain(300, 100, QImage::Format_RGB32);
    plain.fill(Qt::white);
    ASSERT_TRUE(plain.save(QString::fromStdString(path("plain.png"))));
    ASSERT_EQ(run("new '" + path("plain.png") + "' -o '" + path("plain.ver") + "'").status, 0);
    ASSERT_EQ(run("thumbnail '" + path("plain.ver") + "' '" + path("p.png") + "' --size 64").status,
              0);
    const QImage p(QString::fromStdString(path("p.png")));
    EXPECT_EQ(p.size(), QSize(64, 21));
    EXPECT_EQ(p.pixelColor(32, 10), QColor(Qt::white));
}

// A damaged picture is refused with one line of our own; the decoding libraries write nothing
// onto standard error, not even for a picture they read with a warning.
TEST_F(Cli, DamagedPicturesAreRefusedAndTheLibrariesSayNothing) {
    // A picture with a gradient in every channel, so the encoders produce nontrivial data to cut.
    QImage img(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            img.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
    // Saves the picture in the given format at quality 90 and returns the file's bytes.
    auto bytesOf = [&](const char* name, const char* format) {
        EXPECT_TRUE(img.save(QString::fromStdString(path(name)), format, 90));
        std::ifstream in(path(name), std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    const std::string png = bytesOf("whole.png", "PNG"), jpg = bytesOf("whole.jpg", "JPEG"),
                      tif = bytesOf("whole.tif", "TIFF");
    // A JPEG turned by its EXIF mark (orientation 6), cut in half.
    const std::string exif(
        "\xFF\xE1\x00\x22"
        "Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0",
        36);
    // The APP1 segment goes right after the JPEG's first two bytes.
    const std::string turned = jpg.substr(0, 2) + exif + jpg.substr(2);
    // The TIFF with its last tag (the resolution unit) renumbered to one nobody knows:
    // libtiff warns and reads on.
    std::string odd = tif;
    // Reads an n-byte little-endian number at the given offset of the TIFF's bytes.
    auto le = [&](std::size_t at, int n) {
        std::size_t v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = v << 8 | std::uint8_t(odd[at + std::size_t(k)]);
        return v;
    };
    // Bytes 4 to 7 of the TIFF header hold the offset of the first directory. The directory starts
    // with a two-byte entry count, followed by 12-byte entries, so last is the start of the final
    // entry, whose first two bytes are its tag.
    const std::size_t ifd = le(4, 4), last = ifd + 2 + 12 * (le(ifd, 2) - 1);
    odd[last] = char(0xE8);
    odd[last + 1] = char(0xFD);
    const struct {
        const char* name;
        std::string bytes;
        bool readable;
    } cases[] = {
        {"cut.png", png.substr(0, png.size() / 2), false},
        {"cut.jpg", jpg.substr(0, jpg.size() / 2), false},
        {"turned.jpg", turned.substr(0, turned.size() / 2), false},
        {"cut.tif", tif.substr(0, tif.size() / 2), false},
        {"odd.tif", odd, true},
    };
    // Cut pictures must fail with status 2 and one line from the program itself; the TIFF with the
    // unknown tag must be read with nothing at all on standard error.
    for (const auto& c : cases) {
        std::ofstream(path(c.name), std::ios::binary) << c.bytes;
        const CliRun r = run("new '" + path(c.name) + "' -o '" + path("n.ver") + "'");
        if (c.readable) {
            EXPECT_EQ(r.status, 0) << c.name;
            EXPECT_EQ(r.err, "") << c.name;
            continue;
        }
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.rfind("picmetra-cli: ", 0), 0u) << r.err;
    }
}

// Changes only the size in a real PNG's header, so the size check happens before the data is
// decoded.
TEST_F(Cli, PicturesAbove250MegapixelsNeedLarge) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::white);
    ASSERT_TRUE(img.save(QString::fromStdString(path("small.png"))));
    std::ifstream in(path("small.png"), std::ios::binary);
    std::string png{std::istreambuf_iterator<char>(in), {}};
    // The header says 20000 x 13000 pixels (its checksum made right); the data is a few bytes.
    auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF),
                           char(v & 0xFF)};
    };
    // Bytes 16 to 23 are the width and height in the IHDR chunk, which follows the 8-byte
    // signature and the chunk's length and type.
    png.replace(16, 8, be(20000) + be(13000));
    // Computes the CRC-32 of the chunk type and its 13 data bytes, bytes 12 to 28, bit by bit; the
    // final inverted value is written as the chunk's checksum at byte 29.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= std::uint8_t(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    png.replace(29, 4, be(~crc));
    std::ofstream(path("large.png"), std::ios::binary) << png;
    const CliRun asked = run("new '" + path("large.png") + "' -o '" + path("l.ver") + "'");
    EXPECT_EQ(asked.status, 2);
    // 20000 × 13000 = 260 million pixels, above the 250 megapixel limit; at 3 bytes each that is
    // 780 MB.
    EXPECT_NE(asked.err.find("20000 x 13000 pixels (780 MB of memory); give --large"),
              std::string::npos)
        << asked.err;
    EXPECT_FALSE(fs::exists(path("l.ver")));
    // With --large it is decoded, and found cut short.
    const CliRun tried = run("new '" + path("large.png") + "' -o '" + path("l.ver") + "' --large");
    EXPECT_EQ(tried.status, 2);
    EXPECT_NE(tried.err.find("damaged or cut short"), std::string::npos) << tried.err;
}

// Every refusal, whether a missing or damaged file, a bad option or value, two export formats at
// once, a missing argument or an unknown command, exits nonzero and writes exactly one line
// starting with the program's name.
TEST_F(Cli, BadInputsFailWithOneLine) {
    std::ofstream(path("bad.ver"), std::ios::binary) << "garbage";
    const std::string cases[] = {
        "info '" + path("missing.ver") + "'",
        "info '" + path("bad.ver") + "'",
        "results '" + project + "' --scale 0:1",
        "results '" + project + "' --scale abc",
        "results '" + project + "' --separator :",
        "results '" + project + "' --separator",
        "export '" + project + "' --svg a.svg --emf b.emf",
        "export '" + project + "' --dxf x.dxf --pieces 21",
        "export '" + project + "' --picture '" + path("no/dir/x.png") + "'",
        "new '" + path("bad.ver") + "' -o '" + path("x.ver") + "'",
        "info",
        "frobnicate",
        "info '" + project + "' --bogus",
        "thumbnail '" + project + "'",
        "thumbnail '" + project + "' '" + path("t.png") + "' --size 8",
        "thumbnail '" + project + "' '" + path("t.png") + "' --size 20.5",
        "thumbnail '" + path("bad.ver") + "' '" + path("t.png") + "'",
        "thumbnail '" + project + "' '" + path("no/dir/t.png") + "'",
    };
    for (const std::string& c : cases) {
        const CliRun r = run(c);
        EXPECT_NE(r.status, 0) << c;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c << ": " << r.err;
        EXPECT_EQ(r.err.rfind("picmetra-cli: ", 0), 0u) << r.err;
    }
    // Help for a command goes to standard output with status 0 and lists the --scale option.
    const CliRun help = run("results --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--scale PIXELS:UNITS"), std::string::npos);
}

// The whole file as bytes; empty when the file cannot be opened.
std::string fileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// scale leaves the project's original bytes as they are and appends an extension holding the ratio
// and unit, which readProjectExtension must read back.
TEST_F(Cli, ScaleKeepsTheCalibrationAfterTheUnchangedFixedBytes) {
    const std::string fixed = fileBytes(project);
    const CliRun set = run("scale '" + project + "' 200:50 --unit mm");
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string stored = fileBytes(project);
    ASSERT_GT(stored.size(), fixed.size());
    EXPECT_EQ(stored.substr(0, fixed.size()), fixed);
    ProjectExtension ext;
    ASSERT_EQ(readProjectExtension(stored.substr(fixed.size()), ext), ExtensionRead::Ok);
    ASSERT_TRUE(ext.scale.has_value());
    EXPECT_EQ(ext.scale->mas1, 200);
    EXPECT_EQ(ext.scale->mas2, 50);
    EXPECT_EQ(ext.scale->einh, u"mm");

    // The results are in the stored unit; --scale and --unit still decide when given.
    const CliRun r = run("results '" + project + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Abstand,\"Giebel, Nord\",12.5000,,53.1301,mm\r\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Polygon,,10.0000,6.2500,,mm\r\n"), std::string::npos) << r.out;
    // An explicit --scale replaces the stored ratio but keeps its unit: 100:50 is 0.5 mm per
    // pixel, so 50 pixels are 25 mm; --unit cm alone keeps the stored ratio and only relabels.
    const CliRun over = run("results '" + project + "' --scale 100:50");
    EXPECT_NE(over.out.find("Abstand,\"Giebel, Nord\",25.0000,,53.1301,mm\r\n"), std::string::npos)
        << over.out;
    const CliRun unit = run("results '" + project + "' --unit cm");
    EXPECT_NE(unit.out.find("Abstand,\"Giebel, Nord\",12.5000,,53.1301,cm\r\n"), std::string::npos)
        << unit.out;
    EXPECT_NE(run("info '" + project + "'").out.find("calibration: 200 pixels = 50 mm\n"),
              std::string::npos);

    // A new ratio keeps the unit; --clear gives back the file without any extension.
    ASSERT_EQ(run("scale '" + project + "' 400:50").status, 0);
    EXPECT_NE(run("info '" + project + "'").out.find("calibration: 400 pixels = 50 mm\n"),
              std::string::npos);
    // After --clear the file is byte for byte what it was before the first scale, and results are
    // in pixels again.
    ASSERT_EQ(run("scale '" + project + "' --clear").status, 0);
    EXPECT_EQ(fileBytes(project), fixed);
    EXPECT_NE(run("info '" + project + "'").out.find("calibration: none (1 : 1 Pixel)\n"),
              std::string::npos);
    const CliRun plain = run("results '" + project + "'");
    EXPECT_NE(plain.out.find("Abstand,\"Giebel, Nord\",50.0000,,53.1301,Pixel\r\n"),
              std::string::npos);
}

// A chunk the program does not know is kept, and the scale chunk is added after it.
TEST_F(Cli, ScaleKeepsChunksItDoesNotKnowAndReplacesADamagedExtension) {
    const std::string fixed = fileBytes(project);
    const std::string later = writeExtension({ExtensionChunk{"LATR", "of a later version"}});
    std::ofstream(project, std::ios::binary | std::ios::app) << later;
    ASSERT_EQ(run("scale '" + project + "' 10:1 --unit m").status, 0);
    std::vector<ExtensionChunk> chunks;
    ASSERT_EQ(readExtension(fileBytes(project).substr(fixed.size()), chunks), ExtensionRead::Ok);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].tag, "LATR");
    EXPECT_EQ(chunks[1].tag, "SCAL");

    // Bytes after the extension make it unreadable: info still succeeds, reports the calibration
    // as damaged and unused, and warns on standard error.
    std::ofstream(project, std::ios::binary | std::ios::app) << "junk";
    const CliRun info = run("info '" + project + "'");
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("calibration: damaged, not used (1 : 1 Pixel)\n"), std::string::npos);
    EXPECT_NE(info.err.find("damaged"), std::string::npos);
    // A new scale writes a fresh extension in place of the damaged one and says so on standard
    // error.
    const CliRun fix = run("scale '" + project + "' 10:1 --unit m");
    ASSERT_EQ(fix.status, 0);
    EXPECT_NE(fix.err.find("replaced"), std::string::npos);
    EXPECT_NE(run("info '" + project + "'").out.find("calibration: 10 pixels = 1 m\n"),
              std::string::npos);
}

// Missing or zero values, extra or unknown arguments, --clear mixed with a ratio or unit, and
// missing or damaged projects each fail with one line, leaving both files unchanged.
TEST_F(Cli, ScaleRefusesWhatItCannotStore) {
    std::ofstream(path("bad.ver"), std::ios::binary) << "garbage";
    const std::string before = fileBytes(project);
    const std::string cases[] = {
        "scale '" + project + "'",
        "scale '" + project + "' 0:5",
        "scale '" + project + "' 5:0",
        "scale '" + project + "' 5",
        "scale '" + project + "' a:b",
        "scale '" + project + "' 5:1 --clear",
        "scale '" + project + "' --clear --unit mm",
        "scale '" + project + "' 5:1 6:1",
        "scale '" + project + "' 5:1 --unit",
        "scale '" + project + "' 5:1 --bogus",
        "scale '" + path("missing.ver") + "' 5:1",
        "scale '" + path("bad.ver") + "' 5:1",
    };
    for (const std::string& c : cases) {
        const CliRun r = run(c);
        EXPECT_NE(r.status, 0) << c;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c << ": " << r.err;
    }
    EXPECT_EQ(fileBytes(project), before);
    EXPECT_EQ(fileBytes(path("bad.ver")), "garbage");
    // Negative values are kept, as the scale dialog keeps them.
    EXPECT_EQ(run("scale '" + project + "' -2:1 --unit mm").status, 0);
    EXPECT_NE(run("info '" + project + "'").out.find("calibration: -2 pixels = 1 mm\n"),
              std::string::npos);
}

} // namespace
} // namespace pm
