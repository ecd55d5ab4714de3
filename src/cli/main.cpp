// picmetra-cli: batch work with project files, no window needed.
#include "acquire/decode.h"
#include "acquire/pdfpage.h"
#include "acquire/rasterio.h"
#include "drawing/emf.h"
#include "drawing/scene.h"
#include "drawing/thumbnail.h"
#include "dxf/dxf.h"
#include "model/document.h"
#include "model/safefile.h"
#include "model/text.h"
#include "model/units.h"
#include "print/printpage.h"
#include "results/projectext.h"
#include "results/projectfile.h"
#include "results/results.h"
#include "translate/translations.h"

#include <QBuffer>
#include <QGuiApplication>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pm;

const char* const kUsage =
    "usage: picmetra-cli COMMAND ...\n"
    "  info PROJECT                       elements by kind, picture, zoom, options\n"
    "  results PROJECT [--scale PIXELS:UNITS] [--unit NAME] [--totals]\n"
    "                  [--separator ,|;|tab] [--bom] [-o FILE]\n"
    "                                     the results as CSV (standard output without -o);\n"
    "                                     --totals adds a line per kind, --bom a UTF-8 mark\n"
    "  export PROJECT --dxf FILE [--pieces N] [--real-units] [--outlines] | --emf FILE | --svg "
    "FILE\n"
    "                 | --picture FILE [--lines-only] [--zoom Z]\n"
    "  new PICTURE [--page N] [--dpi D] [--large] -o PROJECT\n"
    "                                     a project with no elements over the picture, or\n"
    "                                     over page N of a PDF (at D dpi, default 150) or\n"
    "                                     of a multi-page TIFF; --large opens pictures above\n"
    "                                     250 megapixels\n"
    "  pdf PROJECT -o FILE [--paper A4|A3|A2|A1|A0|Letter|Legal] [--landscape] [--zoom Z]\n"
    "              [--lines-only] [--drawing 1:N]\n"
    "                                     the print as a PDF page (10 mm margins), fitted\n"
    "                                     to the page or at true scale 1 : N\n"
    "  scale PROJECT PIXELS:UNITS [--unit NAME] | --drawing 1:N [--unit NAME] | --clear\n"
    "                                     stores the calibration in the project, or removes it;\n"
    "                                     --drawing: from the picture's resolution and the\n"
    "                                     plan's scale (unit default mm)\n"
    "  thumbnail PROJECT OUT.png [--size N]\n"
    "                                     a PNG of the picture with its drawing, longer side\n"
    "                                     at most N pixels (16 to 4096, default 256)\n"
    "An output FILE of - is standard output. --picture writes PNG, JPEG, BMP, TIFF, WebP or\n"
    "PPM by the file's extension (BMP for -). Each command takes --help.\n";

// Every error path ends here, so a failing command always exits with status 2 and writes exactly
// one line to standard error, prefixed with the program's name.
int fail(const std::string& message) {
    std::cerr << "picmetra-cli: " << message << "\n";
    return 2;
}

// 0 when written; otherwise the one-line error with the system's reason.
int written(const std::string& file, const SaveResult& r) {
    // A successful save maps to exit status 0. A cancelled save gets its own message. Any other
    // failure appends the system's reason only when the result carries one, so an empty reason
    // gives just "cannot write FILE".
    if (r.ok())
        return 0;
    if (r.cancelled())
        return fail("writing " + file + " was cancelled");
    return fail("cannot write " + file + (r.reason.empty() ? "" : ": " + r.reason));
}

// Options after the command's positional argument: "--name value" pairs and flags.
struct Args {
    // The first bare word: the project or picture the command works on.
    std::string positional;
    // Keyed by the option's name; a repeated option keeps only its last value.
    std::map<std::string, std::string> values;
    // Flags are stored in the order given, and a repeated flag appears more than once.
    std::vector<std::string> flags;
    std::vector<std::string> more; // positional arguments after the first
    // Non-empty means parsing stopped at the first problem, and the other fields may be partly
    // filled.
    std::string error;
};

