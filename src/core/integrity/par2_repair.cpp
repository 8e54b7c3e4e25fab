#include "core/integrity/par2_repair.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/fs/file.h"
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

// A file being rebuilt: its temporary beside the final name.
struct Rebuild {
    size_t file = 0;
    std::string temporary;
    FileHandle handle;
};

}  // namespace

SetReport VerifySet(const RecoverySet& set, const std::string& folder,
                    const std::function<bool(uint64_t, uint64_t)>& progress) {
    std::vector<FileCheck> checks;
    ProgressMeter meter(progress, BytesToCheck(set, folder));
    SetReport report = Check(set, folder, checks, &meter);
    return meter.Stopped() ? SetReport{} : report;
}

RepairResult RepairSet(const std::string& folder, const std::vector<std::string>& recoveryFiles,
                       const RepairOptions& options) {
    RepairResult result;
    const std::optional<RecoverySet> loaded = LoadRecoverySet(recoveryFiles);
    if (!loaded) {
        // Reads give up when the program is to stop.
        result.status = StopRequested() ? RepairStatus::Cancelled : RepairStatus::NoRecoverySet;
        return result;
    }
    const RecoverySet& set = *loaded;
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
    if (!report.Repairable()) {
        result.status =
            report.described ? RepairStatus::NotEnoughRecovery : RepairStatus::NoRecoverySet;
        return result;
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

    // The recovery slices to use: the first ones whose rows of the code's
    // matrix are independent on the lost columns (the code's matrix is not
    // always invertible, so a dependent row is passed over).
    std::vector<uint32_t> exponents;
    for (const auto& [exponent, where] : set.recoverySlices) exponents.push_back(exponent);
    std::vector<uint16_t> lostBases(m);
    for (size_t k = 0; k < m; ++k) lostBases[k] = InputSliceBase(lost[k]);
    std::vector<uint32_t> chosen;
    GfMatrix matrix;
    if (m > 0) {
        std::vector<uint16_t> rows(exponents.size() * m);
        for (size_t r = 0; r < exponents.size(); ++r) {
            for (size_t k = 0; k < m; ++k) rows[r * m + k] = GfPower(lostBases[k], exponents[r]);
        }
        const std::vector<size_t> taken = IndependentRows(rows, exponents.size(), m);
        if (taken.size() < m) {
            result.status = RepairStatus::NotEnoughRecovery;
            return result;
        }
        matrix.size = m;
        for (size_t r : taken) {
            chosen.push_back(exponents[r]);
            matrix.cells.insert(matrix.cells.end(), rows.begin() + static_cast<ptrdiff_t>(r * m),
                                rows.begin() + static_cast<ptrdiff_t>((r + 1) * m));
        }
    }
    const std::optional<GfMatrix> inverse = m > 0 ? Invert(matrix) : GfMatrix{};
    if (!inverse) {
        result.status = RepairStatus::NotEnoughRecovery;
        return result;
    }

    // Temporaries for every file not intact, beside it.
    std::vector<Rebuild> rebuilds;
    auto removeTemporaries = [&] {
        for (Rebuild& rebuild : rebuilds) {
            rebuild.handle.Reset();
            ::unlink(rebuild.temporary.c_str());
        }
    };
    auto fail = [&](RepairStatus status, int error, const std::string& path) {
        removeTemporaries();
        result.status = status;
        result.error = error;
        result.path = path;
        return result;
    };
    std::vector<int> rebuildOf(set.files.size(), -1);
    for (size_t i = 0; i < set.files.size(); ++i) {
        if (report.files[i].state == FileState::Intact)
            continue;
        Rebuild rebuild;
        rebuild.file = i;
        std::string pattern = folder + "/." + set.files[i].name + ".repair-XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return fail(RepairStatus::WriteFailed, errno, folder);
        rebuild.temporary = pattern;
        rebuild.handle = FileHandle(fd);
        rebuildOf[i] = static_cast<int>(rebuilds.size());
        rebuilds.push_back(std::move(rebuild));
        if (::ftruncate(fd, static_cast<off_t>(set.files[i].length)) != 0)
            return fail(RepairStatus::WriteFailed, errno, pattern);
    }

    // The lost slices are sums of the slices still there: with A the rows
    // of the chosen recovery slices on the lost columns, lost = A^-1 (R + P),
    // P being what the intact slices add to each recovery slice.
    CodecJob job;
    job.sliceSize = set.sliceSize;
    job.outputs = m;
    job.memoryLimit = options.memoryLimit;
    job.progress = meter.LastStep();
    std::vector<uint16_t> sourceBases;  // 0 for a recovery slice
    std::vector<size_t> sourceChosen;
    for (size_t i = 0; i < set.files.size(); ++i) {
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
    if (m == 0)
        job.sources.clear();
    for (size_t r = 0; r < chosen.size(); ++r) {
        const RecoverySliceLocation& where = set.recoverySlices.at(chosen[r]);
        job.sources.push_back({where.path, where.dataOffset, set.sliceSize});
        sourceBases.push_back(0);
        sourceChosen.push_back(r);
    }
    std::vector<uint16_t> powers(m);
    job.coefficients = [&](size_t source, uint16_t* column) {
        if (sourceBases[source] == 0) {
            for (size_t k = 0; k < m; ++k) column[k] = inverse->At(k, sourceChosen[source]);
            return;
        }
        for (size_t r = 0; r < m; ++r) powers[r] = GfPower(sourceBases[source], chosen[r]);
        for (size_t k = 0; k < m; ++k) {
            uint16_t sum = 0;
            for (size_t r = 0; r < m; ++r) sum ^= GfMultiply(inverse->At(k, r), powers[r]);
            column[k] = sum;
        }
    };
    // Output k is lost slice k: where it goes in its file's temporary.
    std::vector<std::pair<size_t, uint64_t>> target(m);  // rebuild, offset in file
    for (size_t k = 0; k < m; ++k) {
        size_t file = std::upper_bound(firstSlice.begin(), firstSlice.end(), lost[k]) -
                      firstSlice.begin() - 1;
        // Files without slices share their start with the next file.
        while (checks[file].good.size() <= lost[k] - firstSlice[file]) ++file;
        target[k] = {static_cast<size_t>(rebuildOf[file]),
                     (lost[k] - firstSlice[file]) * set.sliceSize};
    }
    int writeError = 0;
    job.sink = [&](size_t output, uint64_t offset, const uint8_t* data, size_t size) {
        const Rebuild& rebuild = rebuilds[target[output].first];
        const uint64_t at = target[output].second + offset;
        const uint64_t length = set.files[rebuild.file].length;
        if (at >= length)
            return true;
        const size_t keep = static_cast<size_t>(std::min<uint64_t>(size, length - at));
        writeError = WriteAt(rebuild.handle.Get(), data, keep, at);
        return writeError == 0;
    };
    switch (RunCodec(job)) {
        case CodecResult::Done:
            break;
        case CodecResult::ReadFailed:
            return fail(RepairStatus::ReadFailed, EIO, "");
        case CodecResult::WriteFailed:
            return fail(RepairStatus::WriteFailed, writeError, "");
        case CodecResult::Cancelled:
            return fail(RepairStatus::Cancelled, 0, "");
    }

    // The intact slices of a damaged file go to its temporary as they are.
    std::vector<uint8_t> buffer(1 << 20);
    for (Rebuild& rebuild : rebuilds) {
        const size_t i = rebuild.file;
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
                // the sized temporary already holds.
                if (*got == 0)
                    break;
                if (const int error = WriteAt(rebuild.handle.Get(), buffer.data(), *got, at)) {
                    if (StopRequested())
                        return fail(RepairStatus::Cancelled, 0, "");
                    return fail(RepairStatus::WriteFailed, error, rebuild.temporary);
                }
                at += *got;
            }
        }
        if (::fsync(rebuild.handle.Get()) != 0)
            return fail(RepairStatus::WriteFailed, errno, rebuild.temporary);
    }

    // Every rebuild is checked before any takes its place.
    for (Rebuild& rebuild : rebuilds) {
        const FileDescription& file = set.files[rebuild.file];
        const FileSums sums = SumFile(rebuild.temporary, set.sliceSize, false);
        if (sums.stopped)
            return fail(RepairStatus::Cancelled, 0, "");
        if (!sums.readable || sums.length != file.length || sums.md5 != file.md5)
            return fail(RepairStatus::RebuildMismatch, 0, folder + "/" + file.name);
    }
    for (Rebuild& rebuild : rebuilds) {
        const size_t i = rebuild.file;
        const std::string path = folder + "/" + set.files[i].name;
        struct stat info {};
        const bool replacing = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        ::fchmod(rebuild.handle.Get(), replacing ? (info.st_mode & 07777) : 0644);
        rebuild.handle.Reset();
        const int moved = replacing ? ::rename(rebuild.temporary.c_str(), path.c_str())
                                    : ::renameat2(AT_FDCWD, rebuild.temporary.c_str(), AT_FDCWD,
                                                  path.c_str(), RENAME_NOREPLACE);
        if (moved != 0)
            return fail(RepairStatus::WriteFailed, errno, path);
        rebuild.temporary.clear();
        report.files[i].state = FileState::Repaired;
    }
    result.status = RepairStatus::Repaired;
    return result;
}

}  // namespace zendril::par2
