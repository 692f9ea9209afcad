#pragma once

#include <array>
#include <string>

namespace brimwell {

// The update component's texts, by index. Captions of every box
// are text 0; the rest are the steps' own words.
inline const std::array<std::string, 35> kCorvaneMessages = {
    "Corvane",
    "Checking for updates...",
    "Downloading files...",
    "Update completed!",
    "Current file:",
    "Destination: %s",
    "Source: %s",
    "File: %s",
    "Retreiving file information... please wait.",
    "Elapsed: %d.%.2d min, remaining: %d.%.2d min  (%.2n of %.2n Kb)",
    "Downloading file %d of %d",
    "Installing file %d of %d",
    "The update downloaded successfully. Press OK to complete installation.",
    "The application, %s, is open. Close the application and press OK to continue.",
    "Application is still open. Do you want Corvane to close the application.",
    "&Yes",
    "&No",
    "&OK",
    "&Cancel",
    "&Next >",
    "&Later",
    "&Finish",
    "Warning",
    "Error",
    "Information",
    "A newer version of this software was released.",
    "Do you want to update your version with the latest one?",
    "A newer version of this software was not found.",
    "Update cancelled. File not found: %s",
    "Update cancelled. File lost: %s",
    "Are you sure you want to exit?",
    "Host is unreachable. Please check your Internet connection.",
    "The update is not complete. Are you sure you want to cancel?",
    "Error: 404 - File not found or inaccessible: ",
    "Connection with remote server lost. Restore connection and try again.",
};

// Indexes of the texts used by name.
enum CorvaneMessage : std::size_t {
    msgCaption = 0, msgChecking = 1, msgDownloading = 2, msgCompleted = 3, msgSource = 6, msgFile = 7,
    msgRetrieving = 8, msgElapsed = 9, msgDownloadingFile = 10, msgInstallingFile = 11, msgPressOk = 12,
    msgNewer = 25, msgAskUpdate = 26, msgNotFound = 27, msgFileNotFound = 28, msgFileLost = 29,
    msgHostUnreachable = 31, msgConfirmCancel = 32, msg404 = 33, msgConnectionLost = 34,
};

// "%s" and "%d" in a text replaced by the arguments in turn.
std::string FormatMessage(std::string text, std::initializer_list<std::string> args);

// Text 9: minutes and seconds elapsed and remaining, kilobytes done and expected.
std::string ElapsedText(const std::string& format, long elapsedSeconds, long remainingSeconds, double doneKb,
                        double totalKb);

}  // namespace brimwell
