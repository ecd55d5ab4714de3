// Files against honest references, each measured in the same run, best of several interleaved
// runs. Times are CPU time (user + system, of this process or of the child it ran), not wall
// time: the machine is shared, and waiting for a core is nobody's cost here. Saving is the one
// exception: flushing to disk is waiting, so it is wall time against cp + sync.
//
// - opening a project (reading it and moving its elements into a list, as the window does)
//   against reading the same bytes: open(), one read() into a fresh buffer, close(); each in
//   fresh processes started alternately, the median of many, CPU and wall time both (the
//   reference's own time swings with the load, so one best run says little); once more with
//   each process started after a second idle;
// - the growth of that time from 25 000 to 100 000 distances and from 100 000 to 400 000 path
//   vertices;
// - saving a project with a 6000 x 4000 picture, flushed, against cp of the same bytes + sync;
// - decoding a 6000 x 4000 JPEG against djpeg of the same file (to /dev/null), and the same for
//   progressive JPEGs of 4:2:0 and 4:4:4 sampling;
// - the peak memory of decoding a 6000 x 4000 picture in every format, as a ratio to the bytes
//   of the decoded picture: measured in a fresh child process (this program run again) from
//   getrusage's maximum resident set size before and after decoding;
// - a PNG of about 1.2 MB declaring 20000 x 20000 pixels: the time until the window can ask
//   (its header read), the time to cancel its decoding at a tenth, and its peak memory.
//
// Usage: bench_files [DIR [projects|pictures|large]]   (the pictures are made once and kept in
// DIR; a section name runs that section only)
#include "acquire/decode.h"
#include "acquire/rasterio.h"
#include "model/document.h"
#include "results/projectfile.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// CPU time so far of this process and of the children it waited for, in milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    rusage c{};
    getrusage(RUSAGE_CHILDREN, &c);
    auto tv = [](timeval v) { return v.tv_sec * 1e3 + v.tv_usec / 1e3; };
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6 + tv(c.ru_utime) + tv(c.ru_stime);
}

// Best of `runs` for each of two jobs, run alternately so that both meet the same noise.
std::pair<double, double> bestOfPair(int runs, const std::function<void()>& a,
                                     const std::function<void()>& b, bool wall = false) {
    double ba = 1e18, bb = 1e18;
    auto now = [wall] {
        return wall ? std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch())
                          .count()
                    : cpuMs();
    };
    for (int i = 0; i < runs; ++i) {
        const double t0 = now();
        a();
        const double t1 = now();
        b();
        const double t2 = now();
        ba = std::min(ba, t1 - t0);
        bb = std::min(bb, t2 - t1);
    }
    return {ba, bb};
}

bool run(const std::string& command) {
    if (std::system(command.c_str()) == 0)
        return true;
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    return false;
}

// The reference for opening: the same bytes read into a fresh buffer.
void readBytes(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    auto* buf = static_cast<char*>(std::malloc(std::size_t(st.st_size)));
    std::size_t got = 0;
    while (got < std::size_t(st.st_size)) {
        const ssize_t k = ::read(fd, buf + got, std::size_t(st.st_size) - got);
        if (k <= 0)
            break;
        got += std::size_t(k);
    }
    ::close(fd);
    volatile char sink = buf[got / 2];
    (void)sink;
    std::free(buf);
}

// Opening as the window does it: read, then the elements moved into the document's list; and
// its reference, the same bytes read into a fresh buffer. Each is measured in a fresh process
// (this program with --open or --read), as the first open after the start is, both paying
// for the fresh memory they fill: a long-running process would measure whatever its heap
// held from the run before. The child prints its CPU time and its wall time.
int timeChild(const std::string& what, const std::string& file) {
    const double t0 = cpuMs();
    const auto w0 = Clock::now();
    if (what == "--open") {
        pm::ProjectData data;
        if (pm::readProject(file, data) != pm::ReadResult::Ok)
            return 1;
        pm::ElementList list;
        pm::takeElements(data, list);
        std::printf("%.3f %.3f\n", cpuMs() - t0, ms(w0, Clock::now()));
        std::fflush(stdout);
        std::_Exit(0); // releasing it is not part of opening
    }
    readBytes(file);
    std::printf("%.3f %.3f\n", cpuMs() - t0, ms(w0, Clock::now()));
    return 0;
}

struct Times {
    double cpu = 0, wall = 0;
};

