/*
 * Keeps a crash copy of the document in the folder, named by a UUID fresh for each instance:
 * write() stores the project in <id>.ver and the project's own path in <id>.origin, after
 * prepare() has created the folder and taken <id>.lock, which is held until destruction. Large
 * writes run on one worker thread whose result is posted back through done(), which joins it and
 * calls onWritten. leftOver() and forget() deal with other ids whose lock is free.
 */
#include "app/autosave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace pm {

namespace {
QString withSuffix(const QString& folder, const QString& id, const char* suffix) {
    return QDir(folder).filePath(id + QLatin1String(suffix));
}
} // namespace

Autosave::Autosave(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)),
      id_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Autosave::~Autosave() {
    finish(true);
}

QString Autosave::projectFile() const {
    return withSuffix(folder_, id_, ".ver");
}

bool Autosave::prepare() {
    if (lock_)
        return true;
    if (!QDir().mkpath(folder_))
        return false;
    auto lock = std::make_unique<QLockFile>(withSuffix(folder_, id_, ".lock"));
    // Stale time 0 turns off age-based staleness, so only a lock whose process is gone counts as
    // stale; tryLock(0) does not wait.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    lock_ = std::move(lock);
    return true;
}

void Autosave::write(std::string head, std::string_view rows, std::string tail,
                     const QString& origin) {
    if (busy())
        return; // the one in progress has the newer state soon enough
    if (!prepare()) {
        done(SaveResult::failure(QDir::toNativeSeparators(folder_).toStdString()));
        return;
    }
    writeFileSafely(withSuffix(folder_, id_, ".origin").toStdString(),
                    origin.toUtf8().toStdString());
    const std::string target = projectFile().toStdString();
    const std::uint64_t total = head.size() + rows.size() + tail.size();
    // Only the view of rows is captured, not its bytes; writing stops at the first failed part.
    auto produce = [head = std::move(head), rows, tail = std::move(tail)](SafeFile& f) {
        f.write(head) && f.write(rows) && f.write(tail);
    };
    auto progress = [this](std::uint64_t, std::uint64_t) { return !cancel_.load(); };
    // Below backgroundFrom, 8 MiB by default, the write blocks here and onWritten runs before
    // write() returns.
    if (rows.size() < backgroundFrom) {
        done(writeFileSafely(target, produce, progress, total));
        return;
    }
    thread_ = std::thread([this, target, produce = std::move(produce), progress, total] {
        const SaveResult r = writeFileSafely(target, produce, progress, total);
        QMetaObject::invokeMethod(
            this, [this, r] { done(r); }, Qt::QueuedConnection);
    });
}

void Autosave::done(const SaveResult& r) {
    // Joining frees thread_ so busy() turns false; if finish() has already joined, only the result
    // is reported.
    if (thread_.joinable())
        thread_.join();
    if (onWritten)
        onWritten(r);
}

void Autosave::finish(bool cancel) {
    if (!thread_.joinable())
        return;
    cancel_ = cancel;
    thread_.join();
    cancel_ = false;
}

void Autosave::remove() {
    // The worker is stopped first so it cannot recreate the file once it is deleted.
    finish(true);
    QFile::remove(projectFile());
    QFile::remove(withSuffix(folder_, id_, ".origin"));
}

std::vector<Autosave::Left> Autosave::leftOver() const {
    std::vector<Left> out;
    const QDir dir(folder_);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.ver")}, QDir::Files, QDir::Time);
    for (const QFileInfo& f : files) {
        const QString id = f.completeBaseName();
        if (id == id_)
            continue;
        // Its program holds the lock while it runs; a lock whose program is gone is taken.
        QLockFile probe(withSuffix(folder_, id, ".lock"));
        probe.setStaleLockTime(0);
        // Failure means a running instance holds the lock; on success it is given back at once.
        if (!probe.tryLock(0))
            continue;
        probe.unlock();
        Left left;
        left.project = f.filePath();
        QFile origin(withSuffix(folder_, id, ".origin"));
        if (origin.open(QIODevice::ReadOnly))
            left.origin = QString::fromUtf8(origin.readAll());
        left.when = f.lastModified();
        out.push_back(left);
    }
    return out;
}

void Autosave::forget(const Left& left) {
    const QFileInfo f(left.project);
    const QString id = f.completeBaseName();
    QFile::remove(left.project);
    QFile::remove(withSuffix(f.path(), id, ".origin"));
}

} // namespace pm
