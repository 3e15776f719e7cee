#pragma once

#include <QString>

#include <functional>

// Runs code in a child process whose file writes meet a full disk, so a test
// sees what a real ENOSPC or EFBIG does to a file being saved.
//
// FileSizeLimit: RLIMIT_FSIZE of `bytes` in the child (SIGXFSZ ignored, so a
// write past it fails with EFBIG). SmallTmpfs: a tmpfs of `bytes` mounted over
// `folder` in a mount namespace of the child's own (needs root), filled up
// after prepare() has run.
enum class FullDiskKind { FileSizeLimit, SmallTmpfs };

struct FullDiskOutcome {
    QString skipped;  // why the case could not run here; empty when it ran
    int exitCode = -1;
};

// prepare() runs before the disk is full, check() after; check() returns 0 when
// what it saw is right and otherwise prints why on stderr and returns non-zero.
// With SmallTmpfs, `leftFree` bytes are given back after the filling: a disk
// with room for a small file (a lock) but not for the data.
FullDiskOutcome runOnFullDisk(FullDiskKind kind, const QString& folder, long bytes,
                              const std::function<void()>& prepare, const std::function<int()>& check,
                              long leftFree = 0);

const char* fullDiskKindName(FullDiskKind kind);
// Says on stdout why a case could not run here; true when it could not.
bool skippedHere(const FullDiskOutcome& outcome, FullDiskKind kind);
