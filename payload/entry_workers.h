// The file entries of one extraction written on worker threads, as many
// as the machine has cores (at most kMostWorkerThreads), while the calling
// thread walks the central directory, makes the folders and hands the
// files over in archive order. Each file is written by one thread.
//
// The result is the one a single thread gives: the first failed entry (in
// archive order) fails the run, entries after it are not started, and
// what was made for entries after it while it was being written (files
// and folders that did not exist before) is removed again, so that a run
// that fails leaves what the single-threaded walk would have left.
#pragma once

#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "payload/entry_output.h"
#include "services/win32_handles.h"

namespace velmora::zip {

// Beyond four, each more worker costs a 32-bit process address space for
// its views (up to twice kLargestViewedEntryBytes) and gains little: the
// disk and the file system are shared.
constexpr int kMostWorkerThreads = 4;

// One per core, at most kMostWorkerThreads.
int DefaultWorkerThreads();

class EntryWorkers {
  public:
    // `threads` 1 (or no thread that can be started) writes every file at
    // once on the calling thread, exactly as a single-threaded walk.
    EntryWorkers(const ArchiveSection& archive, int threads);
    ~EntryWorkers();
    EntryWorkers(const EntryWorkers&) = delete;
    EntryWorkers& operator=(const EntryWorkers&) = delete;

    // Hands a file over. False when an entry has failed: the walk stops.
    bool Submit(FileJob job);
    // The walk's own failure at entry `index` (the thread's last error is
    // kept for the caller).
    void Fail(int index);
    // A folder the walk made for entry `index`.
    void NoteMadeFolder(int index, const std::string& path);
    // Waits for every file handed over. False when an entry failed; then
    // what was made for later entries is gone, and the thread's last error
    // is that of the failed entry.
    bool Finish();

    int threads() const { return thread_count_ == 0 ? 1 : thread_count_; }

  private:
    struct Made {
        int index;
        std::string path;
        bool folder;
    };
    static DWORD WINAPI Work(void* self);
    void WorkOn();
    void NoteFailure(int index, DWORD error);  // with the lock held
    void UndoAfterFailure();

    const ArchiveSection& archive_;
    EntryWriter inline_writer_;
    win32::UniqueHandle threads_[kMostWorkerThreads];
    int thread_count_ = 0;
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE has_work_ = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE has_room_ = CONDITION_VARIABLE_INIT;
    // Files handed over but not yet started: enough that no worker waits
    // for the walk, few enough that the walk never runs far ahead of the
    // writing. A ring: queue_[(first_ + i) % kQueuedJobs], i < queued_.
    static constexpr int kQueuedJobs = 16;
    FileJob queue_[kQueuedJobs];
    int first_ = 0;
    int queued_ = 0;
    bool closed_ = false;
    bool finished_ = false;
    int failed_index_ = INT_MAX;
    DWORD failed_error_ = ERROR_SUCCESS;
    std::vector<Made> made_;
};

}  // namespace velmora::zip