Times childTimes(const char* self, const char* what, const std::string& file) {
    Times t;
    const std::string command = std::string(self) + " " + what + " '" + file + "'";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return t;
    if (std::fscanf(p, "%lf %lf", &t.cpu, &t.wall) != 2)
        t = {};
    if (::pclose(p) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        t = {};
    }
    return t;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// Medians of opening and of its reference, CPU and wall time, each in `runs` fresh processes
// started alternately, so that both meet the same load. With `pause`, each process starts
// after a second idle (a cold start: the kernel may have reclaimed or compacted meanwhile).
struct OpenFigures {
    Times open, read;
};

OpenFigures openAgainstRead(const char* self, int runs, const std::string& file,
                            bool pause = false) {
    std::vector<double> oc, ow, rc, rw;
    for (int i = 0; i < runs; ++i) {
        for (const char* what : {"--open", "--read"}) {
            if (pause)
                ::sleep(1);
            const Times t = childTimes(self, what, file);
            (what[2] == 'o' ? oc : rc).push_back(t.cpu);
            (what[2] == 'o' ? ow : rw).push_back(t.wall);
        }
    }
    return {{median(oc), median(ow)}, {median(rc), median(rw)}};
}

void printOpen(const std::string& what, const std::string& file, const OpenFigures& f) {
    std::printf("open %-30s CPU %6.1f ms  wall %6.1f ms   reading the same %6.1f MB: CPU %6.1f "
                "ms  wall %6.1f ms   ratio CPU %.2f  wall %.2f\n",
                what.c_str(), f.open.cpu, f.open.wall, fs::file_size(file) / 1e6, f.read.cpu,
                f.read.wall, f.open.cpu / f.read.cpu, f.open.wall / f.read.wall);
}

std::string distances(const std::string& dir, int n) {
    const std::string file = dir + "/distances-" + std::to_string(n) + ".ver";
    pm::Document doc;
    for (int i = 0; i < n; ++i) {
        pm::Telemente* e = doc.elemente.append();
        e->typ = pm::typAbstand;
        e->x1 = i % 300;
        e->y1 = i / 300 % 300;
        e->x2 = e->x1 + 17;
        e->y2 = e->y1 + 5;
        e->x3 = e->x1 + 8;
        e->y3 = e->y1 + 12;
        const std::string label = "Wand " + std::to_string(i);
        pm::storename(e->name, std::u16string(label.begin(), label.end()));
    }
    pm::saveprojekt(file, doc.elemente, doc.di, pm::ProjectSettings{});
    return file;
}

std::string path(const std::string& dir, int vertices) {
    const std::string file = dir + "/path-" + std::to_string(vertices) + ".ver";
    pm::Document doc;
    pm::Telemente* e = doc.elemente.append();
    e->typ = pm::typStrecke;
    for (int i = 0; i < vertices; ++i)
        doc.elemente.appendVertex(*e, i % 320, (i * 7) % 320);
    pm::saveprojekt(file, doc.elemente, doc.di, pm::ProjectSettings{});
    return file;
}

void growth(const char* self, const char* what, const std::string& small, const std::string& large,
            int factor) {
    const int runs = 21;
    const OpenFigures s = openAgainstRead(self, runs, small);
    const OpenFigures l = openAgainstRead(self, runs, large);
    printOpen(std::string(what) + " (small)", small, s);
    printOpen(std::string(what) + " (" + std::to_string(factor) + "x)", large, l);
    std::printf("     %dx the %s: CPU %.2fx the time, wall %.2fx (reading the bytes: CPU %.2fx, "
                "wall %.2fx)\n",
                factor, what, l.open.cpu / s.open.cpu, l.open.wall / s.open.wall,
                l.read.cpu / s.read.cpu, l.read.wall / s.read.wall);
}

// A photograph-like picture: smooth shading with grain.
QImage photo(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(3);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int g = int(rng() % 24);
            row[x] = qRgb(std::min(255, x * 200 / w + g), std::min(255, y * 220 / h + g),
                          std::min(255, (x + y) * 120 / (w + h) + 60 + g));
        }
    }
    return img;
}

// Peak memory of decoding `file` in a fresh process: this program with --peak.
void peakOf(const char* self, const std::string& what, const std::string& file) {
    if (!fs::exists(file)) {
        std::printf("peak memory %-22s (no file)\n", what.c_str());
        return;
    }
    const std::string out = file + ".peak";
    if (!run(std::string(self) + " --peak '" + file + "' > '" + out + "'"))
        return;
    double base = 0, peak = 0, bytes = 0;
    if (std::FILE* f = std::fopen(out.c_str(), "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &base, &peak, &bytes) != 3)
            bytes = 0;
        std::fclose(f);
    }
    if (bytes <= 0) {
        std::printf("peak memory %-22s (not decoded)\n", what.c_str());
        return;
    }
    std::printf("peak memory %-22s %7.1f MB over the %6.1f MB of the picture: %.2fx\n",
                what.c_str(), (peak - base) / 1e6, bytes / 1e6, (peak - base) / bytes);
}

long maxRssBytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss * 1024L;
}

