#include "core/engine/set_recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>

#include "core/engine/run_reporter.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/format/present_parts.h"
#include "core/fs/file.h"
#include "core/integrity/par2_field.h"
#include "core/integrity/par2_format.h"
#include "core/integrity/par2_scan.h"
#include "core/integrity/sha256.h"
#include "core/integrity/sha256_list.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {

namespace {

// Progress of writing or using recovery files as the host's percentage and
// remaining time, and the host's confirmed cancel as the answer. Calls come
// one at a time.
std::function<bool(uint64_t, uint64_t)> HostProgress(Host* host) {
    if (!host)
        return {};
    struct State {
        int percent = -1;
        RateEstimator rate;
        uint64_t done = 0;
        uint32_t since = 0;  // the clock when the work went on after the last call
    };
    auto state = std::make_shared<State>();
    host->SecondsRemaining(0);
    state->since = host->TickCount();
    return [host, state](uint64_t done, uint64_t total) {
        const int percent =
            PercentOf(static_cast<int64_t>(std::min(done, total)), static_cast<int64_t>(total));
        if (percent != state->percent) {
            state->percent = percent;
            host->Progress(total == 0 ? 100 : percent);
        }
        if (done > state->done) {
            const uint32_t now = host->TickCount();
            const std::optional<uint32_t> seconds =
                state->rate.Pass(done - state->done, now - state->since,
                                 static_cast<int64_t>(total - std::min(done, total)));
            if (seconds) {
                host->SecondsRemaining(*seconds);
                // The work is read first, quickly, then computed, slowly:
                // each estimate takes the pace of the last stretch alone,
                // or the fast start would promise an early end.
                state->rate.StartPart();
            }
            state->done = done;
        }
        host->WaitWhilePaused();
        // A pause is no part of the pace.
        state->since = host->TickCount();
        return !host->CancelRequested();
    };
}

}  // namespace

RecoveryPlace RecoveryPlaceOf(const std::string& pattern) {
    // The first part's name is the set's name: film.avi.ZDP.
    const std::string first = PartPath(pattern, 0);
    RecoveryPlace place;
    const size_t slash = first.rfind('/');
    if (slash == std::string::npos) {
        place.folder = ".";
        place.baseName = first;
    } else {
        place.folder = slash == 0 ? "/" : first.substr(0, slash);
        place.baseName = first.substr(slash + 1);
    }
    return place;
}

std::string IndexPath(const RecoveryPlace& place) {
    return place.folder + "/" + par2::IndexFileName(place.baseName);
}

RecoveryReport WriteRecoveryFiles(Host& host, const std::vector<std::string>& parts,
                                  const RecoveryPlace& place, par2::RecoveryAmount amount,
                                  bool replace) {
    par2::CreateOptions options;
    options.replaceExisting = replace;
    options.inputs = parts;
    options.folder = place.folder;
    options.baseName = place.baseName;
    options.amount = amount;
    options.progress = HostProgress(&host);
    host.Progress(0);
    const par2::CreateResult created = par2::CreateRecoveryFiles(options);
    RecoveryReport report;
    report.status = created.status;
    report.error = created.error;
    report.path = created.path;
    report.written = created.written;
    switch (created.status) {
        case par2::CreateStatus::Done:
            report.result = RecoveryReport::Result::Written;
            for (const std::string& file : report.written) {
                int64_t size = 0;
                if (KindOf(file, &size) == FileKind::Regular)
                    report.bytesWritten += size;
            }
            host.Progress(100);
            break;
        case par2::CreateStatus::Cancelled:
            report.result = RecoveryReport::Result::Canceled;
            break;
        default:
            report.result = RecoveryReport::Result::Failed;
            if (report.path.empty())
                report.path = IndexPath(place);
            break;
    }
    return report;
}