// Walks the words once, left to right. A word listed in `withValue` takes the next word as its
// value, whatever that word looks like, so "--zoom -5" reaches the zoom check instead of failing
// as an unknown option. Any other word that starts with a dash is refused, except a lone "-".
// `positionals` counts the first bare word too. With 2, in "a b c", a becomes `positional`, b
// becomes `more[0]`, and c is an error.
Args parse(const std::vector<std::string>& in, const std::vector<std::string>& withValue,
           const std::vector<std::string>& flags, std::size_t positionals = 1) {
    Args a;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string& s = in[i];
        auto is = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), s) != list.end();
        };
        if (is(withValue)) {
            if (i + 1 >= in.size()) {
                a.error = s + " needs a value";
                return a;
            }
            a.values[s] = in[++i];
        } else if (is(flags)) {
            a.flags.push_back(s);
        } else if (!s.empty() && s[0] == '-' && s != "-") { // "-": standard output
            a.error = "unknown option " + s;
            return a;
        } else if (a.positional.empty()) {
            a.positional = s;
        } else if (a.more.size() + 1 < positionals) {
            a.more.push_back(s);
        } else {
            a.error = "unexpected argument " + s;
            return a;
        }
    }
    // Checked only after the loop, so an earlier error message takes precedence over this one.
    if (a.positional.empty())
        a.error = "a file is missing";
    return a;
}