// The child of peakOf: maximum resident set before and after decoding, and the picture's bytes.
int peakChild(const std::string& file) {
    const long before = maxRssBytes();
    pm::dib d;
    pm::DecodeOptions options;
    options.maxPixels = pm::kMaxDibPixels;
    if (pm::decodePicture(file, d, options) != pm::DecodeStatus::Ok)
        return 1;
    const long after = maxRssBytes();
    std::printf("%ld %ld %lld\n", before, after,
                static_cast<long long>(d.bytew) * pm::dibheight(d));
    pm::freedib(d);
    return 0;
}

// A 20000 x 20000 plan of thin lines: a PNG of about a megabyte.
void writePlan(const std::string& file) {
    const int n = 20000;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, n, n, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(n) * 3);
    for (int y = 0; y < n; ++y) {
        const bool line = y % 400 < 2;
        for (int x = 0; x < n; ++x) {
            const png_byte v = line || x % 400 < 2 ? 0 : 255;
            row[3 * std::size_t(x)] = row[3 * std::size_t(x) + 1] = row[3 * std::size_t(x) + 2] = v;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void projects(const char* self, const std::string& dir) {
    std::printf("== projects (in-process open vs the same bytes read into a buffer)\n");
    growth(self, "25 000 distances", distances(dir, 25000), distances(dir, 100000), 4);
    growth(self, "path of 100 000 vertices", path(dir, 100000), path(dir, 400000), 4);
    const std::string big = distances(dir, 200000);
    printOpen("200 000 distances", big, openAgainstRead(self, 11, big));
    const std::string cold = dir + "/distances-100000.ver";
    printOpen("100 000 distances, cold", cold, openAgainstRead(self, 7, cold, true));

    std::printf("== a project with a 6000 x 4000 picture\n");
    const std::string project = dir + "/big.ver", copy = dir + "/copy.ver";
    pm::Document doc;
    {
        pm::dib picture;
        pm::newdib(picture, 6000, 4000, 24, nullptr, 0);
        for (int y = 0; y < 4000; ++y)
            for (int x = 0; x < 6000 * 3; ++x)
                picture.poi[std::size_t(y) * picture.bytew + x] = std::uint8_t(x * 7 + y * 3);
        doc.replacePicture(picture);
    }
    const pm::ProjectSettings settings;
    pm::saveprojekt(project, doc.elemente, doc.di, settings);
    auto [save, cpSync] = bestOfPair(
        5, [&] { pm::saveprojekt(project, doc.elemente, doc.di, settings); },
        [&] { run("cp '" + project + "' '" + copy + "' && sync '" + copy + "'"); }, true);
    std::printf("save project (flushed, wall) %5.1f ms   cp + sync       %8.1f ms   ratio %.2f\n",
                save, cpSync, save / cpSync);
    printOpen("project with the picture", project, openAgainstRead(self, 11, project));

    fs::remove(copy);
}

void pictures(const char* self, const std::string& dir) {
    std::printf("== pictures of 6000 x 4000\n");
    const QImage img = photo(6000, 4000);
    struct Format {
        const char* what;
        const char* file;
        const char* format;
        int quality;
        bool progressive;
    };
    const Format formats[] = {
        {"PNG", "photo.png", "png", -1, false},
        {"BMP", "photo.bmp", "bmp", -1, false},
        {"TIFF (LZW)", "photo.tif", "tiff", 1, false},
        {"PPM", "photo.ppm", "ppm", -1, false},
        {"JPEG", "photo.jpg", "jpeg", 90, false},
        {"JPEG progressive", "photo-p.jpg", "jpeg", 90, true},
        {"WebP", "photo.webp", "webp", 80, false},
        {"WebP lossless", "photo-l.webp", "webp", 100, false},
    };
    for (const Format& f : formats) {
        const std::string file = dir + "/" + f.file;
        if (fs::exists(file))
            continue;
        QImageWriter w(QString::fromStdString(file), f.format);
        if (std::string(f.format) == "tiff")
            w.setCompression(1);
        else
            w.setQuality(f.quality);
        w.setProgressiveScanWrite(f.progressive);
        if (!w.write(img))
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
    }
    if (!fs::exists(dir + "/photo.gif"))
        run("convert '" + dir + "/photo.png' '" + dir + "/photo.gif' 2>/dev/null");
    const std::string jpeg = dir + "/photo.jpg";
    // Decoding the file into a picture as LadeBild does, against djpeg writing the same
    // picture to /dev/null. Wall time is what the user waits for (a helper thread has the
    // kernel zero-fill the picture's fresh memory on the second core meanwhile); CPU time
    // counts both threads.
    auto load = [&] {
        pm::dib d;
        pm::decodePicture(jpeg, d);
        pm::freedib(d);
    };
    auto djpeg = [&] { run("djpeg -outfile /dev/null '" + jpeg + "'"); };
    auto [loadWall, djpegWall] = bestOfPair(9, load, djpeg, true);
    auto [loadCpu, djpegCpu] = bestOfPair(9, load, djpeg);
    std::printf("LadeBild 6000x4000 JPEG, wall %6.1f ms   djpeg      %8.1f ms   ratio %.2f\n",
                loadWall, djpegWall, loadWall / djpegWall);
    std::printf("LadeBild 6000x4000 JPEG, CPU  %6.1f ms   djpeg      %8.1f ms   ratio %.2f\n",
                loadCpu, djpegCpu, loadCpu / djpegCpu);
    // Progressive files, their coefficients kept compact while the rows are made: the cost of
    // that against djpeg decoding the file with libjpeg's own arrays.
    const std::string p420 = dir + "/photo-p.jpg", p444 = dir + "/photo-p444.jpg";
    if (!fs::exists(p444))
        run("cjpeg -quality 90 -sample 1x1 -progressive -outfile '" + p444 + "' '" + dir +
            "/photo.ppm'");
    for (const std::string& file : {p420, p444}) {
        auto loadP = [&] {
            pm::dib d;
            pm::decodePicture(file, d);
            pm::freedib(d);
        };
        auto djpegP = [&] { run("djpeg -outfile /dev/null '" + file + "'"); };
        auto [pCpu, dCpu] = bestOfPair(5, loadP, djpegP);
        std::printf("LadeBild %s, CPU %6.1f ms   djpeg %8.1f ms   ratio %.2f\n",
                    file == p420 ? "progressive 4:2:0" : "progressive 4:4:4", pCpu, dCpu,
                    pCpu / dCpu);
    }
    for (const Format& f : formats)
        peakOf(self, f.what, dir + "/" + f.file);
    peakOf(self, "JPEG progressive 4:4:4", p444);
    peakOf(self, "GIF", dir + "/photo.gif");
}

void large(const char* self, const std::string& dir) {
    std::printf("== a PNG declaring 20000 x 20000 pixels\n");
    const std::string plan = dir + "/plan-20000.png";
    if (!fs::exists(plan))
        writePlan(plan);
    std::printf("file of %.2f MB\n", fs::file_size(plan) / 1e6);
    {
        const auto t0 = Clock::now();
        pm::PictureInfo info;
        pm::probePicture(plan, info);
        const auto t1 = Clock::now();
        std::printf("until the question: %.2f ms (%d x %d pixels, %.0f MB)\n", ms(t0, t1),
                    info.width, info.height, double(info.bytes()) / 1e6);
        pm::dib d;
        pm::DecodeOptions options;
        options.maxPixels = pm::kMaxDibPixels;
        Clock::time_point cancelAt{};
        options.progress = [&](double done) {
            if (done < 0.1)
                return true;
            cancelAt = Clock::now();
            return false;
        };
        const auto t2 = Clock::now();
        const pm::DecodeStatus s = pm::decodePicture(plan, d, options);
        const auto t3 = Clock::now();
        std::printf("cancelled at a tenth after %.0f ms, back %.2f ms later (%s)\n",
                    ms(t2, cancelAt), ms(cancelAt, t3),
                    s == pm::DecodeStatus::Cancelled ? "cancelled" : "not cancelled");
    }
    peakOf(self, "20000 x 20000 PNG", plan);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak")
        return peakChild(argv[2]);
    if (argc == 3 && (std::string(argv[1]) == "--open" || std::string(argv[1]) == "--read"))
        return timeChild(argv[1], argv[2]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const std::string dir = argc > 1 ? argv[1] : "/tmp/picmetra-bench";
    const std::string only = argc > 2 ? argv[2] : "";
    fs::create_directories(dir);
    if (only.empty() || only == "projects")
        projects(argv[0], dir);
    if (only.empty() || only == "pictures")
        pictures(argv[0], dir);
    if (only.empty() || only == "large")
        large(argv[0], dir);
    return 0;
}
