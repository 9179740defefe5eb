#include "payload/entry_workers.h"

#include <algorithm>
#include <utility>

namespace velmora::zip {
namespace {

// Files handed over but not yet started: enough that no worker waits for
// the walk, few enough that the walk never runs far ahead of the writing.
constexpr std::size_t kQueuedJobs = 32;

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
    for (int i = 0; i < threads; ++i) {
        win32::UniqueHandle thread(CreateThread(nullptr, kWorkerStackBytes, Work, this,
                                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
        if (!thread) break;
        threads_.push_back(std::move(thread));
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
            while (queue_.empty() && !closed_) SleepConditionVariableSRW(&has_work_, &lock_, INFINITE, 0);
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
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
    if (threads_.empty()) {
        bool created = false;
        if (inline_writer_.Write(job, created)) return true;
        NoteFailure(job.index, GetLastError());
        return false;
    }
    Locked hold(lock_);
    while (queue_.size() >= kQueuedJobs && failed_index_ == INT_MAX)
        SleepConditionVariableSRW(&has_room_, &lock_, INFINITE, 0);
    if (failed_index_ != INT_MAX) return false;
    queue_.push_back(std::move(job));
    WakeConditionVariable(&has_work_);
    return true;
}

void EntryWorkers::Fail(int index) {
    const DWORD error = GetLastError();
    Locked hold(lock_);
    NoteFailure(index, error);
}

void EntryWorkers::NoteMadeFolder(int index, const std::string& path) {
    if (threads_.empty()) return;  // nothing runs ahead of the walk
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
        for (const win32::UniqueHandle& thread : threads_) WaitForSingleObject(thread.get(), INFINITE);
        if (failed_index_ != INT_MAX) UndoAfterFailure();
    }
    if (failed_index_ == INT_MAX) return true;
    SetLastError(failed_error_);
    return false;
}

// Files first, then folders, the latest made first: a folder goes only
// when it is empty again, so nothing that was there before is touched.
void EntryWorkers::UndoAfterFailure() {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < made_.size(); ++i)
        if (made_[i].index > failed_index_) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (made_[a].folder != made_[b].folder) return !made_[a].folder;
        return a > b;
    });
    for (const std::size_t i : order) {
        const std::string& path = made_[i].path;
        if (made_[i].folder) {
            RemoveDirectoryA(path.c_str());
        } else {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    }
    made_.clear();
}

}  // namespace velmora::zip