// The whole string must be consumed. "12px", " 12" and the empty string give no value, and so does
// "+12", since from_chars accepts no leading plus sign.
std::optional<double> number(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// --zoom, when given, into `z`; false when it is no percentage from 10 to 30000.
bool zoomOption(const Args& a, int& z) {
    // When --zoom is absent, `z` keeps its value, which is the project's own zoom in the callers.
    const auto it = a.values.find("--zoom");
    if (it == a.values.end())
        return true;
    const auto v = number(it->second);
    if (!v || *v < 10 || *v > 30000)
        return false;
    // Any fraction is dropped, so "150.7" becomes a zoom of 150.
    z = int(*v);
    return true;
}

struct Loaded {
    // Holds the project's elements and picture. Its `scale` is always set, falling back to 1 : 1
    // Pixel.
    Document doc;
    ProjectSettings settings;
    // Kept so that `info` can tell a damaged extension from a missing one.
    ExtensionRead extension = ExtensionRead::None;
    // Empty when the project stores no calibration, unlike `doc.scale`, which is never empty.
    std::optional<Scale> calibration; // kept in the project
};

// Reads a project; an empty message when it worked.
std::string load(const std::string& file, Loaded& out) {
    ProjectData data;
    // A cancelled read is reported like a damaged file, since the command line has nothing that
    // cancels.
    switch (readProject(file, data)) {
    case ReadResult::CannotOpen:
        return "cannot open " + file;
    case ReadResult::Damaged:
    case ReadResult::Cancelled:
        return file + " is damaged or not a project file";
    case ReadResult::NoMemory:
        return "not enough memory for " + file;
    case ReadResult::Ok:
        break;
    }
    // The elements are taken before the picture and settings are set, so an out-of-memory failure
    // leaves `out` without a picture.
    if (!takeElements(data, out.doc.elemente))
        return "not enough memory for " + file;
    out.doc.replacePicture(data.picture);
    out.settings = data.settings;
    ProjectExtension ext;
    out.extension = readProjectExtension(data.extension, ext);
    // A damaged extension still lets the load succeed: the project then works uncalibrated, and a
    // warning goes to standard error.
    out.calibration = ext.scale;
    out.doc.scale = ext.scale.value_or(Scale{1, 1, u"Pixel"});
    if (out.extension == ExtensionRead::Damaged)
        std::cerr << "picmetra-cli: the extension of " << file
                  << " is damaged; its calibration is not used\n";
    return {};
}

// "PIXELS:UNITS", two numbers other than 0.
std::optional<std::pair<double, double>> ratio(const std::string& s) {
    // The split is at the first colon. "10:2.5" gives (10, 2.5). "a:b:c" fails, because "b:c" is
    // no number.
    const auto colon = s.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto px = number(s.substr(0, colon));
    const auto units = number(s.substr(colon + 1));
    // Negative values pass. Zero, infinity and NaN are refused, and from_chars can produce the
    // last two from words such as "inf".
    if (!px || !units || *px == 0 || *units == 0 || !std::isfinite(*px) || !std::isfinite(*units))
        return std::nullopt;
    return std::pair{*px, *units};
}

// `ctx.unit` keeps the pointer rather than a copy, so every caller holds the unit string in a
// local that outlives the context.
RenderContext contextOf(const Loaded& l, const std::u16string* unit) {
    RenderContext ctx;
    // The view starts at origin 0,0 at the project's stored zoom. Commands with --zoom overwrite
    // `view.z` afterwards.
    ctx.view = View{projectZoom(l.settings.zoom), 0, 0, true};
    ctx.settings.lineColor = l.settings.color;
    ctx.settings.lineWidth = l.settings.lineWidth;
    ctx.settings.arrowLength = l.settings.arrowLength;
    ctx.settings.font = l.settings.font;
    ctx.settings.showScale = l.settings.options[optAnzeigen];
    ctx.settings.outline = l.settings.options[optSchriftUmranden];
    ctx.unit = unit;
    return ctx;
}

// These plural names become the keys of `info`'s map, so the counts print in alphabetical order of
// the names, not in type order. Unlisted type codes are all counted together under "other
// elements".
const char* kindName(int typ) {
    switch (typ) {
    case typLine:
        return "lines";
    case typQuadCurve:
        return "quadratic curves";
    case typCubicCurve:
        return "cubic curves";
    case typRechteck:
        return "rectangles";
    case typEllipse:
        return "ellipses";
    case typAbstand:
        return "distances";
    case typMassstab:
        return "graphical scales";
    case typPolygon:
        return "polygons";
    case typStrecke:
        return "paths";
    case typText:
        return "text labels";
    case typWinkel:
        return "angles";
    case typAnzahl:
        return "counts";
    default:
        return "other elements";
    }
}

std::string dpiText(std::int32_t ppm) {
    char buf[32];
    // %.6g drops trailing zeros and keeps at most six significant digits, so a whole value prints
    // as "300" rather than "300.000000".
    std::snprintf(buf, sizeof buf, "%.6g", dpiOf(ppm));
    return buf;
}

std::string resolutionText(PixelsPerMetre r) {
    // A picture with no stored resolution prints "none" and not "0 dpi".
    if (!r.known())
        return "none";
    // Equal resolutions across and down print as one number. Different ones print as "X x Y dpi".
    if (r.x == r.y)
        return dpiText(r.x) + " dpi";
    return dpiText(r.x) + " x " + dpiText(r.y) + " dpi";
}

int info(const std::vector<std::string>& in) {
    // `info` takes no options at all: any dash-led word other than "-" is an error.
    const Args a = parse(in, {}, {});
    if (!a.error.empty())
        return fail(a.error);
    Loaded l;
    if (const std::string e = load(a.positional, l); !e.empty())
        return fail(e);
    std::map<std::string, int> kinds;
    int slanted = 0;
    for (int i = 0; i < l.doc.elemente.count(); ++i) {
        const Telemente& e = l.doc.elemente.at(i);
        ++kinds[kindName(e.typ)];
        // A distance counts as slanted when its `x4` field is not zero.
        slanted += e.typ == typAbstand && e.x4 != 0;
    }
    std::cout << "elements: " << l.doc.elemente.count() << "\n";
    for (const auto& [name, n] : kinds)
        std::cout << "  " << name << ": " << n << "\n";
    if (slanted)
        std::cout << "  of the distances slanted: " << slanted << "\n";
    std::cout << "picture: " << dibwidth(l.doc.di) << " x " << dibheight(l.doc.di) << " pixels, "
              << dibbitcount(l.doc.di) << " bits per pixel\n";
    std::cout << "resolution: " << resolutionText(dibResolution(l.doc.di)) << "\n";
    std::cout << "zoom: " << l.settings.zoom << " %\n";
    const char* names[] = {"show graphical scale",    "show results list", "outline text",
                           "pointer after measuring", "ask for labels",    "fit arrows and labels"};
    std::cout << "options:\n";
    for (int i = 0; i < kProjectOptions; ++i)
        std::cout << "  " << names[i] << ": " << (l.settings.options[std::size_t(i)] ? "on" : "off")
                  << "\n";
    std::cout << "line width: " << l.settings.lineWidth
              << ", arrow length: " << l.settings.arrowLength << "\n";
    // The stored font height is negated for printing, so a stored -12 shows as 12 pixels.
    std::cout << "label font: " << toUtf8(l.settings.font.face) << ", " << -l.settings.font.height
              << " pixels\n";
    // A stored calibration wins. Otherwise a damaged extension is told apart from a missing one,
    // and in both cases the 1 : 1 Pixel fallback is named.
    if (l.calibration)
        std::cout << "calibration: " << l.calibration->mas1 << " pixels = " << l.calibration->mas2
                  << " " << toUtf8(l.calibration->einh) << "\n";
    else if (l.extension == ExtensionRead::Damaged)
        std::cout << "calibration: damaged, not used (1 : 1 Pixel)\n";
    else
        std::cout << "calibration: none (1 : 1 Pixel)\n";
    return 0;
}

// The CSV options of the results command; an error message when they are unusable.
std::string csvOptions(const Args& a, CsvOptions& options) {
    // Tested against `Args::flags`. Only flags listed in `parse`'s call can be found here.
    const auto has = [&](const char* flag) {
        return std::find(a.flags.begin(), a.flags.end(), flag) != a.flags.end();
    };
    options.totals = has("--totals");
    options.bom = has("--bom");
    if (auto it = a.values.find("--separator"); it != a.values.end()) {
        const std::string& s = it->second;
        // Three spellings give a tab: the word "tab", a literal tab character, and the two
        // characters backslash and t as a shell passes them unquoted.
        if (s == "," || s == ";")
            options.separator = s[0];
        else if (s == "tab" || s == "\t" || s == "\\t")
            options.separator = '\t';
        else
            return "--separator takes , or ; or tab";
    }
    // An empty string means success. A separator that is not given keeps `CsvOptions`' own
    // default.
    return {};
}

int results(const std::vector<std::string>& in) {
    const Args a = parse(in, {"--scale", "--unit", "--separator", "-o"}, {"--totals", "--bom"});
    if (!a.error.empty())
        return fail(a.error);
    CsvOptions options;
    // The options are checked before the project is read, so a bad --separator fails without
    // touching the file.
    if (const std::string e = csvOptions(a, options); !e.empty())
        return fail(e);
    Loaded l;
    if (const std::string e = load(a.positional, l); !e.empty())
        return fail(e);
    // The calibration kept in the project, unless the options say otherwise.
    Scale scale = l.doc.scale;
    if (auto it = a.values.find("--scale"); it != a.values.end()) {
        const auto r = ratio(it->second);
        if (!r)
            return fail("--scale takes PIXELS:UNITS, two numbers other than 0");
        // --scale replaces only the two numbers. The unit stays the project's own unless --unit is
        // also given.
        scale.mas1 = r->first;
        scale.mas2 = r->second;
    }
    // --unit only renames the unit: the numbers are not converted, so "--unit cm" on a millimetre
    // calibration labels the millimetre values as cm.
    if (auto it = a.values.find("--unit"); it != a.values.end())
        scale.einh = fromUtf8(it->second);
    // Each element's value is computed with the chosen scale, and `doc.sums` collects the running
    // totals across elements.
    for (int i = 0; i < l.doc.elemente.count(); ++i)
        CalcElement(l.doc.elemente.at(i), scale, l.doc.sums);
    Translator tr; // the program's own (German) names, as the results list shows them
    if (auto it = a.values.find("-o"); it != a.values.end()) {
        return written(it->second,
                       writeResultsCsv(it->second, l.doc.elemente, tr, scale.einh, options));
    }
    // Without -o, the CSV goes to standard output, and a stream failure returns 1 rather than
    // `fail`'s 2.
    std::cout << resultsCsv(l.doc.elemente, tr, scale.einh, options);
    return std::cout.good() ? 0 : 1;
}

int exportCommand(const std::vector<std::string>& in) {
    const Args a = parse(in, {"--dxf", "--emf", "--svg", "--picture", "--pieces", "--zoom"},
                         {"--lines-only", "--real-units", "--outlines"});
    if (!a.error.empty())
        return fail(a.error);
    // `parse` keeps one entry per option name, so repeating one target still counts once. Two
    // different targets are refused.
    int targets = 0;
    for (const char* t : {"--dxf", "--emf", "--svg", "--picture"})
        targets += a.values.count(t) ? 1 : 0;
    if (targets != 1)
        return fail("export takes exactly one of --dxf, --emf, --svg, --picture");
    // Never another format's bytes under a picture's name.
    if (auto it = a.values.find("--picture"); it != a.values.end() && !pictureFormatFor(it->second))
        return fail("cannot write " + it->second + ": pictures of this kind cannot be written (" +
                    writablePictureKinds() + " can)");
    Loaded l;
    if (const std::string e = load(a.positional, l); !e.empty())
        return fail(e);
    const std::u16string unit = l.doc.scale.einh; // the labels in the calibrated unit
    RenderContext ctx = contextOf(l, &unit);
    // --zoom is accepted with every target. The DXF writer here receives no view, so it ignores
    // the zoom.
    if (!zoomOption(a, ctx.view.z))
        return fail("--zoom takes a percentage from 10 to 30000");
    auto flag = [&](const char* f) {
        return std::find(a.flags.begin(), a.flags.end(), f) != a.flags.end();
    };
    // --lines-only is read by the SVG and picture writers only.
    const bool linesOnly = flag("--lines-only");
    if (!a.values.count("--dxf") && (flag("--real-units") || flag("--outlines")))
        return fail("--real-units and --outlines are for --dxf");
    if (auto it = a.values.find("--dxf"); it != a.values.end()) {
        DxfOptions options;
        if (auto p = a.values.find("--pieces"); p != a.values.end()) {
            const auto n = number(p->second);
            // "3.0" passes as 3. "2.5", 0 and 21 are refused.
            if (!n || *n < 1 || *n > 20 || *n != int(*n))
                return fail("--pieces takes a whole number from 1 to 20");
            options.pieces = int(*n);
        }
        options.outlines = flag("--outlines");
        if (flag("--real-units")) {
            // A calibration without a length unit, such as the 1 : 1 Pixel fallback, yields no
            // millimetre factor, so --real-units fails here.
            const auto mm = millimetresPerPixel(l.doc.scale);
            if (!mm)
                return fail("--real-units needs a calibration in a known length unit (mm, cm, "
                            "m, inch, ...): see picmetra-cli scale");
            options.mmPerPixel = *mm;
        }
        return written(it->second, savedxfArc(it->second, l.doc.elemente, options));
    }
    if (auto it = a.values.find("--emf"); it != a.values.end())
        return written(it->second, saveasemf(it->second, l.doc.elemente, ctx.view.z,
                                             ctx.settings.lineColor, ctx.penWidth()));
    if (auto it = a.values.find("--svg"); it != a.values.end())
        return written(it->second, saveSvg(it->second, l.doc, ctx, !linesOnly));
    // Reaching this line means --picture was the one target, since `targets` was 1 and the other
    // three returned above.
    const std::string& file = a.values.at("--picture");
    // The output size at the chosen zoom is checked before rendering, so an oversized zoom fails
    // quickly with the pixel size it would have had.
    if (const QSize size = pictureSizeAt(l.doc.di, ctx.view); !exportSizeFits(size))
        return fail("cannot write " + file + ": the picture would be " +
                    std::to_string(size.width()) + " × " + std::to_string(size.height()) +
                    " pixels at zoom " + std::to_string(ctx.view.z));
    return written(file, savePicture(file, l.doc, ctx, !linesOnly, nullptr));
}

// A whole number within bounds, or none.
std::optional<int> wholeNumber(const std::string& s, int lo, int hi) {
    // "3.0" passes as 3, while "3.5" and values outside `lo`..`hi` give none.
    const auto v = number(s);
    if (!v || *v < lo || *v > hi || *v != int(*v))
        return std::nullopt;
    return int(*v);
}

// A page of a PDF (at `dpi`) or of a multi-page picture; an empty message when it worked.
std::string loadPage(const std::string& file, int page, std::optional<int> dpi, dib& picture) {
    PageStatus status = PageStatus::CannotOpen;
    // When the file cannot be opened, `status` is expected to say so. The switch returns for every
    // status but Ok before `doc` is used.
    const std::unique_ptr<PagedDocument> doc = PagedDocument::open(file, status);
    switch (status) {
    case PageStatus::Locked:
        return file + " is an encrypted PDF";
    case PageStatus::Damaged:
        return file + " is a damaged PDF";
    case PageStatus::Ok:
        break;
    // This covers `CannotOpen` and any other status not named above.
    default:
        return "cannot read the picture " + file;
    }
    // --dpi is refused for paged pictures such as multi-page TIFFs, which keep their own
    // resolution. Without --dpi, a PDF uses `kDefaultPageDpi`.
    if (dpi && !doc->isPdf())
        return "--dpi is for PDF pages; " + file + " has its own resolution";
    // `page` is 1-based, as typed by the user, while `render` counts from 0. In a 3-page file,
    // page 3 renders index 2 and page 4 fails here.
    if (page < 1 || page > doc->pageCount())
        return file + " has no page " + std::to_string(page) + " (it has " +
               std::to_string(doc->pageCount()) + ")";
    const int d = dpi.value_or(kDefaultPageDpi);
    switch (doc->render(page - 1, d, picture)) {
    case PageStatus::Ok:
        return {};
    case PageStatus::TooLarge:
        return "page " + std::to_string(page) + " of " + file + " is too large at " +
               std::to_string(d) + " dpi";
    default:
        return "cannot read page " + std::to_string(page) + " of " + file;
    }
}

// Decodes a picture file; an empty message when it worked. Pictures above 250 megapixels need
// `large`, as the window asks before it opens them.
std::string openPicture(const std::string& file, bool large, dib& out) {
    PictureInfo info;
    // Probing reads only the size, so the megapixel limit is checked before any memory is spent on
    // decoding.
    DecodeStatus s = probePicture(file, info);
    if (s == DecodeStatus::Ok) {
        const std::string size = std::to_string(info.width) + " x " + std::to_string(info.height) +
                                 " pixels (" + std::to_string(info.bytes() / 1000000) +
                                 " MB of memory)";
        if (!large && info.pixels() > kLargePicturePixels)
            return file + " is " + size + "; give --large to open it";
        s = decodePicture(file, out);
        // `decodePicture` can still refuse a picture that is past the program's hard limit, even
        // with --large.
        if (s == DecodeStatus::TooLarge)
            return file + " is " + size + ", more than picmetra holds";
    }
    // A failed probe skips decoding and falls through here with the probe's own status.
    switch (s) {
    case DecodeStatus::Ok:
        return {};
    case DecodeStatus::CannotOpen:
        return "cannot read the picture " + file;
    case DecodeStatus::Incomplete:
        return "the picture " + file + " is damaged or cut short";
    case DecodeStatus::NoMemory:
        return "not enough memory for the picture " + file;
    default:
        return "cannot read the picture " + file + ": not a picture format picmetra reads";
    }
}

int newCommand(const std::vector<std::string>& in) {
    const Args a = parse(in, {"-o", "--page", "--dpi"}, {"--large"});
    if (!a.error.empty())
        return fail(a.error);
    // -o is mandatory, unlike `results`, which can write to standard output.
    if (!a.values.count("-o"))
        return fail("new needs -o PROJECT");
    std::optional<int> page, dpi;
    if (auto it = a.values.find("--page"); it != a.values.end())
        if (!(page = wholeNumber(it->second, 1, std::numeric_limits<int>::max())))
            return fail("--page takes a page number from 1");
    if (auto it = a.values.find("--dpi"); it != a.values.end())
        if (!(dpi = wholeNumber(it->second, kMinPageDpi, kMaxPageDpi)))
            return fail("--dpi takes a resolution from " + std::to_string(kMinPageDpi) + " to " +
                        std::to_string(kMaxPageDpi));
    dib picture;
    // The page path is taken when --page or --dpi is given, or when the file itself has pages. It
    // then defaults to page 1, and --large has no effect there.
    const std::string e = page || dpi || hasPages(a.positional)
                              ? loadPage(a.positional, page.value_or(1), dpi, picture)
                              : openPicture(a.positional, !a.flags.empty(), picture);
    if (!e.empty())
        return fail(e);
    Document doc;
    doc.replacePicture(picture);
    ProjectSettings s; // the program's defaults, zoom 100
    const std::string& out = a.values.at("-o");
    // The project is saved with no elements, the new picture and default settings.
    return written(out, saveprojekt(out, doc.elemente, doc.di, s));
}

// Stores the calibration after the project's fixed bytes, which are copied as they are; chunks
// of later versions stay.
int scaleCommand(const std::vector<std::string>& in) {
    // PROJECT, then PIXELS:UNITS with an optional --unit NAME, or --clear.
    std::vector<std::string> positional;
    // Parsed by hand rather than with `parse`, so that a PIXELS:UNITS word starting with a minus
    // reaches `ratio` instead of being refused as an option.
    std::optional<std::string> unit, drawing;
    bool clear = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == "--clear") {
            clear = true;
        } else if (in[i] == "--drawing") {
            if (i + 1 >= in.size())
                return fail("--drawing needs a value");
            drawing = in[++i];
        } else if (in[i] == "--unit") {
            if (i + 1 >= in.size())
                return fail("--unit needs a value");
            unit = in[++i];
        } else if (in[i].size() > 1 && in[i][0] == '-' && !number(in[i].substr(0, 2))) {
            return fail("unknown option " + in[i]);
        } else {
            positional.push_back(in[i]);
        }
    }
    if (positional.empty())
        return fail("a file is missing");
    if (positional.size() > 2)
        return fail("unexpected argument " + positional[2]);
    // Exactly one of the three modes is allowed. Giving both "10:2" and --clear counts 2 and is
    // refused, and giving none counts 0.
    if (int(clear) + int(positional.size() == 2) + int(drawing.has_value()) != 1)
        return fail("scale takes PIXELS:UNITS, --drawing 1:N or --clear");
    if (clear && unit)
        return fail("--unit goes with PIXELS:UNITS, not with --clear");
    const std::string& fileName = positional[0];
    std::optional<std::pair<double, double>> r;
    if (positional.size() == 2 && !(r = ratio(positional[1])))
        return fail("scale takes PIXELS:UNITS, two numbers other than 0");
    std::optional<double> drawn;
    if (drawing && !(drawn = parseDrawingScale(*drawing)))
        return fail("--drawing takes a scale like 1:100");
    // The unit defaults to mm, but only --drawing reads this value. PIXELS:UNITS uses `unit`
    // directly below.
    const std::u16string drawingUnit = fromUtf8(unit.value_or("mm"));
    if (drawing && !isKnownUnit(drawingUnit))
        return fail("--drawing needs a length unit (mm, cm, dm, m, km, Inch, Fuß, Yard, Meilen, "
                    "Seemeilen), not " +
                    *unit);

    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return fail("cannot open " + fileName);
    // The whole file is read into memory, because the rewrite keeps its leading bytes byte for
    // byte.
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    if (file.bad())
        return fail("cannot read " + fileName);
    ProjectData data;
    if (parseProject(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), data) !=
        ReadResult::Ok)
        return fail(fileName + " is damaged or not a project file");
    // The extension is taken to be the file's tail. For a 1000-byte file with a 40-byte extension,
    // `fixed` is the first 960 bytes.
    const std::string_view fixed(bytes.data(), bytes.size() - data.extension.size());

    ProjectExtension stored;
    // A damaged extension is not an error here: it is dropped, and a fresh one replaces it.
    if (readProjectExtension(data.extension, stored) == ExtensionRead::Damaged)
        std::cerr << "picmetra-cli: the damaged extension of " << fileName << " is replaced\n";
    // This 1 : 1 Pixel value stays only for --clear. The other two modes overwrite it.
    Scale s{1, 1, u"Pixel"}; // --clear
    if (drawn) {
        // One picture pixel from the resolution the picture keeps and the plan's scale.
        switch (drawingScale(dibResolution(data.picture), *drawn, drawingUnit, s)) {
        case DrawingScaleError::None:
            break;
        case DrawingScaleError::NotSquare:
            return fail("the picture of " + fileName +
                        " has different resolutions across and down; mark a known length");
        default:
            return fail("the picture of " + fileName +
                        " states no resolution (dpi); open the plan with new --dpi, or mark a "
                        "known length");
        }
    } else if (!clear) {
        // Without --unit, the unit of the stored calibration is kept, or "Pixel" when there was
        // none, so "scale p.pmp 100:5" changes only the numbers.
        s = {r->first, r->second, stored.scale ? stored.scale->einh : u"Pixel"};
        if (unit)
            s.einh = fromUtf8(*unit);
    }
    // The chunks read from the old extension are passed back in, so they survive the rewrite
    // alongside the new scale.
    const std::string extension = projectExtension(s, u"Pixel", stored.chunks);
    const SaveResult w = writeFileSafely(
        fileName, [&](SafeFile& f) { f.write(fixed) && f.write(extension); }, {},
        fixed.size() + extension.size());
    if (!w)
        return fail("cannot write " + fileName + ": " + w.reason);
    return 0;
}

