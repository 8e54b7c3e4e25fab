/*
 * Hashes blocks and small pieces into SHA-256 digests by queueing jobs for worker threads, or by
 * running them inside the call when there are no workers. Each stream stays on one worker with a
 * first-in, first-out queue, so its hash state needs no lock. The shared bookkeeping is under one
 * mutex, which is not held while a job is hashed. The first exception from hashing is kept, never
 * cleared, and thrown again by later calls that wait or ask for a digest.
 */
#include "core/integrity/hash_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace zendril {

namespace {

constexpr size_t kBufferAlignment = 4096;
// Small pieces (Feed, Close) queued at most at once, so that a run of many
// tiny parts does not pile them up faster than they are hashed.
constexpr size_t kMaxQueued = 1024;

}  // namespace

// Queued jobs point straight at a slot, so it has its own allocation and stays put when slots_
// grows. Closed and Abandoned mean the last job is not through yet, which keeps the slot from
// being lent again. The digest is written without the mutex, but before the state turns Done under
// it.
struct HashPipeline::Slot {
    Sha256 sha;
    unsigned worker = 0;
    enum class State : uint8_t { Free, Open, Closed, Done, Abandoned } state = State::Free;
    Sha256Digest digest{};
};

void HashPipeline::FreeBlock::operator()(uint8_t* p) const {
    std::free(p);
}

HashPipeline::HashPipeline(size_t blockSize, size_t buffers, unsigned workers)
    : blockSize_(std::max<size_t>(blockSize, 1)) {
    // aligned_alloc is given a multiple of the alignment: a block size of 5000 takes (5000 + 4095)
    // / 4096 = 2 units, so 8192 bytes.
    const size_t bytes = (blockSize_ + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    buffers = std::max<size_t>(buffers, 1);
    for (size_t k = 0; k < buffers; ++k) {
        buffers_.emplace_back(static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, bytes)));
        if (!buffers_.back())
            throw std::bad_alloc();
        // Acquire takes from the back: with 4 buffers the list is 3, 2, 1, 0 and buffer 0 is lent
        // first.
        free_.push_back(static_cast<int>(buffers - 1 - k));
    }
    inFlight_.assign(buffers, 0);
    queues_.resize(workers);
    // Started last, as each thread keeps a reference to its queue; resizing queues_ afterwards
    // would break it.
    for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this, w] { Work(w); });
}

HashPipeline::~HashPipeline() {
    {
        // Set under the mutex, or a worker about to sleep could miss the wake-up and the join
        // would never end.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void HashPipeline::Work(unsigned worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::deque<Job>& queue = queues_[worker];
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue.empty(); });
        if (stopping_)
            return;
        Job job = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        Hash(job);
        lock.lock();
        Done(job);
        done_.notify_all();
    }
}

void HashPipeline::Hash(Job& job) {
    try {
        switch (job.kind) {
            case Job::Kind::Data:
                job.slot->sha.Update(job.data, job.length);
                break;
            case Job::Kind::Close:
                job.slot->digest = job.slot->sha.Finish();
                break;
            case Job::Kind::Abandon:
                job.slot->sha.Finish();  // starts it over for the next Open
                break;
        }
    } catch (...) {
        // The mutex is not recursive, so Hash must be called without it.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
    }
}

// Runs after a failed job too, so that its buffer and its place in queued_ still come back.
void HashPipeline::Done(const Job& job) {
    if (job.kind == Job::Kind::Close) {
        job.slot->state = Slot::State::Done;
    } else if (job.kind == Job::Kind::Abandon) {
        job.slot->state = Slot::State::Free;
        // A job knows its slot only by pointer; the stream number is its position in slots_, which
        // never shrinks.
        const auto at = std::find_if(slots_.begin(), slots_.end(),
                                     [&](const auto& slot) { return slot.get() == job.slot; });
        freeSlots_.push_back(static_cast<Stream>(at - slots_.begin()));
    }
    // A block for 2 streams starts at 2 and is lent again only when the second job brings it to 0.
    // Jobs without a lent buffer carry -1.
    if (job.buffer >= 0 && --inFlight_[static_cast<size_t>(job.buffer)] == 0)
        free_.push_back(job.buffer);
    --queued_;
}

void HashPipeline::Enqueue(std::unique_lock<std::mutex>& lock, Job job) {
    ++queued_;
    if (threads_.empty()) {
        // No thread of our own: hashed here and now, outside the lock as a
        // worker would.
        lock.unlock();
        Hash(job);
        lock.lock();
        Done(job);
        return;
    }
    queues_[job.slot->worker].push_back(std::move(job));
    // The workers share one condition variable: waking just one could pick a worker whose own
    // queue is empty.
    work_.notify_all();
}

void HashPipeline::ThrowIfFailed() {
    if (failure_)
        std::rethrow_exception(failure_);
}

// A number that Open has given out again passes this check, so a caller must forget it once its
// stream has ended.
HashPipeline::Slot& HashPipeline::SlotOf(Stream stream) {
    if (stream >= slots_.size() || slots_[stream]->state == Slot::State::Free)
        throw std::logic_error("HashPipeline: no such stream");
    return *slots_[stream];
}

int HashPipeline::BufferIndex(const uint8_t* buffer) const {
    for (size_t k = 0; k < buffers_.size(); ++k) {
        if (buffers_[k].get() == buffer)
            return static_cast<int>(k);
    }
    throw std::logic_error("HashPipeline: not one of its buffers");
}

