// A list of pictures of one size, addressed by index (the button's Images and
// an action's images).
#pragma once

#include <QImage>
#include <QObject>
#include <QVector>

class QAction;
class QPainter;

namespace zendril {

class TravokImageList : public QObject {
    Q_OBJECT
  public:
    TravokImageList(int width, int height, QObject* parent = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }

    // Pictures of another size are scaled to the list's size. Returns the
    // new entry's index.
    int Add(const QImage& image);
    void Clear();
    QImage Image(int index) const;

    // Draws entry index with its top-left corner at (x, y), honouring its
    // alpha. Indexes outside the list draw nothing.
    void Draw(QPainter& painter, int x, int y, int index) const;

  signals:
    void Changed();

  private:
    int width_;
    int height_;
    QVector<QImage> images_;
};

// The settings an action carries for effect buttons linked to it: its image
// index and group index, and the image list of the collection it belongs to.
// Setting one notifies the linked buttons.
int ActionImageIndex(const QAction* action);
void SetActionImageIndex(QAction* action, int index);
int ActionGroupIndex(const QAction* action);
void SetActionGroupIndex(QAction* action, int index);
TravokImageList* ActionImages(const QAction* action);
void SetActionImages(QAction* action, TravokImageList* images);

}  // namespace zendril
