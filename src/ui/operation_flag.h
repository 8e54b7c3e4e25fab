// Whether a split or a merge is running in the window. Both panels' runs set
// it; the window reads it to keep the mode and to refuse drops meanwhile.
#pragma once

namespace zendril {

class OperationFlag {
  public:
    bool Running() const { return running_; }
    void SetRunning(bool running) { running_ = running; }

  private:
    bool running_ = false;
};

}  // namespace zendril