// For file managers (the .thumbnailer entry): the drawing over its picture, as a small PNG.
int thumbnailCommand(const std::vector<std::string>& in) {
    // `positionals` of 2 lets the output name arrive in `more[0]`. A missing output name is caught
    // just below, not by `parse`.
    const Args a = parse(in, {"--size"}, {}, 2);
    if (!a.error.empty())
        return fail(a.error);
    if (a.more.empty())
        return fail("thumbnail needs PROJECT and OUT.png");
    const std::string& out = a.more[0];
    int size = 256;
    if (auto it = a.values.find("--size"); it != a.values.end()) {
        const auto n = number(it->second);
        // "256.0" passes. 15, 4097 and fractions are refused before the project is read.
        if (!n || *n < 16 || *n > 4096 || *n != int(*n))
            return fail("--size takes a whole number of pixels from 16 to 4096");
        size = int(*n);
    }
    Loaded l;
    if (const std::string e = load(a.positional, l); !e.empty())
        return fail(e);
    const std::u16string unit = l.doc.scale.einh;
    // `unit` lives until the function returns, which keeps `ctx.unit`'s pointer valid for the
    // rendering.
    const QImage image = renderThumbnail(l.doc, contextOf(l, &unit), size);
    if (image.isNull())
        return fail("cannot render " + a.positional);
    QBuffer bytes;
    // The PNG is encoded completely in memory, so a failed encoding returns before the output file
    // is touched.
    bytes.open(QIODevice::WriteOnly);
    if (!image.save(&bytes, "PNG"))
        return fail("cannot make a PNG of " + a.positional);
    return written(out, writeFileSafely(out, std::string_view(bytes.data().constData(),
                                                              std::size_t(bytes.data().size()))));
}

