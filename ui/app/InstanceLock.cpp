/*
 * Guards the data folder with a DataDirLock held in an optional for as long as the InstanceLock
 * lives. The constructor makes one attempt, and Retry makes further ones until the lock is held.
 * CommandLineWait drives those retries from a timer while a cancellable box is shown. Each tick
 * either gets the lock and emits Ready, or checks the holder's recorded name to tell the
 * command-line tool from another copy of the program. Cancelled comes when the user closes the box
 * while the lock is still not held.
 */
#include "app/InstanceLock.h"

#include <QMessageBox>

#include <chrono>
#include <cstdio>
#include <thread>

namespace brimwell::ui {

namespace {

std::optional<DataDirLock> tryLock(const std::filesystem::path& dataDir)
{
    try {
        // An exception from TryAcquire is written to stderr and becomes "not acquired", so callers
        // see a failing lock file the same way as a folder held elsewhere.
        return DataDirLock::TryAcquire(dataDir, kLockHolderDesktop);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimwell: %s\n", e.what());
        return std::nullopt;
    }
}

}  // namespace

InstanceLock::InstanceLock(const std::filesystem::path& dataDir) : dataDir_(dataDir), lock_(tryLock(dataDir)) {}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::Retry()
{
    // Once the lock is held it is kept, and Retry only reports true.
    if (!lock_)
        lock_ = tryLock(dataDir_);
    return lock_.has_value();
}

bool InstanceLock::HeldByCommandLine() const
{
    std::string holder = DataDirLock::Holder(dataDir_);
    // An empty name can mean the holder has not written it yet, so the code waits 50 ms once and
    // reads it again. If the name is still empty, the answer is false.
    if (holder.empty()) {
        // The holder writes its name just after it took the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        holder = DataDirLock::Holder(dataDir_);
    }
    return holder == kLockHolderCli;
}

CommandLineWait::CommandLineWait(InstanceLock& lock, QObject* parent) : QObject(parent), lock_(lock)
{
    std::fputs("brimwell: the command-line tool (brimwell-cli) is working on this data folder; "
               "Brimwell starts when it is done.\n",
               stderr);
    box_ = new QMessageBox(QMessageBox::Information, QStringLiteral("Brimwell"),
                           QStringLiteral("The command-line tool is working on this folder.\n"
                                          "Brimwell starts as soon as it is done."),
                           QMessageBox::Cancel);
    box_->setObjectName(QStringLiteral("CommandLineWait"));
    box_->setAttribute(Qt::WA_DeleteOnClose);
    // finished also fires when retry closes the box after getting the lock. The Acquired check
    // keeps that case from emitting Cancelled.
    connect(box_, &QMessageBox::finished, this, [this] {
        if (!lock_.Acquired()) {
            timer_.stop();
            emit Cancelled();
        }
    });
    connect(&timer_, &QTimer::timeout, this, &CommandLineWait::retry);
    // Every 500 ms (kRetryMs); the first try comes one interval after the constructor.
    timer_.start(kRetryMs);
    box_->show();
}

CommandLineWait::~CommandLineWait()
{
    // box_ is a QPointer, so it is null once the box has deleted itself on close
    // (WA_DeleteOnClose).
    if (box_)
        box_->close();
}

void CommandLineWait::retry()
{
    if (lock_.Retry()) {
        timer_.stop();
        if (box_)
            box_->close();
        emit Ready();
        return;
    }
    // The lock is still taken but not by the command-line tool, so waiting is pointless. Retries
    // stop and the box turns into the second-copy message. When the user presses Ok, the finished
    // handler emits Cancelled, because the lock was never acquired.
    if (!lock_.HeldByCommandLine()) {
        // Another copy of the program came first: this one is the second,
        // and says so as a second copy does; closing the box ends it.
        timer_.stop();
        std::fputs("Brimwell is already open.\n", stderr);
        // With no box left, nothing would ever emit Cancelled, so it is sent here.
        if (!box_) {
            emit Cancelled();
            return;
        }
        box_->setText(QString::fromLatin1(kAlreadyOpen));
        box_->setStandardButtons(QMessageBox::Ok);
    }
}

}  // namespace brimwell::ui
