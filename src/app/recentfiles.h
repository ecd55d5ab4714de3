#pragma once
// "Zuletzt geöffnet": the last eight projects and pictures, newest first, kept with the stored
// settings.

#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QSettings;

namespace pm {

class RecentFiles {
public:
    static constexpr int kMax = 8;

    // `storage` gives the settings the list is kept in.
    explicit RecentFiles(std::function<std::unique_ptr<QSettings>()> storage);

    QStringList files() const;
    // The file goes to the top (once).
    void add(const QString& fileName);
    void removeFile(const QString& fileName);

    // Fills the menu with one entry per file ("1 name", the folder in the tip); `open` is
    // called with the chosen file. An empty list disables the menu.
    void fillMenu(QMenu* menu, const std::function<void(const QString&)>& open) const;

private:
    void store(const QStringList& files);
    std::function<std::unique_ptr<QSettings>()> storage_;
};

} // namespace pm
