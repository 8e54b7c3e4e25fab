#include "core/integrity/par2_repair.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/fs/file.h"
#include "core/fs/replacement.h"
#include "core/integrity/par2_codec.h"
#include "core/integrity/par2_field.h"
#include "core/integrity/par2_scan.h"

namespace zendril::par2 {

namespace {

// What the check found per file, beyond the report: which slices are good
// where they lie, and how long the file on disk is.
struct FileCheck {
    std::vector<bool> good;
    uint64_t sizeOnDisk = 0;
};

// The bytes the check reads of each file, as they lie on disk now.
uint64_t BytesToCheck(const RecoverySet& set, const std::string& folder) {
    uint64_t bytes = 0;
    for (const FileDescription& file : set.files) {
        int64_t size = 0;
        if (!file.name.empty() && KindOf(folder + "/" + file.name, &size) == FileKind::Regular)
            bytes += std::min(static_cast<uint64_t>(size), file.length);
    }
    return bytes;
}

// Reads every file of the set for its checksums; the bytes read are counted
// on meter (may be null), which may stop the check: the report then says
// nothing sound, and the caller asks meter.
SetReport Check(const RecoverySet& set, const std::string& folder, std::vector<FileCheck>& checks,
                ProgressMeter* meter) {
    SetReport report;
    report.found = true;
    report.described = set.undescribedFiles.empty();
    report.sliceSize = set.sliceSize;
    report.recoverySlices = set.recoverySlices.size();
    report.files.resize(set.files.size());
    checks.assign(set.files.size(), {});
    OnBothCores(set.files.size(), [&](size_t i) {
        const FileDescription& file = set.files[i];
        FileReport& row = report.files[i];
        FileCheck& check = checks[i];
        row.name = file.name;
        row.slices = set.checksums[i].size();
        check.good.assign(row.slices, false);
        if (file.name.empty() || (meter && meter->Stopped()))
            return;  // undescribed (counted as lost below), or stopped
        const std::string path = folder + "/" + file.name;
        int64_t size = 0;
        if (KindOf(path, &size) != FileKind::Regular) {
            row.state = FileState::Missing;
            return;
        }
        check.sizeOnDisk = static_cast<uint64_t>(size);
        // Most files are whole: one MD5 over the file settles it.
        if (check.sizeOnDisk == file.length) {
            const FileSums whole = SumFile(path, set.sliceSize, false, file.length, meter);
            if (whole.stopped)
                return;
            if (whole.readable && whole.length == file.length && whole.md5 == file.md5) {
                row.state = FileState::Intact;
                check.good.assign(row.slices, true);
                row.slicesAvailable = row.slices;
                return;
            }
        }
        row.state = FileState::Damaged;
        // Read a second time when the whole file's MD5 was taken first.
        if (meter && check.sizeOnDisk == file.length)
            meter->AddToTotal(file.length);
        const FileSums sums = SumFile(path, set.sliceSize, true, file.length, meter);
        for (size_t j = 0; j < sums.slices.size() && j < row.slices; ++j) {
            const SliceChecksum& expected = set.checksums[i][j];
            if (sums.slices[j].crc32 == expected.crc32 && sums.slices[j].md5 == expected.md5) {
                check.good[j] = true;
                ++row.slicesAvailable;
            }
        }
    });
    for (FileReport& row : report.files) {
        row.slicesDamaged = row.slices - row.slicesAvailable;
        report.slicesDamaged += row.slicesDamaged;
    }
    return report;
}

// 0, or the errno of the write that failed.
int WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    return WriteAllAt(fd, data, size, static_cast<int64_t>(offset)).Error();
}

// A file being rebuilt: the new file, without a name until it is checked
// (declared in this order so the descriptor closes before the replacement
// drops a hidden name).
struct Rebuild {
    size_t file = 0;
    Replacement replacement;
    FileHandle handle;
};

// The MD5 of a rebuilt file, read back through its descriptor.
struct ReadBack {
    bool readable = false;
    bool stopped = false;
    uint64_t length = 0;
    Md5Digest md5{};
};

ReadBack SumBack(int fd, ProgressMeter& meter) {
    ReadBack back;
    Md5 md5;
    std::vector<uint8_t> buffer(1 << 20);
    while (true) {
        const FileResult<size_t> got =
            ReadFullyAt(fd, buffer.data(), buffer.size(), static_cast<int64_t>(back.length));
        if (!got) {
            back.stopped = StopRequested();
            return back;
        }
        if (*got == 0)
            break;
        md5.Update(buffer.data(), *got);
        back.length += *got;
        // Counted nowhere, but the stop request is looked at.
        if (!meter.Add(0)) {
            back.stopped = true;
            return back;
        }
    }
    back.md5 = md5.Finish();
    back.readable = true;
    return back;
}

// A name the set's folder can hold as one of its own files.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

SetReport VerifySet(const RecoverySet& set, const std::string& folder,
                    const std::function<bool(uint64_t, uint64_t)>& progress) {
    std::vector<FileCheck> checks;
    ProgressMeter meter(progress, BytesToCheck(set, folder));
    SetReport report = Check(set, folder, checks, &meter);
    return meter.Stopped() ? SetReport{} : report;
}

RepairResult RepairSet(const std::string& folder, const RecoverySet& set,
                       const RepairOptions& options) {
    RepairResult result;
    if (set.checksums.size() != set.files.size() || set.sliceSize == 0) {
        result.status = RepairStatus::NoRecoverySet;
        return result;
    }
    // The files are read to be checked, and about as much once more to
    // rebuild what is lost: the progress counts both, and may stop either.
    uint64_t described = 0;
    for (const FileDescription& file : set.files) described += file.length;
    ProgressMeter meter(options.progress, BytesToCheck(set, folder) + described);
    std::vector<FileCheck> checks;
    result.report = Check(set, folder, checks, &meter);
    SetReport& report = result.report;
    if (meter.Stopped()) {
        result.status = RepairStatus::Cancelled;
        return result;
    }
    if (report.slicesDamaged == 0 && report.described) {
        // Empty files have no slices: a missing one is made again.
        bool allThere = true;
        for (const FileReport& row : report.files)
            allThere = allThere && row.state == FileState::Intact;
        if (allThere) {
            result.status = RepairStatus::NothingToRepair;
            return result;
        }
    }
    // Whoever asked may know better of some file than the recovery files.
    if (options.keep) {
        for (size_t i : options.keep(report)) {
            if (i < report.files.size() && report.files[i].state != FileState::Intact)
                result.disagreeing.push_back(i);
        }
        std::sort(result.disagreeing.begin(), result.disagreeing.end());
        result.disagreeing.erase(std::unique(result.disagreeing.begin(), result.disagreeing.end()),
                                 result.disagreeing.end());
        if (!result.disagreeing.empty()) {
            result.status = RepairStatus::Disagrees;
            return result;
        }
    }
    if (!report.Repairable()) {
        result.status =
            report.described ? RepairStatus::NotEnoughRecovery : RepairStatus::NoRecoverySet;
        return result;
    }
    for (size_t i = 0; i < set.files.size(); ++i) {
        if (report.files[i].state != FileState::Intact && !PlainName(set.files[i].name)) {
            result.status = RepairStatus::NoRecoverySet;
            return result;
        }
    }

    // Every input slice's place in the set, and the lost ones.
    std::vector<uint64_t> firstSlice(set.files.size());
    std::vector<uint32_t> lost;  // global slice indices
    uint64_t index = 0;
    for (size_t i = 0; i < set.files.size(); ++i) {
        firstSlice[i] = index;
        for (uint64_t j = 0; j < checks[i].good.size(); ++j, ++index) {
            if (!checks[i].good[j])
                lost.push_back(static_cast<uint32_t>(index));
        }
    }
    const size_t m = lost.size();
    // The matrix of the lost slices is all the arithmetic holds beyond the
    // slices being rebuilt; a set with more lost slices than the memory
    // setting allows for it is refused before any of the work.
    const uint64_t matrixBytes = uint64_t{m} * m * 2;
    if (matrixBytes > options.memoryLimit) {
        result.status = RepairStatus::TooLarge;
        result.memoryNeeded = matrixBytes;
        return result;
    }

    // The recovery slices to use: the first ones whose rows of the code's
    // matrix are independent on the lost columns (the code's matrix is not
    // always invertible, so a dependent row is passed over). Rows are taken
    // one at a time, so what is held is at most one row per lost slice
    // however many recovery slices there are. The matrix work counts in the
    // progress about as much as the same work on the slices would.
    std::vector<uint16_t> lostBases(m);
    for (size_t k = 0; k < m; ++k) lostBases[k] = InputSliceBase(lost[k]);
    const MatrixProgress matrixProgress = [&](uint64_t cells) {
        return !StopRequested() && meter.Add(2 * cells / std::max<size_t>(m, 1));
    };
    std::vector<uint32_t> chosen;
    IndependentRowSet rows(m);
    if (m > 0) {
        meter.AddToTotal(2 * uint64_t{m} * m / 3);
        std::vector<uint16_t> row(m);
        for (const auto& [exponent, where] : set.recoverySlices) {
            for (size_t k = 0; k < m; ++k) row[k] = GfPower(lostBases[k], exponent);
            const IndependentRowSet::Offer offer = rows.Add(row.data(), matrixProgress);
            if (offer == IndependentRowSet::Offer::Stopped) {
                result.status = RepairStatus::Cancelled;
                return result;
            }
            if (offer == IndependentRowSet::Offer::Kept)
                chosen.push_back(exponent);
            if (rows.Full())
                break;
        }
        if (!rows.Full()) {
            result.status = RepairStatus::NotEnoughRecovery;
            return result;
        }
    }

    // The new files, without names, for every file not intact.
    std::vector<std::unique_ptr<Rebuild>> rebuilds;
    auto fail = [&](RepairStatus status, int error, std::string path) {
        rebuilds.clear();  // what has no name yet goes
        result.status = status;
        result.error = error;
        result.path = std::move(path);
        return result;
    };
    std::vector<int> rebuildOf(set.files.size(), -1);
    for (size_t i = 0; i < set.files.size(); ++i) {
        if (report.files[i].state == FileState::Intact)
            continue;
        auto rebuild = std::make_unique<Rebuild>();
        rebuild->file = i;
        const std::string path = folder + "/" + set.files[i].name;
        FileResult<FileHandle> made = rebuild->replacement.CreateFresh(path);
        if (!made)
            return fail(RepairStatus::WriteFailed, made.Error(), path);
        rebuild->handle = std::move(*made);
        const int fd = rebuild->handle.Get();
        rebuildOf[i] = static_cast<int>(rebuilds.size());
        rebuilds.push_back(std::move(rebuild));
        if (::ftruncate(fd, static_cast<off_t>(set.files[i].length)) != 0)
            return fail(RepairStatus::WriteFailed, errno, path);
    }

    // The lost slices are sums of the slices still there: with A the rows
    // of the chosen recovery slices on the lost columns, A lost = R + P, P
    // being what the intact slices add to each recovery slice. The codec
    // sums R + P (each row times its scale) with each slice's own
    // coefficients, and the row set solves the system on every pass's sums.
    CodecJob job;
    job.sliceSize = set.sliceSize;
    job.outputs = m;
    job.memoryLimit = options.memoryLimit - matrixBytes;
    job.progress = meter.LastStep();
    job.finish = [&](uint8_t* const* sums, size_t begin, size_t end) {
        return rows.Solve(sums, begin, end,
                          [&](uint64_t) { return !StopRequested() && meter.Add(0); });
    };
    std::vector<uint16_t> sourceBases;  // 0 for a recovery slice
    std::vector<size_t> sourceChosen;
    for (size_t i = 0; i < set.files.size() && m > 0; ++i) {
        const std::string path = folder + "/" + set.files[i].name;
        for (uint64_t j = 0; j < checks[i].good.size(); ++j) {
            if (!checks[i].good[j])
                continue;
            const uint64_t offset = j * set.sliceSize;
            const uint64_t expected = std::min(set.sliceSize, set.files[i].length - offset);
            const uint64_t onDisk =
                checks[i].sizeOnDisk > offset ? checks[i].sizeOnDisk - offset : 0;
            job.sources.push_back({path, offset, std::min(expected, onDisk)});
            sourceBases.push_back(InputSliceBase(static_cast<uint32_t>(firstSlice[i] + j)));
            sourceChosen.push_back(0);
        }
    }
    for (size_t r = 0; r < chosen.size(); ++r) {
        const RecoverySliceLocation& where = set.recoverySlices.at(chosen[r]);
        job.sources.push_back({where.path, where.dataOffset, set.sliceSize});
        sourceBases.push_back(0);
        sourceChosen.push_back(r);
    }
    job.coefficients = [&](size_t source, uint16_t* column) {
        if (sourceBases[source] == 0) {
            std::fill(column, column + m, 0);
            column[sourceChosen[source]] = rows.Scale(sourceChosen[source]);
            return;
        }
        for (size_t r = 0; r < m; ++r)
            column[r] = GfMultiply(rows.Scale(r), GfPower(sourceBases[source], chosen[r]));
    };
    // Output t is lost slice Unknown(t): where it goes in its file.
    std::vector<std::pair<size_t, uint64_t>> target(m);  // rebuild, offset in file
    for (size_t t = 0; t < m; ++t) {
        const uint32_t slice = lost[rows.Unknown(t)];
        size_t file =
            std::upper_bound(firstSlice.begin(), firstSlice.end(), slice) - firstSlice.begin() - 1;
        // Files without slices share their start with the next file.
        while (checks[file].good.size() <= slice - firstSlice[file]) ++file;
        target[t] = {static_cast<size_t>(rebuildOf[file]),
                     (slice - firstSlice[file]) * set.sliceSize};
    }
    int writeError = 0;
    std::string writePath;
    job.sink = [&](size_t output, uint64_t offset, const uint8_t* data, size_t size) {
        const Rebuild& rebuild = *rebuilds[target[output].first];
        const uint64_t at = target[output].second + offset;
        const uint64_t length = set.files[rebuild.file].length;
        if (at >= length)
            return true;
        const size_t keep = static_cast<size_t>(std::min<uint64_t>(size, length - at));
        writeError = WriteAt(rebuild.handle.Get(), data, keep, at);
        writePath = folder + "/" + set.files[rebuild.file].name;
        return writeError == 0;
    };
    switch (RunCodec(job)) {
        case CodecResult::Done:
            break;
        case CodecResult::ReadFailed:
            return fail(RepairStatus::ReadFailed, EIO, "");
        case CodecResult::WriteFailed:
            return fail(RepairStatus::WriteFailed, writeError, writePath);
        case CodecResult::Cancelled:
            return fail(RepairStatus::Cancelled, 0, "");
    }

    // The intact slices of a damaged file go to its new file as they are.
    std::vector<uint8_t> buffer(1 << 20);
    for (const std::unique_ptr<Rebuild>& rebuild : rebuilds) {
        const size_t i = rebuild->file;
        const std::string path = folder + "/" + set.files[i].name;
        FileHandle source;
        for (uint64_t j = 0; j < checks[i].good.size(); ++j) {
            if (!checks[i].good[j])
                continue;
            if (!source.Valid()) {
                FileResult<FileHandle> opened = OpenForReading(path);
                if (!opened)
                    return fail(RepairStatus::ReadFailed, opened.Error(), path);
                source = std::move(*opened);
            }
            const uint64_t begin = j * set.sliceSize;
            const uint64_t end = std::min(set.files[i].length, begin + set.sliceSize);
            for (uint64_t at = begin; at < end;) {
                const size_t want =
                    static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
                const FileResult<size_t> got =
                    ReadFullyAt(source.Get(), buffer.data(), want, static_cast<int64_t>(at));
                if (!got && StopRequested())
                    return fail(RepairStatus::Cancelled, 0, "");
                if (!got)
                    return fail(RepairStatus::ReadFailed, got.Error(), path);
                // Past the file's end the slice was checked as zeros, which
                // the sized new file already holds.
                if (*got == 0)
                    break;
                if (const int error = WriteAt(rebuild->handle.Get(), buffer.data(), *got, at)) {
                    if (StopRequested())
                        return fail(RepairStatus::Cancelled, 0, "");
                    return fail(RepairStatus::WriteFailed, error, path);
                }
                at += *got;
                if (!meter.Add(0))
                    return fail(RepairStatus::Cancelled, 0, "");
            }
        }
        if (::fsync(rebuild->handle.Get()) != 0)
            return fail(RepairStatus::WriteFailed, errno, path);
    }

    // Every rebuild is checked before any takes its place.
    for (const std::unique_ptr<Rebuild>& rebuild : rebuilds) {
        const FileDescription& file = set.files[rebuild->file];
        const ReadBack back = SumBack(rebuild->handle.Get(), meter);
        if (back.stopped)
            return fail(RepairStatus::Cancelled, 0, "");
        if (!back.readable || back.length != file.length || back.md5 != file.md5)
            return fail(RepairStatus::RebuildMismatch, 0, folder + "/" + file.name);
    }
    // Lost files first: a name that was taken meanwhile stops the run
    // before any file that is there is replaced.
    for (const bool replacing : {false, true}) {
        for (const std::unique_ptr<Rebuild>& rebuild : rebuilds) {
            const size_t i = rebuild->file;
            if ((report.files[i].state == FileState::Damaged) != replacing)
                continue;
            const std::string path = folder + "/" + set.files[i].name;
            const int fd = rebuild->handle.Get();
            const FileStatus named =
                replacing ? rebuild->replacement.Commit(fd) : rebuild->replacement.CommitNew(fd);
            if (!named)
                return fail(RepairStatus::WriteFailed, named.Error(), path);
            report.files[i].state = FileState::Repaired;
        }
    }
    rebuilds.clear();
    result.status = RepairStatus::Repaired;
    return result;
}

RepairResult RepairSet(const std::string& folder, const std::vector<std::string>& recoveryFiles,
                       const RepairOptions& options) {
    const std::optional<RecoverySet> loaded = LoadRecoverySet(recoveryFiles);
    if (!loaded) {
        RepairResult result;
        // Reads give up when the program is to stop.
        result.status = StopRequested() ? RepairStatus::Cancelled : RepairStatus::NoRecoverySet;
        return result;
    }
    return RepairSet(folder, *loaded, options);
}

}  // namespace zendril::par2
