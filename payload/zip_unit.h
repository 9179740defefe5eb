// The installer window's ZIP unit: unpacks an archive file into a folder
// and reports progress to a handler the window may attach.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmora {

class ZipUnit {
  public:
    // Results of ExtractArchive.
    static constexpr int kExtracted = 1;
    static constexpr int kFailed = 0;
    static constexpr int kCannotStart = -1;

    // Recreates every folder and file of the archive under `destination`,
    // replacing files already there. 1 when every entry was written and its
    // data matched its size and CRC-32 (or a handler stopped the work), 0
    // when the work failed part-way or an entry cannot be written exactly
    // as the archive names it (an unsafe name, one Windows would change or
    // the code page cannot hold, a second entry for the same file), -1 when
    // an argument is missing or empty or nothing exists at `archive_path`.
    // Texts are ANSI-code-page bytes. The archive is read through views of
    // its file and never held in memory as a whole; the progress event is
    // raised on the calling thread as each entry is handed to the threads
    // that write the files.
    int ExtractArchive(const std::optional<std::string>& archive_path,
                       const std::optional<std::string>& destination);

    // Raised after each entry and once at the end with the percentage; a
    // handler that returns false stops the work (the result is then 1).
    using ProgressHandler = std::function<std::optional<bool>(int percent)>;
    void SetProgressHandler(ProgressHandler handler) { handler_ = std::move(handler); }

    // How many threads write the files: 0 (the default) one per core, up
    // to four; 1 every file on the calling thread. The result is the same
    // either way.
    void SetWorkerThreads(int threads) { worker_threads_ = threads; }
    // How many the last run used.
    int WorkerThreadsUsed() const { return threads_used_; }

    // The progress state, for a handler to read while it runs.
    int TotalCount() const { return total_count_; }
    int CurrentIndex() const { return current_index_; }
    const std::string& CurrentPath() const { return current_path_; }

  private:
    friend class ZipExtraction;

    // Records the entry just processed and raises the progress event;
    // returns false when a handler asked to stop.
    bool ReportProgress(int index, const std::string& path);
    void ReportFinal();
    void ResetProgress();

    ProgressHandler handler_;
    int total_count_ = 0;
    int current_index_ = -1;
    std::string current_path_;
    bool stop_requested_ = false;
    int worker_threads_ = 0;
    int threads_used_ = 0;
};

}  // namespace velmora
