// Where rooms plug into the window: command-line verbs, steps of the first
// activation, steps of closing. The window runs what is registered here and
// knows nothing of the rooms themselves; WireRooms (rooms.cpp) registers them.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zendril {

class TZendril2MainForm;

class RoomRegistry {
  public:
    // A verb is the first command-line argument, lower-cased. Its action
    // calls finished once it has ended, at once or later (an elevated copy
    // it waits for).
    using VerbAction = std::function<void(const std::function<void()>& finished)>;
    void AddVerb(QString verb, VerbAction action) {
        verbs_.emplace_back(std::move(verb), std::move(action));
    }
    // Run at the end of the first activation, after the saved part sizes are
    // read (the update check starts here).
    void AddFirstActivationStep(std::function<void()> step) {
        firstActivation_.push_back(std::move(step));
    }
    // Run once by main() after the rooms are wired and before the window is
    // first shown (the built-in translation is applied here).
    void AddStartUpStep(std::function<void()> step) { startUp_.push_back(std::move(step)); }
    // Asked before the window closes; one that answers false keeps the
    // window open (a running split or merge asks whether to cancel it).
    void AddCloseQuestion(std::function<bool()> question) {
        closeQuestions_.push_back(std::move(question));
    }
    // A room's saved settings: read at the first activation (before its
    // steps), saved when the window closes (after its closing steps).
    void AddSettings(std::function<void()> read, std::function<void()> save) {
        settingsReaders_.push_back(std::move(read));
        settingsSavers_.push_back(std::move(save));
    }
    // Run when the window closes, before the settings are saved (running
    // splits and merges end here).
    void AddClosingStep(std::function<void()> step) { closing_.push_back(std::move(step)); }

    // Every verb equal to verb, in the order registered; before each action
    // runs, beforeEach is called. allFinished is called once every action
    // that ran has finished. True when one ran.
    bool RunVerbs(const QString& verb, const std::function<void()>& beforeEach,
                  const std::function<void()>& allFinished) const {
        auto pending = std::make_shared<int>(1);
        auto finishOne = [pending, allFinished] {
            if (--*pending == 0)
                allFinished();
        };
        bool ran = false;
        for (const auto& [name, action] : verbs_) {
            if (name != verb)
                continue;
            beforeEach();
            ++*pending;
            action(finishOne);
            ran = true;
        }
        if (ran)
            finishOne();
        return ran;
    }
    void RunFirstActivation() const {
        for (const auto& step : firstActivation_) step();
    }
    void RunStartUp() const {
        for (const auto& step : startUp_) step();
    }
    // True when every close question allows the window to close; the
    // questions after a refusal are not asked.
    bool MayClose() const {
        for (const auto& question : closeQuestions_) {
            if (!question())
                return false;
        }
        return true;
    }
    void RunClosing() const {
        for (const auto& step : closing_) step();
    }
    void ReadSettings() const {
        for (const auto& read : settingsReaders_) read();
    }
    void SaveSettings() const {
        for (const auto& save : settingsSavers_) save();
    }

  private:
    std::vector<std::pair<QString, VerbAction>> verbs_;
    std::vector<std::function<void()>> firstActivation_;
    std::vector<std::function<void()>> startUp_;
    std::vector<std::function<bool()>> closeQuestions_;
    std::vector<std::function<void()>> closing_;
    std::vector<std::function<void()>> settingsReaders_;
    std::vector<std::function<void()>> settingsSavers_;
};

// Creates the rooms' controllers over the window's controls and registers
// what they add to it. The one place that knows every room.
void WireRooms(TZendril2MainForm& window, RoomRegistry& rooms);

}  // namespace zendril
