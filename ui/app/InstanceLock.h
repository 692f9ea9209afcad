#pragma once

#include "common/DataDirLock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <optional>

class QMessageBox;

namespace brimwell::ui {

// Keeps a second copy of the program away from the same data folder: the
// folder's lock (DataDirLock), which also keeps out the command-line tool's
// commands that write, held until the object goes.
class InstanceLock {
public:
    explicit InstanceLock(const std::filesystem::path& dataDir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the folder (or the lock file cannot
    // be opened, which is said on stderr).
    bool Acquired() const { return lock_.has_value(); }
    // Tries once more; true once the lock is held.
    bool Retry();
    // Whether the command-line tool holds the folder now: it lets go when
    // its command is done, so the program can wait for it.
    bool HeldByCommandLine() const;

private:
    std::filesystem::path dataDir_;
    std::optional<DataDirLock> lock_;
};

// While the command-line tool works on the folder: says so in a box that can
// be cancelled, and tries the lock again every half second. Ready comes once
// the lock is held, Cancelled when the user gave up or another copy of the
// program took the folder meanwhile (said as a second copy says it).
class CommandLineWait : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 500;

    explicit CommandLineWait(InstanceLock& lock, QObject* parent = nullptr);
    ~CommandLineWait() override;

signals:
    void Ready();
    void Cancelled();

private:
    void retry();

    InstanceLock& lock_;
    QTimer timer_;
    QPointer<QMessageBox> box_;
};

}  // namespace brimwell::ui