std::optional<uint64_t> PlannedRecoveryBytes(const std::string& pattern,
                                             const std::vector<int64_t>& sizes,
                                             par2::RecoveryAmount amount) {
    // A set the format cannot hold is not named part by part first.
    if (sizes.size() > par2::kMaxInputSlices)
        return std::nullopt;
    std::vector<uint64_t> lengths;
    std::vector<std::string> names;
    lengths.reserve(sizes.size());
    names.reserve(sizes.size());
    for (size_t row = 0; row < sizes.size(); ++row) {
        lengths.push_back(static_cast<uint64_t>(std::max<int64_t>(sizes[row], 0)));
        names.push_back(PartPath(pattern, static_cast<int64_t>(row)));
    }
    const par2::RecoveryPlan plan = par2::PlanRecovery(lengths, amount);
    if (!plan.possible)
        return std::nullopt;
    return par2::RecoveryFilesBytes(names, lengths, plan, par2::CreateOptions{}.creator);
}

std::vector<std::string> RecoveryFilesOf(const RecoveryPlace& place) {
    return par2::FindRecoveryFiles(place.folder, place.baseName);
}

namespace {

// Whether set describes exactly the parts of these sizes at place, and
// nothing it cannot check.
bool DescribesParts(const par2::RecoverySet& set, const RecoveryPlace& place,
                    const std::vector<int64_t>& sizes) {
    if (!set.undescribedFiles.empty() || set.files.size() != sizes.size())
        return false;
    std::vector<bool> seen(sizes.size(), false);
    for (const par2::FileDescription& file : set.files) {
        const int64_t row = RowOfPartName(place, file.name);
        if (row < 0 || row >= static_cast<int64_t>(sizes.size()))
            return false;
        const size_t at = static_cast<size_t>(row);
        if (seen[at] || file.length != static_cast<uint64_t>(sizes[at]))
            return false;
        seen[at] = true;
    }
    return true;
}

}  // namespace

std::optional<par2::RecoverySet> RecoverySetOfParts(const std::vector<std::string>& files,
                                                    const std::string& pattern,
                                                    const std::vector<int64_t>& sizes) {
    const RecoveryPlace place = RecoveryPlaceOf(pattern);
    // What the files may claim is bounded by the plan's parts, as a merge
    // bounds it by the set's.
    uint64_t planned = 0;
    for (int64_t size : sizes) planned += static_cast<uint64_t>(std::max<int64_t>(size, 0));
    par2::LoadLimits limits;
    limits.maxSliceSize = planned + 4;
    limits.maxFiles = sizes.size();
    limits.maxBytesPerFile = 3 * limits.maxSliceSize + (uint64_t{64} << 20);
    limits.stop = [] { return StopRequested(); };
    std::optional<par2::RecoverySet> first;
    // Each file on its own: a repair may take its set from any of them, so a
    // file of another set, or one that holds none, makes them all suspect.
    for (const std::string& file : files) {
        std::optional<par2::RecoverySet> set = par2::LoadRecoverySet({file}, limits);
        if (!set || !DescribesParts(*set, place, sizes) || (first && set->setId != first->setId))
            return std::nullopt;
        if (!first)
            first = std::move(set);
    }
    return first;
}

std::optional<RecoveryRemovalFailure> RemoveRecoveryFiles(const std::vector<std::string>& files,
                                                          std::vector<std::string>& removed) {
    for (const std::string& file : files) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            return RecoveryRemovalFailure{file, errno};
        removed.push_back(file);
    }
    return std::nullopt;
}

PartsAgainstRecovery CompareWithRecovery(Host& host, const std::string& pattern,
                                         const par2::RecoverySet& set,
                                         const std::vector<int64_t>& rows) {
    const RecoveryPlace place = RecoveryPlaceOf(pattern);
    std::map<int64_t, const par2::FileDescription*> described;
    for (const par2::FileDescription& file : set.files)
        described[RowOfPartName(place, file.name)] = &file;
    uint64_t total = 0;
    for (int64_t row : rows) {
        if (const auto it = described.find(row); it != described.end())
            total += it->second->length;
    }
    host.Progress(0);
    par2::ProgressMeter meter(HostProgress(&host), total);
    std::vector<uint8_t> differs(rows.size(), 0);
    par2::OnBothCores(rows.size(), [&](size_t k) {
        const auto it = described.find(rows[k]);
        if (it == described.end()) {
            differs[k] = 1;
            return;
        }
        if (meter.Stopped())
            return;
        const par2::FileDescription& file = *it->second;
        // One byte past the length shows a part that is longer.
        const par2::FileSums sums = par2::SumFile(PartPath(pattern, rows[k]), set.sliceSize, false,
                                                  file.length + 1, &meter);
        differs[k] = !sums.readable || sums.length != file.length || sums.md5 != file.md5;
    });
    PartsAgainstRecovery result;
    if (meter.Stopped()) {
        result.canceled = true;
        return result;
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        if (differs[k])
            result.differing.push_back(rows[k]);
    }
    std::sort(result.differing.begin(), result.differing.end());
    host.Progress(100);
    return result;
}

