// Edge anchoring for controls placed at fixed positions: a control keeps its
// distance to the parent's edges it is anchored to, so the designed
// arrangement stretches with the window instead of staying in its corner.
#pragma once

#include <QFlags>

class QWidget;

namespace zendril {

enum class Anchor : int { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

inline constexpr Anchors kAnchorTopLeft = Anchors(Anchor::Left) | Anchor::Top;
inline constexpr Anchors kAnchorTopRight = Anchors(Anchor::Right) | Anchor::Top;
inline constexpr Anchors kAnchorTopWide = kAnchorTopLeft | Anchor::Right;
inline constexpr Anchors kAnchorAll = kAnchorTopWide | Anchor::Bottom;
inline constexpr Anchors kAnchorBottomLeft = Anchors(Anchor::Left) | Anchor::Bottom;
inline constexpr Anchors kAnchorBottomRight = Anchors(Anchor::Right) | Anchor::Bottom;
inline constexpr Anchors kAnchorBottomWide = kAnchorBottomLeft | Anchor::Right;

// Remembers the control's distances to its parent's edges as they are now
// (the designed geometry) and keeps the anchored ones on every resize of the
// parent. Controls anchored only top-left need no call.
void SetAnchors(QWidget* control, Anchors anchors);

}  // namespace zendril
