/*
 * Stores pictures scaled to one common size and draws them by index, and attaches image settings
 * to actions. The action settings are kept as dynamic properties on the QAction itself, so no
 * subclass is needed, and each setter emits the action's changed signal.
 */
#include "effectbutton/travok_image_list.h"

#include <QAction>
#include <QPainter>
#include <QPointer>

namespace zendril {

TravokImageList::TravokImageList(int width, int height, QObject* parent)
    : QObject(parent), width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {}

int TravokImageList::Add(const QImage& image) {
    QImage entry = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A list with a zero width or height keeps pictures at their own size.
    if (entry.size() != QSize(width_, height_) && !entry.isNull() && width_ > 0 && height_ > 0) {
        entry = entry.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A null picture still takes a slot, so the returned index is valid.
    images_.push_back(entry);
    emit Changed();
    return Count() - 1;
}

void TravokImageList::Clear() {
    images_.clear();
    emit Changed();
}

QImage TravokImageList::Image(int index) const {
    return index >= 0 && index < Count() ? images_[index] : QImage();
}

void TravokImageList::Draw(QPainter& painter, int x, int y, int index) const {
    if (index >= 0 && index < Count()) {
        painter.drawImage(x, y, images_[index]);
    }
}

namespace {

constexpr const char* kImageIndex = "ImageIndex";
constexpr const char* kGroupIndex = "GroupIndex";
constexpr const char* kImages = "TravokImages";

}  // namespace

int ActionImageIndex(const QAction* action) {
    const QVariant v = action->property(kImageIndex);
    // Without this test a missing property would read as 0, the first picture.
    return v.isValid() ? v.toInt() : -1;
}

void SetActionImageIndex(QAction* action, int index) {
    action->setProperty(kImageIndex, index);
    emit action->changed();
}

int ActionGroupIndex(const QAction* action) {
    return action->property(kGroupIndex).toInt();
}

void SetActionGroupIndex(QAction* action, int index) {
    action->setProperty(kGroupIndex, index);
    emit action->changed();
}

TravokImageList* ActionImages(const QAction* action) {
    // Held weakly: the list may go before the action does.
    return qobject_cast<TravokImageList*>(action->property(kImages).value<QPointer<QObject>>());
}

void SetActionImages(QAction* action, TravokImageList* images) {
    // ActionImages reads back exactly this QPointer<QObject> type; storing another would make it
    // return null.
    action->setProperty(kImages, QVariant::fromValue(QPointer<QObject>(images)));
    emit action->changed();
}

}  // namespace zendril
