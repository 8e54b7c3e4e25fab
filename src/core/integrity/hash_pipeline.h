// Hashing beside the copying: the copy loop reads each block into one of a
// few buffers lent by the pipeline, writes it out and hands it over; a
// thread of the pipeline hashes it while the loop reads the next block into
// another buffer, and lends it again once hashed. Memory stays at the
// buffers, whatever the size of the files.
//
// A stream is one digest (a part file, the whole file). Every block is
// hashed into each stream it is handed over for, in the order handed over.
// All calls come from one thread, the copy loop's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "core/integrity/sha256.h"

namespace zendril {

// Buffers lent at once: one being read into, one or two being hashed, and a
// spare, so that neither side waits for the other while both keep pace.
inline constexpr size_t kHashBuffers = 4;

class HashPipeline {
  public:
    using Stream = uint32_t;

    // workers: threads that hash, each stream on one of them; 0 hashes on
    // the caller's thread at once (no second core, or for comparing).
    explicit HashPipeline(size_t blockSize, size_t buffers = kHashBuffers, unsigned workers = 1);
    // Work still queued is dropped: the run ends without these digests.
    ~HashPipeline();
    HashPipeline(const HashPipeline&) = delete;
    HashPipeline& operator=(const HashPipeline&) = delete;

    size_t BlockSize() const { return blockSize_; }
    unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

    // A new digest, hashed on thread worker (modulo the number of threads):
    // streams on different threads are hashed at the same time.
    Stream Open(unsigned worker = 0);

    // A buffer of BlockSize() bytes to read the next block into; waits while
    // every buffer is on its way through the hashing. Throws
    // std::logic_error when the caller already holds every buffer.
    uint8_t* Acquire();
    // A buffer taken but not handed over (a failed read).
    void Release(uint8_t* buffer);
    // Hands over length bytes at the start of buffer, to be hashed into each
    // of streams; the buffer is lent again once they all have it. Until then
    // the caller must not touch it. With no streams it is free at once.
    void Submit(uint8_t* buffer, size_t length, std::span<const Stream> streams);
    void Submit(uint8_t* buffer, size_t length, std::initializer_list<Stream> streams) {
        Submit(buffer, length, std::span<const Stream>(streams.begin(), streams.size()));
    }
    // A few bytes from elsewhere (a header, a check byte), copied, hashed in
    // their place among the blocks of stream.
    void Feed(Stream stream, const void* data, size_t length);

    // No more bytes for stream: its digest follows the bytes handed over.
    void Close(Stream stream);
    // The digest once it is there, or nothing yet; a digest taken ends the
    // stream (its number may come back from Open).
    std::optional<Sha256Digest> TryResult(Stream stream);
    // Waits for the digest of a closed stream.
    Sha256Digest Result(Stream stream);
    // The stream's digest is not wanted (its copy failed): it ends without
    // one as soon as its bytes are through.
    void Abandon(Stream stream);

    // Waits until everything handed over has been hashed.
    void Drain();

  private:
    struct Slot;
    struct Job {
        Slot* slot = nullptr;
        const uint8_t* data = nullptr;
        size_t length = 0;
        int buffer = -1;             // the lent buffer data lies in
        std::vector<uint8_t> bytes;  // Feed's own copy
        enum class Kind : uint8_t { Data, Close, Abandon } kind = Kind::Data;
    };

    void Work(unsigned worker);
    // Runs job (on a worker, or on the caller's thread without workers).
    void Hash(Job& job);
    // Bookkeeping after a job, under the lock.
    void Done(const Job& job);
    void Enqueue(std::unique_lock<std::mutex>& lock, Job job);
    Slot& SlotOf(Stream stream);
    int BufferIndex(const uint8_t* buffer) const;
    void ThrowIfFailed();

    struct FreeBlock {
        void operator()(uint8_t* p) const;
    };

    size_t blockSize_;
    std::vector<std::unique_ptr<uint8_t, FreeBlock>> buffers_;
    std::vector<int> inFlight_;  // per buffer: jobs not yet hashed
    std::vector<int> free_;      // buffers to lend
    size_t held_ = 0;            // lent to the caller, not yet handed over
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Stream> freeSlots_;
    std::vector<std::deque<Job>> queues_;  // per worker
    size_t queued_ = 0;                    // jobs not yet done
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable work_;  // for the workers
    std::condition_variable done_;  // for the caller
    std::vector<std::thread> threads_;
};

}  // namespace zendril