int pdfCommand(const std::vector<std::string>& in) {
    const Args a =
        parse(in, {"-o", "--paper", "--zoom", "--drawing"}, {"--landscape", "--lines-only"});
    if (!a.error.empty())
        return fail(a.error);
    // -o is checked first, so a missing output fails before the paper or the project is looked at.
    if (!a.values.count("-o"))
        return fail("pdf needs -o FILE");
    auto has = [&](const char* flag) {
        return std::find(a.flags.begin(), a.flags.end(), flag) != a.flags.end();
    };
    QPageSize paper(QPageSize::A4);
    if (auto it = a.values.find("--paper"); it != a.values.end())
        if (!(paper = paperSize(it->second)).isValid())
            return fail("--paper takes A4, A3, A2, A1, A0, Letter or Legal");
    PrintOptions options;
    options.withPicture = !has("--lines-only");
    if (auto it = a.values.find("--drawing"); it != a.values.end()) {
        const auto n = parseDrawingScale(it->second);
        if (!n)
            return fail("--drawing takes a scale like 1:50");
        // `trueScale` stays at its default unless --drawing is given. The check below treats only
        // positive values as a request for true scale.
        options.trueScale = *n;
    }
    Loaded l;
    if (const std::string e = load(a.positional, l); !e.empty())
        return fail(e);
    // True scale needs millimetres per pixel. A project calibrated only in pixels, or without a
    // calibration, is refused.
    if (options.trueScale > 0 && !millimetresPerPixel(l.doc.scale))
        return fail("--drawing needs a calibration in a length unit (mm, cm, m, Inch, ...); " +
                    a.positional + " has none (see scale)");
    // An empty unit name is printed as "Pixel" instead, so the labels always carry a unit.
    const std::u16string unit = l.doc.scale.einh.empty() ? u"Pixel" : l.doc.scale.einh;
    RenderContext ctx = contextOf(l, &unit);
    if (!zoomOption(a, ctx.view.z))
        return fail("--zoom takes a percentage from 10 to 30000");
    // The margins are 10 mm on every side, in portrait unless --landscape is given.
    const QPageLayout layout(paper,
                             has("--landscape") ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    Translator tr; // the print's title as the window names it
    const QByteArray bytes =
        printToPdf(layout, l.doc, ctx, options, QString::fromStdU16String(tr.GetMessageText(13)));
    const std::string& out = a.values.at("-o");
    // An empty byte array is the only failure signal `printToPdf` gives here.
    if (bytes.isEmpty())
        return fail("cannot make the PDF for " + a.positional);
    return written(
        out, writeFileSafely(out, std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

} // namespace

// Without XDG_RUNTIME_DIR the toolkit makes "runtime-<user>" in the temporary folder and leaves
// it there. A thumbnailer runs so, in a sandbox whose temporary folder is the folder of its
// output, and the file manager finds a stranger beside the thumbnail: the toolkit gets a
// private folder of ours that goes when the program ends.
struct PrivateRuntimeFolder {
    // Empty unless this object created the folder, so the destructor never removes a folder that
    // was set from outside.
    std::string path;
    PrivateRuntimeFolder() {
        // A non-empty setting that is already there is left alone. An empty one counts as unset.
        if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set)
            return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/picmetra-cli-XXXXXX";
        // `mkdtemp` replaces the XXXXXX in place and creates the folder. If it fails, nothing is
        // set, and the toolkit falls back to its own behaviour.
        if (::mkdtemp(pattern.data())) {
            path = pattern;
            setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        }
    }
    ~PrivateRuntimeFolder() {
        // A failure to remove the folder is ignored, so it cannot change the exit status.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

int main(int argc, char** argv) {
    // No display is needed: everything is drawn off screen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Declared before `app`, so it is destroyed after it: the toolkit never sees its runtime
    // folder vanish while it still runs.
    const PrivateRuntimeFolder runtime; // outlives the application object
    // Standard error carries our one-line messages only, not the toolkit's notes.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        // Debug, info and warning messages are dropped, and only critical and fatal ones reach
        // standard error.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::cerr << "picmetra-cli: " << msg.toStdString() << "\n";
    });
    QGuiApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        // A bare call exits with 2, as a usage error, while an explicit --help or -h exits with 0.
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    // --help anywhere after the command prints the general usage and exits with 0 before any file
    // is touched, even when it stands as an option's value, as in "-o --help".
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::cout << kUsage;
        return 0;
    }
    if (command == "info")
        return info(args);
    if (command == "results")
        return results(args);
    if (command == "export")
        return exportCommand(args);
    if (command == "new")
        return newCommand(args);
    if (command == "pdf")
        return pdfCommand(args);
    if (command == "scale")
        return scaleCommand(args);
    if (command == "thumbnail")
        return thumbnailCommand(args);
    // A command name is matched exactly, so "Info" is unknown and exits with 2.
    return fail("unknown command " + command + " (see --help)");
}
