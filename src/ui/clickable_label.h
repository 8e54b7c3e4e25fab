// A label that acts as a control: the header's links and the "*" that saves
// a part size. It takes the focus (Tab reaches it), shows that it has it, and
// a left click, Enter or Space activates it.
#pragma once

#include <QObject>

class QLabel;

namespace zendril {

class ClickableLabel : public QObject {
    Q_OBJECT

  public:
    // Owned by label. A disabled label neither takes the focus nor clicks.
    explicit ClickableLabel(QLabel* label);

  signals:
    void clicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowFocus(bool focused);
    void NameAfterHint();

    QLabel* label_;
};

}  // namespace zendril
