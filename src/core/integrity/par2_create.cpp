#include "core/integrity/par2_create.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>

#include "core/fs/file.h"
#include "core/fs/replacement.h"
#include "core/integrity/par2_codec.h"
#include "core/integrity/par2_field.h"
#include "core/integrity/par2_format.h"
#include "core/integrity/par2_scan.h"

namespace zendril::par2 {

namespace {

uint64_t RoundUp4(uint64_t value) {
    return (value + 3) / 4 * 4;
}

uint64_t SlicesOf(uint64_t length, uint64_t sliceSize) {
    return length / sliceSize + (length % sliceSize != 0 ? 1 : 0);
}

uint64_t SlicesFor(const std::vector<uint64_t>& lengths, uint64_t sliceSize) {
    uint64_t total = 0;
    for (uint64_t length : lengths) total += SlicesOf(length, sliceSize);
    return total;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 0, or the errno of the write that failed.
int WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    return WriteAllAt(fd, data, size, static_cast<int64_t>(offset)).Error();
}

}  // namespace

RecoveryPlan PlanRecovery(const std::vector<uint64_t>& lengths, RecoveryAmount amount,
                          uint64_t sliceSize) {
    RecoveryPlan plan;
    const uint64_t largest =
        lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
    const uint64_t filled = static_cast<uint64_t>(
        std::count_if(lengths.begin(), lengths.end(), [](uint64_t l) { return l > 0; }));
    if (largest == 0)
        return plan;
    uint64_t size = RoundUp4(sliceSize);
    if (size == 0) {
        // Losing a file costs as many recovery slices as the largest file
        // has slices, and every recovery slice costs one pass of arithmetic
        // over all the data: for whole files, one slice per file is the
        // cheapest. A percentage wants finer slices so that it is honoured
        // to about a point.
        // Large files are cut into equal slices no larger than the cap.
        uint64_t perFile = amount.kind == RecoveryAmount::Kind::LostFiles
                               ? 1
                               : std::max<uint64_t>(1, (kPercentSlices + filled - 1) / filled);
        perFile = std::max(perFile, (largest + kMaxChosenSliceSize - 1) / kMaxChosenSliceSize);
        size = std::max<uint64_t>(4, RoundUp4((largest + perFile - 1) / perFile));
        if (filled > kMaxInputSlices)
            return plan;
        while (SlicesFor(lengths, size) > kMaxInputSlices) size = RoundUp4(size + size / 8 + 4);
    }
    const uint64_t inputSlices = SlicesFor(lengths, size);
    if (inputSlices > kMaxInputSlices)
        return plan;
    uint64_t recovery = 0;
    switch (amount.kind) {
        case RecoveryAmount::Kind::LostFiles:
            recovery =
                std::min<uint64_t>(uint64_t{amount.value} * SlicesOf(largest, size), inputSlices);
            break;
        case RecoveryAmount::Kind::Percent:
            recovery = (uint64_t{amount.value} * inputSlices + 99) / 100;
            break;
        case RecoveryAmount::Kind::Slices:
            recovery = amount.value;
            break;
    }
    if (recovery > kMaxRecoveryExponent)
        return plan;
    plan.possible = true;
    plan.sliceSize = size;
    plan.inputSlices = static_cast<uint32_t>(inputSlices);
    plan.recoverySlices = static_cast<uint32_t>(recovery);
    for (uint32_t left = plan.recoverySlices, next = 1; left > 0; next *= 2) {
        const uint32_t count = std::min(left, next);
        plan.volumes.push_back(count);
        left -= count;
    }
    return plan;
}

uint64_t RecoveryFilesBytes(const std::vector<std::string>& names,
                            const std::vector<uint64_t>& lengths, const RecoveryPlan& plan,
                            const std::string& creator) {
    if (!plan.possible || plan.sliceSize == 0)
        return 0;
    // The packets are measured as the writer makes them: their sizes follow
    // from the names, the slice counts and the creator alone.
    uint64_t critical = 0;
    uint64_t files = 0;
    for (size_t i = 0; i < lengths.size() && i < names.size(); ++i) {
        if (lengths[i] == 0)
            continue;
        ++files;
        FileDescription file;
        file.length = lengths[i];
        file.name = BaseName(names[i]);
        critical += kHeaderBytes + FileDescriptionBody(file).size();
        const std::vector<SliceChecksum> sums(SlicesOf(lengths[i], plan.sliceSize));
        critical += kHeaderBytes + SliceChecksumBody(Id16{}, sums).size();
    }
    critical += kHeaderBytes + MainBody(plan.sliceSize, std::vector<Id16>(files)).size();
    critical += kHeaderBytes + CreatorBody(creator).size();
    const uint64_t packetBytes = kHeaderBytes + 4 + plan.sliceSize;
    return critical * (1 + plan.volumes.size()) + uint64_t{plan.recoverySlices} * packetBytes;
}

CreateResult CreateRecoveryFiles(const CreateOptions& options) {
    CreateResult result;
    // The recovery files are written without names and named together at
    // the end: until then, and whatever ends the program, none stands under
    // its name half-written.
    struct Output {
        std::string name;
        Replacement replacement;
        FileHandle file;  // closed before the replacement drops a hidden name
    };
    std::vector<std::unique_ptr<Output>> outputs;
    auto fail = [&](CreateStatus status, int error, std::string path) {
        outputs.clear();
        for (const std::string& written : result.written) ::unlink(written.c_str());
        result.written.clear();
        result.status = status;
        result.error = error;
        result.path = std::move(path);
        return result;
    };

    // Empty files are left out of the set: they have no slice to protect,
    // and other programs skip them too (listing one makes them call the set
    // damaged).
    std::vector<uint64_t> lengths;
    std::vector<std::string> inputs;
    for (const std::string& input : options.inputs) {
        int64_t size = 0;
        if (KindOf(input, &size) != FileKind::Regular)
            return fail(CreateStatus::InputUnreadable, errno, input);
        if (size > 0) {
            lengths.push_back(static_cast<uint64_t>(size));
            inputs.push_back(input);
        }
    }
    if (lengths.empty())
        return fail(CreateStatus::NothingToProtect, 0, "");
    result.plan = PlanRecovery(lengths, options.amount, options.sliceSize);
    const RecoveryPlan& plan = result.plan;
    if (!plan.possible)
        return fail(CreateStatus::TooManySlices, 0, "");
    const uint64_t sliceSize = plan.sliceSize;

    // Old recovery files of the set describe the files as they were.
    if (options.replaceExisting) {
        for (const std::string& old : FindRecoveryFiles(options.folder, options.baseName)) {
            if (::unlink(old.c_str()) != 0 && errno != ENOENT)
                return fail(CreateStatus::WriteFailed, errno, old);
        }
    }

    // Every name is found free before any byte is computed, and every file
    // made (without its name) so that a folder that takes no file fails now.
    const int digits = static_cast<int>(std::to_string(plan.recoverySlices).size());
    std::vector<std::string> names{options.folder + "/" + IndexFileName(options.baseName)};
    for (uint32_t first = 0, v = 0; v < plan.volumes.size(); first += plan.volumes[v++]) {
        names.push_back(options.folder + "/" +
                        VolumeFileName(options.baseName, first, plan.volumes[v], digits));
    }
    for (const std::string& name : names) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) == 0)
            return fail(CreateStatus::OutputExists, EEXIST, name);
        if (errno != ENOENT)
            return fail(CreateStatus::WriteFailed, errno, name);
    }
    for (const std::string& name : names) {
        auto output = std::make_unique<Output>();
        output->name = name;
        FileResult<FileHandle> made = output->replacement.CreateFresh(name);
        if (!made)
            return fail(CreateStatus::WriteFailed, made.Error(), name);
        output->file = std::move(*made);
        outputs.push_back(std::move(output));
    }

    // The inputs are read twice, for their checksums and for the recovery
    // data: the progress counts both, and may stop either.
    const uint64_t inputBytes = std::accumulate(lengths.begin(), lengths.end(), uint64_t{0});
    ProgressMeter meter(options.progress, 2 * inputBytes);

    // The inputs' checksums, two files at a time.
    std::vector<FileSums> sums(inputs.size());
    OnBothCores(inputs.size(), [&](size_t i) {
        if (!meter.Stopped())
            sums[i] = SumFile(inputs[i], sliceSize, true, lengths[i] + 1, &meter);
    });
    if (meter.Stopped())
        return fail(CreateStatus::Cancelled, 0, "");
    std::vector<FileDescription> files(inputs.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (!sums[i].readable || sums[i].length != lengths[i])
            return fail(CreateStatus::InputUnreadable, sums[i].readable ? 0 : EIO, inputs[i]);
        files[i].md5 = sums[i].md5;
        files[i].md5First16k = sums[i].md5First16k;
        files[i].length = lengths[i];
        files[i].name = BaseName(inputs[i]);
        files[i].fileId = MakeFileId(files[i].md5First16k, files[i].length, files[i].name);
    }
    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return IdLess(files[a].fileId, files[b].fileId); });
    for (size_t k = 1; k < order.size(); ++k) {
        // Two inputs with one ID are one file given twice.
        if (files[order[k - 1]].fileId == files[order[k]].fileId)
            return fail(CreateStatus::InputUnreadable, 0, inputs[order[k]]);
    }
    std::vector<Id16> ids;
    for (size_t i : order) ids.push_back(files[i].fileId);
    const std::vector<uint8_t> mainBody = MainBody(sliceSize, ids);
    const Id16 setId = Md5Of(mainBody.data(), mainBody.size());
    std::vector<uint8_t> critical = MakePacket(setId, PacketType::Main, mainBody);
    for (size_t i : order) {
        const auto packet =
            MakePacket(setId, PacketType::FileDescription, FileDescriptionBody(files[i]));
        critical.insert(critical.end(), packet.begin(), packet.end());
    }
    for (size_t i : order) {
        const auto packet = MakePacket(setId, PacketType::SliceChecksums,
                                       SliceChecksumBody(files[i].fileId, sums[i].slices));
        critical.insert(critical.end(), packet.begin(), packet.end());
    }
    {
        const auto packet = MakePacket(setId, PacketType::Creator, CreatorBody(options.creator));
        critical.insert(critical.end(), packet.begin(), packet.end());
    }

    // Recovery slice e of the set is the sum over input slices i of
    // base(i)^e times slice i.
    CodecJob job;
    job.sliceSize = sliceSize;
    job.outputs = plan.recoverySlices;
    job.memoryLimit = options.memoryLimit;
    job.progress = meter.LastStep();
    std::vector<uint16_t> bases;
    for (size_t i : order) {
        for (uint64_t j = 0; j < SlicesOf(lengths[i], sliceSize); ++j) {
            const uint64_t offset = j * sliceSize;
            job.sources.push_back({inputs[i], offset, std::min(sliceSize, lengths[i] - offset)});
            bases.push_back(InputSliceBase(static_cast<uint32_t>(bases.size())));
        }
    }
    job.coefficients = [&](size_t source, uint16_t* column) {
        uint16_t power = 1;
        for (size_t e = 0; e < job.outputs; ++e) {
            column[e] = power;
            power = GfMultiply(power, bases[source]);
        }
    };
    const uint64_t packetBytes = kHeaderBytes + 4 + sliceSize;
    struct Place {
        int fd;
        uint64_t offset;  // of the packet
    };
    std::vector<Place> places;
    std::vector<Md5> md5s(job.outputs);
    for (size_t v = 0; v < plan.volumes.size(); ++v) {
        for (uint32_t k = 0; k < plan.volumes[v]; ++k)
            places.push_back({outputs[v + 1]->file.Get(), k * packetBytes});
    }
    for (uint32_t e = 0; e < job.outputs; ++e) {
        const auto prefix = RecoverySliceHashPrefix(setId, e);
        md5s[e].Update(prefix.data(), prefix.size());
    }
    int writeError = 0;
    std::string writePath;
    job.sink = [&](size_t output, uint64_t offset, const uint8_t* data, size_t size) {
        md5s[output].Update(data, size);
        writeError = WriteAt(places[output].fd, data, size,
                             places[output].offset + kHeaderBytes + 4 + offset);
        return writeError == 0;
    };
    switch (RunCodec(job)) {
        case CodecResult::Done:
            break;
        case CodecResult::ReadFailed:
            return fail(CreateStatus::InputUnreadable, EIO, "");
        case CodecResult::WriteFailed:
            return fail(CreateStatus::WriteFailed, writeError, "");
        case CodecResult::Cancelled:
            return fail(CreateStatus::Cancelled, 0, "");
    }
    for (uint32_t e = 0; e < job.outputs; ++e) {
        const auto header = RecoverySliceHeader(setId, sliceSize, md5s[e].Finish());
        const auto prefix = RecoverySliceHashPrefix(setId, e);
        int error = WriteAt(places[e].fd, header.data(), header.size(), places[e].offset);
        if (error == 0)
            error = WriteAt(places[e].fd, prefix.data() + 32, 4, places[e].offset + kHeaderBytes);
        if (error != 0)
            return fail(CreateStatus::WriteFailed, error, "");
    }
    // Each volume carries the set's description after its slices, so any
    // one volume is enough to check the set; the index file carries only that.
    for (size_t f = 0; f < outputs.size(); ++f) {
        const uint64_t at = f == 0 ? 0 : plan.volumes[f - 1] * packetBytes;
        int error = WriteAt(outputs[f]->file.Get(), critical.data(), critical.size(), at);
        if (error == 0 && ::fsync(outputs[f]->file.Get()) != 0)
            error = CapturedErrno();
        if (error != 0)
            return fail(CreateStatus::WriteFailed, error, names[f]);
    }
    if (meter.Stopped() || StopRequested())
        return fail(CreateStatus::Cancelled, 0, "");
    // All complete: named one after the other, never over anything. A name
    // taken meanwhile undoes the ones named before it.
    for (const std::unique_ptr<Output>& output : outputs) {
        const FileStatus named = output->replacement.CommitNew(output->file.Get());
        if (!named) {
            return fail(
                named.Error() == EEXIST ? CreateStatus::OutputExists : CreateStatus::WriteFailed,
                named.Error(), output->name);
        }
        result.written.push_back(output->name);
        if (const FileStatus closed = output->file.Close(); !closed)
            return fail(CreateStatus::WriteFailed, closed.Error(), output->name);
    }
    outputs.clear();
    return result;
}

}  // namespace zendril::par2