namespace {

// What the set's own first part says of the set, and the parts as they lie.
struct SetShape {
    bool headerRead = false;
    PartHeader header;
    std::optional<int64_t> announced;  // version 2: the bytes of all its parts
    // Rows present (regular files) and their sizes, in row order.
    std::vector<std::pair<int64_t, uint64_t>> present;
    uint64_t presentBytes = 0;
};

std::string PartOfPlace(const RecoveryPlace& place, int64_t row) {
    return place.folder + "/" + place.baseName + (row == 0 ? "" : std::to_string(row - 1));
}

SetShape ShapeOf(const RecoveryPlace& place) {
    SetShape shape;
    const std::string first = PartOfPlace(place, 0);
    if (ReadPartHeader(first.c_str(), shape.header) == HeaderStatus::Ok) {
        shape.headerRead = true;
        if (shape.header.version == 2) {
            shape.announced = AnnouncedSetBytes(shape.header.totalSize, shape.header.partCount,
                                                shape.header.verify);
        }
    }
    // No recovery set describes more files than the format allows: rows
    // beyond that are never looked at.
    const int64_t rows = shape.headerRead
                             ? std::min<int64_t>(shape.header.partCount, par2::kMaxInputSlices)
                             : par2::kMaxInputSlices;
    const std::optional<std::vector<int64_t>> inFolder =
        RowsInFolder(place.folder + "/" + place.baseName, rows);
    if (!inFolder)
        return shape;
    for (int64_t row : *inFolder) {
        int64_t size = 0;
        if (KindOf(PartOfPlace(place, row), &size) == FileKind::Regular) {
            shape.present.push_back({row, static_cast<uint64_t>(size)});
            shape.presentBytes += static_cast<uint64_t>(size);
        }
    }
    return shape;
}

// The bounds on what recovery files may claim: their time and memory
// follow the set's real size, never what a file says.
par2::LoadLimits LimitsFor(const SetShape& shape, Host* host) {
    par2::LoadLimits limits;
    uint64_t setBytes = shape.presentBytes;
    if (shape.announced)
        setBytes = std::max(setBytes, static_cast<uint64_t>(*shape.announced));
    // A few more files than parts: recovery files made over a folder that
    // holds the parts and some other files are told apart as such.
    if (shape.headerRead)
        limits.maxFiles = uint64_t{shape.header.partCount} + 64;
    // A slice larger than the set is never needed. Without the set's total
    // (a lost first part, a set of the old kind) the parts present say less:
    // a slice as large as the writers choose on their own is allowed.
    limits.maxSliceSize = shape.announced
                              ? static_cast<uint64_t>(*shape.announced) + 4
                              : std::max<uint64_t>(4 * setBytes, par2::kMaxChosenSliceSize);
    // Recovery data worth the set once over (with its slices' padding and
    // packet headers) is all a repair can use; a file far larger is read
    // only that far.
    limits.maxBytesPerFile = 3 * std::max(setBytes, limits.maxSliceSize) + (uint64_t{64} << 20);
    limits.stop = [host] { return StopRequested() || (host && host->CancelRequested()); };
    return limits;
}

// Why a candidate set cannot be this set's, or nothing when it agrees.
std::optional<RecoveryUse> Disagreement(const par2::RecoverySet& set, const RecoveryPlace& place,
                                        const SetShape& shape) {
    std::vector<int64_t> rows;
    uint64_t described = 0;
    for (const par2::FileDescription& file : set.files) {
        if (file.name.empty())
            continue;  // undescribed: judged by the others
        const int64_t row = RowOfPartName(place, file.name);
        if (row < 0 || (shape.headerRead && row >= shape.header.partCount))
            return RecoveryUse::ForeignNames;
        rows.push_back(row);
        described += file.length;
    }
    std::sort(rows.begin(), rows.end());
    if (std::adjacent_find(rows.begin(), rows.end()) != rows.end())
        return RecoveryUse::OtherSplit;
    // Every part of a split has bytes, so a set of this split describes
    // each of them: as many as the header counts, or, with the first part
    // lost, rows 0 to the last without a gap.
    const size_t count = set.files.size();
    if (shape.headerRead) {
        if (count != shape.header.partCount)
            return RecoveryUse::OtherSplit;
        if (shape.announced && set.undescribedFiles.empty() &&
            described != static_cast<uint64_t>(*shape.announced))
            return RecoveryUse::OtherSplit;
    } else if (set.undescribedFiles.empty() &&
               (rows.empty() || rows.front() != 0 ||
                rows.back() != static_cast<int64_t>(rows.size()) - 1)) {
        return RecoveryUse::OtherSplit;
    }
    return std::nullopt;
}

// How many parts present have the size the set describes for them.
size_t PartsAgreeing(const par2::RecoverySet& set, const RecoveryPlace& place,
                     const SetShape& shape) {
    size_t agreeing = 0;
    for (const par2::FileDescription& file : set.files) {
        const int64_t row = RowOfPartName(place, file.name);
        const auto at = std::lower_bound(shape.present.begin(), shape.present.end(),
                                         std::make_pair(row, uint64_t{0}));
        if (at != shape.present.end() && at->first == row && at->second == file.length)
            ++agreeing;
    }
    return agreeing;
}

SetRecovery Choose(const RecoveryPlace& place, const SetShape& shape, Host* host) {
    SetRecovery found;
    found.place = place;
    const std::vector<std::string> files = RecoveryFilesOf(place);
    if (files.empty())
        return found;
    found.use = RecoveryUse::OtherSplit;
    if (shape.headerRead && shape.header.partCount > par2::kMaxInputSlices)
        return found;  // more parts than any recovery set can describe
    par2::LoadedSets loaded = par2::LoadRecoverySets(files, LimitsFor(shape, host));
    if (loaded.stopped) {
        found.use = RecoveryUse::Stopped;
        return found;
    }
    size_t best = 0;
    for (par2::RecoverySet& set : loaded.sets) {
        const std::optional<RecoveryUse> against = Disagreement(set, place, shape);
        if (against) {
            // Foreign names are the graver finding: said when no set agrees.
            if (*against == RecoveryUse::ForeignNames)
                found.use = RecoveryUse::ForeignNames;
            continue;
        }
        // The sets come with those in most files first: of two that agree
        // as well, that one is kept.
        const size_t agreeing = PartsAgreeing(set, place, shape) + 1;
        if (agreeing > best) {
            best = agreeing;
            found.set = std::move(set);
        }
    }
    if (found.set)
        found.use = RecoveryUse::Chosen;
    return found;
}

// What a part's own evidence is made of: the check byte after its data
// (where the set has them) and its line in the list (where there is one).
struct OwnEvidence {
    bool checkBytes = false;
    uint64_t dataStart = 0;  // the first part's header comes first
    const Sha256Entry* line = nullptr;
};

// Whether the part at path is sound by its own evidence. Reads the part
// once; nothing when it cannot be read or the reading was stopped.
std::optional<bool> SoundByItself(const std::string& path, const OwnEvidence& evidence,
                                  Host* host) {
    if (!evidence.checkBytes && evidence.line == nullptr)
        return true;  // nothing of its own to say otherwise
    FileResult<FileHandle> opened = OpenRegularForReading(path);
    if (!opened)
        return std::nullopt;
    const int fd = opened->Get();
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    const uint64_t dataStart = evidence.dataStart;
    if (evidence.checkBytes && size < dataStart + 1)
        return false;
    const uint64_t dataEnd = evidence.checkBytes ? size - 1 : size;
    std::vector<uint8_t> buffer(1 << 20);
    Sha256 digest;
    uint8_t sum = 0;
    uint8_t last = 0;
    for (uint64_t at = 0; at < size;) {
        if (StopRequested() || (host && host->CancelRequested()))
            return std::nullopt;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
        const FileResult<size_t> got =
            ReadFullyAt(fd, buffer.data(), want, static_cast<int64_t>(at));
        if (!got || *got != want)
            return std::nullopt;
        if (evidence.line != nullptr)
            digest.Update(buffer.data(), want);
        const uint64_t from = std::max(at, dataStart);
        const uint64_t to = std::min(at + want, dataEnd);
        if (from < to)
            sum = CheckByte(buffer.data() + (from - at), static_cast<size_t>(to - from), sum);
        if (at + want == size)
            last = buffer[want - 1];
        at += want;
    }
    if (evidence.checkBytes && sum != last)
        return false;
    return evidence.line == nullptr || digest.Finish() == evidence.line->digest;
}

// The parts' list beside the set, when there is one that can be read.
std::optional<Sha256List> ListOf(const std::string& pattern, const SetShape& shape) {
    const std::string path = FindSha256List(pattern);
    if (path.empty())
        return std::nullopt;
    Sha256ListRead read = ReadSha256List(
        path, ListLinesOfSet(shape.headerRead ? shape.header.partCount : par2::kMaxInputSlices));
    if (read.error != 0)
        return std::nullopt;
    return std::move(read.list);
}

// Of the files the recovery data call damaged, those sound by their own
// evidence (indexes into set.files), as the repair's keep asks them.
struct Judgement {
    std::vector<size_t> sound;
    bool stopped = false;
};
Judgement JudgeDamaged(const par2::RecoverySet& set, const par2::SetReport& report,
                       const std::string& pattern, const RecoveryPlace& place,
                       const SetShape& shape, Host* host) {
    Judgement judged;
    const std::optional<Sha256List> list = ListOf(pattern, shape);
    // Sizes that differ from the recovery data's are the parts' own only
    // when the set adds up to what its header announces.
    const bool setAddsUp = shape.announced && shape.headerRead &&
                           shape.present.size() == shape.header.partCount &&
                           shape.presentBytes == static_cast<uint64_t>(*shape.announced);
    // Whether the parts end in check bytes: the header says so; without it
    // (a lost first part) parts the recovery data find intact show it, and a
    // split writes them unless told not to.
    bool checkBytes = shape.headerRead && shape.header.version == 2 && shape.header.verify;
    if (!shape.headerRead) {
        checkBytes = true;
        int looked = 0;
        for (size_t i = 0; i < report.files.size() && i < set.files.size() && looked < 2; ++i) {
            const int64_t row = RowOfPartName(place, set.files[i].name);
            if (report.files[i].state != par2::FileState::Intact || row < 1)
                continue;
            ++looked;
            OwnEvidence intact;
            intact.checkBytes = true;
            const std::optional<bool> fits = SoundByItself(PartOfPlace(place, row), intact, host);
            checkBytes = checkBytes && fits.value_or(true);
        }
    }
    for (size_t i = 0; i < report.files.size() && i < set.files.size(); ++i) {
        if (report.files[i].state != par2::FileState::Damaged)
            continue;
        const int64_t row = RowOfPartName(place, set.files[i].name);
        const std::string path = PartOfPlace(place, row);
        int64_t size = 0;
        if (KindOf(path, &size) != FileKind::Regular)
            continue;
        if (static_cast<uint64_t>(size) != set.files[i].length && !setAddsUp)
            continue;  // cut short or grown: its size says so itself
        OwnEvidence evidence;
        evidence.checkBytes = checkBytes;
        // A first part whose header cannot be read is damaged by its own
        // account: it never reaches here with a size that fits.
        evidence.dataStart = row == 0 && shape.headerRead ? shape.header.DataStart() : 0;
        evidence.line = list ? PartListEntry(*list, pattern, row) : nullptr;
        const std::optional<bool> sound = SoundByItself(path, evidence, host);
        if (!sound) {
            if (StopRequested() || (host && host->CancelRequested())) {
                judged.stopped = true;
                return judged;
            }
            continue;  // unreadable: no evidence for it
        }
        if (*sound)
            judged.sound.push_back(i);
    }
    return judged;
}

std::vector<int64_t> RowsOf(const par2::RecoverySet& set, const RecoveryPlace& place,
                            const std::vector<size_t>& files) {
    std::vector<int64_t> rows;
    for (size_t i : files) rows.push_back(RowOfPartName(place, set.files[i].name));
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

bool HasRecoveryFiles(const std::string& pattern) {
    return !RecoveryFilesOf(RecoveryPlaceOf(pattern)).empty();
}

SetCheck CheckSetWithRecovery(const std::string& pattern, Host* host) {
    SetCheck check;
    const RecoveryPlace place = RecoveryPlaceOf(pattern);
    const SetShape shape = ShapeOf(place);
    check.recovery = Choose(place, shape, host);
    if (check.recovery.use == RecoveryUse::Stopped)
        check.stopped = true;
    if (check.recovery.use != RecoveryUse::Chosen)
        return check;
    const par2::RecoverySet& set = *check.recovery.set;
    par2::SetReport report = par2::VerifySet(set, place.folder, HostProgress(host));
    if (!report.found) {
        check.stopped = true;
        return check;
    }
    const Judgement judged = JudgeDamaged(set, report, pattern, place, shape, host);
    if (judged.stopped) {
        check.stopped = true;
        return check;
    }
    check.disagreeingRows = RowsOf(set, place, judged.sound);
    for (size_t i = 0; i < report.files.size(); ++i) {
        if (report.files[i].state == par2::FileState::Intact)
            continue;
        if (std::find(judged.sound.begin(), judged.sound.end(), i) == judged.sound.end())
            check.damagedRows.push_back(RowOfPartName(place, set.files[i].name));
    }
    std::sort(check.damagedRows.begin(), check.damagedRows.end());
    check.report = std::move(report);
    return check;
}

SetRepair RepairSetParts(const std::string& pattern, Host* host, bool trustRecovery) {
    SetRepair repair;
    const RecoveryPlace place = RecoveryPlaceOf(pattern);
    const SetShape shape = ShapeOf(place);
    SetRecovery recovery = Choose(place, shape, host);
    repair.use = recovery.use;
    if (recovery.use == RecoveryUse::Stopped)
        repair.status = par2::RepairStatus::Cancelled;
    if (recovery.use != RecoveryUse::Chosen)
        return repair;
    const par2::RecoverySet& set = *recovery.set;
    par2::RepairOptions options;
    options.progress = HostProgress(host);
    bool stopped = false;
    bool rebuilding = false;
    options.keep = [&](const par2::SetReport& report) {
        std::vector<size_t> sound;
        if (!trustRecovery) {
            Judgement judged = JudgeDamaged(set, report, pattern, place, shape, host);
            stopped = judged.stopped;
            sound = std::move(judged.sound);
        }
        // What is rebuilt from here on is known now; said only when it will
        // be rebuilt, so that the window names the parts being written.
        if (host && sound.empty() && !stopped && report.Repairable() && !report.Complete()) {
            std::vector<std::pair<int64_t, std::string>> lost;
            for (const par2::FileReport& file : report.files) {
                if (file.state != par2::FileState::Intact)
                    lost.emplace_back(RowOfPartName(place, file.name), file.name);
            }
            std::sort(lost.begin(), lost.end());
            std::vector<std::string> names;
            for (auto& [row, name] : lost) names.push_back(std::move(name));
            rebuilding = true;
            host->PhaseStarted(RunPhase::Rebuilding, names);
        }
        return sound;
    };
    const par2::RepairResult repaired = par2::RepairSet(place.folder, set, options);
    if (rebuilding)
        host->PhaseStarted(RunPhase::Parts, {});
    repair.status = stopped ? par2::RepairStatus::Cancelled : repaired.status;
    repair.report = repaired.report;
    repair.error = repaired.error;
    repair.path = repaired.path;
    repair.disagreeing = RowsOf(set, place, repaired.disagreeing);
    if (repaired.status == par2::RepairStatus::Repaired) {
        for (const par2::FileReport& file : repaired.report.files) {
            if (file.state == par2::FileState::Repaired)
                repair.rows.push_back(RowOfPartName(place, file.name));
        }
        std::sort(repair.rows.begin(), repair.rows.end());
    }
    return repair;
}

std::string PartNamesText(const std::vector<int64_t>& rows,
                          const std::function<std::string(int64_t)>& partName) {
    // A long list of names says less than its first few and a count.
    constexpr size_t kNamed = 8;
    std::string text;
    for (size_t k = 0; k < rows.size() && k < kNamed; ++k) {
        if (k > 0)
            text += ", ";
        text += partName(rows[k]);
    }
    if (rows.size() > kNamed)
        text += FormatText(OwnText(own::AndMoreParts), {},
                           {static_cast<int64_t>(rows.size() - kNamed)});
    return text;
}

std::string RecoveryUseText(RecoveryUse use) {
    switch (use) {
        case RecoveryUse::ForeignNames:
            return OwnText(own::RecoveryForeignNames);
        case RecoveryUse::OtherSplit:
            return OwnText(own::RecoveryOtherSplit);
        default:
            return {};
    }
}

std::string RecoveryStateText(RecoveryUse use, const std::optional<par2::SetReport>& checked) {
    if (use == RecoveryUse::ForeignNames || use == RecoveryUse::OtherSplit)
        return "Recovery: " + RecoveryUseText(use);
    return checked ? RecoveryStateText(*checked) : std::string();
}

std::string RecoveryStateText(const par2::SetReport& checked) {
    uint64_t blocks = 0;
    for (const par2::FileReport& file : checked.files) blocks += file.slices;
    return "Recovery: " + std::to_string(checked.slicesDamaged) + " of " + std::to_string(blocks) +
           " blocks damaged, " + std::to_string(checked.recoverySlices) + " recovery blocks; " +
           (checked.Complete()     ? "nothing to repair"
            : checked.Repairable() ? "can be repaired"
                                   : "cannot be repaired");
}

std::string RecoveryProblemText(const SetRepair& repair,
                                const std::function<std::string(int64_t)>& partName) {
    if (!repair.disagreeing.empty())
        return OwnTextWithPath(own::RecoveryDisagrees, PartNamesText(repair.disagreeing, partName));
    if (!repair.status)
        return RecoveryUseText(repair.use);
    switch (*repair.status) {
        case par2::RepairStatus::NotEnoughRecovery:
            return OwnText(own::RecoveryTooLittle);
        case par2::RepairStatus::WriteFailed:
            return OwnText(own::RepairNotWritten);
        case par2::RepairStatus::TooLarge:
            return OwnText(own::RepairTooLarge);
        case par2::RepairStatus::NoRecoverySet:
            return OwnText(own::RecoveryOtherSplit);
        default:
            return {};
    }
}
int64_t RowOfPartName(const RecoveryPlace& place, const std::string& name) {
    if (name == place.baseName)
        return 0;
    if (name.size() <= place.baseName.size() ||
        name.compare(0, place.baseName.size(), place.baseName) != 0)
        return -1;
    const std::string digits = name.substr(place.baseName.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
        (digits.size() > 1 && digits[0] == '0')) {
        return -1;
    }
    return std::stoll(digits) + 1;
}

std::string RecoveryFailureText(const RecoveryReport& report) {
    switch (report.result) {
        case RecoveryReport::Result::Canceled:
            return OwnText(own::RecoveryCanceled);
        case RecoveryReport::Result::Failed:
            break;
        default:
            return {};
    }
    if (report.status == par2::CreateStatus::TooManySlices)
        return OwnText(own::RecoveryTooLarge);
    if (report.error == 0)
        return OwnTextWithPath(own::RecoveryNotWritten, report.path);
    return FormatText(OwnText(own::RecoveryNotWritten) + "\r" + MessageText(msg::ErrorCode),
                      {report.path}, {report.error});
}

std::optional<par2::RecoveryAmount> ParseRecoveryAmount(const std::string& text) {
    std::string digits = text;
    par2::RecoveryAmount amount;
    amount.kind = par2::RecoveryAmount::Kind::LostFiles;
    if (!digits.empty() && digits.back() == '%') {
        digits.pop_back();
        amount.kind = par2::RecoveryAmount::Kind::Percent;
    }
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(digits);
    if (value < 1)
        return std::nullopt;
    if (amount.kind == par2::RecoveryAmount::Kind::Percent && value > 100)
        return std::nullopt;
    // More lost parts than a set can have slices is never possible.
    if (value > 32768)
        return std::nullopt;
    amount.value = static_cast<uint32_t>(value);
    return amount;
}

}  // namespace zendril
