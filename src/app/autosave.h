#pragma once
// Work kept for a crash: the document written now and then to a folder of its own, one file per
// running program, each guarded by a lock file that lives exactly as long as its program. A file
// whose lock nobody holds any more was left by a program that did not close: the next start
// offers it back.

#include "model/safefile.h"

#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pm {

class Autosave : public QObject {
public:
    // Nothing is created in `folder` before the first write.
    explicit Autosave(QString folder, QObject* parent = nullptr);
    // Waits for a write in progress and lets go of the lock; the files stay (only remove()
    // takes them away), so work not closed properly is found at the next start.
    ~Autosave() override;

    // Writes head, rows and tail as one project file. Rows larger than `backgroundFrom` bytes
    // are written on a thread of their own; they must stay valid and unchanged until finish()
    // has returned (or onWritten has been called). `origin` is the project's file, if any.
    void write(std::string head, std::string_view rows, std::string tail, const QString& origin);
    bool busy() const { return thread_.joinable(); }
    // Waits for a write in progress; with `cancel` it stops it (the previous file stays).
    void finish(bool cancel = false);
    // The work is saved or given up: this program's files go.
    void remove();

    // Called on the window's thread when a write has ended.
    std::function<void(const SaveResult&)> onWritten;
    std::size_t backgroundFrom = std::size_t(8) << 20;

    struct Left {
        QString project; // the autosaved project
        QString origin;  // the project file it was made from, or empty
        QDateTime when;
    };
    // Work left by programs that did not close, newest first.
    std::vector<Left> leftOver() const;
    // Takes the files of left-over work away.
    static void forget(const Left& left);

    const QString& folder() const { return folder_; }
    QString projectFile() const;

private:
    bool prepare();
    void done(const SaveResult& r);

    QString folder_;
    QString id_;
    std::unique_ptr<QLockFile> lock_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
};

} // namespace pm
