#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Another user at work in a folder, on a thread of its own: as each new entry appears in the folder (made
// or moved in), it is handed to the attack, by name, at once (inotify). Stops when destroyed.
class FolderAttacker
{
public:
    FolderAttacker(const QString &folder, std::function<void(const QString &name)> attack);
    ~FolderAttacker();
    FolderAttacker(const FolderAttacker &) = delete;
    FolderAttacker &operator=(const FolderAttacker &) = delete;

    // True when the folder is watched.
    bool isWatching() const;
    // The names of the entries that appeared so far, in order, without the links the attack made.
    QStringList seen() const;

    // An attack: the entry is taken away and a link to `target` put in its place.
    static std::function<void(const QString &name)> swapForLinkTo(const QString &folder,
                                                                  const QString &target);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
