#include "core/integrity/par2_scan.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "core/fs/file.h"

namespace zendril::par2 {

bool ProgressMeter::Add(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ += bytes;
    return Report();
}

void ProgressMeter::AddToTotal(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    total_ += bytes;
}

ProgressMeter::Callback ProgressMeter::LastStep() {
    uint64_t base = 0;
    uint64_t weight = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        base = std::min(done_, total_);
        weight = total_ - base;
    }
    return [this, base, weight](uint64_t done, uint64_t total) {
        const long double share = total == 0 ? 1.0L
                                             : static_cast<long double>(std::min(done, total)) /
                                                   static_cast<long double>(total);
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = std::max(done_, base + static_cast<uint64_t>(share * weight));
        return Report();
    };
}

bool ProgressMeter::Report() {
    if (stopped_.load())
        return false;
    if (!callback_)
        return true;
    const uint64_t done = std::min(done_, total_);
    // done / total_ against shownDone_ / shownTotal_, without dividing.
    if (static_cast<unsigned __int128>(done) * shownTotal_ >=
        static_cast<unsigned __int128>(shownDone_) * total_) {
        shownDone_ = done;
        shownTotal_ = std::max<uint64_t>(total_, 1);
    }
    if (!callback_(shownDone_, shownTotal_))
        stopped_ = true;
    return !stopped_.load();
}

FileSums SumFile(const std::string& path, uint64_t sliceSize, bool withSlices, uint64_t limit,
                 ProgressMeter* meter) {
    FileSums sums;
    // Never waits in open(): a fifo put in a file's place is no file.
    FileResult<FileHandle> opened = OpenRegularForReading(path);
    if (!opened)
        return sums;
    FileHandle file = std::move(*opened);
    constexpr size_t kChunk = 1 << 20;
    constexpr uint64_t k16k = 16384;
    std::vector<uint8_t> buffer(kChunk);
    Md5 whole;
    Md5 first16k;
    Md5 slice;
    uint32_t crc = 0;
    uint64_t inSlice = 0;
    // A file of one slice has one MD5 computation for both: the file's
    // digest is taken from a copy before the slice's padding goes in.
    const bool oneSlice = withSlices && limit != UINT64_MAX && limit <= sliceSize + 1;
    // The run is to stop: the user's callback said so, or the program is
    // being interrupted.
    auto stopping = [&] {
        if (StopRequested() || (meter && !meter->Add(0))) {
            sums.stopped = true;
            if (meter)
                meter->Stop();
            return true;
        }
        return false;
    };
    // False when stopped on the way.
    auto endSlice = [&] {
        // The last slice is checked as if padded with zeros to full size, in
        // blocks: a slice size no set of these parts can have must not hold
        // the run past a stop request.
        static const std::vector<uint8_t> zeros(kChunk, 0);
        if (oneSlice && sums.slices.empty())
            whole = slice.Copy();
        uint64_t missing = sliceSize - inSlice;
        while (missing > 0) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(missing, kChunk));
            slice.Update(zeros.data(), piece);
            crc = Crc32(crc, zeros.data(), piece);
            missing -= piece;
            if (missing > 0 && stopping())
                return false;
        }
        sums.slices.push_back({slice.Finish(), crc});
        crc = 0;
        inSlice = 0;
        return true;
    };
    while (sums.length < limit) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, limit - sums.length));
        const FileResult<size_t> got = ReadFully(file.Get(), buffer.data(), want);
        if (!got) {
            // A read that gave up because the program is to stop: no fault
            // of the file.
            if (StopRequested()) {
                sums.stopped = true;
                if (meter)
                    meter->Stop();
            }
            return sums;
        }
        if (*got == 0)
            break;
        const size_t size = *got;
        if (!oneSlice)
            whole.Update(buffer.data(), size);
        if (sums.length < k16k)
            first16k.Update(buffer.data(),
                            static_cast<size_t>(std::min<uint64_t>(size, k16k - sums.length)));
        if (withSlices) {
            size_t at = 0;
            while (at < size) {
                const size_t piece =
                    static_cast<size_t>(std::min<uint64_t>(size - at, sliceSize - inSlice));
                slice.Update(buffer.data() + at, piece);
                crc = Crc32(crc, buffer.data() + at, piece);
                inSlice += piece;
                at += piece;
                if (inSlice == sliceSize && !endSlice())
                    return sums;
            }
        }
        sums.length += size;
        if (meter && !meter->Add(size)) {
            sums.stopped = true;
            return sums;
        }
        if (size < want)
            break;
    }
    if (withSlices && inSlice > 0 && !endSlice())
        return sums;
    sums.md5 = whole.Finish();
    sums.md5First16k = first16k.Finish();
    sums.readable = true;
    return sums;
}

void OnBothCores(size_t count, const std::function<void(size_t)>& task) {
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i = next++; i < count; i = next++) task(i);
    };
    auto other = std::async(std::launch::async, run);
    run();
    other.get();
}

}  // namespace zendril::par2
