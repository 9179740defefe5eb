#include "payload/entry_workers.h"

#include <algorithm>
#include <utility>

namespace velmora::zip {
namespace {

// The workers' own code needs little stack; libdeflate and zlib keep their
// state on the heap.
constexpr SIZE_T kWorkerStackBytes = 256 << 10;

class Locked {
  public:
    explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~Locked() { ReleaseSRWLockExclusive(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    SRWLOCK& lock_;
};

}  // namespace

int DefaultWorkerThreads() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return std::clamp(static_cast<int>(system.dwNumberOfProcessors), 1, kMostWorkerThreads);
}

EntryWorkers::EntryWorkers(const ArchiveSection& archive, int threads)
    : archive_(archive), inline_writer_(archive) {
    if (threads <= 1) return;
    PrepareSharedTables();
    for (; thread_count_ < std::min(threads, kMostWorkerThreads); ++thread_count_) {
        threads_[thread_count_].reset(CreateThread(nullptr, kWorkerStackBytes, Work, this,
                                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
        if (!threads_[thread_count_]) break;
    }
}

EntryWorkers::~EntryWorkers() { Finish(); }

DWORD WINAPI EntryWorkers::Work(void* self) {
    static_cast<EntryWorkers*>(self)->WorkOn();
    return 0;
}

void EntryWorkers::WorkOn() {
    EntryWriter writer(archive_);
    for (;;) {
        FileJob job;
        {
            Locked hold(lock_);
            while (queued_ == 0 && !closed_) SleepConditionVariableSRW(&has_work_, &lock_, INFINITE, 0);
            if (queued_ == 0) return;
            job = std::move(queue_[first_]);
            first_ = (first_ + 1) % kQueuedJobs;
            --queued_;
            WakeConditionVariable(&has_room_);
            // Nothing after a failed entry is started.
            if (job.index > failed_index_) continue;
        }
        bool created = false;
        const bool written = writer.Write(job, created);
        const DWORD error = GetLastError();
        Locked hold(lock_);
        if (created) made_.push_back({job.index, std::move(job.output_path), false});
        if (!written) NoteFailure(job.index, error);
    }
}

void EntryWorkers::NoteFailure(int index, DWORD error) {
    if (index >= failed_index_) return;
    failed_index_ = index;
    failed_error_ = error;
}

bool EntryWorkers::Submit(FileJob job) {
    if (thread_count_ == 0) {
        bool created = false;
        if (inline_writer_.Write(job, created)) return true;
        NoteFailure(job.index, GetLastError());
        return false;
    }
    Locked hold(lock_);
    while (queued_ == kQueuedJobs && failed_index_ == INT_MAX)
        SleepConditionVariableSRW(&has_room_, &lock_, INFINITE, 0);
    if (failed_index_ != INT_MAX) return false;
    queue_[(first_ + queued_) % kQueuedJobs] = std::move(job);
    ++queued_;
    WakeConditionVariable(&has_work_);
    return true;
}

void EntryWorkers::Fail(int index) {
    const DWORD error = GetLastError();
    Locked hold(lock_);
    NoteFailure(index, error);
}

void EntryWorkers::NoteMadeFolder(int index, const std::string& path) {
    if (thread_count_ == 0) return;  // nothing runs ahead of the walk
    Locked hold(lock_);
    made_.push_back({index, path, true});
}

bool EntryWorkers::Finish() {
    if (!finished_) {
        finished_ = true;
        {
            Locked hold(lock_);
            closed_ = true;
            WakeAllConditionVariable(&has_work_);
        }
        for (int i = 0; i < thread_count_; ++i) WaitForSingleObject(threads_[i].get(), INFINITE);
        if (failed_index_ != INT_MAX) UndoAfterFailure();
    }
    if (failed_index_ == INT_MAX) return true;
    SetLastError(failed_error_);
    return false;
}

// Files first, then folders, the latest made first: a folder goes only
// when it is empty again, so nothing that was there before is touched.
void EntryWorkers::UndoAfterFailure() {
    for (const bool folders : {false, true}) {
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
            if (made->index <= failed_index_ || made->folder != folders) continue;
            if (folders) {
                RemoveDirectoryA(made->path.c_str());
            } else {
                SetFileAttributesA(made->path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(made->path.c_str());
            }
        }
    }
    made_.clear();
}

}  // namespace velmora::zip
