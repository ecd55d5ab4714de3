/*
 * Keeps the recent-file list as a string list under one settings key. Each access gets fresh
 * settings from the storage factory, and each write is synced at once. files() drops empty entries
 * and caps the list at kMax. add moves an absolute path to the front, removeFile deletes exact
 * matches, and fillMenu rebuilds a menu of numbered actions from the stored list.
 */
#include "app/recentfiles.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace pm {

namespace {
const QString kKey = QStringLiteral("RecentFiles/Files");
}

RecentFiles::RecentFiles(std::function<std::unique_ptr<QSettings>()> storage)
    : storage_(std::move(storage)) {}

QStringList RecentFiles::files() const {
    QStringList out = storage_()->value(kKey).toStringList();
    out.removeAll(QString());
    return out.mid(0, kMax);
}

void RecentFiles::store(const QStringList& files) {
    const auto s = storage_();
    s->setValue(kKey, files);
    s->sync();
}

void RecentFiles::add(const QString& fileName) {
    // The absolute path makes one entry of a file opened under different relative names;
    // removeFile matches only the exact text given.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QStringList list = files();
    list.removeAll(path);
    list.prepend(path);
    store(list.mid(0, kMax));
}

void RecentFiles::removeFile(const QString& fileName) {
    QStringList list = files();
    list.removeAll(fileName);
    store(list);
}

void RecentFiles::fillMenu(QMenu* menu, const std::function<void(const QString&)>& open) const {
    menu->clear();
    const QStringList list = files();
    int n = 0;
    for (const QString& path : list) {
        const QFileInfo info(path);
        // "&1 plan.ver": the digit is the key that picks the entry.
        QString name = info.fileName();
        // A literal ampersand is doubled, so it is shown rather than taken as the mark of a
        // shortcut key.
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(name));
        a->setToolTip(QDir::toNativeSeparators(path));
        a->setStatusTip(QDir::toNativeSeparators(path));
        a->setData(path);
        // The lambda holds copies of open and path, so the action still works after list is gone;
        // with the menu as context, the connection ends when the menu does.
        QObject::connect(a, &QAction::triggered, menu, [open, path] { open(path); });
    }
    menu->setEnabled(!list.isEmpty());
}

} // namespace pm