HashPipeline::Stream HashPipeline::Open(unsigned worker) {
    std::lock_guard<std::mutex> lock(mutex_);
    ThrowIfFailed();
    Stream stream;
    if (!freeSlots_.empty()) {
        stream = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        stream = static_cast<Stream>(slots_.size());
        slots_.push_back(std::make_unique<Slot>());
    }
    Slot& slot = *slots_[stream];
    slot.state = Slot::State::Open;
    // With 2 threads, worker 5 goes to 5 % 2 = 1; with none the modulo would divide by zero.
    slot.worker = threads_.empty() ? 0 : worker % static_cast<unsigned>(threads_.size());
    return stream;
}

uint8_t* HashPipeline::Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    // With every buffer in the caller's hands, no job could give one back and the wait would never
    // end.
    if (held_ == buffers_.size())
        throw std::logic_error("HashPipeline: every buffer is held by the caller");
    done_.wait(lock, [&] { return !free_.empty() || failure_; });
    ThrowIfFailed();
    const int buffer = free_.back();
    free_.pop_back();
    ++held_;
    return buffers_[static_cast<size_t>(buffer)].get();
}

void HashPipeline::Release(uint8_t* buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(BufferIndex(buffer));
    --held_;
}

void HashPipeline::Submit(uint8_t* buffer, size_t length, std::span<const Stream> streams) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int index = BufferIndex(buffer);
    if (length > blockSize_)
        throw std::logic_error("HashPipeline: more than a block");
    std::vector<Slot*> targets;
    targets.reserve(streams.size());
    // All streams are checked before anything changes, so a throw up to here leaves the buffer
    // with the caller.
    for (Stream stream : streams) {
        Slot& slot = SlotOf(stream);
        if (slot.state != Slot::State::Open)
            throw std::logic_error("HashPipeline: stream already closed");
        targets.push_back(&slot);
    }
    --held_;
    if (targets.empty()) {
        free_.push_back(index);
        return;
    }
    // Counted in full before any is hashed, so the buffer is not lent again
    // while a stream still has it to come.
    inFlight_[static_cast<size_t>(index)] += static_cast<int>(targets.size());
    for (Slot* slot : targets) {
        Job job;
        job.slot = slot;
        job.data = buffer;
        job.length = length;
        job.buffer = index;
        Enqueue(lock, std::move(job));
    }
    // The buffer is already handed over, so after a throw here the caller must not release it.
    ThrowIfFailed();
}

void HashPipeline::Feed(Stream stream, const void* data, size_t length) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = SlotOf(stream);
    if (slot.state != Slot::State::Open)
        throw std::logic_error("HashPipeline: stream already closed");
    done_.wait(lock, [&] { return queued_ < kMaxQueued || failure_; });
    ThrowIfFailed();
    Job job;
    job.slot = &slot;
    job.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    // Moving the job keeps the vector's storage, so this pointer holds in the queue; a copied job
    // would point at the old bytes.
    job.data = job.bytes.data();
    job.length = length;
    Enqueue(lock, std::move(job));
}

void HashPipeline::Close(Stream stream) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = SlotOf(stream);
    if (slot.state != Slot::State::Open)
        throw std::logic_error("HashPipeline: stream already closed");
    done_.wait(lock, [&] { return queued_ < kMaxQueued || failure_; });
    ThrowIfFailed();
    slot.state = Slot::State::Closed;
    Job job;
    job.slot = &slot;
    job.kind = Job::Kind::Close;
    Enqueue(lock, std::move(job));
}

// Neither waits for room in the queue nor throws a kept failure, so an open stream can still be
// dropped after hashing has failed.
void HashPipeline::Abandon(Stream stream) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = SlotOf(stream);
    if (slot.state == Slot::State::Done) {
        // Already through: only the digest is dropped.
        slot.state = Slot::State::Free;
        freeSlots_.push_back(stream);
        return;
    }
    if (slot.state != Slot::State::Open)
        throw std::logic_error("HashPipeline: stream already closed");
    slot.state = Slot::State::Abandoned;
    Job job;
    job.slot = &slot;
    job.kind = Job::Kind::Abandon;
    Enqueue(lock, std::move(job));
}

std::optional<Sha256Digest> HashPipeline::TryResult(Stream stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    ThrowIfFailed();
    Slot& slot = SlotOf(stream);
    if (slot.state == Slot::State::Open)
        throw std::logic_error("HashPipeline: stream not closed");
    if (slot.state != Slot::State::Done)
        return std::nullopt;
    slot.state = Slot::State::Free;
    freeSlots_.push_back(stream);
    return slot.digest;
}

Sha256Digest HashPipeline::Result(Stream stream) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = SlotOf(stream);
    if (slot.state != Slot::State::Closed && slot.state != Slot::State::Done)
        throw std::logic_error("HashPipeline: stream not closed");
    // A failure in any stream ends this wait, since failure_ belongs to the whole pipeline.
    done_.wait(lock, [&] { return slot.state == Slot::State::Done || failure_; });
    ThrowIfFailed();
    slot.state = Slot::State::Free;
    freeSlots_.push_back(stream);
    return slot.digest;
}

void HashPipeline::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    // queued_ falls only after a job has been hashed, so 0 also means that none is still running,
    // which empty queues would not show.
    done_.wait(lock, [&] { return queued_ == 0 || failure_; });
    ThrowIfFailed();
}

}  // namespace zendril
