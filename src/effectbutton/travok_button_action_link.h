// Ties an effect button to a QAction: the action's checked state, group
// index and image index follow into the button while the two agree.
#pragma once

#include <QObject>
#include <QPointer>

class QAction;

namespace zendril {

class TravokButton;

class TravokButtonActionLink : public QObject {
    Q_OBJECT
  public:
    TravokButtonActionLink(TravokButton* client, QAction* action);

    void AssignClient(TravokButton* client) { client_ = client; }

    // A setting is linked while the button still shows the action's value
    // from before the change.
    bool IsCheckedLinked() const;
    bool IsGroupIndexLinked() const;
    bool IsImageIndexLinked() const;

    void SetChecked(bool value);
    void SetGroupIndex(int value);
    void SetImageIndex(int value);

  private:
    void ActionToggled(bool checked);
    void ActionChanged();

    TravokButton* client_ = nullptr;
    QPointer<QAction> action_;
    // The action's values as last seen: QAction reports after the change.
    bool checked_ = false;
    int groupIndex_ = 0;
    int imageIndex_ = -1;
};

}  // namespace zendril
