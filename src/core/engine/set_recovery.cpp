#include "core/engine/set_recovery.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>

#include "core/engine/run_reporter.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/integrity/par2_format.h"
#include "core/integrity/par2_scan.h"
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
        const int percent = PercentOf(static_cast<int64_t>(std::min(done, total)),
                                      static_cast<int64_t>(total));
        if (percent != state->percent) {
            state->percent = percent;
            host->Progress(total == 0 ? 100 : percent);
        }
        if (done > state->done) {
            const uint32_t now = host->TickCount();
            const std::optional<uint32_t> seconds =
                state->rate.Pass(done - state->done, now - state->since,
                                 static_cast<int64_t>(total - std::min(done, total)));
            if (seconds)
                host->SecondsRemaining(*seconds);
            state->done = done;
        }
        host->WaitWhilePaused();
        // A pause is no part of the pace.
        state->since = host->TickCount();
        return !host->CancelRequested();
    };
}

}  // namespace

std::vector<int64_t> RepairedRowsOf(const RecoveryPlace& place,
                                    const par2::RepairResult& repaired) {
    std::vector<int64_t> rows;
    if (repaired.status != par2::RepairStatus::Repaired)
        return rows;
    for (const par2::FileReport& file : repaired.report.files) {
        const int64_t row = RowOfPartName(place, file.name);
        if (file.state == par2::FileState::Repaired && row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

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
    std::optional<par2::RecoverySet> first;
    // Each file on its own: a repair may take its set from any of them, so a
    // file of another set, or one that holds none, makes them all suspect.
    for (const std::string& file : files) {
        std::optional<par2::RecoverySet> set = par2::LoadRecoverySet({file});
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

std::optional<par2::SetReport> CheckWithRecovery(const RecoveryPlace& place, Host* host) {
    const std::vector<std::string> files = RecoveryFilesOf(place);
    if (files.empty())
        return std::nullopt;
    std::optional<par2::RecoverySet> set = par2::LoadRecoverySet(files);
    if (!set)
        return std::nullopt;
    par2::SetReport report = par2::VerifySet(*set, place.folder, HostProgress(host));
    if (!report.found)
        return std::nullopt;
    return report;
}

// Whether the recovery files describe the set whose first part lies at
// place. Files left from an earlier split of another file under the same name
// would otherwise rebuild this set's parts into that file's: a first part
// that is there with a sound version 2 header must announce exactly the bytes
// they describe. A first part that is lost, or too damaged to say, leaves
// nothing to compare with.
bool DescribesTheSet(const RecoveryPlace& place, const std::vector<std::string>& files) {
    PartHeader header;
    const std::string first = place.folder + "/" + place.baseName;
    if (ReadPartHeader(first.c_str(), header) != HeaderStatus::Ok || header.version != 2)
        return true;
    const std::optional<par2::RecoverySet> set = par2::LoadRecoverySet(files);
    if (!set)
        return true;  // RepairSet finds no set either
    const std::optional<int64_t> announced =
        AnnouncedSetBytes(header.totalSize, header.partCount, header.verify);
    uint64_t described = 0;
    for (const par2::FileDescription& file : set->files) described += file.length;
    return announced && static_cast<uint64_t>(*announced) == described &&
           set->files.size() <= header.partCount;
}

par2::RepairResult RepairWithRecovery(Host* host, const RecoveryPlace& place) {
    const std::vector<std::string> files = RecoveryFilesOf(place);
    if (!DescribesTheSet(place, files)) {
        par2::RepairResult foreign;
        foreign.status = par2::RepairStatus::NoRecoverySet;
        return foreign;
    }
    par2::RepairOptions options;
    options.progress = HostProgress(host);
    return par2::RepairSet(place.folder, files, options);
}

bool PartsLostOrResized(const RecoveryPlace& place) {
    std::vector<std::string> files = RecoveryFilesOf(place);
    if (files.empty())
        return false;
    const std::string index = IndexPath(place);
    std::optional<par2::RecoverySet> set;
    if (std::find(files.begin(), files.end(), index) != files.end())
        set = par2::LoadRecoverySet({index});
    // Without an intact index the volumes describe the set as well.
    if (!set || !set->undescribedFiles.empty())
        set = par2::LoadRecoverySet(files);
    if (!set)
        return false;
    for (const par2::FileDescription& file : set->files) {
        int64_t size = -1;
        if (KindOf(place.folder + "/" + file.name, &size) != FileKind::Regular ||
            size != static_cast<int64_t>(file.length)) {
            return true;
        }
    }
    return !set->undescribedFiles.empty();
}

LostPartsRepair RepairLostParts(const std::string& pattern, Host* host) {
    const RecoveryPlace place = RecoveryPlaceOf(pattern);
    if (!PartsLostOrResized(place))
        return {};
    const par2::RepairResult repaired = RepairWithRecovery(host, place);
    return {repaired.status, repaired.report, RepairedRowsOf(place, repaired)};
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

bool MergeRepair::Try() {
    if (tried_)
        return false;
    tried_ = true;
    if (RecoveryFilesOf(place_).empty())
        return false;
    const par2::RepairResult repaired = RepairWithRecovery(&host_, place_);
    status_ = repaired.status;
    if (repaired.status != par2::RepairStatus::Repaired)
        return false;
    rows_ = RepairedRowsOf(place_, repaired);
    return true;
}

void MergeRepair::RepairedBefore(const std::vector<int64_t>& rows) {
    if (rows.empty() || tried_)
        return;
    tried_ = true;
    status_ = par2::RepairStatus::Repaired;
    rows_ = rows;
}

bool MergeRepair::Repaired(int64_t row) const {
    return std::binary_search(rows_.begin(), rows_.end(), row);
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
