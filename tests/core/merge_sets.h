// Part sets written byte by byte for the merge tests, and a Host that answers
// every question from a script.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/engine/host.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/run/run_messages.h"
#include "test_files.h"

namespace zendril::testing {

inline Bytes RandomBytes(size_t count, uint32_t seed = 1) {
    std::mt19937 gen(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(gen());
    return bytes;
}

// Writes a version 2 set of source into folder/name.ZDP, .ZDP0, ...: part i
// carries dataSizes[i] bytes of source (the first after the 13-byte header),
// each part ends with its check byte when verify is on. The header announces
// totalSize when given, else the source's size. Returns the pattern.
inline std::string WriteSetV2(const std::string& folder, const std::string& name,
                              const Bytes& source, const std::vector<size_t>& dataSizes,
                              bool verify, std::optional<int64_t> totalSize = std::nullopt) {
    const std::string pattern = folder + "/" + name + ".ZDP#";
    size_t offset = 0;
    for (size_t i = 0; i < dataSizes.size(); ++i) {
        Bytes part;
        if (i == 0) {
            part.resize(kHeaderSizeV2);
            EncodeHeaderV2(part.data(), static_cast<uint32_t>(dataSizes.size()),
                           totalSize.value_or(static_cast<int64_t>(source.size())), verify);
        }
        const uint8_t* data = source.data() + offset;
        part.reserve(part.size() + dataSizes[i] + 1);
        part.insert(part.end(), source.begin() + static_cast<std::ptrdiff_t>(offset),
                    source.begin() + static_cast<std::ptrdiff_t>(offset + dataSizes[i]));
        if (verify)
            part.push_back(CheckByte(data, dataSizes[i]));
        offset += dataSizes[i];
        WriteFile(PartPath(pattern, static_cast<int64_t>(i)), part);
    }
    return pattern;
}

// A version 1 set: a 4-byte header (version 1, 24-bit count), no total, no
// check bytes.
inline std::string WriteSetV1(const std::string& folder, const std::string& name,
                              const Bytes& source, const std::vector<size_t>& dataSizes) {
    const std::string pattern = folder + "/" + name + ".ZDP#";
    size_t offset = 0;
    for (size_t i = 0; i < dataSizes.size(); ++i) {
        Bytes part;
        if (i == 0) {
            const uint32_t n = static_cast<uint32_t>(dataSizes.size());
            part = {1, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                    static_cast<uint8_t>(n >> 16)};
        }
        part.insert(part.end(), source.begin() + static_cast<std::ptrdiff_t>(offset),
                    source.begin() + static_cast<std::ptrdiff_t>(offset + dataSizes[i]));
        offset += dataSizes[i];
        WriteFile(PartPath(pattern, static_cast<int64_t>(i)), part);
    }
    return pattern;
}

// A socket in the file system: it exists and is no folder, but opening it
// fails even for root (ENXIO), which is how tests get "cannot be opened".
inline bool MakeSocketFile(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

struct ShownMessage {
    std::string text;
    DialogType type;
    ButtonSet buttons;
};

// A Host whose user is a script: queued answers, hooks for the moments a test
// wants to act in (a pause, a pass), and a clock that moves by a fixed step
// on every reading.
class ScriptedHost : public Host {
  public:
    void RowStatus(int64_t row, PartStatus status) override {
        const std::string text = PartStatusText(status);
        statuses[row].push_back(text);
        log.push_back("row " + std::to_string(row) + ": " + text);
    }
    void Progress(int percent) override { progress.push_back(percent); }
    void SecondsRemaining(uint32_t seconds) override { remaining.push_back(seconds); }
    void EnterPause() override {
        ++pauses;
        paused = true;
    }
    void WaitWhilePaused() override {
        ++waits;
        if (onWait)
            onWait(waits);
        if (paused) {
            if (onPause)
                onPause();
            // A pause nobody resolves would hang the test: give up instead.
            if (paused)
                cancel = true;
            paused = false;
        }
    }
    bool CancelRequested() override { return cancel; }
    std::optional<std::string> AskForMissingPart(const std::string& expectedPath,
                                                 const std::string& filter) override {
        asked.push_back({expectedPath, filter});
        if (missingAnswers.empty())
            return std::nullopt;
        auto answer = missingAnswers.front();
        missingAnswers.pop_front();
        return answer;
    }
    void AlternativeFolderChosen(const std::string& folder) override { folders.push_back(folder); }
    void PhaseStarted(RunPhase phase, const std::vector<std::string>& names) override {
        std::string entry = "phase " + std::to_string(static_cast<int>(phase));
        for (const std::string& name : names) entry += " " + name;
        log.push_back(entry);
    }
    void Tell(const RunProblem& problem) override { Show(ProblemMessage(problem), buttons::OK); }
    ReplaceAnswer AskReplace(const ReplaceQuestion& question) override {
        return Show({ReplaceQuestionText(question), DialogType::Warning}, buttons::YesNo) ==
                       result::Yes
                   ? ReplaceAnswer::Replace
                   : ReplaceAnswer::Keep;
    }
    // The words the run ended with, as the front ends show them.
    void ShowEnd(const MergeReport& report) {
        for (const RunMessage& message : EndMessages(report)) Show(message, buttons::OK);
    }
    Answer Show(const RunMessage& message, ButtonSet buttonSet) {
        shown.push_back({message.text, message.type, buttonSet});
        log.push_back("dialog: " + message.text);
        if (!answers.empty()) {
            Answer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttonSet == buttons::YesNo ? result::No : result::OK;
    }
    uint32_t TickCount() override {
        clock += step;
        return clock;
    }

    // The last status of row ("" when none was written).
    std::string Last(int64_t row) const {
        auto it = statuses.find(row);
        return it == statuses.end() || it->second.empty() ? std::string() : it->second.back();
    }
    std::string LastMessage() const { return shown.empty() ? std::string() : shown.back().text; }

    std::map<int64_t, std::vector<std::string>> statuses;
    std::vector<std::string> log;  // statuses and dialogs in order
    std::vector<int> progress;
    std::vector<uint32_t> remaining;
    std::vector<ShownMessage> shown;
    std::vector<std::pair<std::string, std::string>> asked;
    std::vector<std::string> folders;
    std::deque<Answer> answers;
    std::deque<std::optional<std::string>> missingAnswers;
    std::function<void(int)> onWait;
    std::function<void()> onPause;
    int pauses = 0;
    int waits = 0;
    bool paused = false;
    bool cancel = false;
    uint32_t clock = 1000;
    uint32_t step = 1;
};

}  // namespace zendril::testing
