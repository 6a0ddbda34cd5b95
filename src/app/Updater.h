#pragma once
// The self-update component: it starts itself at launch, offers a check for
// updates and says whether one may start now. This build has no update feed,
// so its one implementation never allows a check ("Check for Updates…" stays
// disabled).

#include <QObject>

class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Updater() override = default;

    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged();
};

// The updater of a build without a feed.
class NoFeedUpdater final : public Updater {
    Q_OBJECT
public:
    using Updater::Updater;
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
};
